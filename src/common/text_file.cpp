// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/text_file.h"

#include "common/failure.h"
#include "common/safe_output.h"

#include <QFile>
#include <QStringDecoder>

namespace vellumark {

QString decode_text(const QByteArray& bytes, const QString& origin) {
    // Qt drops a leading BOM unless told to keep it as a character.
    // Stateless, so that a sequence cut off at the end counts as an error instead of pending input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw Failure(QStringLiteral("%1 is not valid UTF-8 text").arg(origin));
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString read_text_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw Failure(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    return decode_text(bytes, path);
}

void write_text_file(const QString& path, const QString& text) {
    write_file_safely(path, text.toUtf8());
}

}  // namespace vellumark
