// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/prompts.h"

#include <QList>
#include <QVariant>

#include <deque>
#include <functional>
#include <optional>

namespace vellumark::testing {

// One recorded interaction: which dialog, with what it was shown.
struct PromptCall {
    QString kind;  // "open", "open_many", "save", "folder", "text", "integer", "color",
                   // "critical", "warning", "information", "question", "menu", "dialog"
    QString title;
    QString label;   // label or message text
    QString folder;  // start folder of a file dialog
    QString filter;
    QVariant preset;  // preset text, number or colour; the buttons of a question
    int minimum = 0;
    int maximum = 0;
    int default_button = 0;  // the default button of a question
    QString default_suffix;  // of a save dialog
};

// Prompts that answer from prepared queues and record every call. A dialog asked for with no
// answer prepared is recorded in `unanswered` and cancelled.
class ScriptedPrompts final : public Prompts {
public:
    std::deque<QStringList> files;  // file dialogs; {} or {""} cancels
    std::deque<QString> folders;
    std::deque<std::optional<QString>> texts;
    std::deque<std::optional<int>> integers;
    std::deque<QColor> colors;  // an invalid colour cancels
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<std::function<QAction*(QMenu&)>> menus;
    std::deque<std::function<int(QDialog&)>> dialogs;

    QList<PromptCall> calls;
    QStringList unanswered;
    // Runs as each dialog opens, before it is answered: what the user does meanwhile.
    std::function<void(const PromptCall&)> while_open;
    // Runs at every progress update of a read by the PDF reader (`done` of `total` pages, total 0
    // before the count is known); answering false is the user's Cancel. Unset: reads go on.
    std::function<bool(int done, int total)> while_reading;
    // How many reads asked for a progress display.
    int reads = 0;

    // Calls of one kind, in order.
    QList<PromptCall> calls_of(const QString& kind) const;
    // The texts of all message boxes of one kind ("critical", "warning", "information").
    QStringList messages(const QString& kind) const;
    // A menu answer that picks the action with the given text.
    static std::function<QAction*(QMenu&)> pick(const QString& action_text);

    QString open_file_name(QWidget*, const QString& caption, const QString& dir,
                           const QString& filter) override;
    QStringList open_file_names(QWidget*, const QString& caption, const QString& dir,
                                const QString& filter) override;
    QString save_file_name(QWidget*, const QString& caption, const QString& dir,
                           const QString& filter, const QString& default_suffix) override;
    QString existing_directory(QWidget*, const QString& caption, const QString& dir) override;
    std::optional<QString> text(QWidget*, const QString& title, const QString& label,
                                const QString& preset) override;
    std::optional<int> integer(QWidget*, const QString& title, const QString& label, int value,
                               int minimum, int maximum) override;
    QColor color(const QColor& initial, QWidget*, const QString& title) override;
    void message(MessageKind kind, QWidget*, const QString& title, const QString& text) override;
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override;
    QAction* exec_menu(QMenu& menu, const QPoint& global_pos) override;
    int exec_dialog(QDialog& dialog) override;
    std::unique_ptr<ReadProgress> read_progress(QWidget*) override;

private:
    void record(const PromptCall& call);
    QStringList next_files(const QString& kind);
};

// The kind of every recorded call, in order.
QStringList kinds(const ScriptedPrompts& prompts);

}  // namespace vellumark::testing
