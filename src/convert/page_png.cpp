// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/page_png.h"

#include "common/safe_output.h"

#include <QImage>
#include <QtEndian>

#include <zlib.h>

#include <new>
#include <vector>

namespace vellumark {

namespace {

// Encodes a picture as a PNG in memory and writes finished PNGs to files. encode_page_png appends
// chunk after chunk to one byte array: begin_chunk leaves room for the length, the data follows,
// and end_chunk fills in the length and adds the checksum, so the two calls must pair up without
// another chunk between them. The pixel data passes row by row through unpack_row, the filter and
// Deflater, which compresses onto the end of that same array. The array may move as it grows, so
// positions in it are kept as offsets, not pointers.
constexpr int COLOR_TYPE_RGB = 2;
constexpr int COLOR_TYPE_RGBA = 6;
constexpr unsigned char FILTER_UP = 2;
constexpr qsizetype OUTPUT_SLACK = 64 * 1024;

void append_u32(QByteArray& out, quint32 value) {
    const quint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), 4);
}

// Opens a chunk: its length, patched by end_chunk, and its type. Answers where the type starts.
qsizetype begin_chunk(QByteArray& out, const char* type) {
    append_u32(out, 0);
    const qsizetype start = out.size();
    out.append(type, 4);
    return start;
}

// `start` is where the type begins, so the length field is the 4 bytes before it. The length
// counts the data alone, while the checksum covers type and data. For the IHDR after the 8-byte
// signature, start is 12 and the size 29, so 29 - 12 - 4 = 13 is written at offset 8.
void end_chunk(QByteArray& out, qsizetype start) {
    qToBigEndian(quint32(out.size() - start - 4), out.data() + start - 4);
    const auto* bytes = reinterpret_cast<const Bytef*>(out.constData() + start);
    append_u32(out, quint32(crc32(crc32(0, nullptr, 0), bytes, uInt(out.size() - start))));
}

// zlib's stream, deflating straight onto the end of `out`.
class Deflater {
public:
    Deflater(QByteArray& out, int level) : out_(out) {
        if (deflateInit(&stream_, level) != Z_OK) throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // With Z_NO_FLUSH this returns once the input is consumed, though zlib may still hold output
    // back; a last call with Z_FINISH brings that out and repeats until the stream's end is
    // written.
    void add(const unsigned char* data, size_t size, int flush) {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = uInt(size);
        int result = Z_OK;
        do {
            const qsizetype used = out_.size();
            // Roughly doubling the room keeps the copying in proportion to the final size: with
            // 100000 bytes used and too little spare, 265536 are reserved.
            if (out_.capacity() - used < OUTPUT_SLACK) out_.reserve(2 * used + OUTPUT_SLACK);
            // deflate writes through a raw pointer, so the array is first stretched over its whole
            // capacity and afterwards cut back by the part left unused. The pointer is taken anew
            // each round because reserve may have moved the data.
            out_.resize(out_.capacity());
            stream_.next_out = reinterpret_cast<Bytef*>(out_.data() + used);
            stream_.avail_out = uInt(out_.size() - used);
            result = deflate(&stream_, flush);
            out_.resize(out_.size() - stream_.avail_out);
            if (result == Z_STREAM_ERROR) throw std::bad_alloc();
        } while (stream_.avail_in > 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }

private:
    QByteArray& out_;
    z_stream stream_{};
};

// Row `y` of `image` (RGB32 or ARGB32, `width` pixels) as PNG samples: R, G, B and, with alpha,
// A.
void unpack_row(const QImage& image, int y, int width, bool alpha, unsigned char* samples) {
    // Reading the row as QRgb needs a 32-bit format. The colours are taken by value, not by byte
    // position, so the order holds on every processor: 0xFF102030 gives 16, 32, 48 and, with
    // alpha, 255.
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) {
        const QRgb pixel = pixels[x];
        *samples++ = static_cast<unsigned char>(qRed(pixel));
        *samples++ = static_cast<unsigned char>(qGreen(pixel));
        *samples++ = static_cast<unsigned char>(qBlue(pixel));
        if (alpha) *samples++ = static_cast<unsigned char>(qAlpha(pixel));
    }
}

}  // namespace

QByteArray encode_page_png(const QImage& image) {
    const bool alpha = image.hasAlphaChannel();
    // PNG stores colours not multiplied by alpha, which is what ARGB32 holds; a premultiplied
    // picture is converted back here.
    const QImage pixels =
        image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A null result from a picture that was not null means the conversion found no memory.
    if (pixels.isNull() && !image.isNull()) throw std::bad_alloc();
    const size_t row_bytes = size_t(pixels.width()) * (alpha ? 4 : 3);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    qsizetype chunk = begin_chunk(png, "IHDR");
    append_u32(png, quint32(pixels.width()));
    append_u32(png, quint32(pixels.height()));
    png.append(char(8));  // bits per sample
    png.append(char(alpha ? COLOR_TYPE_RGBA : COLOR_TYPE_RGB));
    png.append(3, char(0));  // deflate, adaptive filtering, no interlace
    end_chunk(png, chunk);
    if (pixels.dotsPerMeterX() > 0 || pixels.dotsPerMeterY() > 0) {
        chunk = begin_chunk(png, "pHYs");
        append_u32(png, quint32(pixels.dotsPerMeterX()));
        append_u32(png, quint32(pixels.dotsPerMeterY()));
        png.append(char(1));  // per metre
        end_chunk(png, chunk);
    }

    chunk = begin_chunk(png, "IDAT");
    {
        Deflater deflater(png, PAGE_PNG_LEVEL);
        // Each row goes out as its difference to the row above ("Up"), the first as it is.
        std::vector<unsigned char> above(row_bytes, 0);
        std::vector<unsigned char> row(row_bytes);
        // One byte longer than the samples, since each PNG row begins with its filter type; that
        // byte is set once and serves every row.
        std::vector<unsigned char> filtered(row_bytes + 1);
        filtered[0] = FILTER_UP;
        for (int y = 0; y < pixels.height(); ++y) {
            unpack_row(pixels, y, pixels.width(), alpha, row.data());
            for (size_t i = 0; i < row_bytes; ++i) {
                // The difference wraps modulo 256, as PNG filters require: 3 below a 5 is stored
                // as 254, and a reader gets 254 + 5 = 259, which is 3 again.
                filtered[i + 1] = static_cast<unsigned char>(row[i] - above[i]);
            }
            deflater.add(filtered.data(), filtered.size(), Z_NO_FLUSH);
            // The unfiltered row becomes `above` for the next round without a copy; the older
            // buffer is overwritten by the next unpack_row.
            row.swap(above);
        }
        deflater.add(nullptr, 0, Z_FINISH);
    }
    end_chunk(png, chunk);
    end_chunk(png, begin_chunk(png, "IEND"));
    return png;
}

// `paths` must hold at least as many entries as `pngs`.
void save_page_images(const QStringList& paths, const QList<QByteArray>& pngs) {
    for (qsizetype i = 0; i < pngs.size(); ++i) write_file_safely(paths.at(i), pngs[i]);
}

}  // namespace vellumark
