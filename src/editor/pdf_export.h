// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QTextDocument;

namespace vellumark {

// Prints a clone of `document` onto US Letter portrait pages at 300 dpi and writes them as a
// PDF at `path`. The page layout brings no margins of its own; the toolkit's printing breaks the
// content into pages with a 2 cm margin and a page number at the bottom. `document` is not
// changed. Every image the document refers to must load first: one that does not (its file is
// gone, unreadable or no picture) is a Failure "the image {name} cannot be read" before anything
// is written. The file appears only when complete: on failure (Failure naming the path) an
// existing file at `path` stays as it was and no partial file is left.
void print_document_as_pdf(const QTextDocument& document, const QString& path);

}  // namespace vellumark
