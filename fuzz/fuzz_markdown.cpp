// SPDX-License-Identifier: GPL-3.0-or-later
// Markdown to HTML, then the tag stripping and reference decoding of Markdown to PDF. The lines
// must be exactly the HTML without its tags, as the linear tag remover of the Text Convert tab
// gives it, with its character references decoded, which never makes the text longer.
#include "common/failure.h"
#include "common/html_text.h"
#include "common/markdown.h"
#include "convert/text_sources.h"
#include "fuzz_support.h"
#include "textconv/text_conversions.h"

namespace vellumark::fuzz {

void fuzz_one(const QByteArray& input) {
    const QString markdown = QString::fromUtf8(input);
    try {
        const QString html = markdown_to_html(markdown);
        const QStringList lines = markdown_lines(markdown);
        const QString text = html_to_text(html);
        const QString decoded = decode_character_references(text);
        require(lines.join(QLatin1Char('\n')) == decoded,
                "Markdown lines keep or lose other text than the tags and references");
        require(decoded.size() <= text.size(), "decoding made the text longer");
    } catch (const Failure&) {
    }
}

}  // namespace vellumark::fuzz
