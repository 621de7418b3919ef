// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/document_images.h"

#include <QImageReader>

namespace vellumark {

// Makes file names loadable as document URLs and sets the toolkit's image allocation limit.
QString loadable_file_name(QString file_name) {
    const auto hex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    for (qsizetype i = 0; i < file_name.size(); ++i) {
        const QChar c = file_name[i];
        // The length check keeps both look-aheads inside the name: "a%20b.png" becomes
        // "a_20b.png", while "50%.png" stays.
        const bool escape =
            c == u'%' && i + 2 < file_name.size() && hex(file_name[i + 1]) && hex(file_name[i + 2]);
        if (c == u'#' || c == u'?' || escape) file_name[i] = u'_';
    }
    return file_name;
}

void raise_image_allocation_limit() { QImageReader::setAllocationLimit(IMAGE_ALLOCATION_LIMIT_MB); }

}  // namespace vellumark
