// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/html_text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vellumark {

namespace {

struct NamedReference {
    std::string_view name;
    char32_t first;
    char32_t second;  // 0 when the name stands for one code point
};

constexpr NamedReference NAMED_REFERENCES[] = {
#include "common/html_entities.inc"
};
constexpr std::size_t LONGEST_NAME = 31;  // "CounterClockwiseContourIntegral"

static_assert(std::is_sorted(std::begin(NAMED_REFERENCES), std::end(NAMED_REFERENCES),
                             [](const NamedReference& a, const NamedReference& b) {
                                 return a.name < b.name;
                             }));

// What HTML makes of the numbers 0x80 to 0x9F, which Windows-1252 text written as numbers gave:
// the characters of that code page (0 where it has none, and the number stands for itself).
constexpr std::array<char16_t, 32> WINDOWS_1252_C1{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr char32_t TOO_LARGE = 0x110000;

bool is_ascii_alnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

int digit_value(QChar c, bool hex) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (!hex) return -1;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

char32_t numbered_character(char32_t number) {
    if (number == 0 || number >= TOO_LARGE || (number >= 0xD800 && number <= 0xDFFF)) {
        return REPLACEMENT;
    }
    if (number >= 0x80 && number <= 0x9F && WINDOWS_1252_C1[number - 0x80] != 0) {
        return WINDOWS_1252_C1[number - 0x80];
    }
    return number;
}

// The reference that begins with the "&" at `at`: its characters in `points`, and the index
// after its ";". Returns how many characters it stands for, 0 when it is none.
int reference_at(const QString& text, qsizetype at, std::array<char32_t, 2>& points,
                 qsizetype& end) {
    const qsizetype size = text.size();
    qsizetype i = at + 1;
    if (i < size && text[i] == QLatin1Char('#')) {
        ++i;
        const bool hex = i < size && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'));
        if (hex) ++i;
        const qsizetype digits = i;
        char32_t number = 0;
        for (; i < size; ++i) {
            const int digit = digit_value(text[i], hex);
            if (digit < 0) break;
            number = std::min<char32_t>(number * (hex ? 16 : 10) + digit, TOO_LARGE);
        }
        if (i == digits || i == size || text[i] != QLatin1Char(';')) return 0;
        points[0] = numbered_character(number);
        end = i + 1;
        return 1;
    }
    char name[LONGEST_NAME];
    std::size_t length = 0;
    for (; i < size && is_ascii_alnum(text[i]); ++i) {
        if (length == LONGEST_NAME) return 0;
        name[length++] = static_cast<char>(text[i].unicode());
    }
    if (length == 0 || i == size || text[i] != QLatin1Char(';')) return 0;
    const std::string_view wanted(name, length);
    const auto found = std::lower_bound(
        std::begin(NAMED_REFERENCES), std::end(NAMED_REFERENCES), wanted,
        [](const NamedReference& reference, std::string_view key) { return reference.name < key; });
    if (found == std::end(NAMED_REFERENCES) || found->name != wanted) return 0;
    points = {found->first, found->second};
    end = i + 1;
    return found->second == 0 ? 1 : 2;
}

void append_code_point(QString& text, char32_t point) {
    if (QChar::requiresSurrogates(point)) {
        text += QChar(QChar::highSurrogate(point));
        text += QChar(QChar::lowSurrogate(point));
    } else {
        text += QChar(static_cast<char16_t>(point));
    }
}

}  // namespace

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

QString decode_character_references(const QString& text) {
    qsizetype at = text.indexOf(QLatin1Char('&'));
    if (at < 0) return text;
    QString decoded;
    decoded.reserve(text.size());
    qsizetype copied = 0;
    std::array<char32_t, 2> points{};
    while (at >= 0) {
        qsizetype end = 0;
        const int count = reference_at(text, at, points, end);
        if (count == 0) {
            at = text.indexOf(QLatin1Char('&'), at + 1);
            continue;
        }
        decoded.append(text.constData() + copied, at - copied);
        for (int i = 0; i < count; ++i) append_code_point(decoded, points[i]);
        copied = end;
        at = text.indexOf(QLatin1Char('&'), end);
    }
    decoded.append(text.constData() + copied, text.size() - copied);
    return decoded;
}

}  // namespace vellumark
