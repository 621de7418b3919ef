// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/pdf_file.h"

#include "common/failure.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vellumark {

namespace {

// Level 1 deflates pages of text to about a tenth more than level 6 gives, in two thirds of
// the time (100,000 lines: 3.3 MB in 0.15 s against 3.0 MB in 0.24 s).
constexpr int DEFLATE_LEVEL = 1;
// put() passes the buffer on once it holds this much; a single larger piece is never split, so the
// buffer can exceed it for a moment.
constexpr qsizetype BUFFER_LIMIT = 1 << 16;

}  // namespace

// A value within 5e-7 of a whole number is written as an integer, since six decimals would all be
// zeros and stripping them would leave a bare point. Otherwise 12.5 becomes "12.500000" and then
// "12.5". A tiny negative value comes out as "0", without a sign.
void append_number(QByteArray& out, double value) {
    char digits[32];
    const double rounded = std::round(value);
    std::to_chars_result end{};
    if (std::abs(value - rounded) < 5e-7) {
        end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(rounded));
    } else {
        end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
        while (end.ptr[-1] == '0') --end.ptr;
    }
    out.append(digits, end.ptr - digits);
}

PdfFile::PdfFile(const QString& path) : path_(path), output_(path) {
    // The second line's high bytes tell transfer tools that the file is binary.
    put("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
}

// The slot's index is the object number, so the first call returns 1. The -1 stands until the
// object is written, which must happen before finish().
int PdfFile::reserve() {
    offsets_.append(-1);
    return int(offsets_.size() - 1);
}

void PdfFile::put(std::string_view bytes) {
    buffer_.append(bytes.data(), qsizetype(bytes.size()));
    // Counts buffered bytes too, so written_ is the file offset of the next byte whether or not it
    // has been sent on.
    written_ += qint64(bytes.size());
    if (buffer_.size() >= BUFFER_LIMIT) {
        output_.write(buffer_);
        buffer_.clear();
    }
}

void PdfFile::write_object(int number, std::string_view body) {
    offsets_[number] = written_;
    char head[32];
    const int length = std::snprintf(head, sizeof head, "%d 0 obj\n", number);
    put({head, size_t(length)});
    put(body);
    put("\nendobj\n");
}

void PdfFile::write_stream(int number, std::string_view data, std::string_view entries) {
    uLongf size = compressBound(uLong(data.size()));
    // Sized for the worst case, so the output always fits. compress2 then sets `size` to the real
    // length, and only that many bytes of deflated_ count.
    deflated_.resize(qsizetype(size));
    if (compress2(reinterpret_cast<Bytef*>(deflated_.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()),
                  DEFLATE_LEVEL) != Z_OK) {
        throw Failure(QStringLiteral("Cannot write %1: not enough memory").arg(path_));
    }
    QByteArray body = "<</Filter/FlateDecode/Length ";
    body.append(QByteArray::number(qulonglong(size)));
    // Follows the length's digits directly, so `entries` must begin with a delimiter, as "/Length1
    // 500" does.
    body.append(entries.data(), qsizetype(entries.size()));
    body.append(">>stream\n");
    offsets_[number] = written_;
    char head[32];
    const int length = std::snprintf(head, sizeof head, "%d 0 obj\n", number);
    put({head, size_t(length)});
    put({body.constData(), size_t(body.size())});
    put({deflated_.constData(), size_t(size)});
    put("\nendstream\nendobj\n");
}

void PdfFile::finish(int catalog) {
    const qint64 xref = written_;
    QByteArray table = "xref\n0 " + QByteArray::number(offsets_.size()) + "\n";
    table.append("0000000000 65535 f \n");
    char entry[24];
    for (qsizetype i = 1; i < offsets_.size(); ++i) {
        // Readers find an entry by multiplying its number by 20, so the width is fixed: an object
        // at offset 15 gives "0000000015 00000 n " and a line feed, 20 bytes.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n",
                      static_cast<long long>(offsets_[i]));
        table.append(entry, 20);
    }
    table.append("trailer\n<</Size " + QByteArray::number(offsets_.size()) + "/Root " +
                 QByteArray::number(catalog) + " 0 R>>\nstartxref\n" + QByteArray::number(xref) +
                 "\n%%EOF\n");
    put({table.constData(), size_t(table.size())});
    output_.write(buffer_);
    buffer_.clear();
    output_.commit();
}

}  // namespace vellumark
