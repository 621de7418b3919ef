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
    std::string_view text(csv.constData(), static_cast<std::size_t>(csv.size()));
    if (text.substr(0, UTF8_BOM.size()) == UTF8_BOM) text.remove_prefix(UTF8_BOM.size());

    CsvReader reader(text);
    std::vector<std::string> fields;
    if (!reader.next(fields)) return QByteArrayLiteral("[]\n");

    // Each member's opening, `    "name": `, is written once and reused for every record.
    std::vector<QByteArray> openings;
    for (const std::string& name : unique_names(fields)) {
        QByteArray opening("    ");
        append_json_string(opening, name);
        opening.append(": ");
        openings.push_back(opening);
    }

    QByteArray out;
    out.reserve(csv.size() * 2);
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
    }
    if (first) return QByteArrayLiteral("[]\n");
    out.append("\n]\n");
    return out;
}

}  // namespace vellumark
