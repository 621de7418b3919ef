// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vellumark {

// The image data of a PNG that a PDF reader decodes as it stands: 8-bit gray or RGB, not
// interlaced, without transparency. Its IDAT chunks together are one zlib stream of filtered
// rows, which is what a PDF Flate stream with the PNG predictors holds, so the data goes into
// the PDF unchanged, as a JPEG's does, instead of being decoded and compressed again.
struct PngStream {
    struct Span {
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    int width = 0;
    int height = 0;
    int channels = 0;    // 1 gray, 3 RGB
    QList<Span> chunks;  // the IDAT chunks' data in the file, in order
};

// The stream of `bytes` when they are such a PNG with a sound chunk layout, else nothing: the
// image is then decoded like any other.
std::optional<PngStream> png_stream(const QByteArray& bytes);

// Inflates the stream, keeping nothing, and checks that it ends as zlib says it must and holds
// exactly the rows the header gives, each with one of the five filters. Returns what is wrong,
// empty when nothing is: the check that decoding would otherwise have made.
QString png_stream_fault(const QByteArray& bytes, const PngStream& stream);

}  // namespace vellumark
