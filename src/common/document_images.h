// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace vellumark {

// What the toolkit may allocate to decode one picture, in megabytes. Its default of 128 refuses
// any photo over 33 million pixels (it counts 4 bytes a pixel, whatever the format); 512 takes
// 100-megapixel photos and scans (381 MB) with a third to spare and still refuses absurd sizes.
inline constexpr int IMAGE_ALLOCATION_LIMIT_MB = 512;

// The most pixels the toolkit decodes in one picture under that limit.
inline constexpr qint64 MOST_DECODED_IMAGE_PIXELS =
    qint64(IMAGE_ALLOCATION_LIMIT_MB) * 1024 * 1024 / 4;

// The most pixels an image of the editor's document holds (160 MB at 4 bytes a pixel, decoded
// again for every save): a scaled copy may not be larger, and an imported image that is larger
// is reduced to fit.
inline constexpr qint64 MOST_DOCUMENT_IMAGE_PIXELS = 40'000'000;

// Sets the toolkit's allocation limit to IMAGE_ALLOCATION_LIMIT_MB for the whole program; call it
// before the first image is read.
void raise_image_allocation_limit();

// The largest size with the proportions of `size` that holds at most `most_pixels` pixels: `size`
// itself when it already does. Each side is at least 1. Header-only, so that the engine module
// computes the same sizes without linking the core.
inline QSize fitted_image_size(QSize size, qint64 most_pixels = MOST_DOCUMENT_IMAGE_PIXELS) {
    const qint64 pixels = qint64(size.width()) * size.height();
    if (size.isEmpty() || pixels <= most_pixels) return size;
    const double scale = std::sqrt(double(most_pixels) / double(pixels));
    const int width = std::max(1, static_cast<int>(std::floor(size.width() * scale)));
    // Rounding must not tip the product over the bound, nor a one-pixel-wide strip past it.
    const double height = std::min(std::floor(size.height() * scale), double(most_pixels / width));
    return {width, std::max(1, static_cast<int>(height))};
}

// `file_name` with what keeps a document from loading a file of that name replaced by '_': the
// document reads an image's name as a URL, where '#' starts a fragment, '?' a query and '%' with
// two hexadecimal digits an escape, so such a file would only ever show as a broken icon.
QString loadable_file_name(QString file_name);

// An image put into the document smaller than its source holds it.
struct ImageReduction {
    QSize from;
    QSize to;
};

}  // namespace vellumark
