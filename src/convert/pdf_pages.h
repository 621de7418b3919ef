// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vellumark {

// Resolution at which pages become pictures.
inline constexpr double PAGE_IMAGE_DPI = 150;
// A page that would exceed this many pixels at PAGE_IMAGE_DPI (a large poster, say) is rendered
// at the resolution that fits, so that rendering cannot exhaust memory and the picture stays
// within what image viewers open (A1 and smaller keep the full resolution).
inline constexpr double MAX_PAGE_PIXELS = 30e6;

// Renders every page of the PDF at `path` (poppler, antialiased) and encodes each as PNG; only
// the encoded bytes are kept. Throws Failure naming the file when it cannot be opened, needs a
// password, or a page cannot be rendered.
QList<QByteArray> render_pages_as_png(const QString& path);

// Writes the pictures as "{stem}_page_{n}.png" into `folder`, replacing files of those names.
// Throws Failure at the first that cannot be written; those written before it stay.
void save_page_images(const QString& folder, const QString& stem, const QList<QByteArray>& pngs);

}  // namespace vellumark
