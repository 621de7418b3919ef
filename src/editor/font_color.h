// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>

namespace vellumark {

// "white" when the colour's brightness (r*299 + g*587 + b*114) / 1000 is below 128, else "black".
QString label_color_for(const QColor& color);

// "background-color: rgb({r}, {g}, {b}); color: {label};"
QString color_button_style(const QColor& color);

// "Font color: RGB({r}, {g}, {b})"
QString color_status_text(const QColor& color);

}  // namespace vellumark
