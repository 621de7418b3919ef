// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/prompts.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>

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

}  // namespace vellumark
