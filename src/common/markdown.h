// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vellumark {

// CommonMark to HTML through md4c-html with default parser and renderer flags, except that a
// byte-order mark at the start is left out: it is not part of the first line, which can then
// be a heading. Throws Failure when the converter gives up (it does so only when out of memory).
QString markdown_to_html(const QString& markdown);

}  // namespace vellumark
