// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/page_operations.h"

#include "common/failure.h"
#include "common/open_files.h"
#include "common/safe_output.h"
#include "pages/pdf_document.h"

#include <QFileInfo>

#include <algorithm>

namespace vellumark {

namespace {

// The naming rules never give the source's own path, but a link could still lead back to it.
void refuse_source_as_output(const QString& source, const QString& output) {
    const QString target = QFileInfo(output).canonicalFilePath();
    if (!target.isEmpty() && target == QFileInfo(source).canonicalFilePath()) {
        throw Failure(QStringLiteral("Cannot write %1: it is the source file").arg(output));
    }
}

// fan_in to the power `depth`: how many sources a document `depth` levels above them gathers.
// Stops growing at a size no list reaches.
qsizetype run_length(qsizetype fan_in, int depth) {
    qsizetype length = 1;
    for (int level = 0; level < depth && length < (qsizetype(1) << 40); ++level) length *= fan_in;
    return length;
}

// A new document with the pages of sources[begin, end) in order. At depth 0 it copies from the
// sources themselves, all open together; above, each run of fan_in^depth sources is merged one
// level lower and spilled to a temporary file, which alone stays open, before the next run.
std::shared_ptr<PdfDocument> merged(const QStringList& sources, qsizetype begin, qsizetype end,
                                    qsizetype fan_in, int depth) {
    auto document = PdfDocument::create_empty();
    if (depth == 0) {
        for (qsizetype index = begin; index < end; ++index) {
            document->append_all_pages(PdfDocument::open(sources[index]));
        }
        return document;
    }
    const qsizetype run = run_length(fan_in, depth);
    for (qsizetype at = begin; at < end; at += run) {
        document->append_all_pages(
            merged(sources, at, std::min(end, at + run), fan_in, depth - 1)->spilled());
    }
    return document;
}

}  // namespace

void merge_pdf_files(const QStringList& sources, const QString& output) {
    merge_pdf_files(sources, output, open_file_budget());
}

void merge_pdf_files(const QStringList& sources, const QString& output, int max_open_files) {
    // The fewest levels L whose fan-in F = max_open_files / L reaches every source (F^L >= the
    // number of sources): each level holds up to F files open, L x F in all. With the usual
    // limits one level does, and the sources are simply copied.
    int depth = 0;
    qsizetype fan_in = std::max(2, max_open_files);
    while (run_length(fan_in, depth + 1) < sources.size()) {
        ++depth;
        fan_in = std::max(2, max_open_files / (depth + 1));
    }
    merged(sources, 0, sources.size(), fan_in, depth)->write(output);
}

void split_pdf_pages(const std::shared_ptr<PdfDocument>& source, const QStringList& outputs) {
    const int count = source->page_count();
    source->keep_only_used_resources();
    // Committed in batches: a commit of each file on its own would wait for the disk each time.
    SafeOutputBatch batch;
    try {
        for (int index = 0; index < count; ++index) {
            auto single = PdfDocument::create_empty();
            single->append_pages(source, index, index);
            batch.add(single->written(outputs.at(index)));
        }
    } catch (...) {
        // The pages before the failing one are written all the same.
        batch.commit();
        throw;
    }
    batch.commit();
}

void write_page_range(const std::shared_ptr<PdfDocument>& source, const PageRange& range,
                      const QString& output) {
    const PageSpan span = selected_pages(range, source->page_count());
    auto cut = PdfDocument::create_empty();
    cut->append_pages(source, span.first, span.last);
    cut->write(output);
}

void protect_pdf_file(const QString& source, const QString& output, const QString& password) {
    auto copy = PdfDocument::open(source);
    copy->keep_pages_alone();
    refuse_source_as_output(source, output);
    copy->write_protected(output, password);
}

void unlock_pdf_file(const QString& source, const QString& output, const QString& password) {
    auto copy = PdfDocument::open(source, password);
    copy->keep_pages_alone();
    refuse_source_as_output(source, output);
    copy->write(output);
}

}  // namespace vellumark
