// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImageIOHandler>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace vellumark {

// Resolution assumed for an image that records none: one pixel is one point.
inline constexpr double DEFAULT_IMAGE_DPI = 72;
// The largest page side PDF readers accept, in points; larger pages are scaled down to it.
inline constexpr double MAX_PAGE_SIDE = 14400;

// One image made ready to become a PDF page. Images are never re-encoded lossily: a plain JPEG
// keeps its own bytes (DCTDecode, its orientation applied when drawn); everything else becomes
// 8-bit RGB, transparency composited onto white, upright, Flate-compressed.
struct ImagePage {
    QByteArray stream;  // the image's data as stored in the PDF
    bool dct = false;   // true: `stream` is the JPEG file itself
    bool gray = false;  // a one-component JPEG
    QSize pixels;       // the stored image's width and height
    QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone;
    QSizeF page_size;  // points: the upright image at its recorded resolution
};

// Opens and converts one image file (the first frame of a multi-frame file).
// Throws Failure naming the file when it cannot be read or is not an image.
ImagePage prepare_image_page(const QString& path);

// Every file in order, all converted before the caller writes anything. Throws Failure.
QList<ImagePage> prepare_image_pages(const QStringList& paths);

// An 8-bit RGB copy of `image` with any transparency composited onto white.
QImage flatten_onto_white(const QImage& image);

// Writes one page per image, in order, as a PDF at `path` (whatever its extension), which
// appears only once complete. Throws Failure naming the path.
void write_images_pdf(const QString& path, const QList<ImagePage>& pages);

}  // namespace vellumark
