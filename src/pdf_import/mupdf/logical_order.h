// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace vellumark {

// One character of a line as the page draws it: its code point, and where its glyph starts and
// ends along the line's direction, in points.
struct DrawnChar {
    char32_t code = 0;
    double from = 0;
    double to = 0;
};

// The order in which a line's characters are read and typed, as indices into `chars`.
//
// A line without a right-to-left letter keeps the order it was drawn in. Any other line is put
// in the order in which its glyphs are seen, left to right by their places, and that order is
// turned into the logical one with the Unicode bidirectional algorithm: right-to-left runs are
// reversed, while numbers and left-to-right words within them keep their own direction. A glyph
// that stands for several characters, and a glyph with the combining marks drawn after it, keep
// their characters in the order given.
std::vector<int> logical_order(const std::vector<DrawnChar>& chars);

}  // namespace vellumark
