// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vellumark {

// Writes a Word document at `docx_path`: the heading "Converted from PDF" (level 0), then one
// paragraph per page of the PDF at `pdf_path` with that page's text in reading order, its
// lines kept as line breaks (a page without text gives an empty paragraph). Throws Failure.
void write_pdf_text_as_docx(const QString& pdf_path, const QString& docx_path);

// The same document from the page texts, read already.
void write_page_texts_as_docx(const QStringList& page_texts, const QString& docx_path);

}  // namespace vellumark
