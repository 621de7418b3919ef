// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/text_file.h"

#include "common/failure.h"
#include "common/safe_output.h"

#include <QFile>
#include <QStringDecoder>

#include <cstring>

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

QByteArray checked_utf8_text(QByteArray bytes, const QString& origin) {
    // The same strict form as the decoder's: no overlong forms, surrogates or values past
    // U+10FFFF, and no sequence cut off at the end.
    if (!bytes.isValidUtf8()) {
        throw Failure(QStringLiteral("%1 is not valid UTF-8 text").arg(origin));
    }
    // A carriage return is never part of a longer UTF-8 sequence, so the bytes can be moved as
    // they are, in runs between carriage returns.
    const qsizetype first_cr = bytes.indexOf('\r');
    if (first_cr < 0) return bytes;
    char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    char* out = begin + first_cr;
    const char* in = out;
    while (in != end) {
        // `in` is at a carriage return.
        *out++ = '\n';
        if (++in != end && *in == '\n') ++in;
        const auto* next =
            static_cast<const char*>(std::memchr(in, '\r', static_cast<std::size_t>(end - in)));
        if (next == nullptr) next = end;
        std::memmove(out, in, static_cast<std::size_t>(next - in));
        out += next - in;
        in = next;
    }
    bytes.truncate(out - begin);
    return bytes;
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

QByteArray read_utf8_text_file(const QString& path) {
    return checked_utf8_text(read_file_bytes(path), path);
}

void write_text_file(const QString& path, const QString& text) {
    write_file_safely(path, text.toUtf8());
}

}  // namespace vellumark
