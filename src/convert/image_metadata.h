// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSizeF>

#include <optional>

namespace vellumark {

// What the frame header of a JPEG says.
struct JpegFrame {
    int width = 0;
    int height = 0;
    int components = 0;
    int precision = 0;
    bool huffman_dct = false;  // baseline, extended or progressive with Huffman coding
    bool complete = false;     // the coded data ends in an end-of-image marker
};

// The frame of a JPEG file's bytes, or nothing when they are not a JPEG with a frame header.
std::optional<JpegFrame> jpeg_frame(const QByteArray& bytes);

// True for a JPEG that any PDF reader decodes as it stands: complete, 8-bit Huffman DCT, gray or
// YCbCr/RGB.
bool is_plain_jpeg(const JpegFrame& frame);

// The resolution an image file records, in dots per inch horizontally and vertically: PNG pHYs,
// JPEG JFIF density or EXIF resolution, BMP pixels per metre, TIFF resolution tags. Nothing
// when the file records none (or only an aspect ratio).
std::optional<QSizeF> recorded_resolution(const QByteArray& bytes);

}  // namespace vellumark
