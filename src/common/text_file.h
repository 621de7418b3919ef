// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace vellumark {

// Decodes strict UTF-8: invalid bytes throw Failure naming `origin`. CR LF and lone CR become LF;
// an initial byte-order mark stays as the first character (U+FEFF).
QString decode_text(const QByteArray& bytes, const QString& origin);

// The text decode_text makes of `bytes`, kept as UTF-8: the same check, the same line breaks and
// the byte-order mark kept, without the UTF-16 copy. Works in place, so a caller that hands its
// bytes over needs no second array of that size. Throws Failure naming `origin`.
QByteArray checked_utf8_text(QByteArray bytes, const QString& origin);

// The whole contents of a file. Throws Failure naming the file when it cannot be read.
QByteArray read_file_bytes(const QString& path);

// Reads a whole text file with decode_text. Throws Failure when it cannot be read or decoded.
QString read_text_file(const QString& path);

// The text read_text_file reads, as UTF-8 by checked_utf8_text: the file's size in memory once.
QByteArray read_utf8_text_file(const QString& path);

// Writes `text` as UTF-8 without a byte-order mark, through a safe output (nothing is replaced
// unless the whole file is written). Throws Failure.
void write_text_file(const QString& path, const QString& text);

}  // namespace vellumark
