// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/text_sources.h"

#include "common/html_text.h"
#include "common/markdown.h"

namespace vellumark {

QStringList text_lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

QStringList markdown_lines(const QString& markdown) {
    // The converter writes " & < > as references, and passes those of raw HTML on as typed.
    return text_lines(decode_character_references(html_to_text(markdown_to_html(markdown))));
}

}  // namespace vellumark
