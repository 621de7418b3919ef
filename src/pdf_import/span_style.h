// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pdf_import/structured_text.h"

#include <QColor>
#include <QString>
#include <QTextCharFormat>

#include <optional>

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

}  // namespace vellumark
