// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/text_search.h"

#include <QTextCursor>
#include <QTextEdit>

namespace vellumark {

namespace {

void move_cursor_to_start(QTextEdit& editor) {
    QTextCursor cursor = editor.textCursor();
    cursor.movePosition(QTextCursor::Start);
    editor.setTextCursor(cursor);
}

}  // namespace

FindOutcome find_wrapping(QTextEdit& editor, const QString& term) {
    if (editor.find(term)) return FindOutcome::Found;
    move_cursor_to_start(editor);
    return editor.find(term) ? FindOutcome::FoundAfterWrap : FindOutcome::NotFound;
}

bool replace_next(QTextEdit& editor, const QString& term, const QString& replacement) {
    if (!editor.find(term)) return false;
    // The copy holds the match as its selection; the editor's own cursor, tracking the edit,
    // ends up after the inserted text.
    QTextCursor cursor = editor.textCursor();
    cursor.insertText(replacement);
    return true;
}

int replace_all(QTextEdit& editor, const QString& term, const QString& replacement) {
    move_cursor_to_start(editor);
    int count = 0;
    while (replace_next(editor, term, replacement)) ++count;
    return count;
}

}  // namespace vellumark
