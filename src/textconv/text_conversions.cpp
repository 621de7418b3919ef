// SPDX-License-Identifier: GPL-3.0-or-later
#include "textconv/text_conversions.h"

#include "common/failure.h"
#include "common/markdown.h"
#include "textconv/csv_to_json.h"
#include "textconv/json_to_csv.h"

#include <algorithm>

namespace vellumark {

QString text_output_path(const QString& input_path, const QString& to_format) {
    const qsizetype dot = input_path.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? input_path : input_path.left(dot);
    return base + QLatin1Char('.') + to_format.toLower();
}

QString html_to_text(const QString& html) {
    // The matches of "<[^<]+?>", found by hand: the regular-expression engine gives up without a
    // word on a stretch of several million characters (an image inlined as a data URL), which would
    // leave every later tag in place. A match is a "<", the shortest run of one or more
    // characters that are not "<", and a ">".
    QString text;
    text.reserve(html.size());
    const QChar* const begin = html.constData();
    const QChar* const end = begin + html.size();
    const QChar* copied = begin;
    const QChar* at = std::find(begin, end, QLatin1Char('<'));
    while (at != end) {
        const QChar* run = at + 1;
        if (run == end) break;
        if (*run == QLatin1Char('<')) {
            at = run;
            continue;
        }
        const QChar* stop = std::find_if(
            run + 1, end, [](QChar c) { return c == QLatin1Char('>') || c == QLatin1Char('<'); });
        if (stop == end) break;
        if (*stop == QLatin1Char('<')) {
            at = stop;
            continue;
        }
        text.append(copied, at - copied);
        copied = stop + 1;
        at = std::find(copied, end, QLatin1Char('<'));
    }
    text.append(copied, end - copied);
    return text;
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

}  // namespace vellumark
