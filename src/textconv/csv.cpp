// SPDX-License-Identifier: GPL-3.0-or-later
#include "textconv/csv.h"

#include "common/failure.h"

#include <algorithm>

namespace vellumark {

namespace {

// Reads CSV text one record at a time and writes single fields back in quoted form. next() moves
// pos_ and line_ through the text and splits at commas and line feeds; at an opening quote it lets
// read_quoted() move them past the closing quote, then carries on from there. append_csv_field()
// is the opposite direction and shares no state with the reader.
void append_view(QByteArray& out, std::string_view bytes) {
    out.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

bool CsvReader::next(std::vector<std::string>& fields) {
    fields.clear();
    while (pos_ < text_.size() && text_[pos_] == '\n') {
        ++pos_;
        ++line_;
    }
    if (pos_ >= text_.size()) return false;
    // Taken after the blank lines are skipped and before quoted line breaks move line_ on.
    record_line_ = line_;

    while (true) {
        std::string& field = fields.emplace_back();
        // The bounds check matters after a comma that ends the text: "a," gives a second, empty
        // field.
        if (pos_ < text_.size() && text_[pos_] == '"') {
            read_quoted(field);
        }
        const std::size_t end = text_.find_first_of(",\n", pos_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        // After a quoted field this adds what stands before the separator, usually nothing; "x"y
        // gives xy.
        field.append(text_.substr(pos_, stop - pos_));
        pos_ = stop;
        if (pos_ >= text_.size()) return true;
        const char separator = text_[pos_++];
        if (separator == '\n') {
            ++line_;
            return true;
        }
    }
}

void CsvReader::read_quoted(std::string& field) {
    // Kept for the failure message, since line_ advances with each line break inside the quotes.
    const std::size_t start_line = line_;
    ++pos_;  // the opening quote
    while (true) {
        const std::size_t quote = text_.find('"', pos_);
        if (quote == std::string_view::npos) {
            throw Failure(QStringLiteral("the quoted field that starts on line %1 is never closed")
                              .arg(start_line));
        }
        const std::string_view chunk = text_.substr(pos_, quote - pos_);
        line_ += static_cast<std::size_t>(std::count(chunk.begin(), chunk.end(), '\n'));
        field.append(chunk);
        pos_ = quote + 1;
        // A quote straight after a quote stands for one: "a""b" gives a"b. Any other character, or
        // the end of the text, means the field was closed.
        if (pos_ < text_.size() && text_[pos_] == '"') {
            field.push_back('"');
            ++pos_;
            continue;
        }
        return;
    }
}

void append_csv_field(QByteArray& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        append_view(out, field);
        return;
    }
    out.push_back('"');
    for (std::size_t start = 0;;) {
        const std::size_t quote = field.find('"', start);
        if (quote == std::string_view::npos) {
            append_view(out, field.substr(start));
            break;
        }
        // The piece includes the quote it found, and the push below doubles it.
        append_view(out, field.substr(start, quote + 1 - start));
        out.push_back('"');
        start = quote + 1;
    }
    out.push_back('"');
}

}  // namespace vellumark
