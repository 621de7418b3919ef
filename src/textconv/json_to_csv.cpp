// SPDX-License-Identifier: GPL-3.0-or-later
#include "textconv/json_to_csv.h"

#include "common/failure.h"
#include "textconv/csv.h"
#include "textconv/json_events.h"
#include "textconv/json_text.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vellumark {

namespace {

using Json = nlohmann::ordered_json;

// Longest stretch of the offending token quoted in a parse error, and of the whole message: a
// token can be a whole unterminated string or number of many megabytes, which no message box
// should have to show.
constexpr std::size_t MAX_QUOTED_TOKEN = 40;
constexpr std::size_t MAX_MESSAGE = 300;

// `text` cut to at most `limit` bytes, at a character boundary, marked with "...".
std::string shortened(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "...";
}

// The parser's message without its "[json.exception...] " tag and with the token shortened.
QString parse_error_reason(const std::string& last_token, const nlohmann::detail::exception& ex) {
    std::string message = ex.what();
    if (!message.empty() && message.front() == '[') {
        const std::size_t tag_end = message.find("] ");
        if (tag_end != std::string::npos) message.erase(0, tag_end + 2);
    }
    if (last_token.size() > MAX_QUOTED_TOKEN) {
        const std::size_t at = message.find(last_token);
        if (at != std::string::npos) {
            message.replace(at, last_token.size(), shortened(last_token, MAX_QUOTED_TOKEN));
        }
    }
    return QStringLiteral("the text is not valid JSON: %1")
        .arg(QString::fromUtf8(shortened(message, MAX_MESSAGE)));
}

// Turns the parser's events into CSV records as they arrive, so that no tree of the whole text is
// built. Depth 1 is the outer array, depth 2 the members of its elements; anything deeper is
// part of a nested value and collected as compact JSON. Once the records are known to be
// unwritable, the events are only let pass, so that a text that is not JSON at all is still
// reported as such.
class RecordWriter final : public nlohmann::json_sax<Json> {
public:
    // Known once the parse has ended: the CSV when the outer array held elements.
    QByteArray csv;
    bool records = false;
    // Why the text is not JSON, or why its records cannot be written.
    QString parse_failure;
    QString rejection;

    bool null() override { return scalar(depth_ == 2 ? "" : "null"); }
    bool boolean(bool value) override { return scalar(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override { return scalar(std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(std::to_string(value)); }
    bool number_float(number_float_t, const string_t& text) override { return scalar(text); }
    bool string(string_t& value) override {
        if (!active() || !element_start(false)) return true;
        if (depth_ == 2) {
            set_field(value);
        } else {
            nested_separator();
            append_json_string(nested_, value);
        }
        return true;
    }
    bool binary(binary_t&) override { return true; }  // JSON text has no binary values

    bool start_object(std::size_t) override { return open('{'); }
    bool end_object() override { return close('}'); }
    bool start_array(std::size_t) override { return open('['); }
    bool end_array() override { return close(']'); }

    bool key(string_t& name) override {
        if (!active()) return true;
        if (depth_ == 2) {
            choose_column(name);
        } else {
            nested_separator();
            append_json_string(nested_, name);
            nested_.push_back(':');
            after_key_ = true;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string& last_token,
                     const nlohmann::detail::exception& ex) override {
        parse_failure = parse_error_reason(last_token, ex);
        return false;
    }

private:
    // Whether events still build records: inside an outer array not yet rejected.
    bool active() const { return outer_array_ && rejection.isEmpty(); }

    // Checks a value about to start at the given depth; false when it is an element of the outer
    // array that is not an object.
    bool element_start(bool is_object) {
        if (depth_ != 1) return true;
        ++element_;
        if (is_object) return true;
        rejection = element_ == 1
                        ? QStringLiteral("the first element of the array is not an object")
                        : QStringLiteral("element %1 of the array is not an object").arg(element_);
        return false;
    }

    bool scalar(std::string_view text) {
        if (!active() || !element_start(false)) return true;
        if (depth_ == 2) {
            set_field(text);
        } else {
            nested_separator();
            nested_.append(text.data(), static_cast<qsizetype>(text.size()));
        }
        return true;
    }

    bool open(char bracket) {
        if (depth_ == 0) {
            outer_array_ = bracket == '[';
        } else if (active()) {
            if (!element_start(bracket == '{')) return true;
            if (depth_ == 1) {
                begin_record();
            } else {
                if (depth_ > 2) nested_separator();
                nested_.push_back(bracket);
                needs_comma_.push_back(false);
            }
        }
        ++depth_;
        return true;
    }

    bool close(char bracket) {
        --depth_;
        if (!active() || depth_ == 0) return true;
        if (depth_ == 1) {
            end_record();
            return true;
        }
        nested_.push_back(bracket);
        needs_comma_.pop_back();
        if (depth_ == 2) {
            set_field(
                std::string_view(nested_.constData(), static_cast<std::size_t>(nested_.size())));
            nested_.clear();
        }
        return true;
    }

    void nested_separator() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (needs_comma_.back()) nested_.push_back(',');
        needs_comma_.back() = true;
    }

    void begin_record() {
        for (std::string& field : fields_) field.clear();
        column_ = 0;
        next_column_ = 0;
    }

    void choose_column(const std::string& name) {
        // Most records name their members in the header's order: the next column is tried first.
        if (next_column_ < names_.size() && names_[next_column_] == name) {
            column_ = next_column_++;
            return;
        }
        const auto found = columns_.find(name);
        if (found != columns_.end()) {
            column_ = found->second;
            next_column_ = column_ + 1;
            return;
        }
        if (element_ > 1) {
            rejection = QStringLiteral(
                            "element %1 of the array has the member \"%2\", which the "
                            "first element lacks")
                            .arg(element_)
                            .arg(QString::fromUtf8(shortened(name, MAX_QUOTED_TOKEN)));
            return;
        }
        column_ = names_.size();
        next_column_ = column_ + 1;
        columns_.emplace(name, column_);
        names_.push_back(name);
        fields_.emplace_back();
    }

    void set_field(std::string_view text) { fields_[column_].assign(text); }

    void end_record() {
        if (!records) {
            records = true;
            append_record(names_);
        }
        append_record(fields_);
    }

    void append_record(const std::vector<std::string>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) csv.push_back(',');
            append_csv_field(csv, values[i]);
        }
        csv.append(CSV_RECORD_END.data(), static_cast<qsizetype>(CSV_RECORD_END.size()));
    }

    int depth_ = 0;
    bool outer_array_ = false;
    std::size_t element_ = 0;

    std::vector<std::string> names_;
    std::unordered_map<std::string, std::size_t> columns_;
    std::vector<std::string> fields_;
    std::size_t column_ = 0;
    std::size_t next_column_ = 0;  // the column after the last member's

    // The nested value being collected, with one "a comma comes first" flag per open level.
    QByteArray nested_;
    std::vector<bool> needs_comma_;
    bool after_key_ = false;
};

}  // namespace

QByteArray json_to_csv(const QByteArray& json) {
    // The parser takes a NUL byte for the end of the text; JSON allows none outside an escape.
    const qsizetype nul = json.indexOf('\0');
    if (nul >= 0) {
        const qsizetype line_start = json.lastIndexOf('\n', nul) + 1;
        throw Failure(QStringLiteral("the text is not valid JSON: a NUL character stands at line "
                                     "%1, column %2")
                          .arg(json.left(nul).count('\n') + 1)
                          .arg(nul - line_start + 1));
    }
    const auto result = [&json](const RecordWriter& writer) {
        if (!writer.rejection.isEmpty()) throw Failure(writer.rejection);
        return writer.records ? writer.csv : json;
    };
    {
        RecordWriter writer;
        if (read_json_events(std::string_view(json.constData(), std::size_t(json.size())),
                             writer)) {
            return result(writer);
        }
    }
    // The quick reader gave up: nlohmann's parser reads the text once more and says what is wrong
    // with it, or reads what the quick reader does not.
    RecordWriter writer;
    const bool parsed = Json::sax_parse(json.constData(), json.constData() + json.size(), &writer);
    if (!parsed) throw Failure(writer.parse_failure);
    return result(writer);
}

}  // namespace vellumark
