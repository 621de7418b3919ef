// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/png_stream.h"

#include <QtEndian>

#include <zlib.h>

#include <array>
#include <limits>
#include <new>

namespace vellumark {

namespace {

// Decides whether a PNG's compressed data can be used as it stands, and checks that data without
// keeping the pixels. png_stream walks the chunks, reads the header and notes where each IDAT
// chunk's data lies; png_stream_fault then inflates those spans as one continuous stream and
// compares the result with the header's dimensions. The spans are offsets into the file's bytes,
// so the second call needs the same bytes as the first. Numbers in the file are big-endian and are
// read without bounds checks in the helpers, so callers make sure of the room first.
constexpr QByteArrayView PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);
constexpr int HIGHEST_FILTER = 4;  // Paeth

quint32 u32(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

quint8 u8(const QByteArray& bytes, qsizetype at) { return quint8(bytes[at]); }

// Ends the inflate stream however the check ends.
struct Inflater {
    z_stream z{};
    Inflater() {
        if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&z); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

}  // namespace

std::optional<PngStream> png_stream(const QByteArray& bytes) {
    if (!bytes.startsWith(PNG_SIGNATURE)) return std::nullopt;
    PngStream stream;
    bool header = false;
    bool data_ended = false;
    // Twelve bytes is the smallest chunk: 4 of length, 4 of type, 4 of checksum and no data.
    for (qsizetype at = PNG_SIGNATURE.size(); at + 12 <= bytes.size();) {
        const quint32 length = u32(bytes, at);
        if (length > quint32(bytes.size() - at - 12)) return std::nullopt;  // cut short
        const QByteArrayView type(bytes.constData() + at + 4, 4);
        const qsizetype data = at + 8;
        if (!header) {
            // IHDR must come first. Its 13 bytes are known to be present from the length test
            // above, so the fixed offsets up to data + 12 can be read.
            if (type != "IHDR" || length != 13) return std::nullopt;
            const quint32 width = u32(bytes, data);
            const quint32 height = u32(bytes, data + 4);
            const int depth = u8(bytes, data + 8);
            const int color = u8(bytes, data + 9);
            // Compression, filter method and interlacing must all be 0.
            const bool plain =
                u8(bytes, data + 10) == 0 && u8(bytes, data + 11) == 0 && u8(bytes, data + 12) == 0;
            // The dimensions are unsigned in the file but int in PngStream, so larger values are
            // refused before the casts.
            constexpr quint32 LARGEST = std::numeric_limits<int>::max();
            if (!plain || depth != 8 || (color != 0 && color != 2) || width == 0 || height == 0 ||
                width > LARGEST || height > LARGEST) {
                return std::nullopt;
            }
            stream.width = int(width);
            stream.height = int(height);
            stream.channels = color == 2 ? 3 : 1;
            header = true;
        } else if (type == "IDAT") {
            if (data_ended) return std::nullopt;  // the data chunks must stand together
            stream.chunks.append({data, qsizetype(length)});
        } else {
            // Other chunks before the first IDAT change nothing; one after it closes the run, and
            // a later IDAT is then refused.
            data_ended = !stream.chunks.isEmpty();
            if (type == "tRNS") return std::nullopt;  // transparency: composited when decoded
            if (type == "IEND") break;
        }
        at = data + qsizetype(length) + 4;
    }
    if (stream.chunks.isEmpty()) return std::nullopt;
    return stream;
}

QString png_stream_fault(const QByteArray& bytes, const PngStream& stream) {
    // Each row is one filter byte and its samples: 100 RGB pixels take 301 bytes. With both
    // dimensions within int and at most 3 channels, the product stays below 2^64.
    const quint64 row = 1 + quint64(stream.width) * quint64(stream.channels);
    const quint64 expected = row * quint64(stream.height);
    Inflater inflater;
    z_stream& z = inflater.z;
    std::array<unsigned char, 1 << 16> out;
    quint64 produced = 0;
    quint64 next_row = 0;  // where the next row's filter byte stands
    int result = Z_OK;
    for (const PngStream::Span& chunk : stream.chunks) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData() + chunk.offset));
        z.avail_in = uInt(chunk.size);
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_MEM_ERROR) throw std::bad_alloc();
            // Z_BUF_ERROR only says that no progress was possible, for instance with an empty
            // chunk or when the last call had just filled the output exactly; the next chunk can
            // carry on.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                return QStringLiteral("its image data is damaged (%1)")
                    .arg(QString::fromLatin1(z.msg != nullptr ? z.msg : "zlib error"));
            }
            const quint64 count = out.size() - z.avail_out;
            // `produced` never passes `expected`, so the unsigned subtraction cannot wrap.
            // Stopping here also bounds the work on data that inflates far beyond its header.
            if (count > expected - produced) {
                return QStringLiteral("its image data holds more than its %1 x %2 pixels")
                    .arg(stream.width)
                    .arg(stream.height);
            }
            // A row can span several buffers, so next_row counts from the start of the stream.
            // With rows of 90001 bytes, the second filter byte is at 90001 - 65536 = 24465 in the
            // second full buffer.
            for (; next_row < produced + count; next_row += row) {
                if (out[next_row - produced] > HIGHEST_FILTER) {
                    return QStringLiteral("its image data is damaged (row %1 has no known filter)")
                        .arg(next_row / row + 1);
                }
            }
            // A full output buffer may mean that zlib holds more, so inflating goes on even with
            // the input used up.
            produced += count;
        } while ((z.avail_in > 0 || z.avail_out == 0) && result != Z_STREAM_END);
        if (result == Z_STREAM_END) break;
    }
    // Both tests are needed: a stream can end properly with too few rows, or deliver all rows and
    // lack its closing checksum.
    if (result != Z_STREAM_END || produced < expected) {
        return QStringLiteral("its image data ends before its last row");
    }
    return {};
}

}  // namespace vellumark
