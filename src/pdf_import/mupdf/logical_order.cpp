// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/mupdf/logical_order.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vellumark {

namespace {

using Direction = QChar::Direction;

// MuPDF gives a glyph that stands for several characters its advance on the first of them and
// puts the others at the glyph's end, without an extent of their own.
constexpr double NO_EXTENT = 0.01;

// A glyph with the characters it stands for and the combining marks drawn after it: they move
// together and keep their order.
struct Cluster {
    int first = 0;
    int count = 0;
    double place = 0;  // where its first glyph is seen along the line
    Direction direction = QChar::DirON;
};

bool is_strong(Direction d) { return d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL; }

bool is_right_to_left(Direction d) { return d == QChar::DirR || d == QChar::DirAL; }

bool joins_previous(const DrawnChar& ch, const DrawnChar& previous) {
    if (QChar::isMark(ch.code)) return true;
    return std::abs(ch.to - ch.from) < NO_EXTENT && std::abs(ch.from - previous.to) < NO_EXTENT;
}

// A glyph is seen at its centre. A blank shows nothing but the gap that it opens where it starts:
// producers let a blank overlap the glyph beside it, such as a line's last blank drawn over the
// full stop before it.
double place_of(const DrawnChar& ch) {
    const double place = QChar::isSpace(ch.code) ? ch.from : (ch.from + ch.to) / 2;
    // A place that is not a number sorts last, so that the order stays a strict weak one.
    return std::isnan(place) ? HUGE_VAL : place;
}

// A cluster's direction is that of its last strong character: where one glyph stands for
// characters of both directions, the producer has hung text without glyphs of its own on the
// glyph that follows it, whose own character comes last.
std::vector<Cluster> clusters_of(const std::vector<DrawnChar>& chars) {
    std::vector<Cluster> clusters;
    for (int i = 0; i < int(chars.size()); ++i) {
        const DrawnChar& ch = chars[i];
        const Direction direction = QChar::direction(ch.code);
        if (clusters.empty() || !joins_previous(ch, chars[i - 1])) {
            clusters.push_back(Cluster{i, 0, place_of(ch), direction});
        }
        Cluster& cluster = clusters.back();
        ++cluster.count;
        if (is_strong(direction)) cluster.direction = direction;
    }
    return clusters;
}

// Seen left to right, a line's leftmost strong glyph begins it when it reads left to right and
// its rightmost when it reads right to left. Where both ends call for the same direction, the
// line reads that way; otherwise it reads the way of most of its letters.
bool reads_right_to_left(const std::vector<Cluster>& seen, const std::vector<DrawnChar>& chars) {
    const auto strong = [](const Cluster& cluster) { return is_strong(cluster.direction); };
    const auto leftmost = std::find_if(seen.begin(), seen.end(), strong);
    const auto rightmost = std::find_if(seen.rbegin(), seen.rend(), strong);
    if (leftmost == seen.end()) return false;
    const bool left_end = is_right_to_left(leftmost->direction);
    if (left_end == is_right_to_left(rightmost->direction)) return left_end;
    int balance = 0;
    for (const DrawnChar& ch : chars) {
        const Direction direction = QChar::direction(ch.code);
        if (is_right_to_left(direction)) ++balance;
        if (direction == QChar::DirL) --balance;
    }
    return balance > 0;
}

bool is_neutral(Direction d) {
    return d == QChar::DirB || d == QChar::DirS || d == QChar::DirWS || d == QChar::DirON;
}

// The embedding levels of `types` in a paragraph of level `base` (0 or 1), by the weak, neutral
// and implicit rules of the algorithm (W1, W3-W7, N1, N2, I1, I2). Glyphs carry no explicit
// embeddings, so direction controls and boundary neutrals count as other neutrals; bracket
// pairs are left to N1.
std::vector<int> resolved_levels(std::vector<Direction> types, int base) {
    const Direction edge = base ? QChar::DirR : QChar::DirL;  // before and after the line
    const int n = int(types.size());
    for (Direction& d : types) {
        if (d == QChar::DirLRE || d == QChar::DirLRO || d == QChar::DirRLE || d == QChar::DirRLO ||
            d == QChar::DirPDF || d == QChar::DirLRI || d == QChar::DirRLI || d == QChar::DirFSI ||
            d == QChar::DirPDI || d == QChar::DirBN) {
            d = QChar::DirON;
        }
    }
    // W1: a mark takes the type of what it follows.
    Direction previous = edge;
    for (Direction& d : types) {
        if (d == QChar::DirNSM) d = previous;
        previous = d;
    }
    // W3: Arabic letters are R. W2 is left out: it looks back in reading order, which a line
    // seen from the left gives only where it reads left to right, and without it a number keeps
    // its signs in either direction.
    for (Direction& d : types) {
        if (d == QChar::DirAL) d = QChar::DirR;
    }
    // W4: one separator between two numbers of one kind joins them.
    for (int i = 1; i + 1 < n; ++i) {
        const Direction before = types[i - 1];
        if (before != types[i + 1]) continue;
        if ((types[i] == QChar::DirES && before == QChar::DirEN) ||
            (types[i] == QChar::DirCS && (before == QChar::DirEN || before == QChar::DirAN))) {
            types[i] = before;
        }
    }
    // W5: terminators next to European digits belong to the number.
    for (int i = 0; i < n;) {
        int end = i;
        while (end < n && types[end] == QChar::DirET) ++end;
        if (end == i) {
            ++i;
            continue;
        }
        if ((i > 0 && types[i - 1] == QChar::DirEN) || (end < n && types[end] == QChar::DirEN)) {
            std::fill(types.begin() + i, types.begin() + end, QChar::DirEN);
        }
        i = end;
    }
    // W6, W7: other separators and terminators are neutral; European digits in left-to-right
    // text are left-to-right.
    Direction strong = edge;
    for (Direction& d : types) {
        if (d == QChar::DirES || d == QChar::DirET || d == QChar::DirCS) d = QChar::DirON;
        if (d == QChar::DirL || d == QChar::DirR) strong = d;
        if (d == QChar::DirEN && strong == QChar::DirL) d = QChar::DirL;
    }
    // N1, N2: neutrals between text of one direction take it, numbers counting as R; others
    // take the paragraph's.
    const auto side = [](Direction d) { return d == QChar::DirL ? QChar::DirL : QChar::DirR; };
    for (int i = 0; i < n;) {
        int end = i;
        while (end < n && is_neutral(types[end])) ++end;
        if (end == i) {
            ++i;
            continue;
        }
        const Direction before = i > 0 ? side(types[i - 1]) : edge;
        const Direction after = end < n ? side(types[end]) : edge;
        std::fill(types.begin() + i, types.begin() + end, before == after ? before : edge);
        i = end;
    }
    // I1, I2.
    std::vector<int> levels(n);
    for (int i = 0; i < n; ++i) {
        const Direction d = types[i];
        const bool number = d == QChar::DirEN || d == QChar::DirAN;
        if (base == 0) levels[i] = d == QChar::DirR ? 1 : number ? 2 : 0;
        if (base == 1) levels[i] = d == QChar::DirL || number ? 2 : 1;
    }
    return levels;
}

// L2: from the highest level down to the lowest odd one, every run at that level or higher is
// reversed.
void reverse_runs(std::vector<Cluster>& clusters, std::vector<int>& levels) {
    if (levels.empty()) return;
    const int n = int(levels.size());
    const int highest = *std::max_element(levels.begin(), levels.end());
    const int lowest_odd = *std::min_element(levels.begin(), levels.end()) | 1;
    for (int level = highest; level >= lowest_odd; --level) {
        for (int i = 0; i < n;) {
            int end = i;
            while (end < n && levels[end] >= level) ++end;
            if (end == i) {
                ++i;
                continue;
            }
            std::reverse(clusters.begin() + i, clusters.begin() + end);
            std::reverse(levels.begin() + i, levels.begin() + end);
            i = end;
        }
    }
}

}  // namespace

std::vector<int> logical_order(const std::vector<DrawnChar>& chars) {
    std::vector<int> order(chars.size());
    std::iota(order.begin(), order.end(), 0);
    const auto right_to_left = [](const DrawnChar& ch) {
        return is_right_to_left(QChar::direction(ch.code));
    };
    if (std::none_of(chars.begin(), chars.end(), right_to_left)) return order;

    // Producers draw a right-to-left line in any order: glyph by glyph from the right, or run by
    // run from the left. Its glyphs' places give the order in which it is seen.
    std::vector<Cluster> seen = clusters_of(chars);
    std::stable_sort(seen.begin(), seen.end(),
                     [](const Cluster& a, const Cluster& b) { return a.place < b.place; });
    std::vector<Direction> types;
    types.reserve(seen.size());
    for (const Cluster& cluster : seen) types.push_back(cluster.direction);
    std::vector<int> levels = resolved_levels(types, reads_right_to_left(seen, chars) ? 1 : 0);
    // The text's characters are its logical ones, drawn with mirrored glyphs where a
    // right-to-left run needs them, so brackets are not mirrored here.
    reverse_runs(seen, levels);
    order.clear();
    for (const Cluster& cluster : seen) {
        for (int k = 0; k < cluster.count; ++k) order.push_back(cluster.first + k);
    }
    return order;
}

}  // namespace vellumark
