// SPDX-License-Identifier: GPL-3.0-or-later
#include "textconv/csv_to_json.h"

#include "common/failure.h"
#include "textconv/csv.h"
#include "textconv/json_text.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vellumark {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Header names made unique, so that no field is lost to a reader that keeps one value per name.
std::vector<std::string> unique_names(const std::vector<std::string>& header) {
    std::unordered_set<std::string> used;
    // Per name, the next suffix to try: those below it are taken and stay taken. Trying from 2
    // every time would take quadratic time on a header of many equal (or empty) names.
    std::unordered_map<std::string, int> next_suffix;
    std::vector<std::string> names;
    names.reserve(header.size());
    for (const std::string& name : header) {
        std::string unique = name;
        if (used.count(unique) != 0) {
            int& suffix = next_suffix.try_emplace(name, 2).first->second;
            do {
                unique = name + '_' + std::to_string(suffix++);
            } while (used.count(unique) != 0);
        }
        used.insert(unique);
        names.push_back(std::move(unique));
    }
    return names;
}

}  // namespace

QByteArray csv_to_json(const QByteArray& csv) {
    QByteArray json;
    write_csv_as_json(std::string_view(csv.constData(), static_cast<std::size_t>(csv.size())),
                      [&json](std::string_view piece) {
                          json.append(piece.data(), static_cast<qsizetype>(piece.size()));
                      });
    return json;
}

void write_csv_as_json(std::string_view csv, const JsonSink& sink) {
    static constexpr std::string_view EMPTY = "[]\n";
    if (csv.substr(0, UTF8_BOM.size()) == UTF8_BOM) csv.remove_prefix(UTF8_BOM.size());

    CsvReader reader(csv);
    std::vector<std::string> fields;
    if (!reader.next(fields)) {
        sink(EMPTY);
        return;
    }

    // Each member's opening, `    "name": `, is written once and reused for every record.
    std::vector<QByteArray> openings;
    for (const std::string& name : unique_names(fields)) {
        QByteArray opening("    ");
        append_json_string(opening, name);
        opening.append(": ");
        openings.push_back(opening);
    }

    // One piece, reused: it is handed on once it holds JSON_PIECE bytes, at the end of a record.
    QByteArray out;
    out.reserve(static_cast<qsizetype>(JSON_PIECE + JSON_PIECE / 8));
    const auto hand_on = [&out, &sink] {
        sink(std::string_view(out.constData(), static_cast<std::size_t>(out.size())));
        out.resize(0);
    };
    bool first = true;
    while (reader.next(fields)) {
        // Fields beyond the header have no name; they may be dropped only when empty.
        for (std::size_t i = openings.size(); i < fields.size(); ++i) {
            if (!fields[i].empty()) {
                throw Failure(
                    QStringLiteral("the record on line %1 has %2 fields, but the header has %3")
                        .arg(reader.record_line())
                        .arg(fields.size())
                        .arg(openings.size()));
            }
        }
        out.append(first ? "[\n  {\n" : ",\n  {\n");
        first = false;
        for (std::size_t i = 0; i < openings.size(); ++i) {
            out.append(openings[i]);
            append_json_string(out, i < fields.size() ? std::string_view(fields[i]) : "");
            out.append(i + 1 < openings.size() ? ",\n" : "\n");
        }
        out.append("  }");
        if (static_cast<std::size_t>(out.size()) >= JSON_PIECE) hand_on();
    }
    if (first) {
        sink(EMPTY);
        return;
    }
    out.append("\n]\n");
    hand_on();
}

}  // namespace vellumark
