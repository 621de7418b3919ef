// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/image_metadata.h"

#include <cmath>
#include <cstdint>

namespace vellumark {

namespace {

// Finds the resolution recorded in PNG, JPEG, BMP and TIFF data, and the basic frame facts of a
// JPEG, without decoding pixels. recorded_resolution picks a parser by the leading bytes; the
// parsers read numbers through Bytes and pass their result through dpi_if_valid, so what comes out
// is in dots per inch or nothing. jpeg_frame walks the JPEG segments separately, and is_plain_jpeg
// judges what it found. No state is kept between calls.
constexpr double INCHES_PER_METRE = 39.37007874015748;
constexpr double CM_PER_INCH = 2.54;

// Bounds-checked reads of unsigned integers at an offset.
class Bytes {
public:
    // An end of -1 means the end of the array. The array is held by reference and must outlive
    // this view.
    explicit Bytes(const QByteArray& bytes, qsizetype begin = 0, qsizetype end = -1,
                   bool little_endian = false)
        : data_(bytes), begin_(begin), end_(end < 0 ? bytes.size() : end), little_(little_endian) {}

    // Offsets count from begin_, not from the start of the array. The number readers below do not
    // test the range themselves, so call this first.
    bool has(qsizetype offset, qsizetype count) const {
        return offset >= 0 && count >= 0 && begin_ + offset + count <= end_;
    }
    std::uint32_t u8(qsizetype offset) const {
        return static_cast<std::uint8_t>(data_[begin_ + offset]);
    }
    std::uint32_t u16(qsizetype offset) const {
        // The bytes 01 02 give 0x0201 in little-endian order and 0x0102 otherwise.
        return little_ ? u8(offset) | u8(offset + 1) << 8 : u8(offset) << 8 | u8(offset + 1);
    }
    std::uint32_t u32(qsizetype offset) const {
        return little_ ? u16(offset) | u16(offset + 2) << 16 : u16(offset) << 16 | u16(offset + 2);
    }
    // Takes an explicit count because some markers hold zero bytes, such as "Exif\0\0".
    bool matches(qsizetype offset, const char* text, qsizetype count) const {
        return has(offset, count) && data_.mid(begin_ + offset, count) == QByteArray(text, count);
    }

private:
    const QByteArray& data_;
    qsizetype begin_;
    qsizetype end_;
    bool little_;
};

std::optional<QSizeF> dpi_if_valid(double x, double y) {
    // Written as a negation so that NaN, which fails every comparison, is refused too. A value of
    // 0, used for a missing tag, ends here as well.
    if (!(x >= 1 && y >= 1) || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return QSizeF(x, y);
}

// The resolution tags of the first image file directory of a TIFF structure (a TIFF file, or
// the EXIF block of a JPEG).
std::optional<QSizeF> tiff_resolution(const QByteArray& data, qsizetype begin, qsizetype end) {
    // The byte order is known only after the first two bytes, so this view reads the mark and a
    // second one reads the numbers.
    const Bytes header(data, begin, end);
    if (!header.has(0, 8)) return std::nullopt;
    bool little = false;
    if (header.matches(0, "II", 2)) {
        little = true;
    } else if (!header.matches(0, "MM", 2)) {
        return std::nullopt;
    }
    const Bytes tiff(data, begin, end, little);
    if (tiff.u16(2) != 42) return std::nullopt;
    // Offsets in the structure count from its own start, which in a JPEG lies inside the EXIF
    // segment.
    const qsizetype ifd = tiff.u32(4);
    if (!tiff.has(ifd, 2)) return std::nullopt;
    const std::uint32_t count = tiff.u16(ifd);
    // An entry has its tag at 0, type at 2, count at 4 and value at 8. A rational (type 5) needs 8
    // bytes, so the value field holds the offset of numerator and denominator. Anything unusable
    // gives 0.
    const auto rational = [&](qsizetype entry) -> double {
        const qsizetype at = tiff.u32(entry + 8);
        if (tiff.u16(entry + 2) != 5 || !tiff.has(at, 8) || tiff.u32(at + 4) == 0) return 0;
        return double(tiff.u32(at)) / double(tiff.u32(at + 4));
    };
    double x = 0;
    double y = 0;
    std::uint32_t unit = 2;  // inches unless stated
    for (std::uint32_t i = 0; i < count; ++i) {
        const qsizetype entry = ifd + 2 + qsizetype(i) * 12;
        // A directory that is cut off ends the loop, and the tags read so far still count.
        if (!tiff.has(entry, 12)) break;
        switch (tiff.u16(entry)) {
            case 0x011A:
                x = rational(entry);
                break;
            case 0x011B:
                y = rational(entry);
                break;
            case 0x0128:
                unit = tiff.u16(entry + 8);
                break;
            default:
                break;
        }
    }
    // Unit 3 is the centimetre: 100 dots per centimetre become 254 dpi.
    if (unit == 3) return dpi_if_valid(x * CM_PER_INCH, y * CM_PER_INCH);
    if (unit == 2) return dpi_if_valid(x, y);
    return std::nullopt;
}

std::optional<QSizeF> png_resolution(const QByteArray& data) {
    const Bytes png(data);
    // Skips the signature, which recorded_resolution has already matched.
    qsizetype at = 8;
    while (png.has(at, 8)) {
        const qsizetype length = png.u32(at);
        // pHYs has to stand before the image data, so there is no need to look further.
        if (png.matches(at + 4, "IDAT", 4)) break;
        if (png.matches(at + 4, "pHYs", 4) && length == 9 && png.has(at + 8, 9)) {
            if (png.u8(at + 16) != 1) return std::nullopt;  // aspect ratio only
            // The chunk counts pixels per metre: 3780 gives about 96 dpi.
            return dpi_if_valid(png.u32(at + 8) / INCHES_PER_METRE,
                                png.u32(at + 12) / INCHES_PER_METRE);
        }
        // Length, type and checksum take 4 bytes each beside the data: a header chunk of 13 bytes
        // at 8 leads on to 33.
        at += 12 + length;
    }
    return std::nullopt;
}

std::optional<QSizeF> jpeg_resolution(const QByteArray& data) {
    const Bytes jpeg(data);
    // Held back while the walk goes on, since a JFIF segment that states a unit wins over EXIF.
    std::optional<QSizeF> exif;
    qsizetype at = 2;
    while (jpeg.has(at, 4) && jpeg.u8(at) == 0xFF) {
        const std::uint32_t marker = jpeg.u8(at + 1);
        if (marker == 0xDA || marker == 0xD9) break;  // image data begins
        const qsizetype length = jpeg.u16(at + 2);
        const qsizetype body = at + 4;
        if (marker == 0xE0 && jpeg.matches(body, "JFIF\0", 5) && jpeg.has(body, 12)) {
            const std::uint32_t units = jpeg.u8(body + 7);
            const double x = jpeg.u16(body + 8);
            const double y = jpeg.u16(body + 10);
            if (units == 1) return dpi_if_valid(x, y);
            if (units == 2) return dpi_if_valid(x * CM_PER_INCH, y * CM_PER_INCH);
        } else if (marker == 0xE1 && !exif && jpeg.matches(body, "Exif\0\0", 6)) {
            // The structure begins after the 6 marker bytes. Its end is cut to the file's size in
            // case the segment claims more than is there.
            exif = tiff_resolution(data, body + 6, std::min(data.size(), at + 2 + length));
        }
        // The length counts its own two bytes but not the two of the marker.
        at += 2 + length;
    }
    return exif;
}

std::optional<QSizeF> bmp_resolution(const QByteArray& data) {
    const Bytes bmp(data, 0, -1, true);
    // The resolution fields exist only in info headers of 40 bytes or more; the header's size
    // stands at 14, after the file header.
    if (!bmp.has(14, 40) || bmp.u32(14) < 40) return std::nullopt;
    const auto x = static_cast<std::int32_t>(bmp.u32(38));
    const auto y = static_cast<std::int32_t>(bmp.u32(42));
    if (x <= 0 || y <= 0) return std::nullopt;
    return dpi_if_valid(x / INCHES_PER_METRE, y / INCHES_PER_METRE);
}

}  // namespace

std::optional<JpegFrame> jpeg_frame(const QByteArray& bytes) {
    const Bytes jpeg(bytes);
    if (!jpeg.has(0, 2) || jpeg.u16(0) != 0xFFD8) return std::nullopt;
    std::optional<JpegFrame> result;
    qsizetype at = 2;
    while (jpeg.has(at, 4) && jpeg.u8(at) == 0xFF) {
        const std::uint32_t marker = jpeg.u8(at + 1);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // The frame headers lie in C0 to CF, but C4 and CC define tables and C8 is reserved.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && !result && jpeg.has(at + 4, 6)) {
            result = JpegFrame{};
            result->precision = static_cast<int>(jpeg.u8(at + 4));
            result->height = static_cast<int>(jpeg.u16(at + 5));
            result->width = static_cast<int>(jpeg.u16(at + 7));
            result->components = static_cast<int>(jpeg.u8(at + 9));
            // C0 to C2 are baseline, extended and progressive DCT with Huffman coding; C3 is
            // lossless.
            result->huffman_dct = marker <= 0xC2;
        }
        if (marker == 0xDA) {
            // In the coded data a 0xFF byte is stuffed or a restart marker: an end-of-image
            // marker after the first scan is the real end. It is sought from the file's end,
            // where it stands in all but damaged files, so that the data is not read through.
            if (result) result->complete = bytes.lastIndexOf("\xFF\xD9") >= at;
            break;
        }
        if (marker == 0xD9) break;
        at += 2 + jpeg.u16(at + 2);
    }
    return result;
}

bool is_plain_jpeg(const JpegFrame& frame) {
    return frame.complete && frame.huffman_dct && frame.precision == 8 && frame.width > 0 &&
           frame.height > 0 && (frame.components == 1 || frame.components == 3);
}

std::optional<QSizeF> recorded_resolution(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return png_resolution(bytes);
    if (bytes.startsWith("\xFF\xD8")) return jpeg_resolution(bytes);
    if (bytes.startsWith("BM")) return bmp_resolution(bytes);
    // The explicit length keeps the zero byte in the comparison.
    if (bytes.startsWith(QByteArrayView("II*\0", 4)) ||
        bytes.startsWith(QByteArrayView("MM\0*", 4))) {
        return tiff_resolution(bytes, 0, bytes.size());
    }
    return std::nullopt;
}

}  // namespace vellumark
