// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/document_images.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vellumark {

// One image that a page draws, as a standard image file.
struct PageImage {
    QString name;      // "{resource name}.{extension}", unique on its page; taken from the PDF
    QByteArray bytes;  // the file's bytes; empty when the image was left out
    QString left_out;  // why the image could not be made into a file (then `bytes` is empty)
    std::optional<ImageReduction> reduced = std::nullopt;  // when `bytes` holds it smaller
};

// The embedded images of a PDF's pages (qpdf), inline images included, each as a file the editor
// shows. qpdf undoes the general-purpose filters (Flate, LZW, ASCII85, ASCIIHex, run length);
// a JPEG stream then comes out as its own bytes; raw samples in gray, RGB, CMYK or indexed colour
// become PNG; everything else (JPEG 2000, JBIG2, fax, other colour spaces) is drawn by poppler and
// becomes PNG. A soft mask becomes the alpha channel of a PNG. An image larger than
// MOST_DOCUMENT_IMAGE_PIXELS is drawn reduced to that (a JPEG as JPEG); one that cannot be
// decoded, damaged data among them, is left out with the reason. Owns the document.
class PdfImageSource {
public:
    // Throws Failure naming the file when qpdf cannot open it. With `bytes`, the file's content
    // in memory, qpdf reads those instead of the file.
    explicit PdfImageSource(const QString& path, std::shared_ptr<const QByteArray> bytes = nullptr);
    ~PdfImageSource();
    PdfImageSource(const PdfImageSource&) = delete;
    PdfImageSource& operator=(const PdfImageSource&) = delete;

    // Calls `take` for each image that page `index` (0-based) draws, images inside form XObjects
    // included, each image object once. Resources that the page does not use are not listed.
    // Throws Failure when the page or an image's data cannot be read; images passed to `take`
    // before stay passed.
    void for_each_page_image(int index, const std::function<void(const PageImage&)>& take);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vellumark
