// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>

namespace vellumark {

// How one conversion uses the line layout.
struct LineLayoutUse {
    int line_step;          // points between baselines
    bool skip_blank_lines;  // blank lines then take no room
};

inline constexpr LineLayoutUse WORD_LINE_LAYOUT{20, false};
inline constexpr LineLayoutUse TEXT_LINE_LAYOUT{15, false};
inline constexpr LineLayoutUse MARKDOWN_LINE_LAYOUT{15, true};

// The line layout's fixed values, in points from the lower-left corner of a US Letter page.
inline constexpr double LINE_LEFT = 50;
inline constexpr double LINE_RIGHT = 612 - 50;  // no piece of a line reaches past it
inline constexpr double FIRST_BASELINE = 750;
inline constexpr double BOTTOM_LIMIT = 50;
inline constexpr int LINE_CUT = 90;  // code points at most in one drawn piece of a line

// Writes `lines` one below the other onto US Letter pages and saves the PDF at `path`, which
// appears only once it is complete. A line that does not fit is continued on the following
// lines, one step lower each, a new page begun between its pieces when they reach the bottom
// (see line_pieces). A tab advances to the next half-inch stop and other control characters
// are drawn as a space. Throws Failure naming the path when the PDF cannot be written.
void lay_out_lines(const QString& path, const QStringList& lines, LineLayoutUse use);

// The pieces in which `line` is drawn, measured with `metrics` (the canvas font on the canvas,
// one unit a point). A line fits when it holds at most LINE_CUT code points and, drawn from
// LINE_LEFT, ends by LINE_RIGHT; it is then its one piece, unchanged. Otherwise each piece is
// the longest that fits, broken at its last blank (a space, a tab or another white space that
// allows a break; not a no-break space) when the piece has one after some other character, and
// else at the width. The blanks at a break are dropped, so a continued piece never begins with
// one. Pieces end on grapheme boundaries, so a surrogate pair or a letter with its combining
// marks stays whole; only a single grapheme longer than LINE_CUT code points or wider than the
// line is broken between its code points, and one code point too wide for the line stands
// alone. Takes time in proportion to the line's length.
QStringList line_pieces(const QString& line, const QFontMetricsF& metrics);

// canvas_font() as the canvas measures it: one unit is one point.
QFontMetricsF canvas_metrics();

// True when the line is empty or holds only white space.
bool is_blank_line(const QString& line);

// The canvas font: Helvetica 12 pt, or the first of its metric-compatible twins installed in
// TrueType, with the system's fallback fonts for characters it lacks, and without ligatures.
QFont canvas_font();

}  // namespace vellumark
