// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/text_search.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <vector>

namespace vellumark {

namespace {

void move_cursor_to_start(QTextEdit& editor) {
    QTextCursor cursor = editor.textCursor();
    cursor.movePosition(QTextCursor::Start);
    editor.setTextCursor(cursor);
}

// Replaces [start, start + length) the way a match found by QTextEdit::find is replaced: the
// selection runs forward, so the inserted text takes the format of the match's last character.
// The cursor then stands after the inserted text.
void replace_range(QTextCursor& cursor, int start, int length, const QString& replacement) {
    // Each edit and cursor move inside a laid-out paragraph walks all of its lines, which makes
    // many replacements in one long paragraph quadratic. The layout drops and redoes the lines
    // of every changed paragraph when the edit block ends, so they can go now.
    cursor.document()->findBlock(start).layout()->clearLayout();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
}

// Where QTextDocument::find without flags would find `term`, searching on from the start of the
// document and resuming after each match. That search looks at one block's text at a time (so a
// match never crosses a paragraph), sees a no-break space as a space and compares with
// QString::indexOf ignoring case, exactly as here. Each block is read once, so this is linear in
// the document, where a find per match reads the whole block again every time.
std::vector<int> match_starts(const QTextDocument& document, const QString& term) {
    std::vector<int> starts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString text = block.text();
        text.replace(QChar::Nbsp, u' ');
        for (qsizetype at = text.indexOf(term, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(term, at + term.size(), Qt::CaseInsensitive)) {
            starts.push_back(block.position() + int(at));
        }
    }
    return starts;
}

// Ignoring case, a term with surrogates can compare differently depending on the unit just
// before the place where the search resumes: the end of the previous replacement, not of the
// original match. Only such terms need the document as it stands after each replacement.
bool has_surrogates(const QString& term) {
    return std::any_of(term.cbegin(), term.cend(), [](QChar c) { return c.isSurrogate(); });
}

// The two ways of replacing every match through `cursor`; each opens the cursor's edit block at
// its first edit and returns the number of replacements.

// Finds and replaces one match after another, each search reading its block anew.
int replace_each_found(QTextCursor& cursor, const QString& term, const QString& replacement) {
    int count = 0;
    for (;;) {
        const QTextCursor match = cursor.document()->find(term, cursor);
        if (match.isNull()) return count;
        if (count == 0) cursor.beginEditBlock();
        replace_range(cursor, match.selectionStart(), match.selectionEnd() - match.selectionStart(),
                      replacement);
        ++count;
    }
}

// Replaces the matches found in the document as it was; text after a match is untouched by its
// replacement, so each later match has moved by what the replacements before it added or
// removed.
int replace_found_before(QTextCursor& cursor, const QString& term, const QString& replacement) {
    const std::vector<int> starts = match_starts(*cursor.document(), term);
    if (starts.empty()) return 0;
    cursor.beginEditBlock();
    const int length = int(term.size());
    int shift = 0;
    for (int start : starts) {
        replace_range(cursor, start + shift, length, replacement);
        shift = cursor.position() - (start + length);
    }
    return int(starts.size());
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
    // All in one edit block: one undo step, and the layout follows once at its end instead of
    // after every replacement.
    QTextCursor cursor(editor.document());
    const int count = has_surrogates(term) ? replace_each_found(cursor, term, replacement)
                                           : replace_found_before(cursor, term, replacement);
    if (count == 0) return 0;
    cursor.endEditBlock();
    // Where the last replacement ends, as after replacing one match at a time.
    editor.setTextCursor(cursor);
    return count;
}

}  // namespace vellumark
