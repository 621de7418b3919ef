// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/remote_reads.h"

#include "common/failure.h"

namespace vellumark {

namespace {

class ReaderLayoutDocument final : public LayoutDocument {
public:
    ReaderLayoutDocument(const QString& path, const QStringList& engine_folders,
                         ReadProgress& progress)
        : reader_(ReadJob::Layout, path, progress, engine_folders), pages_(reader_.page_count()) {}
    int page_count() const override { return pages_; }
    StructuredPage page(int) override { return decoded<StructuredPage>(reader_.next_page()); }

private:
    PdfReaderProcess reader_;
    int pages_;
};

class ReaderPlainPages final : public PlainPageSource {
public:
    ReaderPlainPages(const QString& path, ReadProgress& progress)
        : reader_(ReadJob::Plain, path, progress) {
        reader_.page_count();
    }
    int page_count() override { return reader_.page_count(); }
    QString image_source_failure() override { return reader_.note(); }
    PlainPage next_page() override {
        const QByteArray body = reader_.next_page();
        QDataStream in(body);
        PlainPage page;
        in >> PlainPageIn{page, received_};
        if (in.status() != QDataStream::Ok) {
            throw Failure(QStringLiteral("the PDF reader sent a damaged page"));
        }
        return page;
    }

private:
    PdfReaderProcess reader_;
    RepeatedImages received_;
};

}  // namespace

std::unique_ptr<LayoutDocument> ReaderLayoutEngine::open(const QString& path) {
    return std::make_unique<ReaderLayoutDocument>(path, engine_folders_, progress_);
}

std::unique_ptr<PlainPageSource> open_reader_plain_pages(const QString& path,
                                                         ReadProgress& progress) {
    return std::make_unique<ReaderPlainPages>(path, progress);
}

QStringList read_page_texts(const QString& path, ReadProgress& progress) {
    PdfReaderProcess reader(ReadJob::Text, path, progress);
    QStringList texts;
    const int pages = reader.page_count();
    for (int index = 0; index < pages; ++index) texts << decoded<QString>(reader.next_page());
    reader.finish();
    return texts;
}

}  // namespace vellumark
