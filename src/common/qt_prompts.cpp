// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/prompts.h"

#include "pdf_import/reader_process.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QProgressDialog>

#include <algorithm>

namespace vellumark {

QString QtPrompts::open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList QtPrompts::open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString QtPrompts::save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter, const QString& default_suffix) {
    // The static function cannot take a default suffix. Built here like it, the dialog adds the
    // suffix to a typed name first, so its own question about an existing file covers the name
    // that will be written.
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(default_suffix);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

QString QtPrompts::existing_directory(QWidget* parent, const QString& caption, const QString& dir) {
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

std::optional<QString> QtPrompts::text(QWidget* parent, const QString& title, const QString& label,
                                       const QString& preset) {
    bool ok = false;
    const QString value =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, preset, &ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<int> QtPrompts::integer(QWidget* parent, const QString& title, const QString& label,
                                      int value, int minimum, int maximum) {
    bool ok = false;
    const int chosen = QInputDialog::getInt(parent, title, label, value, minimum, maximum, 1, &ok);
    if (!ok) return std::nullopt;
    return chosen;
}

QColor QtPrompts::color(const QColor& initial, QWidget* parent, const QString& title) {
    return QColorDialog::getColor(initial, parent, title);
}

void QtPrompts::message(MessageKind kind, QWidget* parent, const QString& title,
                        const QString& text) {
    switch (kind) {
        case MessageKind::Critical:
            QMessageBox::critical(parent, title, text);
            break;
        case MessageKind::Warning:
            QMessageBox::warning(parent, title, text);
            break;
        case MessageKind::Information:
            QMessageBox::information(parent, title, text);
            break;
    }
}

QMessageBox::StandardButton QtPrompts::question(QWidget* parent, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button) {
    return QMessageBox::question(parent, title, text, buttons, default_button);
}

QAction* QtPrompts::exec_menu(QMenu& menu, const QPoint& global_pos) {
    return menu.exec(global_pos);
}

int QtPrompts::exec_dialog(QDialog& dialog) { return dialog.exec(); }

namespace {

// Keeps the window repainting while it waits, without taking the user's input: a click on the
// window must not start a second operation inside this one.
class KeepResponsive : public ReadProgress {
public:
    bool update(int, int) override {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    }
};

class ProgressDialogRead final : public ReadProgress {
public:
    explicit ProgressDialogRead(QWidget* parent) : dialog_(parent) {
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(500);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setLabelText(QStringLiteral("Reading..."));
        dialog_.setRange(0, 0);
        // Starts the half second after which the dialog shows, however long the first page takes.
        dialog_.setValue(0);
    }
    bool update(int done, int total) override {
        // Each new count lays the dialog out and paints it: a reader that sends a thousand small
        // pages a second would spend more on showing them than on reading. The count shows a few
        // times a second, and always when the last page is being read.
        const bool due = !shown_.isValid() || shown_.hasExpired(COUNT_INTERVAL_MS) ||
                         std::min(done + 1, total) == total;
        if (total > 0 && (done != done_ || total != total_) && due) {
            shown_.start();
            done_ = done;
            total_ = total;
            dialog_.setMaximum(total);
            dialog_.setLabelText(QStringLiteral("Reading page %1 of %2...")
                                     .arg(std::min(done + 1, total))
                                     .arg(total));
            // Setting the minimum again would start the half second anew.
            if (done > 0) dialog_.setValue(done);
        }
        // Once shown, the dialog's modality keeps the input from the window; before, nothing does.
        QCoreApplication::processEvents(dialog_.isVisible() ? QEventLoop::AllEvents
                                                            : QEventLoop::ExcludeUserInputEvents);
        return !dialog_.wasCanceled();
    }

private:
    static constexpr qint64 COUNT_INTERVAL_MS = 50;
    QProgressDialog dialog_;
    QElapsedTimer shown_;
    int done_ = -1;
    int total_ = 0;
};

}  // namespace

std::unique_ptr<ReadProgress> Prompts::read_progress(QWidget*) {
    return std::make_unique<KeepResponsive>();
}

std::unique_ptr<ReadProgress> QtPrompts::read_progress(QWidget* parent) {
    return std::make_unique<ProgressDialogRead>(parent);
}

}  // namespace vellumark
