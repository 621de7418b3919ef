// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/image_insertion.h"

#include "common/failure.h"
#include "common/safe_output.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QTextBlock>

#include <cmath>

namespace vellumark {

int scaled_height(int width, int original_width, int original_height) {
    // Dividing a double by zero gives infinity or NaN rather than an error, so the case is
    // caught here before it turns into a nonsense size.
    if (original_width == 0) {
        throw Failure(QStringLiteral(
            "division by zero: the image width is 0 (the file could not be read as an image)"));
    }
    const double height = std::trunc(static_cast<double>(width) / original_width * original_height);
    if (static_cast<double>(width) * height > static_cast<double>(MAX_COPY_PIXELS)) {
        throw Failure(
            QStringLiteral("the resized image would be %1x%2 pixels; the limit is %3 pixels")
                .arg(width)
                .arg(QString::number(height, 'f', 0))
                .arg(MAX_COPY_PIXELS));
    }
    return static_cast<int>(height);
}

QSize image_file_size(const QString& path) {
    QImageReader reader(path);
    QSize size = reader.size();
    // A reader that cannot tell the size without decoding gives it after a whole read.
    if (!size.isValid() && reader.canRead()) size = QImageReader(path).read().size();
    return size.isValid() ? size : QSize(0, 0);
}

QPixmap read_scaled_image(const QString& path, int width, int height) {
    QImageReader reader(path);
    const QSize original = reader.size();
    const QSize scaled = original.scaled(width, height, Qt::KeepAspectRatio);
    const bool smaller = original.isValid() && !scaled.isEmpty() &&
                         scaled.width() < original.width() && scaled.height() < original.height();
    if (smaller && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        reader.setScaledSize(scaled);
    } else if (original.isValid() &&
               qint64(original.width()) * original.height() > MOST_DECODED_IMAGE_PIXELS) {
        throw Failure(QStringLiteral("%1 holds %2x%3 pixels; at most %4 can be decoded")
                          .arg(path, QString::number(original.width()),
                               QString::number(original.height()),
                               QString::number(MOST_DECODED_IMAGE_PIXELS)));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw Failure(QStringLiteral("Cannot read %1: %2").arg(path, reader.errorString()));
    }
    // A no-op where the reader already scaled; otherwise the toolkit's smooth scaling.
    return QPixmap::fromImage(std::move(image))
        .scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QString scratch_copy_name(qint64 stamp, const QString& file_name) {
    return QStringLiteral("resized_%1_%2").arg(stamp).arg(loadable_file_name(file_name));
}

void save_image_copy(const QPixmap& pixmap, const QString& path) {
    // The toolkit would choose the format from the extension of a file name; a safe output is a
    // device, so the extension is handed over as the format the same way.
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    // Offered formats the toolkit cannot write (GIF) would leave every such image broken; the
    // editor recognises images by their content, so the copy keeps its name and holds a PNG.
    if (!QImageWriter::supportedImageFormats().contains(format)) format = "png";
    // Encoded in memory first: a disk that fails under an encoder makes libpng jump out of the
    // toolkit's writer, which then leaks its row buffer. The copy is at most MAX_COPY_PIXELS.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!pixmap.save(&buffer, format.constData())) {
        throw Failure(QStringLiteral("Cannot write %1: the image could not be encoded").arg(path));
    }
    write_file_safely(path, encoded);
}

bool select_image_character(QTextCursor& cursor) {
    const int position = cursor.position();
    const bool after = cursor.atBlockStart() && cursor.block().length() > 1;
    const int index = after ? position : position - 1;
    if (index < 0) return false;

    QTextCursor probe(cursor);
    probe.setPosition(index);
    probe.setPosition(index + 1, QTextCursor::KeepAnchor);
    // With a one-character selection, charFormat() is the format of that character.
    if (probe.selectedText() != QString(QChar::ObjectReplacementCharacter) ||
        !probe.charFormat().isImageFormat()) {
        return false;
    }
    cursor = probe;
    return true;
}

}  // namespace vellumark
