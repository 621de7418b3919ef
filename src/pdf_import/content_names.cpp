// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/content_names.h"

#include <algorithm>
#include <vector>

namespace vellumark {

namespace {

// Far below qpdf's own limit of nesting, and far above what content streams hold.
constexpr size_t MOST_DEPTH = 64;
// qpdf converts integers to 64 bits and throws on overflow.
constexpr size_t MOST_INTEGER_DIGITS = 18;

// Reads a content stream once from left to right and collects the names that stand before resource
// operators, or gives up with nullopt. run() calls step() until the text ends; step() picks a
// reader by the first character, and each reader moves at_ past its token. Finished objects go to
// object_ends(), which remembers a top-level name in last_name_ and checks the others against
// their container. word() then files the remembered name when a resource operator arrives. Names
// stay views into the text until filed, so the text must outlive the scanner.
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }

// Ends names and words. Vertical tab and NUL count here but not in is_space(), so step() meets
// them as the start of a token and gives up.
bool is_delimiter(char c) {
    switch (c) {
        case ' ':
        case '\n':
        case '\r':
        case '\t':
        case '\f':
        case '\v':
        case '\0':
        case '/':
        case '(':
        case ')':
        case '{':
        case '}':
        case '<':
        case '>':
        case '[':
        case ']':
        case '%':
            return true;
        default:
            return false;
    }
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number token as qpdf's tokenizer tells integers: an optional sign and digits only.
bool is_long_integer(std::string_view word) {
    // word must not be empty; step() ensures that by calling word() only on a character that is no
    // delimiter. Eighteen digits pass and nineteen do not, leading zeros included; "1.5" is never
    // long, as the point is no digit.
    const std::string_view digits = word.substr(word[0] == '+' || word[0] == '-' ? 1 : 0);
    return digits.size() > MOST_INTEGER_DIGITS &&
           std::all_of(digits.begin(), digits.end(), is_digit);
}

enum class Takes { Nothing, Font, XObject, Other };

Takes resource_of(std::string_view op) {
    if (op == "Tf") return Takes::Font;
    if (op == "Do") return Takes::XObject;
    if (op == "CS" || op == "cs" || op == "gs" || op == "SCN" || op == "scn" || op == "BDC" ||
        op == "DP" || op == "sh") {
        return Takes::Other;
    }
    return Takes::Nothing;
}

// An open array or dictionary.
struct Level {
    bool dictionary;
    // Counts keys and values together, so in a dictionary an even count means that a key is due.
    size_t objects = 0;
    std::vector<std::string_view> keys = {};
};

class Scanner {
public:
    explicit Scanner(std::string_view content) : text_(content) {}

    std::optional<ContentNames> run() {
        while (at_ < text_.size()) {
            if (!step()) return std::nullopt;
        }
        // An array or dictionary still open at the end makes the whole result void, names already
        // filed included.
        if (!open_.empty()) return std::nullopt;
        // Moves the names out, so a scanner serves for one run.
        return std::move(names_);
    }

private:
    // Reads the token at `at_`; false when the content is not for this reader.
    bool step() {
        const char c = text_[at_];
        if (is_space(c)) {
            ++at_;
            return true;
        }
        switch (c) {
            case '%':
                while (at_ < text_.size() && text_[at_] != '\r' && text_[at_] != '\n') ++at_;
                return true;
            case '(':
                return literal_string() && object_ends(false, {});
            case '<':
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '<') {
                    at_ += 2;
                    return opens(true);
                }
                return hex_string() && object_ends(false, {});
            case '>':
                if (at_ + 1 >= text_.size() || text_[at_ + 1] != '>') return false;
                at_ += 2;
                return closes(true);
            case '[':
                ++at_;
                return opens(false);
            case ']':
                ++at_;
                return closes(false);
            case '/':
                return name();
            case ')':
            case '{':
            case '}':
            case '\0':
            case '\v':
                return false;
            default:
                return word();
        }
    }

    bool literal_string() {
        int depth = 1;
        ++at_;
        // Inner parentheses nest: in "(a(b)c)" depth goes 1, 2, 1, 0, and the string ends at the
        // last one.
        while (at_ < text_.size() && depth > 0) {
            const char c = text_[at_++];
            if (c == '\\') {
                ++at_;  // the escaped character, a parenthesis among them, is text
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            }
        }
        return depth == 0 && at_ <= text_.size();
    }

    bool hex_string() {
        ++at_;
        while (at_ < text_.size() && text_[at_] != '>') {
            if (!is_hex_digit(text_[at_]) && !is_space(text_[at_])) return false;
            ++at_;
        }
        if (at_ >= text_.size()) return false;
        ++at_;
        return true;
    }

    bool name() {
        // Steps over the slash first, since it is a delimiter itself and would end the loop at
        // once.
        const size_t start = at_++;
        while (at_ < text_.size() && !is_delimiter(text_[at_])) {
            if (text_[at_] == '#') return false;
            ++at_;
        }
        const std::string_view value = text_.substr(start, at_ - start);
        if (value.size() == 1) return false;
        return object_ends(true, value);
    }

    bool word() {
        const size_t start = at_;
        while (at_ < text_.size() && !is_delimiter(text_[at_])) ++at_;
        const std::string_view value = text_.substr(start, at_ - start);
        if (value == "BI" || value == "ID" || value == "EI") return false;
        if (is_long_integer(value)) return false;
        // Numbers, true, false and null are no operators, and no operator of a resource is a
        // number: at the top level every word counts as an operator here.
        if (!open_.empty()) return object_ends(false, {});
        const Takes takes = resource_of(value);
        // For "/F1 12 Tf" the name sets last_name_, 12 takes nothing and leaves it alone, and Tf
        // files "/F1" in all and fonts. The name is not cleared afterwards, so a later operator
        // without a name of its own files it again.
        if (takes != Takes::Nothing && !last_name_.empty()) {
            const std::string name(last_name_);
            names_.all.insert(name);
            if (takes == Takes::Font) names_.fonts.insert(name);
            if (takes == Takes::XObject) names_.xobjects.insert(name);
        }
        return true;
    }

    bool opens(bool dictionary) {
        // Bounds open_: 64 levels may be open at once, and the 65th ends the reading.
        if (open_.size() >= MOST_DEPTH) return false;
        open_.push_back(Level{dictionary});
        return true;
    }

    bool closes(bool dictionary) {
        if (open_.empty() || open_.back().dictionary != dictionary) return false;
        // An odd count is a key without a value: "<< /A 1 >>" holds two objects and closes, "<< /A
        // >>" holds one and fails.
        if (dictionary && open_.back().objects % 2 != 0) return false;
        open_.pop_back();
        // Reported after the pop, so that the closed container counts as one object of its parent,
        // and fails where the parent expects a key.
        return object_ends(false, {});
    }

    // A whole object has been read at the current level.
    bool object_ends(bool is_name, std::string_view name) {
        if (open_.empty()) {
            if (is_name) last_name_ = name;
            return true;
        }
        Level& level = open_.back();
        // Only keys are checked and stored; a name in the place of a value, or in an array, is
        // merely counted.
        if (level.dictionary && level.objects % 2 == 0) {
            // A key: qpdf warns about any other object here and about a key given twice.
            if (!is_name) return false;
            if (std::find(level.keys.begin(), level.keys.end(), name) != level.keys.end()) {
                return false;
            }
            level.keys.push_back(name);
        }
        ++level.objects;
        return true;
    }

    std::string_view text_;
    size_t at_ = 0;
    std::vector<Level> open_;
    std::string_view last_name_;
    ContentNames names_;
};

}  // namespace

std::optional<ContentNames> content_names(std::string_view content) {
    return Scanner(content).run();
}

}  // namespace vellumark
