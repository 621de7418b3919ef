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
    // One pass in place: QString::replace with a shorter text moves the tail at every match,
    // which takes many seconds on a large file with CR LF line ends.
    const qsizetype first_cr = text.indexOf(QLatin1Char('\r'));
    if (first_cr < 0) return text;
    QChar* const begin = text.data();
    const QChar* const end = begin + text.size();
    QChar* out = begin + first_cr;
    for (const QChar* in = out; in != end; ++in) {
        if (*in == QLatin1Char('\r')) {
            *out++ = QLatin1Char('\n');
            if (in + 1 != end && in[1] == QLatin1Char('\n')) ++in;
        } else {
            *out++ = *in;
        }
    }
    text.truncate(out - begin);
    return text;
}

QByteArray read_file_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw Failure(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    return bytes;
}

QString read_text_file(const QString& path) { return decode_text(read_file_bytes(path), path); }

void write_text_file(const QString& path, const QString& text) {
    write_file_safely(path, text.toUtf8());
}

}  // namespace vellumark
