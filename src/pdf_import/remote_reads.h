// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pdf_import/layout_engine.h"
#include "pdf_import/plain_import.h"
#include "pdf_import/reader_process.h"

#include <QList>
#include <QStringList>

namespace vellumark {

// The reads of the window done by vellumark-reader: the same values as the libraries give in
// this process, each from a reader of its own. Every wait reports to a ReadProgress; see
// PdfReaderProcess for failures and Cancel.

// The layout engine of the module in `engine_folders`, run in the reader. `name` is the engine's
// name as the window's diagnostics use it.
class ReaderLayoutEngine final : public LayoutEngine {
public:
    ReaderLayoutEngine(const QString& name, const QStringList& engine_folders,
                       ReadProgress& progress)
        : name_(name), engine_folders_(engine_folders), progress_(progress) {}
    QString name() const override { return name_; }
    // Pages must be asked for in order, each once.
    std::unique_ptr<LayoutDocument> open(const QString& path) override;

private:
    QString name_;
    QStringList engine_folders_;
    ReadProgress& progress_;
};

// The plain import's pages, read by the reader.
std::unique_ptr<PlainPageSource> open_reader_plain_pages(const QString& path,
                                                         ReadProgress& progress);

// The text of every page, as PdfTextDocument gives it, read by the reader.
QStringList read_page_texts(const QString& path, ReadProgress& progress);

}  // namespace vellumark
