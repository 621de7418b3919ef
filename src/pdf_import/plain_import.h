// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pdf_import/reader_protocol.h"

#include <QString>
#include <QTextCursor>

#include <memory>

namespace vellumark {

// One page's text as the plain import inserts it: a line with the form of a page number among
// the first three or the last three lines (an empty piece after a final line feed counts as a
// line) is left out; every other line stays as it was, blanks included; a line feed ends it.
QString plain_page_text(const QString& page_text);

// "page_{n}_{name}" with the name reduced to its last path component, so the file lands
// directly in the scratch folder whatever the PDF calls the image; control characters and what
// would keep the document from loading the file ('#', '?', '%' escapes) become '_'.
QString plain_image_file_name(int page_number, const QString& image_name);

// Inserts each page's text and embedded images at the cursor; pages whose text is empty are
// left out with their images. Images are written into `temp_dir`. Throws Failure when the file
// cannot be opened or a page's text cannot be read; what was inserted until then stays. A page
// whose images cannot be read is reported on standard output ("Image extraction warning: ...")
// and keeps the images inserted before.
void import_plain_text(const QString& path, const QString& temp_dir, QTextCursor& cursor);

// The pages of one PDF as the plain import reads them, in this process or in the reader.
class PlainPageSource {
public:
    virtual ~PlainPageSource() = default;
    virtual int page_count() = 0;
    // Why the PDF's images cannot be read at all; empty when they can.
    virtual QString image_source_failure() = 0;
    // The next page, in page order. Throws Failure when its text cannot be read.
    virtual PlainPage next_page() = 0;
};

// Reads the PDF at `path` in this process (poppler for the text, qpdf for the images). Throws
// Failure when the file cannot be opened.
std::unique_ptr<PlainPageSource> open_plain_pages(const QString& path);

// import_plain_text with the pages from `source`.
void import_plain_pages(PlainPageSource& source, const QString& temp_dir, QTextCursor& cursor);

}  // namespace vellumark
