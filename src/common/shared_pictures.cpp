// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/shared_pictures.h"

#include <QTextDocument>
#include <QUrl>

namespace vellumark {

void SharedPictures::add(const QString& path, const QByteArray& bytes) {
    auto known = by_content_.constFind(bytes);
    if (known == by_content_.cend()) {
        QPixmap picture;
        picture.loadFromData(bytes);
        known = by_content_.insert(bytes, picture);
    }
    // The document looks an image up by its name read as a URL.
    if (!known->isNull()) document_.addResource(QTextDocument::ImageResource, QUrl(path), *known);
}

}  // namespace vellumark
