// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vellumark {

// Writes a Word document at `docx_path`: the heading "Converted from PDF" (level 0), then one
// paragraph per page text, its lines kept as line breaks (a page without text gives an empty
// paragraph). Throws Failure.
void write_page_texts_as_docx(const QStringList& page_texts, const QString& docx_path);

}  // namespace vellumark
