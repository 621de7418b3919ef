// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace vellumark {

// Renders the first page of the PDF held in `pdf` (poppler) at 72 dpi, one pixel for each point:
// a page of `size` points that shows one image of `image_size` pixels over the whole of it gives
// that image at `size` pixels, decoded by poppler whatever its compression and colour space:
// pixel for pixel at its own size, shrunk by averaging when `size` is smaller. Gray pictures
// come as Format_Grayscale8, others as Format_RGB888, on white. Throws Failure with poppler's
// report when it cannot read the page or reports a problem while drawing it: a picture it cannot
// decode would otherwise come out blank.
QImage render_image_page(const QByteArray& pdf, QSize size, QSize image_size);

}  // namespace vellumark
