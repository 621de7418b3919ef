// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/document_images.h"

#include <QImageReader>

namespace vellumark {

void raise_image_allocation_limit() { QImageReader::setAllocationLimit(IMAGE_ALLOCATION_LIMIT_MB); }

}  // namespace vellumark
