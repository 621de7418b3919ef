// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vellumark {

// The lines of a text: split at every line feed, so a final line feed leaves a last empty line.
QStringList text_lines(const QString& text);

// The lines of a Markdown text as plain text: converted to HTML with default settings (a
// leading byte-order mark left out), the markup removed, the character references decoded,
// split at line feeds. Throws Failure when the conversion fails.
QStringList markdown_lines(const QString& markdown);

}  // namespace vellumark
