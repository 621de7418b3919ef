// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/line_layout.h"

#include "convert/text_canvas.h"

#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QVarLengthArray>

#include <cmath>
#include <functional>

namespace vellumark {

namespace {

constexpr double TAB_STOP = 36;  // half an inch, the usual word-processor default

bool is_drawn_as_space(char16_t u) { return u < 0x20 || (u >= 0x7f && u < 0xa0); }

// Replaces controls that fonts cannot show (a line break inside a Word paragraph, say) by
// spaces, leaving tabs for the placing to expand.
QString drawable(const QString& line) {
    QString text = line;
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u != u'\t' && is_drawn_as_space(u)) c = QLatin1Char(' ');
    }
    return text;
}

// A blank at which a line may be broken: white space or a control drawn as a space, but not
// one of the spaces that are meant to hold their neighbours together.
bool is_break_blank(QChar c) {
    const char16_t u = c.unicode();
    if (u == 0x00a0 || u == 0x2007 || u == 0x202f) return false;
    return c.isSpace() || is_drawn_as_space(u);
}

// 2 for a whole surrogate pair at `at`, else 1: a code point is never split.
qsizetype code_point_size(const QString& text, qsizetype at) {
    return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2
                                                                                               : 1;
}

double next_tab_stop(double x) {
    return LINE_LEFT + (std::floor((x - LINE_LEFT) / TAB_STOP) + 1) * TAB_STOP;
}

// Places the runs between a line's tabs from LINE_LEFT, each by `place` (given the run and the
// x at which it begins, it gives the run's width), and returns the x at which the line ends.
template <typename Place>
double place_runs(const QString& line, const Place& place) {
    const QString text = drawable(line);
    double x = LINE_LEFT;
    for (qsizetype from = 0;;) {
        const qsizetype tab = text.indexOf(QLatin1Char('\t'), from);
        const qsizetype to = tab < 0 ? text.size() : tab;
        if (to > from) x += place(text.sliced(from, to - from), x);
        if (tab < 0) return x;
        x = next_tab_stop(x);
        from = tab + 1;
    }
}

// A line as the canvas draws it: the runs between its tabs, each with the x at which it
// begins, and the x at which the line ends.
struct ShapedLine {
    QVarLengthArray<TextCanvas::Shaped, 4> runs;
    QVarLengthArray<double, 4> x;
    double end = LINE_LEFT;
};

ShapedLine shape_line(TextCanvas& canvas, const QString& line) {
    ShapedLine shaped;
    shaped.end = place_runs(line, [&](const QString& run, double x) {
        shaped.runs.append(canvas.shape(run));
        shaped.x.append(x);
        return shaped.runs.back().width;
    });
    return shaped;
}

void draw_line(TextCanvas& canvas, const ShapedLine& shaped, double y) {
    for (qsizetype i = 0; i < shaped.runs.size(); ++i) canvas.draw(shaped.runs[i], shaped.x[i], y);
}

// True when `line` holds at most LINE_CUT code points; counts no further than that.
bool within_cut(const QString& line) {
    qsizetype at = 0;
    for (int taken = 0; at < line.size(); ++taken) {
        if (taken == LINE_CUT) return false;
        at += code_point_size(line, at);
    }
    return true;
}

// Breaks a line that does not fit into pieces, one at a time, as line_pieces describes.
// Each piece costs a bounded amount of work (its window holds at most LINE_CUT code points and
// is measured a logarithmic number of times), plus the blanks dropped after it, so a whole
// line takes time in proportion to its length.
class LineBreaker {
public:
    // `end` gives where a piece drawn from LINE_LEFT ends.
    LineBreaker(const QString& line, std::function<double(const QString&)> end)
        : line_(line), end_(std::move(end)), graphemes_(QTextBoundaryFinder::Grapheme, line) {}

    // The next piece as [from, to); false when the line is done.
    bool next(qsizetype& from, qsizetype& to) {
        const qsizetype size = line_.size();
        if (started_ && start_ >= size) return false;
        started_ = true;
        from = start_;
        if (from == size) {  // the empty line is its own piece
            to = from;
            return true;
        }

        // The grapheme boundaries after `from` within LINE_CUT code points.
        ends_.clear();
        qsizetype at = from;
        for (int taken = 0; at < size && taken < LINE_CUT; ++taken) {
            at += code_point_size(line_, at);
            if (at == size || boundary_at(at)) ends_.append(at);
        }
        const bool whole_graphemes = !ends_.isEmpty() && fits(from, ends_.front());
        if (!whole_graphemes) {
            // One grapheme alone is too long or too wide: its code points are the ends.
            const qsizetype limit = ends_.isEmpty() ? at : ends_.front();
            ends_.clear();
            for (qsizetype cp = from; cp < limit;) {
                cp += code_point_size(line_, cp);
                ends_.append(cp);
            }
        }
        const qsizetype last = widest_fitting(from);
        to = ends_[last];
        start_ = to;

        if (whole_graphemes && to < size) {
            // Break at the last blank instead, when one follows some other character.
            qsizetype blank = lone_blank_at(to) ? to : -1;
            for (qsizetype i = last; blank < 0 && i >= 0; --i) {
                const qsizetype cluster = i > 0 ? ends_[i - 1] : from;
                if (lone_blank_at(cluster)) blank = cluster;
            }
            qsizetype run = blank;  // the first of the blanks at the break
            while (run > from && lone_blank_at(run - 1)) --run;
            if (run > from && fits(from, run)) {
                to = run;
                start_ = blank;  // the blanks from here on are dropped below
            }
        }
        while (start_ < size && lone_blank_at(start_)) ++start_;
        return true;
    }

private:
    bool boundary_at(qsizetype at) {
        graphemes_.setPosition(at);
        return graphemes_.isAtBoundary();
    }

    // A blank that is a grapheme of its own, which no combining mark leans on.
    bool lone_blank_at(qsizetype at) {
        return at < line_.size() && is_break_blank(line_[at]) && boundary_at(at) &&
               boundary_at(at + 1);
    }

    bool fits(qsizetype from, qsizetype to) const {
        return end_(line_.mid(from, to - from)) <= LINE_RIGHT;
    }

    // The index of the longest fitting piece from `from` among ends_, by bisection; the first
    // end when none fits, since every piece must take something.
    qsizetype widest_fitting(qsizetype from) const {
        qsizetype good = 0;  // ends_[0] fits, or is taken regardless
        qsizetype bad = ends_.size() - 1;
        if (fits(from, ends_[bad])) return bad;
        while (bad - good > 1) {
            const qsizetype middle = good + (bad - good) / 2;
            (fits(from, ends_[middle]) ? good : bad) = middle;
        }
        return good;
    }

    const QString& line_;
    std::function<double(const QString&)> end_;
    QTextBoundaryFinder graphemes_;
    qsizetype start_ = 0;
    bool started_ = false;
    QVarLengthArray<qsizetype, LINE_CUT> ends_;
};

}  // namespace

QStringList line_pieces(const QString& line, const QFontMetricsF& metrics) {
    const auto end = [&metrics](const QString& piece) {
        return place_runs(piece, [&metrics](const QString& run, double) {
            return metrics.horizontalAdvance(run);
        });
    };
    if (within_cut(line) && end(line) <= LINE_RIGHT) return {line};
    QStringList pieces;
    LineBreaker breaker(line, end);
    for (qsizetype from = 0, to = 0; breaker.next(from, to);) pieces << line.mid(from, to - from);
    return pieces;
}

QFontMetricsF canvas_metrics() { return QFontMetricsF(canvas_scale_font(canvas_font())); }

bool is_blank_line(const QString& line) {
    for (const QChar c : line) {
        if (!c.isSpace()) return false;
    }
    return true;
}

QFont canvas_font() {
    QFont font;
    // Unshaped Latin text keeps "fi" and "fl" as two characters in the PDF's text, where a
    // ligature glyph would make them one that searching and copying do not find.
    font.setStyleHint(QFont::SansSerif, QFont::PreferNoShaping);
    font.setPointSizeF(12);
    // Helvetica where it is installed, else its metric-compatible twins: the first of them in
    // TrueType, which the canvas embeds. The face the system offers under one of these names may
    // be a Type 1 file (Nimbus Sans comes with the PostScript interpreter so), which it cannot.
    const QStringList twins{QStringLiteral("Helvetica"), QStringLiteral("Nimbus Sans"),
                            QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")};
    for (const QString& family : twins) {
        QFont candidate = font;
        candidate.setFamilies({family});
        const QRawFont raw = QRawFont::fromFont(candidate);
        if (twins.contains(raw.familyName()) && !raw.fontTable("glyf").isEmpty()) return candidate;
    }
    font.setFamilies(twins);
    return font;
}

void lay_out_lines(const QString& path, const QStringList& lines, LineLayoutUse use) {
    TextCanvas canvas(path, canvas_font());
    // Pieces are measured as the canvas draws them.
    const auto end = [&canvas](const QString& piece) { return shape_line(canvas, piece).end; };

    double y = FIRST_BASELINE;
    const auto make_room = [&] {
        if (y >= BOTTOM_LIMIT) return;
        canvas.new_page();
        y = FIRST_BASELINE;
    };
    for (const QString& line : lines) {
        make_room();
        if (use.skip_blank_lines && is_blank_line(line)) continue;
        if (within_cut(line)) {
            // Most lines fit: shaped once, as drawing them needs anyway.
            const ShapedLine shaped = shape_line(canvas, line);
            if (shaped.end <= LINE_RIGHT) {
                draw_line(canvas, shaped, y);
                y -= use.line_step;
                continue;
            }
        }
        LineBreaker breaker(line, end);
        bool first = true;
        for (qsizetype from = 0, to = 0; breaker.next(from, to); first = false) {
            if (!first) make_room();
            draw_line(canvas, shape_line(canvas, line.mid(from, to - from)), y);
            y -= use.line_step;
        }
    }
    canvas.save();
}

}  // namespace vellumark
