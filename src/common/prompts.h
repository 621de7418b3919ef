// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QAction;
class QDialog;
class QMenu;
class QWidget;

namespace vellumark {

class ReadProgress;

enum class MessageKind { Critical, Warning, Information };

// The default suffix of a save dialog for PDF files.
inline const QString PDF_DEFAULT_SUFFIX = QStringLiteral("pdf");

// Every modal interaction of the program goes through this interface, so that tests can answer
// the dialogs without a display. Captions, folders and filters are passed exactly as the caller
// wants them shown. A cancelled file dialog returns an empty string (or list); a cancelled input
// dialog returns no value; a cancelled colour dialog returns an invalid colour. A save dialog for
// one format is given its extension without the dot as `default_suffix` ("pdf"), which it adds
// to a name typed without one before it asks whether an existing file of that name may be
// replaced; empty for none.
class Prompts {
public:
    virtual ~Prompts() = default;

    virtual QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter) = 0;
    virtual QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter) = 0;
    virtual QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter, const QString& default_suffix) = 0;
    virtual QString existing_directory(QWidget* parent, const QString& caption,
                                       const QString& dir) = 0;
    virtual std::optional<QString> text(QWidget* parent, const QString& title, const QString& label,
                                        const QString& preset) = 0;
    virtual std::optional<int> integer(QWidget* parent, const QString& title, const QString& label,
                                       int value, int minimum, int maximum) = 0;
    virtual QColor color(const QColor& initial, QWidget* parent, const QString& title) = 0;
    virtual void message(MessageKind kind, QWidget* parent, const QString& title,
                         const QString& text) = 0;
    virtual QMessageBox::StandardButton question(QWidget* parent, const QString& title,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button) = 0;
    // Shows the menu modally at a screen position; returns the chosen action or nullptr.
    virtual QAction* exec_menu(QMenu& menu, const QPoint& global_pos) = 0;
    // Runs the dialog modally and returns its result code.
    virtual int exec_dialog(QDialog& dialog) = 0;
    // What the window shows while the PDF reader reads: one per read, destroyed when the read
    // ends. This default shows nothing and never cancels.
    virtual std::unique_ptr<ReadProgress> read_progress(QWidget* parent);

    // The three standard boxes of the program, each with one OK button.
    void error(QWidget* parent, const QString& text) {
        message(MessageKind::Critical, parent, QStringLiteral("Error"), text);
    }
    void warning(QWidget* parent, const QString& text) {
        message(MessageKind::Warning, parent, QStringLiteral("Warning"), text);
    }
    void success(QWidget* parent, const QString& text) {
        message(MessageKind::Information, parent, QStringLiteral("Success"), text);
    }
};

// The real dialogs: the Qt static functions with exactly the given arguments, except for the save
// dialog, which is built as QFileDialog::getSaveFileName builds it, with the default suffix set.
class QtPrompts final : public Prompts {
public:
    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) override;
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) override;
    QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter, const QString& default_suffix) override;
    QString existing_directory(QWidget* parent, const QString& caption,
                               const QString& dir) override;
    std::optional<QString> text(QWidget* parent, const QString& title, const QString& label,
                                const QString& preset) override;
    std::optional<int> integer(QWidget* parent, const QString& title, const QString& label,
                               int value, int minimum, int maximum) override;
    QColor color(const QColor& initial, QWidget* parent, const QString& title) override;
    void message(MessageKind kind, QWidget* parent, const QString& title,
                 const QString& text) override;
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override;
    QAction* exec_menu(QMenu& menu, const QPoint& global_pos) override;
    int exec_dialog(QDialog& dialog) override;
    // A modal QProgressDialog, the parent's child, shown after half a second: "Reading page
    // {n} of {N}..." with Cancel.
    std::unique_ptr<ReadProgress> read_progress(QWidget* parent) override;
};

}  // namespace vellumark
