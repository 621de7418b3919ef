// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV reader and writer and CSV to JSON on arbitrary bytes. Records written back with the
// writer must read back the same; the JSON of a UTF-8 text must parse.
#include "common/failure.h"
#include "fuzz_support.h"
#include "textconv/csv.h"
#include "textconv/csv_to_json.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace vellumark::fuzz {

namespace {

using Records = std::vector<std::vector<std::string>>;

std::string_view view_of(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Every record of `text`; false when a quoted field is never closed. A record of one empty
// field is left out: written back it is a blank line, which the reader skips by design.
bool read_all(std::string_view text, Records& records) {
    CsvReader reader(text);
    std::vector<std::string> fields;
    try {
        while (reader.next(fields)) {
            require(!fields.empty(), "a record without fields");
            if (fields.size() == 1 && fields[0].empty()) continue;
            records.push_back(fields);
        }
    } catch (const Failure&) {
        return false;
    }
    return true;
}

}  // namespace

void fuzz_one(const QByteArray& input) {
    Records records;
    if (read_all(view_of(input), records)) {
        QByteArray written;
        for (const auto& record : records) {
            for (std::size_t i = 0; i < record.size(); ++i) {
                if (i > 0) written.push_back(',');
                append_csv_field(written, record[i]);
            }
            written.push_back('\n');
        }
        Records again;
        require(read_all(view_of(written), again), "written records do not read back");
        require(again == records, "written records read back changed");
    }

    QByteArray json;
    try {
        json = csv_to_json(input);
    } catch (const Failure&) {
        return;
    }
    require(json.endsWith('\n'), "JSON text without its final line feed");
    if (is_strict_utf8(input)) {
        require(nlohmann::ordered_json::accept(json.begin(), json.end()),
                "CSV to JSON wrote text that is not JSON");
    }
}

}  // namespace vellumark::fuzz
