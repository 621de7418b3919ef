// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <vector>

namespace vellumark {

// A block's box in points, x to the right, y downwards.
struct BlockBox {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

// The order in which a page's blocks are read, as indices into `boxes`. Columns are read one
// after the other from left to right, each from the top down; a block that spans the columns
// comes before or after them at its place on the page. Where the page has no columns, blocks
// come top first, blocks at one height from left to right, and otherwise in the given order.
// A running head or foot in the top or bottom tenth of a page of `page_height` points comes
// before or after the columns even where it stands within one of them. Boxes with a coordinate
// that is not a number, or with a negative side, come last.
std::vector<std::size_t> reading_order(const std::vector<BlockBox>& boxes, double page_height);

}  // namespace vellumark
