// SPDX-License-Identifier: GPL-3.0-or-later
#include "textconv/text_conversions.h"

#include "common/failure.h"
#include "common/markdown.h"
#include "common/safe_output.h"
#include "common/text_file.h"
#include "textconv/csv_to_json.h"
#include "textconv/json_to_csv.h"

#include <memory>
#include <optional>
#include <string_view>

namespace vellumark {

QString text_output_path(const QString& input_path, const QString& to_format) {
    // Only a dot of the file name itself ends its stem: one in a folder name would send the
    // output out of its folder.
    const qsizetype name_start = input_path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = input_path.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < name_start ? input_path : input_path.left(dot);
    return base + QLatin1Char('.') + to_format.toLower();
}

namespace {

// Runs one of the byte-level converters, naming the file and the pair in its failure.
template <typename Work>
auto converting(const QString& from, const QString& to, const QString& origin, Work&& work) {
    try {
        return work();
    } catch (const Failure& failure) {
        throw Failure(QStringLiteral("Cannot convert %1 from %2 to %3: %4")
                          .arg(origin, from, to, failure.description()));
    }
}

// Converts through one of the byte-level converters, giving up the text before the work starts.
template <typename Converter>
QByteArray convert_utf8(QString& text, Converter&& converter, const QString& from,
                        const QString& to, const QString& origin) {
    const QByteArray utf8 = text.toUtf8();
    text = QString();
    return converting(from, to, origin, [&] { return converter(utf8); });
}

// An output written while it is made. The file is opened with the first piece, and a failure to
// open or write it is held back until the conversion has ended: when both fail, the conversion's
// failure is the one reported, as when the whole result was made before it was written.
class StreamedOutput {
public:
    explicit StreamedOutput(const QString& path) : path_(path) {}

    void write(std::string_view piece) {
        if (failure_) return;
        try {
            if (!output_) output_ = std::make_unique<SafeOutput>(path_);
            output_->write(
                QByteArray::fromRawData(piece.data(), static_cast<qsizetype>(piece.size())));
        } catch (const Failure& failure) {
            failure_ = failure;
            output_.reset();  // its temporary file goes with it
        }
    }

    void commit() {
        if (failure_) throw *failure_;
        if (!output_) output_ = std::make_unique<SafeOutput>(path_);
        output_->commit();
    }

private:
    QString path_;
    std::unique_ptr<SafeOutput> output_;
    std::optional<Failure> failure_;
};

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
    // The whole input is read first, and the output replaces nothing before its commit, so the
    // two may be the same file. The byte-level converters read the file as checked UTF-8, which
    // holds it once instead of also as UTF-16.
    if (from == FORMAT_CSV && to == FORMAT_JSON) {
        // The JSON text is often several times the size of its CSV: it goes out as it is made.
        const QByteArray csv = read_utf8_text_file(input);
        StreamedOutput json(output);
        converting(from, to, input, [&] {
            write_csv_as_json(
                std::string_view(csv.constData(), static_cast<std::size_t>(csv.size())),
                [&json](std::string_view piece) { json.write(piece); });
        });
        json.commit();
        return;
    }
    if (from == FORMAT_JSON && to == FORMAT_CSV) {
        const QByteArray json = read_utf8_text_file(input);
        write_file_safely(output, converting(from, to, input, [&] { return json_to_csv(json); }));
        return;
    }
    write_file_safely(output, convert_text(from, to, read_text_file(input), input));
}

}  // namespace vellumark
