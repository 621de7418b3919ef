// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/pdf_to_docx.h"

#include "convert/convert_constants.h"
#include "convert/docx.h"

namespace vellumark {

void write_page_texts_as_docx(const QStringList& page_texts, const QString& docx_path) {
    DocxWriter docx;
    docx.add_heading(PDF_TO_WORD_HEADING, 0);
    for (QString text : page_texts) {
        // Every extracted line ends in a line feed; the page's last one would show as an empty
        // line at the end of its paragraph.
        while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        docx.add_paragraph(text);
    }
    docx.save(docx_path);
}

}  // namespace vellumark
