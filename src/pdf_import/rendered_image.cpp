// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/rendered_image.h"

#include "common/failure.h"

#include <QStringList>

#include <poppler-global.h>
#include <poppler-qt6.h>

#include <memory>

namespace vellumark {

namespace {

// poppler's messages go to one function for the whole program, the one of whichever of its two
// interfaces was set up last; while a picture is drawn both are collected here. Everything runs
// on the window's thread.
QStringList* collected_messages = nullptr;

void collect_poppler_message(const QString& message, const QVariant&) {
    if (collected_messages) collected_messages->append(message);
}

void collect_poppler_message(const std::string& message, void*) {
    collect_poppler_message(QString::fromStdString(message), QVariant());
}

void ignore_poppler_message(const QString&, const QVariant&) {}
void ignore_poppler_message(const std::string&, void*) {}

class MessageCollector {
public:
    MessageCollector() {
        collected_messages = &messages;
        Poppler::setDebugErrorFunction(collect_poppler_message, QVariant());
        poppler::set_debug_error_function(collect_poppler_message, nullptr);
    }
    ~MessageCollector() {
        // Both interfaces keep their messages off standard error elsewhere in the program too.
        Poppler::setDebugErrorFunction(ignore_poppler_message, QVariant());
        poppler::set_debug_error_function(ignore_poppler_message, nullptr);
        collected_messages = nullptr;
    }
    MessageCollector(const MessageCollector&) = delete;
    MessageCollector& operator=(const MessageCollector&) = delete;

    QStringList messages;
};

}  // namespace

QImage render_image_page(const QByteArray& pdf, QSize size, QSize image_size) {
    MessageCollector collector;
    QImage image;
    if (const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf)) {
        // poppler's own rasterizer interpolates an image drawn at its own size, which blurs
        // every edge of a scan; the toolkit's painter copies it pixel for pixel. Shrinking is
        // left to the rasterizer, which averages and reads the picture row by row.
        if (size == image_size) document->setRenderBackend(Poppler::Document::QPainterBackend);
        if (const std::unique_ptr<Poppler::Page> page = document->page(0)) {
            image = page->renderToImage(72, 72);
        }
    }
    if (!collector.messages.isEmpty()) {
        throw Failure(collector.messages.join(QStringLiteral("; ")));
    }
    if (image.isNull() || image.size() != size) {
        throw Failure(QStringLiteral("poppler could not draw the image"));
    }
    // Drawn on white paper: nothing is transparent.
    image.convertTo(QImage::Format_RGB32);
    return image.convertToFormat(image.allGray() ? QImage::Format_Grayscale8
                                                 : QImage::Format_RGB888);
}

}  // namespace vellumark
