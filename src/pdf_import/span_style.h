// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pdf_import/structured_text.h"

#include <QColor>
#include <QString>
#include <QTextCharFormat>

#include <optional>
#include <unordered_map>

namespace vellumark {

// What a font name as a PDF spells it says about the run: family and the bold/italic marks.
struct FontNameStyle {
    QString family;  // empty: leave the editor's default family
    bool bold = false;
    bool italic = false;
};

// Reads bold, italic and the family from a font name ("Helvetica-BoldOblique" -> Helvetica,
// bold, italic). The rules are substring tests, so they err towards bold and italic.
FontNameStyle font_name_style(const QString& font_name);

// The RGB colour of a span: a packed 0xRRGGBB integer, or the first three of at least three
// components (a fraction up to 1 scales to 0..255, anything else counts as is). Components are
// clamped to 0..255. No colour for fewer than three components or a non-finite one.
std::optional<QColor> span_color(const SpanColor& color);

// A fresh character format for one span: family, size, colour, bold and italic.
QTextCharFormat span_format(const StructuredSpan& span);

// The formats of one import's spans, each made once: a book has a few dozen styles in hundreds
// of thousands of spans, and a format handed out again also brings its hash along, which the
// document would otherwise compute for every run it stores.
class SpanFormats {
public:
    // span_format(span), from what spans of the same font name, size, colour and flags made.
    const QTextCharFormat& format(const StructuredSpan& span);

private:
    struct Key {
        QString font;
        double size;   // 0 when the format sets none
        qint64 color;  // the RGB value, -1 for none
        std::optional<int> flags;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    std::unordered_map<Key, QTextCharFormat, KeyHash> formats_;
};

}  // namespace vellumark
