// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/span_style.h"

#include "pdf_import/font_faces.h"

#include <QFont>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vellumark {

namespace {

// The entries must stay in lower case, because font_name_style looks for them in a lower-cased
// copy of the name.
const QStringList BOLD_MARKS = {
    QStringLiteral("bold"), QStringLiteral("-bold"), QStringLiteral("bd"),
    QStringLiteral("-bd"),  QStringLiteral("heavy"), QStringLiteral("black"),
};
const QStringList ITALIC_MARKS = {
    QStringLiteral("italic"),   QStringLiteral("-italic"), QStringLiteral("oblique"),
    QStringLiteral("-oblique"), QStringLiteral("it"),      QStringLiteral("-it"),
    QStringLiteral("ital"),
};
// Removed from the name, in this order, to leave the family.
const QStringList STYLE_WORDS = {
    QStringLiteral("-Bold"),        QStringLiteral("-Italic"),  QStringLiteral("-BoldItalic"),
    QStringLiteral("-BoldOblique"), QStringLiteral("Bold"),     QStringLiteral("Italic"),
    QStringLiteral("BoldItalic"),   QStringLiteral("-It"),      QStringLiteral("-Bd"),
    QStringLiteral("Oblique"),      QStringLiteral("-Oblique"),
};
// Inclusive: a weight of exactly 600 already counts as bold.
constexpr double BOLD_WEIGHT = 600;
// This and BOLD_FLAG are single bits tested separately, so flags of 18 give both italic and bold.
constexpr int ITALIC_FLAG = 2;
constexpr int BOLD_FLAG = 16;

bool contains_any(const QString& text, const QStringList& marks) {
    return std::any_of(marks.begin(), marks.end(),
                       [&](const QString& mark) { return text.contains(mark); });
}

// A whole decimal number, as a weight: surrounding blanks and a sign allowed, digits of any
// script. No value when the text is not such a number.
std::optional<double> whole_number(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype start = 0;
    bool negative = false;
    if (!trimmed.isEmpty() && (trimmed[0] == u'+' || trimmed[0] == u'-')) {
        negative = trimmed[0] == u'-';
        start = 1;
    }
    // Catches blank text and a lone sign, neither of which has a digit to read.
    if (start >= trimmed.size()) return std::nullopt;
    double value = 0;
    for (qsizetype i = start; i < trimmed.size(); ++i) {
        const int digit = trimmed[i].digitValue();
        // isDigit admits decimal digits only, which keeps out characters such as superscripts.
        if (!trimmed[i].isDigit() || digit < 0) return std::nullopt;
        // Summing in a double means a very long run of digits loses precision instead of
        // overflowing an integer.
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The stored type decides the scale: integer 1 stays 1, while 1.0 becomes 255 and 0.5 becomes
// 127.5, cut to 127.
std::optional<int> color_channel(const ColorComponent& component) {
    double value = 0;
    if (const auto* whole = std::get_if<long long>(&component)) {
        value = static_cast<double>(*whole);
    } else {
        const double fraction = std::get<double>(component);
        if (!std::isfinite(fraction)) return std::nullopt;
        value = fraction <= 1 ? fraction * 255 : fraction;
    }
    // The clamp has to come before the cast, since converting a double outside int's range is
    // undefined.
    return static_cast<int>(std::clamp(std::trunc(value), 0.0, 255.0));
}

}  // namespace

FontNameStyle font_name_style(const QString& font_name) {
    FontNameStyle style;
    if (font_name.isEmpty()) return style;
    const QString lower = font_name.toLower();
    if (contains_any(lower, BOLD_MARKS)) style.bold = true;

    const QStringList parts = font_name.split(u'-');
    // "Name-1-700" splits into "Name", "1" and "700": the "1" before the last part means italic,
    // and 700 reaches BOLD_WEIGHT. With only two parts, as in "Name-700", the number is not read.
    if (parts.size() >= 3) {
        if (parts[parts.size() - 2] == QStringLiteral("1")) style.italic = true;
        const std::optional<double> weight = whole_number(parts.last());
        if (weight && *weight >= BOLD_WEIGHT) style.bold = true;
    }

    if (contains_any(lower, ITALIC_MARKS)) style.italic = true;

    // Takes "-1-700" off "Name-1-700". The Unicode option lets \d match digits of any script, as
    // whole_number does.
    static const QRegularExpression NUMBERED_ENDING(QStringLiteral("-\\d+-\\d+$"),
                                                    QRegularExpression::UseUnicodePropertiesOption);
    QString family = font_name;
    family.remove(NUMBERED_ENDING);
    // Later words finish what earlier ones leave: "Helvetica-BoldOblique" loses "-Bold", then
    // "Oblique". Matching is by case here, so "arial-bold" is marked bold yet keeps its whole name
    // as family.
    for (const QString& word : STYLE_WORDS) family.remove(word, Qt::CaseSensitive);
    style.family = family.trimmed();
    return style;
}

std::optional<QColor> span_color(const SpanColor& color) {
    if (const auto* packed = std::get_if<long long>(&color)) {
        const long long c = *packed;
        // The masks drop anything above the low 24 bits; 0xFF8000 gives 255, 128, 0.
        return QColor(static_cast<int>((c >> 16) & 255), static_cast<int>((c >> 8) & 255),
                      static_cast<int>(c & 255));
    }
    const auto& components = std::get<std::vector<ColorComponent>>(color);
    if (components.size() < 3) return std::nullopt;
    int rgb[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::optional<int> channel = color_channel(components[static_cast<size_t>(i)]);
        // One unusable component discards the whole colour, not just its channel.
        if (!channel) return std::nullopt;
        rgb[i] = *channel;
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

namespace {

// NaN fails the comparison with 0. span_format and the cache key share this test, so they agree on
// which sizes count as missing.
bool usable_size(const std::optional<double>& size) {
    return size && *size > 0 && std::isfinite(*size);
}

}  // namespace

// Sets only the properties the span supplies, leaving the others unset in the format.
QTextCharFormat span_format(const StructuredSpan& span) {
    QTextCharFormat format;
    bool bold = false;
    bool italic = false;
    if (!span.font.isEmpty()) {
        const FontNameStyle style = font_name_style(span.font);
        bold = style.bold;
        italic = style.italic;
        // setFontFamily is the deprecated spelling of the same property.
        if (!style.family.isEmpty()) {
            format.setFontFamilies({style.family});
            // The format keeps the PDF's family; the toolkit shows it in an installed face.
            substitute_stand_in_faces(style.family, span.flags);
        }
    }
    // A size that no font can take (negative, infinite) is treated like a missing one.
    if (usable_size(span.size)) {
        format.setFontPointSize(*span.size);
    }
    if (span.color) {
        if (const std::optional<QColor> color = span_color(*span.color)) {
            format.setForeground(*color);
        }
    }
    // Flags can add bold or italic but never cancel what the font name gave.
    if (span.flags) {
        if (*span.flags & BOLD_FLAG) bold = true;
        if (*span.flags & ITALIC_FLAG) italic = true;
    }
    if (bold) format.setFontWeight(QFont::Bold);
    if (italic) format.setFontItalic(true);
    return format;
}

// Hashing has_value separately distinguishes missing flags from flags of 0, which the key's
// equality also treats as different.
size_t SpanFormats::KeyHash::operator()(const Key& key) const {
    return qHashMulti(0, key.font, key.size, key.color, key.flags.has_value(),
                      key.flags.value_or(0));
}

// The returned reference survives later calls: an unordered_map does not move its elements when it
// grows, and nothing here erases them.
const QTextCharFormat& SpanFormats::format(const StructuredSpan& span) {
    std::optional<QColor> color;
    if (span.color) color = span_color(*span.color);
    // The key holds the resolved colour, so packed 0xFF0000 and the components 1.0, 0.0, 0.0 share
    // an entry. Masking off alpha keeps real colours from 0 to 0xffffff, clear of -1.
    Key key{span.font, usable_size(span.size) ? *span.size : 0.0,
            color ? qint64(color->rgb() & 0xffffff) : qint64(-1), span.flags};
    auto found = formats_.find(key);
    if (found == formats_.end()) {
        // Whatever span_format reads from a span must be represented in Key; otherwise spans that
        // differ in it would share the first one's format.
        found = formats_.emplace(std::move(key), span_format(span)).first;
    }
    return found->second;
}

}  // namespace vellumark
