// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/pdf_pages.h"

#include "common/failure.h"
#include "common/input_file.h"

#include "convert/page_png.h"

#include <QImage>
#include <QThread>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <memory>

namespace vellumark {

namespace {

void ignore_poppler_message(const QString&, const QVariant&) {}

double resolution_for(QSizeF points) {
    const double pixels = points.width() * points.height() * std::pow(PAGE_IMAGE_DPI / 72, 2);
    if (!(pixels > MAX_PAGE_PIXELS)) return PAGE_IMAGE_DPI;
    return PAGE_IMAGE_DPI * std::sqrt(MAX_PAGE_PIXELS / pixels);
}

}  // namespace

PageRenderer::PageRenderer(const QString& path) : path_(path) {
    // poppler reports damage on standard error; the outcome is what counts here.
    Poppler::setDebugErrorFunction(ignore_poppler_message, QVariant());
    require_input_file(path);
    document_ = Poppler::Document::load(path);
    if (!document_) {
        throw unreadable_pdf(path);
    }
    if (document_->isLocked()) {
        throw password_protected_pdf(path);
    }
    document_->setRenderHint(Poppler::Document::Antialiasing);
    document_->setRenderHint(Poppler::Document::TextAntialiasing);
}

PageRenderer::~PageRenderer() = default;

int PageRenderer::page_count() const { return document_->numPages(); }

QImage PageRenderer::render_page(int index) const {
    const std::unique_ptr<Poppler::Page> page = document_->page(index);
    const QString failure = QStringLiteral("Cannot render page %1 of %2").arg(index + 1).arg(path_);
    if (!page) throw Failure(failure);
    const double dpi = resolution_for(page->pageSizeF());
    QImage image = page->renderToImage(dpi, dpi);
    if (image.isNull()) throw Failure(failure);
    return image;
}

void PageRenderer::render_each_as_png(const std::function<void(QByteArray png)>& take) const {
    // poppler renders one page of a document at a time; the encoding, about as long, is what
    // runs beside it: with N processors, N - 1 encodings beside the rendering (none on one).
    // More than two would only wait for the rendering, each thread holding its address space
    // under the reader's limit.
    const size_t encoders = size_t(std::clamp(QThread::idealThreadCount(), 1, 3));
    struct Encoding {
        std::future<QByteArray> png;
        qsizetype pixel_bytes;
    };
    // Joined when left early: a future of std::async waits for its thread.
    std::deque<Encoding> encodings;
    qsizetype held = 0;
    const auto take_first = [&] {
        Encoding first = std::move(encodings.front());
        encodings.pop_front();
        held -= first.pixel_bytes;
        take(first.png.get());
    };
    for (int index = 0; index < page_count(); ++index) {
        QImage image = render_page(index);
        const qsizetype pixel_bytes = image.sizeInBytes();
        held += pixel_bytes;
        encodings.push_back(
            {std::async(std::launch::async,
                        [image = std::move(image)] { return encode_page_png(image); }),
             pixel_bytes});
        while (!encodings.empty() &&
               (encodings.size() >= encoders || held > MAX_HELD_PIXEL_BYTES)) {
            take_first();
        }
    }
    while (!encodings.empty()) take_first();
}

QList<QByteArray> PageRenderer::render_as_png() const {
    QList<QByteArray> pngs;
    render_each_as_png([&](QByteArray png) { pngs << std::move(png); });
    return pngs;
}

QList<QByteArray> render_pages_as_png(const QString& path) {
    return PageRenderer(path).render_as_png();
}

}  // namespace vellumark
