// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace vellumark {

// Decodes strict UTF-8: invalid bytes throw Failure naming `origin`. CR LF and lone CR become LF;
// an initial byte-order mark stays as the first character (U+FEFF).
QString decode_text(const QByteArray& bytes, const QString& origin);

// The whole contents of a file. Throws Failure naming the file when it cannot be read.
QByteArray read_file_bytes(const QString& path);

// Reads a whole text file with decode_text. Throws Failure when it cannot be read or decoded.
QString read_text_file(const QString& path);

// Writes `text` as UTF-8 without a byte-order mark, through a safe output (nothing is replaced
// unless the whole file is written). Throws Failure.
void write_text_file(const QString& path, const QString& text);

}  // namespace vellumark
