// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/text_sources.h"

#include "common/markdown.h"
#include "textconv/text_conversions.h"

namespace vellumark {

QStringList text_lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

QString strip_markup(const QString& html) {
    // The same matches as the Text Convert tab's, found by the same linear scan: the
    // regular-expression engine gives up on a tag of some ten million characters (a picture
    // inlined as a data URL) and would leave it and every later tag in the text.
    return html_to_text(html);
}

QStringList markdown_lines(const QString& markdown) {
    return text_lines(strip_markup(markdown_to_html(markdown)));
}

}  // namespace vellumark
