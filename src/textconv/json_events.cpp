// SPDX-License-Identifier: GPL-3.0-or-later
#include "textconv/json_events.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vellumark {

namespace {

using Events = nlohmann::json_sax<nlohmann::ordered_json>;

// Bytes that end a run of plain characters in a string: the closing quote, an escape, a control
// character (not allowed there) and the first byte of a multi-byte character, checked apart.
constexpr std::array<bool, 256> STRING_STOPS = [] {
    // Indexed by byte value, so a char must be cast to unsigned char first; a negative index would
    // fall outside the table.
    std::array<bool, 256> stops{};
    for (int c = 0; c < 0x20; ++c) stops[c] = true;
    for (int c = 0x80; c < 0x100; ++c) stops[c] = true;
    stops['"'] = true;
    stops['\\'] = true;
    return stops;
}();

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Encodes a code point as UTF-8, six bits to each byte after the first: 0xE9 becomes C3 A9. The
// caller has already ruled out lone surrogates, and a joined pair cannot exceed 0x10FFFF.
void append_code_point(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Checks and reports JSON in one forward pass. Each helper starts at at_, moves it past what it
// accepts and returns false on bad text. An event that returns false stops the read in the same
// way, so the caller cannot tell the two apart from the result. Events sent before a failure are
// not taken back, and parse_error() is not called.
class Reader {
public:
    Reader(std::string_view text, Events& events)
        : at_(text.data()), end_(text.data() + text.size()), events_(events) {}

    // Keeps the open containers in a vector instead of recursing, so deep nesting uses heap memory
    // and not the call stack. Each round of the outer loop reads one name with its colon, or one
    // value with whatever closes after it.
    bool read() {
        if (end_ - at_ >= 3 && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0) at_ += 3;
        std::vector<char> open;  // the bracket of each container being read
        bool key_next = false;   // a member's name, not a value, comes next
        while (true) {
            if (!skip_space()) return false;
            if (key_next) {
                // The order matters: string() fills text_, which key() then receives.
                if (*at_ != '"' || !string() || !events_.key(text_)) return false;
                if (!skip_space() || *at_ != ':') return false;
                ++at_;
                key_next = false;
                continue;
            }
            // A value.
            const char c = *at_;
            if (c == '{' || c == '[') {
                ++at_;
                // The size -1 is nlohmann's way of saying that the number of elements is not known
                // yet.
                if (!(c == '{' ? events_.start_object(std::size_t(-1))
                               : events_.start_array(std::size_t(-1))) ||
                    !skip_space()) {
                    return false;
                }
                // An empty container is closed here and never pushed. Elsewhere a closing bracket
                // is accepted only after a value, which is why [1,] and {"a":1,} fail.
                if (*at_ != (c == '{' ? '}' : ']')) {
                    open.push_back(c);
                    key_next = c == '{';
                    continue;
                }
                ++at_;
                if (!(c == '{' ? events_.end_object() : events_.end_array())) return false;
            } else if (!scalar()) {
                return false;
            }
            // After a value: a comma, the end of its container or the end of the text.
            while (true) {
                // The outermost value is complete, and only white space may follow: "1 2" is
                // refused.
                if (open.empty()) {
                    while (at_ < end_ && is_space(*at_)) ++at_;
                    return at_ == end_;
                }
                if (!skip_space()) return false;
                const char after = *at_++;
                if (after == ',') {
                    // After a comma an object needs another name, an array another value.
                    key_next = open.back() == '{';
                    break;
                }
                // The bracket must match the innermost open container, so [1} fails.
                if (after != (open.back() == '{' ? '}' : ']')) return false;
                if (!(after == '}' ? events_.end_object() : events_.end_array())) return false;
                // The closed container is itself a value of its parent, so the loop looks again
                // for a comma or another end.
                open.pop_back();
            }
        }
    }

private:
    // Past white space; false at the end of the text.
    bool skip_space() {
        while (at_ < end_ && is_space(*at_)) ++at_;
        return at_ < end_;
    }

    // Needs at_ before the end of the text, which skip_space() has established. A character that
    // starts no value goes to number(), which refuses it.
    bool scalar() {
        switch (*at_) {
            case '"':
                return string() && events_.string(text_);
            case 't':
                return word("true") && events_.boolean(true);
            case 'f':
                return word("false") && events_.boolean(false);
            case 'n':
                return word("null") && events_.null();
            default:
                return number();
        }
    }

    bool word(std::string_view expected) {
        // The length is compared first, so memcmp never reads past the end. What follows the word
        // is left to read(): in "truex" the x is refused there.
        if (std::size_t(end_ - at_) < expected.size() ||
            std::memcmp(at_, expected.data(), expected.size()) != 0) {
            return false;
        }
        at_ += expected.size();
        return true;
    }

    // Demands at least one digit, which rules out "1." and "1e".
    bool digits() {
        if (at_ == end_ || !is_digit(*at_)) return false;
        while (at_ < end_ && is_digit(*at_)) ++at_;
        return true;
    }

    bool number() {
        const char* start = at_;
        if (*at_ == '-') ++at_;
        if (at_ == end_) return false;
        // A leading zero stands alone. "01" is reported as 0, and read() then fails on the 1.
        if (*at_ == '0') {
            ++at_;
        } else if (!digits()) {
            return false;
        }
        // Cleared by a fraction or an exponent, so 1.0 and 1e2 are reported as floats although
        // their values are whole.
        bool integer = true;
        if (at_ < end_ && *at_ == '.') {
            ++at_;
            integer = false;
            if (!digits()) return false;
        }
        if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            integer = false;
            if (at_ < end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            if (!digits()) return false;
        }
        if (integer) {
            // As nlohmann reads them: a negative integer as signed, another as unsigned, and one
            // too large for either as a double.
            if (*start == '-') {
                std::int64_t value = 0;
                const auto [end, error] = std::from_chars(start, at_, value);
                // Out of range falls through to the double below, as -9223372036854775809 does.
                if (error == std::errc() && end == at_) return events_.number_integer(value);
            } else {
                std::uint64_t value = 0;
                const auto [end, error] = std::from_chars(start, at_, value);
                // 18446744073709551615 still fits; one more is read as a double.
                if (error == std::errc() && end == at_) return events_.number_unsigned(value);
            }
        }
        double value = 0;
        // from_chars ignores the locale, so the decimal point is a full stop everywhere.
        const auto [end, error] = std::from_chars(start, at_, value);
        // Out of range also where nlohmann accepts a value that underflows to zero: it decides.
        if (error != std::errc() || end != at_) return false;
        // The handler also gets the number as it was spelled in the text.
        return events_.number_float(value, std::string(start, at_));
    }

    // A string at its opening quote, decoded into text_.
    bool string() {
        text_.clear();
        ++at_;
        while (true) {
            const char* run = at_;
            while (at_ < end_ && !STRING_STOPS[static_cast<unsigned char>(*at_)]) ++at_;
            // Plain characters are copied a whole run at a time; only the stops are looked at
            // singly.
            text_.append(run, std::size_t(at_ - run));
            if (at_ == end_) return false;
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                ++at_;
                return true;
            }
            // With the quote and control characters dealt with, the stop is either a backslash or
            // a byte of 0x80 and above.
            if (c < 0x20) return false;
            if (!(c == '\\' ? escape() : multi_byte())) return false;
        }
    }

    bool escape() {
        if (end_ - at_ < 2) return false;
        const char c = at_[1];
        // Past the backslash and the letter, so that hex4() starts at the first digit.
        at_ += 2;
        static constexpr std::string_view SIMPLE = "\"\\/bfnrt";
        static constexpr std::string_view MEANING = "\"\\/\b\f\n\r\t";
        // The two strings run in parallel: n is at index 5 in the first, and the line feed at
        // index 5 in the second.
        if (const std::size_t i = SIMPLE.find(c); i != std::string_view::npos) {
            text_ += MEANING[i];
            return true;
        }
        std::uint32_t code = 0;
        if (c != 'u' || !hex4(code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a second half alone
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            // A first half must be followed directly by an escaped second half.
            if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_code_point(text_, code);
        return true;
    }

    // Shifts four digits into `code`, which the caller must set to 0 first: 00e9 gives 0xE9. Both
    // cases of letter are taken.
    bool hex4(std::uint32_t& code) {
        if (end_ - at_ < 4) return false;
        for (int i = 0; i < 4; ++i) {
            const char c = *at_++;
            const int digit = is_digit(c)              ? c - '0'
                              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                       : -1;
            if (digit < 0) return false;
            code = code << 4 | std::uint32_t(digit);
        }
        return true;
    }

    // One UTF-8 character of two to four bytes, in the ranges that RFC 3629 allows.
    bool multi_byte() {
        const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(at_[i]); };
        const unsigned char lead = byte(0);
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;  // the range of the second byte
        // Leads below 0xC2 are continuation bytes or would spell an ASCII character in two bytes;
        // those above 0xF4 lie past U+10FFFF. Both end in the refusal below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // E0 A0 starts at U+0800, and anything lower has a shorter form. ED 9F ends at U+D7FF,
            // just before the surrogates.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // F0 90 starts at U+10000, the first character that needs four bytes; F4 8F ends at
            // U+10FFFF, the last there is.
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // The length test comes first because byte() itself checks no bounds.
        if (end_ - at_ < length || byte(1) < low || byte(1) > high) return false;
        for (int i = 2; i < length; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF) return false;
        }
        text_.append(at_, std::size_t(length));
        at_ += length;
        return true;
    }

    // The next byte to read; it only moves forward, so a Reader serves for one read().
    const char* at_;
    const char* end_;
    Events& events_;
    std::string text_;  // the string or name just read
};

}  // namespace

bool read_json_events(std::string_view text, Events& events) { return Reader(text, events).read(); }

}  // namespace vellumark
