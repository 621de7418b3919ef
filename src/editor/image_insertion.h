// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/document_images.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextCursor>

class QPixmap;

namespace vellumark {

// The extensions of the image files that "Insert Image" offers, also when they are dropped.
inline const QStringList INSERT_IMAGE_SUFFIXES = {QStringLiteral("png"), QStringLiteral("jpg"),
                                                  QStringLiteral("jpeg"), QStringLiteral("bmp"),
                                                  QStringLiteral("gif")};

// Width dialog of an insertion and of a resize.
inline constexpr int INSERT_WIDTH_DEFAULT = 400;
inline constexpr int INSERT_WIDTH_MIN = 50;
inline constexpr int INSERT_WIDTH_MAX = 2000;
inline constexpr int RESIZE_WIDTH_DEFAULT = 300;
inline constexpr int RESIZE_WIDTH_MIN = 10;
inline constexpr int RESIZE_WIDTH_MAX = 2000;

// The most pixels a scaled copy may hold (160 MB at 32 bits per pixel). A narrow, tall picture
// scaled to a large width would otherwise ask for gigabytes.
inline constexpr qint64 MAX_COPY_PIXELS = MOST_DOCUMENT_IMAGE_PIXELS;

// The size in pixels that the image file at `path` states, read without decoding the picture;
// 0x0 when the file cannot be read as an image.
QSize image_file_size(const QString& path);

// The picture of the image file at `path` scaled as QPixmap::scaled(width, height,
// Qt::KeepAspectRatio, Qt::SmoothTransformation) scales it. Formats whose reader can decode at a
// smaller size (JPEG) are decoded at the scaled size, so a large photo is never held whole in
// memory. Throws Failure naming the file when it cannot be decoded.
QPixmap read_scaled_image(const QString& path, int width, int height);

// The height that keeps an original_width x original_height picture's proportions at `width`:
// (width / original_width) * original_height in double precision, cut toward zero.
// Throws Failure when the original width is 0 (a file that is not an image) and when a
// width x height copy would hold more than MAX_COPY_PIXELS pixels.
int scaled_height(int width, int original_width, int original_height);

// "resized_{stamp}_{file name}", `stamp` in milliseconds since the Unix epoch; characters that
// would keep the document from loading the copy ('#', '?', '%' escapes) become '_'.
QString scratch_copy_name(qint64 stamp, const QString& file_name);

// Writes `pixmap` to `path` in the format that the path's extension names (PNG where the toolkit
// cannot write that format, or the path has no extension), through a safe output. Throws Failure
// when the copy cannot be encoded or written: an image referring to a missing copy would be a
// blank box in every saved PDF.
void save_image_copy(const QPixmap& pixmap, const QString& path);

// Selects the one character whose format QTextCursor::charFormat() reports at the cursor's
// position (the one before it, or the one after it at the start of a paragraph), provided that
// character is an image. Returns false, leaving the cursor as it was, when it is not.
bool select_image_character(QTextCursor& cursor);

}  // namespace vellumark
