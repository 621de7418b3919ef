// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pages/page_range.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vellumark {

class PdfDocument;

// The operations of the Merge/Split and Security tabs, without any widget. Each throws Failure;
// an output path is written only once its whole document is ready, so a failure leaves an
// existing file there unchanged and no partial file.

// Copies all pages of every source, in list order (a source listed twice is copied twice), into
// `output`. Every source is read before the output is written; `output` may be one of them.
// Sources are kept open while they are needed, within the files the process may still open.
void merge_pdf_files(const QStringList& sources, const QString& output);
// As above, with no more than about `max_open_files` (at least 2 a level) open at once: when
// there are more sources, runs of them are merged into unnamed temporary files first, and those
// into the output, in as few rounds as the limit allows.
void merge_pdf_files(const QStringList& sources, const QString& output, int max_open_files);

// Writes page n of `source` to `outputs[n - 1]` (split_page_paths), one file per page,
// replacing files there; `outputs` holds one path per page. Each file holds only the resources
// its page uses (PdfDocument::keep_only_used_resources). A source without pages writes nothing.
void split_pdf_pages(const std::shared_ptr<PdfDocument>& source, const QStringList& outputs);

// Writes the pages of `range` that `source` holds, possibly none, to `output`.
void write_page_range(const std::shared_ptr<PdfDocument>& source, const PageRange& range,
                      const QString& output);

// Writes a copy of every page of `source` to `output`, encrypted with `password` (AES-256).
// A source that needs a password to open is a failure.
void protect_pdf_file(const QString& source, const QString& output, const QString& password);

// Opens `source` with `password` (ignored when it is not encrypted) and writes a copy of every
// page to `output` without encryption. A password that does not open it is a failure.
void unlock_pdf_file(const QString& source, const QString& output, const QString& password);

}  // namespace vellumark
