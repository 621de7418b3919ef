// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/remote_reads.h"

#include "common/failure.h"

#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

namespace vellumark {

namespace {

// Readers side by side, where there are processors for them: a page's text takes the engine
// longer than the window takes to build it, so one reader alone would keep the window waiting.
int layout_reader_count() { return std::clamp(QThread::idealThreadCount(), 1, 2); }

class ReaderLayoutDocument final : public LayoutDocument {
public:
    ReaderLayoutDocument(const QString& path, const QStringList& engine_folders,
                         ReadProgress& progress)
        : progress_(progress) {
        const int count = layout_reader_count();
        for (int index = 0; index < count; ++index) {
            shares_.push_back(
                std::make_unique<Share>(*this, path, engine_folders, PageShare{index, count}));
        }
        // All start at once: the second's first page is wanted right after the first's.
        pages_ = shares_.front()->reader.page_count();
    }
    int page_count() const override { return pages_; }
    StructuredPage page(int index) override {
        Share& share = *shares_[size_t(index) % shares_.size()];
        StructuredPage page;
        QDataStream in(share.reader.next_page());
        read_page(in, page, share.received);
        if (in.status() != QDataStream::Ok) {
            throw Failure(QStringLiteral("the PDF reader sent a damaged page"));
        }
        return page;
    }

private:
    // The progress of one reader, told as that of the whole read.
    class ShareProgress final : public ReadProgress {
    public:
        explicit ShareProgress(ReaderLayoutDocument& document) : document_(document) {}
        bool update(int, int) override { return document_.report(); }

    private:
        ReaderLayoutDocument& document_;
    };

    struct Share {
        Share(ReaderLayoutDocument& document, const QString& path,
              const QStringList& engine_folders, PageShare share)
            : progress(document), reader(ReadJob::Layout, path, progress, engine_folders, share) {}
        ShareProgress progress;
        PdfReaderProcess reader;
        KeptImages received;  // the images of its pages so far
    };

    bool report() {
        int done = 0;
        for (const auto& share : shares_) done += share->reader.done();
        return progress_.update(done, std::max(pages_, 0));
    }

    ReadProgress& progress_;
    int pages_ = -1;
    std::vector<std::unique_ptr<Share>> shares_;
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
        read_page(in, page, received_);
        if (in.status() != QDataStream::Ok) {
            throw Failure(QStringLiteral("the PDF reader sent a damaged page"));
        }
        return page;
    }

private:
    PdfReaderProcess reader_;
    KeptImages received_;  // the images of its pages so far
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
    // Called once every page has been taken; a count of 0 comes straight here and gives an empty
    // list.
    reader.finish();
    return texts;
}

}  // namespace vellumark
