// SPDX-License-Identifier: GPL-3.0-or-later
// The plain import's pages read in this process: what the reader runs. Apart from the import's
// rules, so that the window, which takes its pages from the reader, links without poppler.
#include "pdf_import/plain_import.h"

#include "pdf_import/failure_reason.h"
#include "pdf_import/page_texts_ahead.h"
#include "pdf_import/pdf_images.h"

#include <exception>
#include <memory>

namespace vellumark {

namespace {

class LocalPlainPages final : public PlainPageSource {
public:
    explicit LocalPlainPages(const QString& path) : text_(path) {
        try {
            images_ = std::make_unique<PdfImageSource>(path, text_.bytes());
        } catch (const std::exception& error) {
            // The text may still be readable: go on without images.
            image_source_failure_ = failure_reason(error);
        }
    }
    int page_count() override { return text_.page_count(); }
    QString image_source_failure() override { return image_source_failure_; }
    PlainPage next_page() override {
        PlainPage page;
        const int index = next_++;
        page.text = text_.take(index);
        // A page without text is left out with its images: they are not read.
        if (page.text.isEmpty() || !images_) return page;
        try {
            images_->for_each_page_image(index,
                                         [&](const PageImage& image) { page.images << image; });
        } catch (const std::exception& error) {
            page.image_failure = failure_reason(error);
        }
        return page;
    }

private:
    PageTextsAhead text_;
    std::unique_ptr<PdfImageSource> images_;
    QString image_source_failure_;
    int next_ = 0;
};

}  // namespace

std::unique_ptr<PlainPageSource> open_plain_pages(const QString& path) {
    return std::make_unique<LocalPlainPages>(path);
}

void import_plain_text(const QString& path, const QString& temp_dir, QTextCursor& cursor) {
    import_plain_pages(*open_plain_pages(path), temp_dir, cursor);
}

}  // namespace vellumark
