// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/page_png.h"

#include "common/png_writer.h"
#include "common/safe_output.h"

#include <QImage>

#include <cstdlib>
#include <memory>
#include <new>

namespace vellumark {

namespace {

// Row `y` of an RGB32 or ARGB32 image as PNG samples: R, G, B and, with alpha, A.
template <bool alpha>
void unpack_row(const void* source, int y, unsigned char* samples) noexcept {
    const auto& image = *static_cast<const QImage*>(source);
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const QRgb* const end = pixels + image.width();  // asked once: each call leaves the library
    for (; pixels != end; ++pixels) {
        const QRgb pixel = *pixels;
        *samples++ = static_cast<unsigned char>(qRed(pixel));
        *samples++ = static_cast<unsigned char>(qGreen(pixel));
        *samples++ = static_cast<unsigned char>(qBlue(pixel));
        if constexpr (alpha) *samples++ = static_cast<unsigned char>(qAlpha(pixel));
    }
}

}  // namespace

QByteArray encode_page_png(const QImage& image) {
    const bool alpha = image.hasAlphaChannel();
    const QImage pixels =
        image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (pixels.isNull() && !image.isNull()) throw std::bad_alloc();

    vm_png_image png{};
    png.width = pixels.width();
    png.height = pixels.height();
    png.channels = alpha ? 4 : 3;
    png.row = alpha ? unpack_row<true> : unpack_row<false>;
    png.source = &pixels;
    png.has_resolution = pixels.dotsPerMeterX() > 0 || pixels.dotsPerMeterY() > 0;
    png.dots_per_metre_x = unsigned(pixels.dotsPerMeterX());
    png.dots_per_metre_y = unsigned(pixels.dotsPerMeterY());
    // Each row goes out as its difference to the row above ("Up"), in one IDAT chunk.
    const vm_png_options options{VM_PNG_FILTER_UP, PAGE_PNG_LEVEL, 0};
    size_t size = 0;
    const std::unique_ptr<unsigned char, decltype(&std::free)> file(
        vm_png_write(&png, &options, nullptr, &size), &std::free);
    if (!file) throw std::bad_alloc();
    return QByteArray(reinterpret_cast<const char*>(file.get()), qsizetype(size));
}

// `paths` must hold at least as many entries as `pngs`.
void save_page_images(const QStringList& paths, const QList<QByteArray>& pngs) {
    for (qsizetype i = 0; i < pngs.size(); ++i) write_file_safely(paths.at(i), pngs[i]);
}

}  // namespace vellumark
