// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/document_images.h"

namespace vellumark {

// Prints "Image reduced: page {n}: {W}x{H} to {w}x{h}" on standard output: an image of page n
// went into the document smaller than the PDF holds it.
void report_image_reduction(int page_number, const ImageReduction& reduction);

}  // namespace vellumark
