// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/pdf_pages.h"

#include "common/failure.h"
#include "common/input_file.h"
#include "common/safe_output.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vellumark {

namespace {

void ignore_poppler_message(const QString&, const QVariant&) {}

double resolution_for(QSizeF points) {
    const double pixels = points.width() * points.height() * std::pow(PAGE_IMAGE_DPI / 72, 2);
    if (!(pixels > MAX_PAGE_PIXELS)) return PAGE_IMAGE_DPI;
    return PAGE_IMAGE_DPI * std::sqrt(MAX_PAGE_PIXELS / pixels);
}

QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        throw Failure(QStringLiteral("Cannot encode a page as PNG: %1").arg(writer.errorString()));
    }
    return bytes;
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

QByteArray PageRenderer::render_page_as_png(int index) const {
    const std::unique_ptr<Poppler::Page> page = document_->page(index);
    const QString failure = QStringLiteral("Cannot render page %1 of %2").arg(index + 1).arg(path_);
    if (!page) throw Failure(failure);
    const double dpi = resolution_for(page->pageSizeF());
    const QImage image = page->renderToImage(dpi, dpi);
    if (image.isNull()) throw Failure(failure);
    return png_bytes(image);
}

QList<QByteArray> PageRenderer::render_as_png() const {
    QList<QByteArray> pngs;
    for (int index = 0; index < document_->numPages(); ++index) pngs << render_page_as_png(index);
    return pngs;
}

QList<QByteArray> render_pages_as_png(const QString& path) {
    return PageRenderer(path).render_as_png();
}

void save_page_images(const QStringList& paths, const QList<QByteArray>& pngs) {
    for (qsizetype i = 0; i < pngs.size(); ++i) write_file_safely(paths.at(i), pngs[i]);
}

}  // namespace vellumark
