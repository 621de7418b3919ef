// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vellumark {

// Layout import: vertical gaps, page bands and alignment tolerances, in points or as shares of
// the line height and the page size.
inline constexpr double DEFAULT_LINE_HEIGHT = 12;
inline constexpr double LINE_HEIGHT_PER_POINT = 1.2;
inline constexpr double SMALLEST_GAP_LINES = 0.5;
inline constexpr double SINGLE_BREAK_GAP_LINES = 1.5;
inline constexpr int MOST_GAP_BREAKS = 5;
inline constexpr double HEADER_FOOTER_BAND = 0.1;
inline constexpr double CENTRE_TOLERANCE = 0.1;
inline constexpr double RIGHT_EDGE_TOLERANCE = 0.1;
inline constexpr int TEXT_BLOCK = 0;
inline constexpr int IMAGE_BLOCK = 1;
inline const QString DEFAULT_IMAGE_EXTENSION = QStringLiteral("png");

// Plain-text import: how many lines at the top and at the bottom of a page may be page numbers.
inline constexpr int PAGE_NUMBER_WINDOW = 3;

}  // namespace vellumark
