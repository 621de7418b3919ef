// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/main_window.h"
#include "common/prompts.h"
#include "support/output_capture.h"
#include "support/scripted_prompts.h"
#include "support/test_files.h"

#include <QByteArray>
#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace vellumark::testing {

// Writes a PDF with one page per entry of `texts`, each page showing its text.
void write_text_pdf(const QString& path, const QStringList& texts);
// Writes a valid PDF with no pages.
void write_pageless_pdf(const QString& path);

// The text of every page as poppler extracts it, trimmed. Fails the calling test through an
// exception when the file cannot be opened (poppler, no password).
QStringList page_texts(const QString& path);
// poppler's view of an encrypted file: whether it opens at all, and with `password` as user
// password its page count (-1 when it does not open).
bool poppler_opens_without_password(const QString& path);
int poppler_page_count(const QString& path, const QByteArray& password);

// What qpdf sees in a file opened with `password` (empty: none).
struct QpdfSnapshot {
    bool opened = false;
    bool password_refused = false;
    int pages = 0;
    bool encrypted = false;
    int revision = 0;
    bool aes_256 = false;
    QList<QByteArray> contents;  // each page's content stream data, decoded
};
QpdfSnapshot qpdf_snapshot(const QString& path, const QByteArray& password = {});

// Runs `qpdf --check` on the file, opened with `password` when one is given; returns its exit
// status, with its output in `output`.
int qpdf_check(const QString& path, QString* output = nullptr, const QString& password = {});

// Scripted prompts that also call `on_message` while a message box is "open", so a test can look
// at the window while the user would see the box.
class ObservedPrompts final : public Prompts {
public:
    ScriptedPrompts scripted;
    std::function<void(const PromptCall&)> on_message;

    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) override {
        return scripted.open_file_name(parent, caption, dir, filter);
    }
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) override {
        return scripted.open_file_names(parent, caption, dir, filter);
    }
    QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter, const QString& default_suffix) override {
        return scripted.save_file_name(parent, caption, dir, filter, default_suffix);
    }
    QString existing_directory(QWidget* parent, const QString& caption,
                               const QString& dir) override {
        return scripted.existing_directory(parent, caption, dir);
    }
    std::optional<QString> text(QWidget* parent, const QString& title, const QString& label,
                                const QString& preset) override {
        return scripted.text(parent, title, label, preset);
    }
    std::optional<int> integer(QWidget* parent, const QString& title, const QString& label,
                               int value, int minimum, int maximum) override {
        return scripted.integer(parent, title, label, value, minimum, maximum);
    }
    QColor color(const QColor& initial, QWidget* parent, const QString& title) override {
        return scripted.color(initial, parent, title);
    }
    void message(MessageKind kind, QWidget* parent, const QString& title,
                 const QString& text) override {
        scripted.message(kind, parent, title, text);
        if (on_message) on_message(scripted.calls.back());
    }
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override {
        return scripted.question(parent, title, text, buttons, default_button);
    }
    QAction* exec_menu(QMenu& menu, const QPoint& global_pos) override {
        return scripted.exec_menu(menu, global_pos);
    }
    int exec_dialog(QDialog& dialog) override { return scripted.exec_dialog(dialog); }
};

// Every text the user could have seen in the recorded dialogs, one entry per field.
QStringList shown_texts(const ScriptedPrompts& prompts);

// The folders of a pages test: a temporary folder standing in for the system's for the whole
// run, so the scratch folder lands inside it, and a fresh test folder for each case.
class PagesFolders {
protected:
    std::unique_ptr<QTemporaryDir> temp_root_;
    std::unique_ptr<QTemporaryDir> dir_;

    // From initTestCase.
    void start_run();
    // From init.
    void start_case();

    QString path(const QString& name) const { return dir_->filePath(name); }
    // The files of `folder`, by default the test folder, by name.
    QStringList files(const QString& folder = {}) const;
};

// The folders plus, for each case, a main window whose dialogs ObservedPrompts answers; a case
// that leaves a prepared answer unused fails.
class PagesWindowFixture : public PagesFolders {
protected:
    ObservedPrompts* prompts_ = nullptr;
    std::unique_ptr<PDFEditorApp> app_;

    // From init.
    void start_case();
    // From cleanup.
    void end_case();

    ScriptedPrompts& scripted() { return prompts_->scripted; }
    QString status() const { return app_->status_label->text(); }
    // The position of the last tab captioned `text`, or -1.
    int tab_index(const QString& text) const;
};

}  // namespace vellumark::testing
