// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/pdf_export.h"

#include "common/document_pictures.h"
#include "common/failure.h"
#include "common/safe_output.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPixmap>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <memory>

namespace vellumark {

namespace {

constexpr int PDF_RESOLUTION = 300;

bool is_picture(const QVariant& resource) {
    if (resource.userType() == QMetaType::QPixmap) return !resource.value<QPixmap>().isNull();
    if (resource.userType() == QMetaType::QImage) return !resource.value<QImage>().isNull();
    return false;
}

// Loads every image of `document` through its own loader, as printing does: whatever that
// cannot load would be printed as the toolkit's broken-image icon.
void require_images(QTextDocument& document) {
    QSet<QString> checked;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QString name = format.toImageFormat().name();
            if (checked.contains(name)) continue;
            checked.insert(name);
            const QUrl url(name);
            const QVariant picture = document.resource(QTextDocument::ImageResource, url);
            if (!is_picture(picture)) {
                throw Failure(QStringLiteral("the image %1 cannot be read").arg(name));
            }
            // Printing lays out a clone of its own, which takes added resources along but loads
            // everything else again: each picture is decoded once.
            document.addResource(QTextDocument::ImageResource, url, picture);
        }
    }
}

}  // namespace

void print_document_as_pdf(const QTextDocument& document, const QString& path) {
    // The copy takes the pictures along: each distinct picture is decoded once, not per file.
    if (DocumentPictures* pictures = DocumentPictures::of(document)) pictures->decode_all();
    const std::unique_ptr<QTextDocument> copy(document.clone());
    require_images(*copy);

    SafeOutput output(path);
    {
        QPdfWriter writer(&output.device());
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setResolution(PDF_RESOLUTION);
        QPageLayout layout;
        layout.setPageSize(QPageSize(QPageSize::Letter));
        layout.setOrientation(QPageLayout::Portrait);
        writer.setPageLayout(layout);

        copy->print(&writer);
    }
    // QTextDocument::print reports nothing: a write error stays on the device, and a painter that
    // could not start leaves it empty.
    output.check();
    if (output.device().size() == 0) {
        throw Failure(QStringLiteral("Cannot write %1: nothing was printed").arg(path));
    }
    output.commit();
}

}  // namespace vellumark
