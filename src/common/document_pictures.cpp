// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/document_pictures.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPaintDevice>
#include <QScreen>
#include <QTextDocument>
#include <QTextFormat>
#include <QUrl>

namespace vellumark {

namespace {

// What the toolkit divides a paint device's resolution by when it sizes an image: the primary
// screen's logical resolution, 96 where the application asks for that, 100 without a screen.
int toolkit_default_dpi() {
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) return 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        return qRound(screen->logicalDotsPerInchY());
    }
    return 100;
}

// The size in pixels that the header of an image file's content states; invalid when it states
// none without the picture being decoded.
QSize stated_size(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

}  // namespace

DocumentPictures::DocumentPictures(QTextDocument& document, QTextObjectInterface* toolkit)
    : QObject(&document), document_(document), toolkit_(toolkit) {
    connect(&document, &QTextDocument::contentsChanged, this, &DocumentPictures::forget_when_empty);
}

void DocumentPictures::install(QTextDocument& document) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    auto* pictures =
        new DocumentPictures(document, layout->handlerForObject(QTextFormat::ImageObject));
    layout->registerHandler(QTextFormat::ImageObject, pictures);
}

DocumentPictures* DocumentPictures::of(const QTextDocument& document) {
    return document.findChild<DocumentPictures*>(QString(), Qt::FindDirectChildrenOnly);
}

bool DocumentPictures::holds(const Content& content, const QByteArray& bytes) {
    QFile file(content.paths.front());
    return file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes;
}

void DocumentPictures::add(const QString& path, const QByteArray& bytes) {
    const QSize stated = stated_size(bytes);
    if (!stated.isValid() || stated.isEmpty()) return;
    // A quick hash to find the candidates, and the bytes of a candidate's first file to tell:
    // exact, and neither a digest to compute over every file nor the files kept in memory.
    const size_t hash = qHash(bytes);
    qsizetype index = -1;
    for (auto it = by_hash_.constFind(hash); it != by_hash_.cend() && it.key() == hash; ++it) {
        if (holds(contents_[size_t(*it)], bytes)) {
            index = *it;
            break;
        }
    }
    if (index < 0) {
        index = qsizetype(contents_.size());
        contents_.push_back(Content{stated, {path}, false, QPixmap()});
        by_hash_.insert(hash, index);
        by_path_.insert(path, index);
        return;
    }
    attach(path, index);
}

void DocumentPictures::attach(const QString& path, qsizetype index) {
    Content& content = contents_[size_t(index)];
    content.paths.push_back(path);
    by_path_.insert(path, index);
    if (!content.picture.isNull()) {
        document_.addResource(QTextDocument::ImageResource, QUrl(path), content.picture);
    }
}

void DocumentPictures::add_same(const QString& path, const QString& earlier) {
    // An earlier file that states no size was left to the toolkit, and so is this one.
    if (const auto found = by_path_.constFind(earlier); found != by_path_.cend()) {
        attach(path, *found);
    }
}

void DocumentPictures::decode(Content& content) {
    content.decoded = true;
    // As the document loads a file: its bytes, decoded by what they hold. The first file that
    // can still be read serves for all.
    for (const QString& path : content.paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        content.picture.loadFromData(file.readAll());
        break;
    }
    // Otherwise the toolkit shows what it makes of each file.
    if (content.picture.isNull()) return;
    // The document looks an image up by its name read as a URL.
    for (const QString& path : content.paths) {
        document_.addResource(QTextDocument::ImageResource, QUrl(path), content.picture);
    }
}

void DocumentPictures::decode_all() {
    for (Content& content : contents_) {
        if (!content.decoded) decode(content);
    }
}

void DocumentPictures::forget_when_empty() {
    if (!document_.isEmpty()) return;
    by_hash_.clear();
    by_path_.clear();
    contents_.clear();
}

// The toolkit's sizing, with the stated size in place of the decoded picture's.
QSizeF DocumentPictures::intrinsicSize(QTextDocument* document, int position,
                                       const QTextFormat& format) {
    const QTextImageFormat image = format.toImageFormat();
    const auto found = by_path_.constFind(image.name());
    if (found == by_path_.cend()) return toolkit_->intrinsicSize(document, position, format);
    const QSize stated = contents_[size_t(*found)].stated;

    const bool has_width = image.hasProperty(QTextFormat::ImageWidth);
    const bool has_height = image.hasProperty(QTextFormat::ImageHeight);
    const int width = qRound(image.width());
    const int height = qRound(image.height());
    QSize size(width, height);
    if (!has_width) {
        size.setWidth(has_height ? qRound(height * (stated.width() / qreal(stated.height())))
                                 : stated.width());
    }
    if (!has_height) {
        size.setHeight(has_width ? qRound(width * (stated.height() / qreal(stated.width())))
                                 : stated.height());
    }
    if (const QPaintDevice* device = document->documentLayout()->paintDevice()) {
        size *= qreal(device->logicalDpiY()) / qreal(toolkit_default_dpi());
    }
    return size;
}

void DocumentPictures::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document,
                                  int position, const QTextFormat& format) {
    const auto found = by_path_.constFind(format.toImageFormat().name());
    if (found != by_path_.cend() && !contents_[size_t(*found)].decoded) {
        decode(contents_[size_t(*found)]);
    }
    toolkit_->drawObject(painter, rect, document, position, format);
}

}  // namespace vellumark
