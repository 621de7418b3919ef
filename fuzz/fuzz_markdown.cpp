// SPDX-License-Identifier: GPL-3.0-or-later
// Markdown to HTML, then the tag stripping of Markdown to PDF. The lines must be exactly the HTML
// without its tags, as the linear tag remover of the Text Convert tab gives it.
#include "common/failure.h"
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
        require(lines.join(QLatin1Char('\n')) == html_to_text(html),
                "Markdown lines keep or lose other text than the tags");
    } catch (const Failure&) {
    }
}

}  // namespace vellumark::fuzz
