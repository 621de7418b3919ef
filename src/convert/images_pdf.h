// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "convert/png_stream.h"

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

// Decoded images may take this much memory (Qt's image reader refuses more): 256 megapixels at
// 16 bits a channel with alpha, 512 at 8 bits.
inline constexpr int MAX_DECODED_IMAGE_MB = 2048;

// One image checked and ready to become a PDF page. Images are never re-encoded lossily: a plain
// JPEG keeps its own bytes (DCTDecode) and a plain PNG its own compressed rows (FlateDecode with
// the PNG predictors), neither decoded; everything else is decoded only when its page is
// written, one image at a time, and becomes 8-bit RGB with transparency composited onto white,
// Flate-compressed. Either way the stored image is drawn turned as its file says.
struct ImagePage {
    enum class Data {
        decoded,  // decoded when written
        jpeg,     // `file` is the image stream itself
        png,      // `png` names the stream's pieces in `file`
    };
    QString path;     // named in failures
    QByteArray file;  // the file's bytes, kept encoded until the page is written
    Data data = Data::decoded;
    PngStream png;
    bool gray = false;  // one component, kept as it stands
    QSize pixels;       // the stored image's width and height
    QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone;
    QSizeF page_size;  // points: the upright image at its recorded resolution
};

// Reads and checks one image file (the first frame of a multi-frame file) from what its header
// says: size, resolution, orientation. A plain PNG's data is inflated to check it, and kept
// as it is. Only a format whose header does not tell its size for certain is decoded here, and
// released at once. Throws Failure "Cannot open {path}: {reason}"
// when it cannot be read, is not an image or is too large to decode.
ImagePage prepare_image_page(const QString& path);

// Every file in order, all checked before the caller writes anything. Throws Failure.
QList<ImagePage> prepare_image_pages(const QStringList& paths);

// An 8-bit RGB copy of `image` with any transparency composited onto white.
QImage flatten_onto_white(const QImage& image);

// Writes one page per image, in order, as a PDF at `path` (whatever its extension), which
// appears only once complete: an image that fails to decode on the way leaves nothing written.
// Throws Failure naming the image or the path.
void write_images_pdf(const QString& path, const QList<ImagePage>& pages);

}  // namespace vellumark
