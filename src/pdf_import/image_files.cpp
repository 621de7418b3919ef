// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/image_files.h"

#include "common/document_pictures.h"
#include "common/safe_output.h"

namespace vellumark {

void ImportImageFiles::write(const QString& path, const QByteArray& bytes) {
    const std::optional<quint64> number = written_.find(bytes);
    if (number) {
        const QString earlier = paths_.value(*number);
        if (link_file(earlier, path)) {
            if (pictures_) pictures_->add_same(path, earlier);
            return;
        }
    }
    write_file_safely(path, bytes);
    if (pictures_) pictures_->add(path, bytes);
    // A file that could not be linked to (removed meanwhile) gives way to the new one.
    paths_.insert(number ? *number : written_.keep(bytes), path);
}

}  // namespace vellumark
