// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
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
inline constexpr double FIRST_BASELINE = 750;
inline constexpr double BOTTOM_LIMIT = 50;
inline constexpr int LINE_CUT = 90;  // code points drawn of each line

// Writes `lines` one below the other onto US Letter pages and saves the PDF at `path`, which
// appears only once it is complete. Each line is cut to its first LINE_CUT code points; a tab
// advances to the next half-inch stop and other control characters are drawn as a space.
// Throws Failure naming the path when the PDF cannot be written.
void lay_out_lines(const QString& path, const QStringList& lines, LineLayoutUse use);

// The first `count` code points of `line` (a surrogate pair counts as one and stays whole).
QString first_code_points(const QString& line, int count);

// True when the line is empty or holds only white space.
bool is_blank_line(const QString& line);

// The canvas font: Helvetica 12 pt (a metric-compatible twin where Helvetica itself is absent),
// with the system's fallback fonts for characters it lacks, and without ligatures.
QFont canvas_font();

}  // namespace vellumark
