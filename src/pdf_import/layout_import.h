// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/document_pictures.h"
#include "pdf_import/image_files.h"
#include "pdf_import/span_style.h"
#include "pdf_import/structured_text.h"

#include <QString>
#include <QTextCursor>

namespace vellumark {

class LayoutEngine;

// Rebuilds pages from their structured text at a cursor: one paragraph per text line with its
// block's alignment, blank paragraphs for vertical gaps, styled runs, page numbers in the top and
// bottom tenth left out, images written into `temp_dir` and shown in paragraphs of their own.
// Knows nothing of the engine that produced the pages.
class LayoutBuilder {
public:
    // `cursor` must outlive the builder; every insertion goes through it.
    LayoutBuilder(const QString& temp_dir, QTextCursor& cursor);

    // Adds page number `page_number` (from 1). Throws Failure when the page breaks the model (a
    // text block without box). A failing image block is reported on standard output as
    // "Image error: {reason}" and left out.
    void add_page(const StructuredPage& page, int page_number);

private:
    void add_text_block(const StructuredPage& page, const StructuredBlock& block, int page_number);
    void add_image_block(const StructuredPage& page, const StructuredBlock& block, int page_number);
    // "page_{n}_img_{millis}.{ext}": the current time, or a later millisecond when that name
    // is already taken, so that no image replaces another the document shows.
    QString image_file_name(int page_number, const QString& extension);

    QString temp_dir_;
    QTextCursor& cursor_;
    SpanFormats formats_;
    ImportImageFiles image_files_;
    double prev_block_bottom_ = 0;
    qint64 last_image_millis_ = 0;
};

// Imports the whole PDF at `path` through `engine`. Throws Failure (or another std::exception)
// when the engine cannot open or read it, when it reports no pages, or when a page breaks the
// model; what was inserted until then stays at the cursor for the caller to discard.
void import_layout(LayoutEngine& engine, const QString& path, const QString& temp_dir,
                   QTextCursor& cursor);

}  // namespace vellumark
