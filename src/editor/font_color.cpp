// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/font_color.h"

namespace vellumark {

// Turns a colour into the style of the font colour button and the status text, choosing a label
// that stands out against the background.
QString label_color_for(const QColor& color) {
    // Compared in thousandths so that the fraction is exact, without rounding.
    const int brightness_x1000 = color.red() * 299 + color.green() * 587 + color.blue() * 114;
    // Pure red gives 255 * 299 = 76245, so white; pure green gives 149685, so black. Exactly
    // 128000 counts as bright.
    return brightness_x1000 < 128 * 1000 ? QStringLiteral("white") : QStringLiteral("black");
}

QString color_button_style(const QColor& color) {
    return QStringLiteral("background-color: rgb(%1, %2, %3); color: %4;")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(label_color_for(color));
}

QString color_status_text(const QColor& color) {
    return QStringLiteral("Font color: RGB(%1, %2, %3)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue());
}

}  // namespace vellumark
