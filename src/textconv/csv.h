// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark {

// Reads RFC 4180 records from UTF-8 text whose line breaks are line feeds. Fields are separated
// by commas; a field that starts with a double quote runs to the matching closing quote, may hold
// commas and line breaks, and has each doubled quote read as one. Blank lines between records are
// skipped. Outside that form the reader is lenient: a quote inside an unquoted field is an
// ordinary character, and text between a closing quote and the next separator is kept.
// The reader keeps a view of `text`, which must outlive it.
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : text_(text) {}

    // Reads the next record into `fields` (replacing what was there). Returns false at the end of
    // the text. Throws Failure when the text ends inside a quoted field.
    bool next(std::vector<std::string>& fields);

    // The line (counted from 1) on which the record last read starts.
    std::size_t record_line() const { return record_line_; }

private:
    void read_quoted(std::string& field);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t record_line_ = 0;
};

// Appends one field, enclosed in double quotes (inner quotes doubled) when it holds a comma, a
// double quote, a carriage return or a line feed. Line breaks inside a field are kept as they are.
void append_csv_field(QByteArray& out, std::string_view field);

// The record end of every record written: CR LF, as RFC 4180 has it.
inline constexpr std::string_view CSV_RECORD_END = "\r\n";

}  // namespace vellumark
