// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/prompts.h"

#include <QStringList>

#include <cstdio>
#include <deque>

namespace vellumark::bench {

// The dialogs of a window driven by the bench: file and folder dialogs answer from `files`, in
// order; questions are answered Yes (overwrite) or Discard (unsaved changes); the reads show the
// window's real progress dialog. Errors and warnings go to standard error and count as failures;
// any other dialog is one the bench did not expect, and fails too.
class BenchPrompts final : public Prompts {
public:
    std::deque<QString> files;
    int failures = 0;

    QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override {
        return next_file();
    }
    QStringList open_file_names(QWidget*, const QString&, const QString&, const QString&) override {
        return {next_file()};
    }
    QString save_file_name(QWidget*, const QString&, const QString&, const QString&,
                           const QString&) override {
        return next_file();
    }
    QString existing_directory(QWidget*, const QString&, const QString&) override {
        return next_file();
    }
    std::optional<QString> text(QWidget*, const QString& title, const QString&,
                                const QString&) override {
        unexpected(title);
        return std::nullopt;
    }
    std::optional<int> integer(QWidget*, const QString& title, const QString&, int, int,
                               int) override {
        unexpected(title);
        return std::nullopt;
    }
    QColor color(const QColor&, QWidget*, const QString& title) override {
        unexpected(title);
        return QColor();
    }
    void message(MessageKind kind, QWidget*, const QString& title, const QString& text) override {
        if (kind == MessageKind::Information) return;
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        ++failures;
    }
    QMessageBox::StandardButton question(QWidget*, const QString&, const QString&,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton) override {
        return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Discard;
    }
    QAction* exec_menu(QMenu&, const QPoint&) override {
        unexpected(QStringLiteral("menu"));
        return nullptr;
    }
    int exec_dialog(QDialog&) override {
        unexpected(QStringLiteral("dialog"));
        return 0;
    }
    std::unique_ptr<ReadProgress> read_progress(QWidget* parent) override {
        return real_.read_progress(parent);
    }

private:
    QString next_file() {
        if (files.empty()) {
            unexpected(QStringLiteral("file dialog"));
            return {};
        }
        QString file = files.front();
        files.pop_front();
        return file;
    }
    void unexpected(const QString& what) {
        std::fprintf(stderr, "unexpected dialog: %s\n", qPrintable(what));
        ++failures;
    }

    QtPrompts real_;
};

}  // namespace vellumark::bench
