// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/image_reduction.h"

#include "common/diagnostics.h"

#include <QString>

namespace vellumark {

// Writes a page number and an image's old and new size as one diagnostic line; each arg() fills
// the lowest marker left, so the order of the calls matters.
void report_image_reduction(int page_number, const ImageReduction& reduction) {
    print_diagnostic(QStringLiteral("Image reduced: page %1: %2x%3 to %4x%5")
                         .arg(page_number)
                         .arg(reduction.from.width())
                         .arg(reduction.from.height())
                         .arg(reduction.to.width())
                         .arg(reduction.to.height()));
}

}  // namespace vellumark
