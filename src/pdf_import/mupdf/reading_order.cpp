// SPDX-License-Identifier: GPL-3.0-or-later
// A recursive XY cut. A part of the page is cut into columns where white space runs from its top
// to its bottom between blocks; otherwise into bands at the heights no block crosses, and
// consecutive bands that together stand in columns are read as one part again. So a title, a
// figure or a footer that spans the columns ends the columns above it and below it, and a page
// without columns keeps its blocks top first.
#include "pdf_import/mupdf/reading_order.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace vellumark {

namespace {

// Narrower white space between blocks is the space between two words of a line.
constexpr double LEAST_GUTTER = 6;
// A narrower column is a list's bullets or a table's figures, read with the lines they belong to.
constexpr double LEAST_COLUMN_WIDTH = 72;
// Blocks side by side over less than about two lines are a line that shares its height with
// another (a date across from a name), not columns.
constexpr double LEAST_SIDE_BY_SIDE = 24;
// A run of bands that has not grown over this many more has ended, which keeps the search
// for runs linear in the bands of a page.
constexpr std::size_t MOST_BANDS_PAST_RUN = 64;
// Running heads and feet stand in the top and bottom tenth of the page.
constexpr double RUNNING_LINE_BAND = 0.1;

using Indices = std::vector<std::size_t>;

struct Extent {
    double x0 = HUGE_VAL;
    double y0 = HUGE_VAL;
    double x1 = -HUGE_VAL;
    double y1 = -HUGE_VAL;

    bool empty() const { return x0 > x1; }
    void add(const BlockBox& box) {
        x0 = std::min(x0, box.x0);
        y0 = std::min(y0, box.y0);
        x1 = std::max(x1, box.x1);
        y1 = std::max(y1, box.y1);
    }
};

// White space from the top to the bottom of some blocks, and how far the blocks on either side
// of it stand side by side. A block that lies inside it touching neither side, such as a page
// number or a footnote mark, leaves it open and goes with the side its centre is on.
struct Gutter {
    double from;
    double to;
    double left_x0;
    double right_x1;
    double side_by_side = 0;  // summed over the bands, the height of both sides' overlap

    bool on_left(const BlockBox& box) const { return box.x0 + box.x1 < from + to; }

    bool between_columns() const {
        return from - left_x0 >= LEAST_COLUMN_WIDTH && right_x1 - to >= LEAST_COLUMN_WIDTH &&
               side_by_side >= LEAST_SIDE_BY_SIDE;
    }
};

// The gutters of the bands added so far, top to bottom. Each block takes time in the number of
// gutters, so that a part of the page can be grown band by band.
class Gutters {
public:
    explicit Gutters(const std::vector<BlockBox>& boxes) : boxes_(boxes) {}

    void add_band(const Indices& band) {
        for (const std::size_t index : band) add(boxes_[index]);
        // Lines at one height on both sides count; blocks of one column that merely touch the
        // band of the other, such as an indented formula under a line, do not.
        for (Gutter& gutter : gutters_) {
            Extent left;
            Extent right;
            for (const std::size_t index : band) {
                const BlockBox& box = boxes_[index];
                (gutter.on_left(box) ? left : right).add(box);
            }
            if (left.empty() || right.empty()) continue;
            gutter.side_by_side +=
                std::max(0.0, std::min(left.y1, right.y1) - std::max(left.y0, right.y0));
        }
    }

    // The widest gutter between columns, or null.
    const Gutter* best() const {
        const Gutter* best = nullptr;
        for (const Gutter& gutter : gutters_) {
            if (!gutter.between_columns()) continue;
            const double width = gutter.to - gutter.from;
            if (!best || width > best->to - best->from ||
                (width == best->to - best->from && gutter.from < best->from)) {
                best = &gutter;
            }
        }
        return best;
    }

    // Whether more blocks within `span` can never open a gutter: gutters only close, and new
    // ones open only beyond the blocks so far.
    bool closed_within(const Extent& span) const {
        return gutters_.empty() && all_.x0 <= span.x0 && all_.x1 >= span.x1;
    }

private:
    void add(const BlockBox& box) {
        kept_.clear();
        for (const Gutter& gutter : gutters_) {
            const bool inside = box.x0 > gutter.from && box.x1 < gutter.to;
            if (box.x1 <= gutter.from || box.x0 >= gutter.to || inside) {
                kept_.push_back(gutter);
                if (gutter.on_left(box)) {
                    kept_.back().left_x0 = std::min(gutter.left_x0, box.x0);
                } else {
                    kept_.back().right_x1 = std::max(gutter.right_x1, box.x1);
                }
            } else {
                // What the block leaves of the gutter on either side of it may still be one.
                if (box.x0 - gutter.from >= LEAST_GUTTER) {
                    kept_.push_back(gutter);
                    kept_.back().to = box.x0;
                    kept_.back().right_x1 = std::max(gutter.right_x1, box.x1);
                }
                if (gutter.to - box.x1 >= LEAST_GUTTER) {
                    kept_.push_back(gutter);
                    kept_.back().from = box.x1;
                    kept_.back().left_x0 = std::min(gutter.left_x0, box.x0);
                }
            }
        }
        if (!all_.empty() && box.x0 - all_.x1 >= LEAST_GUTTER) {
            kept_.push_back({all_.x1, box.x0, all_.x0, box.x1});
        }
        if (!all_.empty() && all_.x0 - box.x1 >= LEAST_GUTTER) {
            kept_.push_back({box.x1, all_.x0, box.x0, all_.x1});
        }
        all_.add(box);
        std::swap(gutters_, kept_);
    }

    const std::vector<BlockBox>& boxes_;
    Extent all_;
    std::vector<Gutter> gutters_;
    std::vector<Gutter> kept_;  // the next gutters_ while a block is added
};

// Consecutive bands of a part of the page, and the gutter between their columns if they stand
// in columns.
struct Run {
    std::size_t first;
    std::size_t last;
    std::optional<Gutter> gutter;
};

class Reader {
public:
    Reader(const std::vector<BlockBox>& boxes, double page_height)
        : boxes_(boxes),
          head_bottom_(RUNNING_LINE_BAND * page_height),
          foot_top_((1 - RUNNING_LINE_BAND) * page_height) {}

    // Reads `region`, whose blocks are top first, then left first; the parts it is cut into keep
    // that order, so a part that is cut no more is read as it stands. A stack of parts rather
    // than recursion, since a crafted page may nest them deeply.
    Indices read(Indices region) const {
        Indices order;
        std::vector<Indices> parts;
        parts.push_back(std::move(region));
        while (!parts.empty()) {
            Indices part = std::move(parts.back());
            parts.pop_back();
            std::vector<Indices> pieces = cut(part);
            if (pieces.empty()) {
                order.insert(order.end(), part.begin(), part.end());
                continue;
            }
            for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
                parts.push_back(std::move(*piece));
            }
        }
        return order;
    }

private:
    // The pieces `part` is read in, in order; none when it is read as it stands.
    std::vector<Indices> cut(const Indices& part) const {
        const std::vector<Indices> bands = bands_of(part);
        const std::vector<Run> runs = runs_of(bands, part);
        if (runs.size() == 1) {
            if (!runs.front().gutter) return {};
            Indices left;
            Indices right;
            for (const std::size_t index : part) {
                (runs.front().gutter->on_left(boxes_[index]) ? left : right).push_back(index);
            }
            return {std::move(left), std::move(right)};
        }
        std::vector<Indices> pieces;
        for (const Run& run : runs) {
            pieces.emplace_back();
            for (std::size_t band = run.first; band <= run.last; ++band) {
                pieces.back().insert(pieces.back().end(), bands[band].begin(), bands[band].end());
            }
        }
        return pieces;
    }

    // `part` cut where no block crosses from above to below.
    std::vector<Indices> bands_of(const Indices& part) const {
        std::vector<Indices> bands;
        double bottom = -HUGE_VAL;
        for (const std::size_t index : part) {
            const BlockBox& box = boxes_[index];
            if (bands.empty() || box.y0 > bottom) bands.emplace_back();
            bands.back().push_back(index);
            bottom = std::max(bottom, box.y1);
        }
        return bands;
    }

    // The bands joined into runs: from each band on, the most bands that stand in columns
    // together, or the band alone.
    std::vector<Run> runs_of(const std::vector<Indices>& bands, const Indices& part) const {
        Extent span;
        for (const std::size_t index : part) span.add(boxes_[index]);
        std::vector<Run> runs;
        for (std::size_t first = 0; first < bands.size();) {
            Run run{first, first, std::nullopt};
            Gutters gutters(boxes_);
            gutters.add_band(bands[first]);
            if (const Gutter* gutter = gutters.best()) run.gutter = *gutter;
            for (std::size_t next = first + 1;
                 next < bands.size() && next - run.last <= MOST_BANDS_PAST_RUN; ++next) {
                if (gutters.closed_within(span)) break;
                gutters.add_band(bands[next]);
                if (const Gutter* gutter = gutters.best()) run = {first, next, *gutter};
            }
            // A page number under the gutter, or a running head or foot over one column, is
            // read before or after the columns, not as part of one.
            if (run.gutter) {
                while (run.last > run.first && stands_apart(bands[run.last], *run.gutter)) {
                    --run.last;
                }
                while (run.first < run.last && stands_apart(bands[run.first], *run.gutter)) {
                    runs.push_back({run.first, run.first, std::nullopt});
                    ++run.first;
                }
            }
            runs.push_back(run);
            first = run.last + 1;
        }
        return runs;
    }

    // Whether `band` belongs to neither column of `gutter`: it stands inside the gutter, or in
    // the top or bottom tenth of the page on one side of it.
    bool stands_apart(const Indices& band, const Gutter& gutter) const {
        Extent extent;
        std::size_t left = 0;
        for (const std::size_t index : band) {
            extent.add(boxes_[index]);
            if (gutter.on_left(boxes_[index])) ++left;
        }
        if (extent.x0 > gutter.from && extent.x1 < gutter.to) return true;
        const bool at_edge = extent.y1 <= head_bottom_ || extent.y0 >= foot_top_;
        return at_edge && (left == 0 || left == band.size());
    }

    const std::vector<BlockBox>& boxes_;
    double head_bottom_;
    double foot_top_;
};

bool usable(const BlockBox& box) {
    return std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) &&
           std::isfinite(box.y1) && box.x0 <= box.x1 && box.y0 <= box.y1;
}

}  // namespace

std::vector<std::size_t> reading_order(const std::vector<BlockBox>& boxes, double page_height) {
    Indices by_position(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) by_position[i] = i;
    // A coordinate that is not a number sorts last, so that the order stays a strict weak one.
    const auto key = [](double v) { return std::isnan(v) ? HUGE_VAL : v; };
    std::stable_sort(by_position.begin(), by_position.end(),
                     [&boxes, &key](std::size_t a, std::size_t b) {
                         if (key(boxes[a].y0) != key(boxes[b].y0)) {
                             return key(boxes[a].y0) < key(boxes[b].y0);
                         }
                         return key(boxes[a].x0) < key(boxes[b].x0);
                     });
    Indices placed;
    Indices unplaced;
    for (const std::size_t index : by_position) {
        (usable(boxes[index]) ? placed : unplaced).push_back(index);
    }
    Indices order = Reader(boxes, page_height).read(std::move(placed));
    order.insert(order.end(), unplaced.begin(), unplaced.end());
    return order;
}

}  // namespace vellumark
