// SPDX-License-Identifier: GPL-3.0-or-later
#include "textconv/text_conversions.h"

#include "common/failure.h"
#include "common/markdown.h"
#include "common/safe_output.h"
#include "common/text_file.h"
#include "textconv/csv_to_json.h"
#include "textconv/json_to_csv.h"

namespace vellumark {

QString text_output_path(const QString& input_path, const QString& to_format) {
    const qsizetype dot = input_path.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? input_path : input_path.left(dot);
    return base + QLatin1Char('.') + to_format.toLower();
}

namespace {

// Converts through one of the byte-level converters, giving up the text before the work starts.
template <typename Converter>
QByteArray convert_utf8(QString& text, Converter&& converter, const QString& from,
                        const QString& to, const QString& origin) {
    const QByteArray utf8 = text.toUtf8();
    text = QString();
    try {
        return converter(utf8);
    } catch (const Failure& failure) {
        throw Failure(QStringLiteral("Cannot convert %1 from %2 to %3: %4")
                          .arg(origin, from, to, failure.description()));
    }
}

}  // namespace

QByteArray convert_text(const QString& from, const QString& to, QString text,
                        const QString& origin) {
    if (from == FORMAT_MD && to == FORMAT_HTML) return markdown_to_html(text).toUtf8();
    if (from == FORMAT_HTML && to == FORMAT_TXT) return html_to_text(text).toUtf8();
    if (from == FORMAT_CSV && to == FORMAT_JSON) {
        return convert_utf8(text, csv_to_json, from, to, origin);
    }
    if (from == FORMAT_JSON && to == FORMAT_CSV) {
        return convert_utf8(text, json_to_csv, from, to, origin);
    }
    return text.toUtf8();
}

void write_converted_file(const QString& from, const QString& to, const QString& input,
                          const QString& output) {
    // The whole input is read before the output is opened, so it may be the same file.
    write_file_safely(output, convert_text(from, to, read_text_file(input), input));
}

}  // namespace vellumark
