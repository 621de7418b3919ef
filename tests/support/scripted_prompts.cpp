// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/scripted_prompts.h"

#include "pdf_import/reader_process.h"

#include <QAction>
#include <QDialog>
#include <QMenu>

namespace vellumark::testing {

namespace {

// Plays the user of the program's dialogs: an override first records what it was shown, then takes
// the front answer from the queue for its type of dialog. Recording comes first because it runs
// `while_open`, which may still queue the answer for the very dialog being opened. The file
// choosers for opening and saving share one queue, so their answers must be queued in the order in
// which the dialogs appear. Message boxes are recorded but need no answer, and progress displays
// are only counted.
template <typename T>
std::optional<T> take(std::deque<T>& queue) {
    if (queue.empty()) return std::nullopt;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}

// Initialises PromptCall by position, so the arguments must follow the order of its fields. The
// last two, the default button and the default suffix, start empty; the callers that have them set
// them afterwards.
PromptCall call(const char* kind, const QString& title, const QString& label = {},
                const QString& folder = {}, const QString& filter = {}, const QVariant& preset = {},
                int minimum = 0, int maximum = 0) {
    return PromptCall{
        QString::fromLatin1(kind), title, label, folder, filter, preset, minimum, maximum, {}, {}};
}

}  // namespace

QList<PromptCall> ScriptedPrompts::calls_of(const QString& kind) const {
    QList<PromptCall> result;
    for (const PromptCall& call : calls) {
        if (call.kind == kind) result << call;
    }
    return result;
}

QStringList ScriptedPrompts::messages(const QString& kind) const {
    QStringList result;
    for (const PromptCall& call : calls_of(kind)) result << call.label;
    return result;
}

QStringList kinds(const ScriptedPrompts& prompts) {
    QStringList result;
    for (const PromptCall& call : prompts.calls) result << call.kind;
    return result;
}

std::function<QAction*(QMenu&)> ScriptedPrompts::pick(const QString& action_text) {
    // The text is captured by value, since the function waits in `menus` and runs after pick() has
    // returned. The comparison is exact, so a mnemonic's "&" must be given too. Submenus are not
    // searched, the first of several equal texts wins, and no match gives nullptr, the same as
    // choosing nothing.
    return [action_text](QMenu& menu) -> QAction* {
        for (QAction* action : menu.actions()) {
            if (action->text() == action_text) return action;
        }
        return nullptr;
    };
}

void ScriptedPrompts::record(const PromptCall& call) {
    calls << call;
    // The hook runs after the append, so it finds this call in `calls`. If it opens another
    // dialog, that one is recorded and answered before the outer dialog takes its own answer.
    if (while_open) while_open(call);
}

QStringList ScriptedPrompts::next_files(const QString& kind) {
    auto answer = take(files);
    if (!answer) {
        // Noted only when the queue is empty: a prepared empty list is a deliberate Cancel and
        // leaves no trace here.
        unanswered << kind;
        return {};
    }
    return *answer;
}

QString ScriptedPrompts::open_file_name(QWidget*, const QString& caption, const QString& dir,
                                        const QString& filter) {
    record(call("open", caption, {}, dir, filter));
    const QStringList answer = next_files(QStringLiteral("open"));
    // Further names in the prepared list are dropped, not kept for the next dialog.
    return answer.isEmpty() ? QString() : answer.first();
}

QStringList ScriptedPrompts::open_file_names(QWidget*, const QString& caption, const QString& dir,
                                             const QString& filter) {
    record(call("open_many", caption, {}, dir, filter));
    return next_files(QStringLiteral("open_many"));
}

QString ScriptedPrompts::save_file_name(QWidget*, const QString& caption, const QString& dir,
                                        const QString& filter, const QString& default_suffix) {
    PromptCall save = call("save", caption, {}, dir, filter);
    // Must be set before record(), which stores a copy in `calls`.
    save.default_suffix = default_suffix;
    record(save);
    const QStringList answer = next_files(QStringLiteral("save"));
    return answer.isEmpty() ? QString() : answer.first();
}

QString ScriptedPrompts::existing_directory(QWidget*, const QString& caption, const QString& dir) {
    record(call("folder", caption, {}, dir));
    auto answer = take(folders);
    if (!answer) unanswered << QStringLiteral("folder");
    return answer.value_or(QString());
}

std::optional<QString> ScriptedPrompts::text(QWidget*, const QString& title, const QString& label,
                                             const QString& preset) {
    record(call("text", title, label, {}, {}, preset));
    auto answer = take(texts);
    // The optional is nested here: an empty outer one means that nothing was queued, while a
    // queued nullopt is a scripted Cancel, which passes this test and is returned below without a
    // note.
    if (!answer) {
        unanswered << QStringLiteral("text");
        return std::nullopt;
    }
    return *answer;
}

std::optional<int> ScriptedPrompts::integer(QWidget*, const QString& title, const QString& label,
                                            int value, int minimum, int maximum) {
    record(call("integer", title, label, {}, {}, value, minimum, maximum));
    auto answer = take(integers);
    if (!answer) {
        unanswered << QStringLiteral("integer");
        return std::nullopt;
    }
    return *answer;
}

QColor ScriptedPrompts::color(const QColor& initial, QWidget*, const QString& title) {
    record(call("color", title, {}, {}, {}, initial));
    auto answer = take(colors);
    if (!answer) unanswered << QStringLiteral("color");
    // An invalid colour is the result both for a scripted Cancel and for an empty queue; only
    // `unanswered` tells them apart.
    return answer.value_or(QColor());
}

void ScriptedPrompts::message(MessageKind kind, QWidget*, const QString& title,
                              const QString& text) {
    // Indexed by the numeric value of MessageKind, so the names must stay in the enum's order, and
    // a new kind needs its name here.
    static const char* const names[] = {"critical", "warning", "information"};
    record(call(names[static_cast<int>(kind)], title, text));
}

QMessageBox::StandardButton ScriptedPrompts::question(QWidget*, const QString& title,
                                                      const QString& text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton default_button) {
    // The offered buttons are kept as their bit mask. A prepared answer is not checked against
    // them.
    PromptCall asked = call("question", title, text, {}, {}, buttons.toInt());
    asked.default_button = default_button;
    record(asked);
    auto answer = take(answers);
    if (!answer) {
        unanswered << QStringLiteral("question");
        return QMessageBox::No;
    }
    return *answer;
}

QAction* ScriptedPrompts::exec_menu(QMenu& menu, const QPoint&) {
    QStringList entries;
    for (QAction* action : menu.actions()) {
        // Copy, a separator and Paste are recorded as "Copy|-|Paste". Hidden and disabled actions
        // are listed as well, since only the separator flag is looked at.
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    record(call("menu", QString(), entries.join(QLatin1Char('|'))));
    auto answer = take(menus);
    if (!answer) {
        unanswered << QStringLiteral("menu");
        return nullptr;
    }
    // The menu is never shown: the function chooses from it, and the chosen action is returned
    // without being triggered here.
    return (*answer)(menu);
}

int ScriptedPrompts::exec_dialog(QDialog& dialog) {
    record(call("dialog", dialog.windowTitle()));
    auto answer = take(dialogs);
    if (!answer) {
        unanswered << QStringLiteral("dialog");
        return QDialog::Rejected;
    }
    // Takes the place of dialog.exec(): the function can fill in the dialog's widgets, and its
    // result stands for the dialog code.
    return (*answer)(dialog);
}

namespace {

// Owns a copy of the script, so changing `while_reading` later does not affect a read already
// under way.
class ScriptedRead final : public ReadProgress {
public:
    explicit ScriptedRead(std::function<bool(int, int)> script) : script_(std::move(script)) {}
    // The test for an unset script comes first, because calling an empty std::function throws.
    bool update(int done, int total) override { return !script_ || script_(done, total); }

private:
    std::function<bool(int, int)> script_;
};

}  // namespace

std::unique_ptr<ReadProgress> ScriptedPrompts::read_progress(QWidget*) {
    ++reads;
    return std::make_unique<ScriptedRead>(while_reading);
}

}  // namespace vellumark::testing
