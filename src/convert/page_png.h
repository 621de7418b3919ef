// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

class QImage;

namespace vellumark {

// How hard the page pictures are compressed: zlib's level 3 after the "Up" filter encodes a
// rendered page three to four times as fast as the toolkit's writer (level 6 after trying every
// filter on every row), for files about a tenth larger: the size other renderers write.
inline constexpr int PAGE_PNG_LEVEL = 3;

// `image` as a PNG file of 8-bit RGB, or RGBA when it has an alpha channel, with its resolution
// (pHYs) when it has one: for a rendered page, the pixels and chunks the toolkit's own PNG writer
// gives it. Safe to call on several threads at once. Throws std::bad_alloc when memory runs out.
QByteArray encode_page_png(const QImage& image);

// Writes each picture to the path of the same place in `paths`, replacing files there. Throws
// Failure at the first that cannot be written; those written before it stay.
void save_page_images(const QStringList& paths, const QList<QByteArray>& pngs);

}  // namespace vellumark
