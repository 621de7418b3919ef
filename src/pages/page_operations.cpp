// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/page_operations.h"

#include "common/failure.h"
#include "pages/pdf_document.h"

#include <QFileInfo>

namespace vellumark {

namespace {

// The naming rules never give the source's own path, but a link could still lead back to it.
void refuse_source_as_output(const QString& source, const QString& output) {
    const QString target = QFileInfo(output).canonicalFilePath();
    if (!target.isEmpty() && target == QFileInfo(source).canonicalFilePath()) {
        throw Failure(QStringLiteral("Cannot write %1: it is the source file").arg(output));
    }
}

}  // namespace

void merge_pdf_files(const QStringList& sources, const QString& output) {
    auto merged = PdfDocument::create_empty();
    for (const QString& source : sources) {
        merged->append_all_pages(PdfDocument::open(source));
    }
    merged->write(output);
}

void split_pdf_pages(const std::shared_ptr<PdfDocument>& source, const QStringList& outputs) {
    const int count = source->page_count();
    for (int index = 0; index < count; ++index) {
        auto single = PdfDocument::create_empty();
        single->append_pages(source, index, index);
        single->write(outputs.at(index));
    }
}

void write_page_range(const std::shared_ptr<PdfDocument>& source, const PageRange& range,
                      const QString& output) {
    const PageSpan span = selected_pages(range, source->page_count());
    auto cut = PdfDocument::create_empty();
    cut->append_pages(source, span.first, span.last);
    cut->write(output);
}

void protect_pdf_file(const QString& source, const QString& output, const QString& password) {
    auto copy = PdfDocument::create_empty();
    copy->append_all_pages(PdfDocument::open(source));
    refuse_source_as_output(source, output);
    copy->write_protected(output, password);
}

void unlock_pdf_file(const QString& source, const QString& output, const QString& password) {
    auto copy = PdfDocument::create_empty();
    copy->append_all_pages(PdfDocument::open(source, password));
    refuse_source_as_output(source, output);
    copy->write(output);
}

}  // namespace vellumark
