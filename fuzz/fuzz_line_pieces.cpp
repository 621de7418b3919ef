// SPDX-License-Identifier: GPL-3.0-or-later
// The breaking of long lines in the line layout. Each input byte picks one of a few characters
// that matter to the breaking (blanks of several kinds, wide and narrow letters, combining
// marks, surrogate pairs and lone surrogates, controls) and how often it repeats, so that short
// inputs make lines of many pieces. The pieces must hold at most the cut's code points, give
// back the whole line but for the blanks at their breaks, never begin with a blank after the
// first, split no grapheme that fits a piece, and fit the width when they hold more than one
// code point.
#include "convert/line_layout.h"
#include "fuzz_support.h"

#include <QGuiApplication>
#include <QTextBoundaryFinder>

namespace vellumark::fuzz {

namespace {

const QStringList PARTS{
    QStringLiteral("i"),          QStringLiteral("W"),          QStringLiteral(" "),
    QStringLiteral("\t"),         QStringLiteral("\n"),         QStringLiteral("\x01"),
    QStringLiteral("\u00a0"),     QStringLiteral("\u3000"),     QStringLiteral("\u0301"),
    QStringLiteral("\u6587"),     QStringLiteral("\U0001F600"), QString(QChar(0xD83D)),
    QString(QChar(0xDE00)),       QStringLiteral("\uFDFD"),     QStringLiteral("\u200D"),
    QStringLiteral("\U0001F1E9"), QStringLiteral("\u1100"),     QStringLiteral("\u1161"),
    QStringLiteral("\u0600"),     QStringLiteral("a")};

// The blanks that a break may drop: white space and controls, but no no-break space, each a
// grapheme of its own (a blank that carries a combining mark, or follows a prepended
// character, is kept).
bool droppable(const QString& line, qsizetype at, QTextBoundaryFinder& graphemes) {
    const char16_t u = line[at].unicode();
    if (u == 0x00a0 || u == 0x2007 || u == 0x202f) return false;
    if (!line[at].isSpace() && !(u < 0x20 || (u >= 0x7f && u < 0xa0))) return false;
    for (const qsizetype edge : {at, at + 1}) {
        graphemes.setPosition(edge);
        if (!graphemes.isAtBoundary()) return false;
    }
    return true;
}

// True when `at` is a grapheme boundary, or lies inside a grapheme too long for one piece or
// too wide for the line, which alone may be broken between its code points.
bool may_break_at(const QString& line, qsizetype at, QTextBoundaryFinder& graphemes,
                  const QFontMetricsF& metrics) {
    if (at == 0 || at == line.size()) return true;
    graphemes.setPosition(at);
    if (graphemes.isAtBoundary()) return true;
    const qsizetype from = graphemes.toPreviousBoundary();
    graphemes.setPosition(at);
    const qsizetype to = graphemes.toNextBoundary();
    const QString grapheme = line.mid(from, to - from);
    return grapheme.toUcs4().size() > LINE_CUT ||
           LINE_LEFT + metrics.horizontalAdvance(grapheme) > LINE_RIGHT;
}

bool plain(const QString& piece) {
    for (const QChar c : piece) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0)) return false;
    }
    return true;
}

// The canvas font's measures, made before libFuzzer starts, with each part measured once so
// that the fallback fonts are loaded too.
const QFontMetricsF& metrics() {
    static const QFontMetricsF measures = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_line_pieces";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
        const QFontMetricsF made = canvas_metrics();
        for (const QString& part : PARTS) line_pieces(part.repeated(100), made);
        return made;
    }();
    return measures;
}

[[maybe_unused]] const bool SET_UP = (metrics(), true);

}  // namespace

void fuzz_one(const QByteArray& input) {
    QString line;
    for (const char byte : input) {
        const auto b = static_cast<unsigned char>(byte);
        line += PARTS[b % PARTS.size()].repeated(1 + (b / PARTS.size()) % 12 * 4);
    }
    const QStringList pieces = line_pieces(line, metrics());
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    require(!pieces.isEmpty(), "no piece");
    qsizetype at = 0;
    for (qsizetype p = 0; p < pieces.size(); ++p) {
        const QString& piece = pieces[p];
        require(p == 0 || !piece.isEmpty(), "an empty piece after the first");
        require(piece.toUcs4().size() <= LINE_CUT, "a piece holds more than the cut");
        // A continued piece begins after all the blanks at its break: with the line's next text
        // that is no blank.
        while (p > 0 && at < line.size() && droppable(line, at, graphemes)) ++at;
        require(line.mid(at, piece.size()) == piece, "a piece is not the line's next text");
        require(may_break_at(line, at, graphemes, metrics()) &&
                    may_break_at(line, at + piece.size(), graphemes, metrics()),
                "a piece splits a grapheme");
        at += piece.size();
        if (plain(piece) && piece.toUcs4().size() > 1) {
            require(LINE_LEFT + metrics().horizontalAdvance(piece) <= LINE_RIGHT + 1e-9,
                    "a piece is wider than the line");
        }
    }
    while (at < line.size() && droppable(line, at, graphemes)) ++at;
    require(at == line.size(), "text after the last piece is lost");
}

}  // namespace vellumark::fuzz

// Fontconfig keeps what it reads of the font configuration where the leak checker cannot see
// it; that is no finding of this target.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
