// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QTextEdit;

namespace vellumark {

// Searching and replacing plain text in an editor. Every search is QTextEdit::find without
// flags: forward from the editor's cursor (after its selection), ignoring case, anywhere inside
// words; a match becomes the editor's selection. `term` must not be empty.

enum class FindOutcome { Found, FoundAfterWrap, NotFound };

// Searches onward; when nothing is found, moves the editor's cursor to the start of the document
// and searches once more. When that finds nothing either, the cursor stays at the start.
FindOutcome find_wrapping(QTextEdit& editor, const QString& term);

// Replaces the next match after the cursor, without wrapping. Returns whether one was found;
// the editor's cursor then stands after the inserted text.
bool replace_next(QTextEdit& editor, const QString& term, const QString& replacement);

// Replaces every match in one pass from the start of the document; text inserted by a
// replacement is not searched again. The matches are those that finding and replacing one after
// another would reach, but all are replaced in one edit (one undo step) and the document is read
// once. The editor's cursor then stands after the last inserted text (at the start when nothing
// was found). Returns the number of replacements.
int replace_all(QTextEdit& editor, const QString& term, const QString& replacement);

}  // namespace vellumark
