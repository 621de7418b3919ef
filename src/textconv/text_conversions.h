// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/html_text.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vellumark {

// The entries of the Text Convert tab's format lists, in their order.
inline const QString FORMAT_TXT = QStringLiteral("TXT");
inline const QString FORMAT_MD = QStringLiteral("MD");
inline const QString FORMAT_HTML = QStringLiteral("HTML");
inline const QString FORMAT_CSV = QStringLiteral("CSV");
inline const QString FORMAT_JSON = QStringLiteral("JSON");
inline const QString FORMAT_XML = QStringLiteral("XML");
inline const QStringList TEXT_FORMATS{FORMAT_TXT, FORMAT_MD,   FORMAT_HTML,
                                      FORMAT_CSV, FORMAT_JSON, FORMAT_XML};

// Where a converted file goes, beside its input: `input_path` cut at the last "." of its file
// name, then "." and the lower-case format; a file name without "." gets both appended.
QString text_output_path(const QString& input_path, const QString& to_format);

// Converts a whole text from one format entry to another, chosen by the pair alone: MD to HTML,
// HTML to TXT, CSV to JSON and JSON to CSV change the text; every other pair keeps it. Returns
// the content of the output file, UTF-8 without a byte-order mark (a byte-order mark that the
// text holds as its first character stays). `text` is taken by value so that a caller can give
// up its copy of a large text. Throws Failure naming `origin` (the input's path) when the text
// cannot be converted.
QByteArray convert_text(const QString& from, const QString& to, QString text,
                        const QString& origin);

// The Text Convert tab's work on files: reads the text file `input`, converts it as convert_text
// does and writes the result to `output` through a safe output, so that nothing at `output`
// changes unless the whole result is written. `output` may be `input`. CSV to JSON and JSON to
// CSV read the input as UTF-8 alone, with no UTF-16 copy, and CSV to JSON writes its JSON while
// it is made, so that it holds little more than the input. Throws Failure; when more than one
// step would fail, the failure reported is that of reading, else that of converting, else that
// of writing.
void write_converted_file(const QString& from, const QString& to, const QString& input,
                          const QString& output);

}  // namespace vellumark
