// SPDX-License-Identifier: GPL-3.0-or-later
// The engine module's block order, driven by layouts of block boxes on a Letter page.
#include "pdf_import/mupdf/reading_order.h"

#include <QList>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cmath>

using vellumark::BlockBox;
using vellumark::reading_order;

namespace {

// The height of a Letter page in points. y grows downwards, so the bottom tenth of the page starts
// at 712.8.
constexpr double PAGE_HEIGHT = 792;

// The name exists for the test alone: reading_order sees the boxes and answers with indices, which
// read() turns back into names.
struct Block {
    QString name;
    BlockBox box;
};
using Layout = QList<Block>;

// `count` lines of a column from `top` down, named prefix1, prefix2, ...
Layout column(const QString& prefix, double x0, double x1, double top, int count) {
    Layout lines;
    for (int i = 0; i < count; ++i) {
        // Lines are 10 points high at a pitch of 12, which leaves gaps of 2. With top 110 and
        // count 8, the first line covers 110 to 120 and the last 194 to 204.
        const double y = top + 12 * i;
        lines.append({prefix + QString::number(i + 1), {x0, y, x1, y + 10}});
    }
    return lines;
}

// The blocks of `columns` as a top-first engine gives them: line by line, left to right.
Layout interleaved(const QList<Layout>& columns) {
    Layout blocks;
    for (const Layout& lines : columns) blocks += lines;
    // Comparing y0 for exact equality works because columns with the same top compute y by the
    // same formula. Two columns come out as L1, R1, L2, R2 and so on, which is the order
    // reading_order has to undo.
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
        return a.box.y0 != b.box.y0 ? a.box.y0 < b.box.y0 : a.box.x0 < b.box.x0;
    });
    return blocks;
}

QStringList names(const Layout& blocks) {
    QStringList result;
    for (const Block& block : blocks) result << block.name;
    return result;
}

QStringList read(const Layout& layout) {
    std::vector<BlockBox> boxes;
    // Boxes go in without gaps or sorting, so an index returned by reading_order is also the
    // position of the block in layout.
    for (const Block& block : layout) boxes.push_back(block.box);
    QStringList result;
    for (const std::size_t index : reading_order(boxes, PAGE_HEIGHT)) {
        result << layout[qsizetype(index)].name;
    }
    return result;
}

}  // namespace

// Makes Layout known to Qt's meta-type system for the test data columns. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Layout)

class TestReadingOrder : public QObject {
    Q_OBJECT

private slots:
    void columns_data() {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QStringList>("expected");

        // The gutter runs from 293 to 317, 24 points wide, and most two-column rows below reuse
        // it.
        const Layout left = column(QStringLiteral("L"), 54, 293, 110, 8);
        const Layout right = column(QStringLiteral("R"), 317, 556, 110, 8);
        QTest::newRow("two columns, a block per line")
            << interleaved({left, right}) << names(left) + names(right);

        // The paragraph gaps do not line up: 300 to 310 on the left, 400 to 410 on the right. No
        // horizontal cut passes through both columns, so only the gutter separates these blocks.
        const Layout paragraphs = {{QStringLiteral("L1"), {54, 72, 293, 300}},
                                   {QStringLiteral("R1"), {317, 72, 556, 400}},
                                   {QStringLiteral("L2"), {54, 310, 293, 720}},
                                   {QStringLiteral("R2"), {317, 410, 556, 720}}};
        QTest::newRow("two columns, a block per paragraph")
            << paragraphs << QStringList{"L1", "L2", "R1", "R2"};

        // Lines of the left column broken into two blocks at a different place each.
        Layout broken;
        for (int i = 0; i < 6; ++i) {
            const double y = 110 + 12 * i;
            // The 8-point gap moves 20 points to the right with each line: 120 to 128 in the
            // first, 220 to 228 in the last. Every gap is covered by a block in another line, so
            // none runs down the column like a gutter.
            const double split = 120 + 20 * i;
            broken.append({QStringLiteral("L%1a").arg(i + 1), {54, y, split, y + 10}});
            broken.append({QStringLiteral("L%1b").arg(i + 1), {split + 8, y, 293, y + 10}});
        }
        const Layout right6 = column(QStringLiteral("R"), 317, 556, 110, 6);
        QTest::newRow("two columns, lines broken into blocks")
            << interleaved({broken, right6}) << names(broken) + names(right6);

        const Block title{QStringLiteral("title"), {150, 72, 462, 96}};
        // The footer, at 300 to 312, fits inside the gutter, while the title spans it. Both must
        // stay outside the columns.
        const Block footer{QStringLiteral("footer"), {300, 740, 312, 750}};
        QTest::newRow("title, two columns and footer")
            << Layout{title} + interleaved({left, right}) + Layout{footer}
            << QStringList{"title"} + names(left) + names(right) + QStringList{"footer"};

        // Two gutters of 18 points each, 210 to 228 and 384 to 402.
        const Layout a = column(QStringLiteral("A"), 54, 210, 72, 6);
        const Layout b = column(QStringLiteral("B"), 228, 384, 72, 6);
        const Layout c = column(QStringLiteral("C"), 402, 558, 72, 6);
        QTest::newRow("three columns") << interleaved({a, b, c}) << names(a) + names(b) + names(c);

        const Layout upper_left = column(QStringLiteral("UL"), 54, 293, 72, 4);
        const Layout upper_right = column(QStringLiteral("UR"), 317, 556, 72, 4);
        // The figure and its caption cross the gutter and divide the page into bands. Both upper
        // columns, which end at 118, are read before them and both lower ones after; joining UL to
        // LL past the figure would fail the row.
        const Layout figure = {{QStringLiteral("figure"), {54, 130, 556, 300}},
                               {QStringLiteral("caption"), {100, 306, 512, 318}}};
        const Layout lower_left = column(QStringLiteral("LL"), 54, 293, 330, 4);
        const Layout lower_right = column(QStringLiteral("LR"), 317, 556, 330, 4);
        QTest::newRow("figure across both columns")
            << interleaved({upper_left, upper_right}) + figure +
                   interleaved({lower_left, lower_right})
            << names(upper_left) + names(upper_right) + names(figure) + names(lower_left) +
                   names(lower_right);

        // The right column ends early: the rest of the left one is still that column.
        const Layout long_left = column(QStringLiteral("L"), 54, 293, 72, 12);
        // R3 ends at 106 while L12 ends at 214, so L4 to L12 have nothing beside them. They must
        // still come before R1.
        const Layout short_right = column(QStringLiteral("R"), 317, 556, 72, 3);
        QTest::newRow("one column longer than the other")
            << interleaved({long_left, short_right}) << names(long_left) + names(short_right);

        // A page number in a LaTeX gutter of 10 points, below the columns but above the
        // page's bottom tenth.
        const Layout narrow = {{QStringLiteral("L"), {72, 127, 300.7, 675}},
                               {QStringLiteral("R"), {310.6, 127, 539.3, 675}},
                               {QStringLiteral("number"), {303.1, 695, 308.1, 705}}};
        // The number lies at 303.1 to 308.1, within the gutter of 300.7 to 310.6, but starts 20
        // points below the columns. It is therefore read after both, not between them.
        QTest::newRow("page number under a narrow gutter")
            << narrow << QStringList{"L", "R", "number"};

        // Like the page number, the mark lies within the gutter, but at 300 to 306 it is level
        // with the columns, which run from 100 to 500. It is read between them.
        const Layout marked = {{QStringLiteral("L"), {72, 100, 300.7, 500}},
                               {QStringLiteral("R"), {310.6, 100, 539.3, 500}},
                               {QStringLiteral("mark"), {303, 300, 307, 306}}};
        QTest::newRow("footnote mark inside the gutter") << marked << QStringList{"L", "mark", "R"};

        // The head lies over the right column only and the foot under the left one only. Taken as
        // parts of those columns, the head would come after L8 and the foot before R1.
        const Block head{QStringLiteral("head"), {450, 40, 556, 50}};
        const Block foot{QStringLiteral("foot"), {54, 740, 100, 750}};
        QTest::newRow("running head and foot over one column")
            << Layout{head} + interleaved({left, right}) + Layout{foot}
            << QStringList{"head"} + names(left) + names(right) + QStringList{"foot"};
    }

    void columns() {
        QFETCH(Layout, layout);
        QFETCH(QStringList, expected);
        QCOMPARE(read(layout), expected);
    }

    // Pages without columns keep their blocks top first, then left first.
    void single_column_data() {
        // There is no expected column: each layout is written in its reading order and serves as
        // its own expectation.
        QTest::addColumn<Layout>("layout");

        QTest::newRow("one block") << Layout{{QStringLiteral("only"), {72, 72, 540, 700}}};
        QTest::newRow("no blocks") << Layout{};
        // Short lines, centred formulas and indented lines that never stand side by side.
        QTest::newRow("indented and centred lines")
            << Layout{{QStringLiteral("title"), {220, 72, 392, 90}},
                      {QStringLiteral("p1"), {72, 100, 540, 112}},
                      {QStringLiteral("p2"), {72, 114, 540, 126}},
                      {QStringLiteral("short last line"), {72, 128, 180, 140}},
                      {QStringLiteral("formula"), {250, 150, 362, 170}},
                      {QStringLiteral("given with"), {90, 176, 130, 188}},
                      {QStringLiteral("eq1"), {250, 194, 362, 206}},
                      {QStringLiteral("eq2"), {250, 208, 362, 220}},
                      {QStringLiteral("and for"), {90, 226, 240, 238}},
                      {QStringLiteral("eq3"), {250, 240, 380, 252}},
                      {QStringLiteral("p3"), {72, 258, 540, 270}},
                      {QStringLiteral("signature"), {400, 300, 540, 312}},
                      {QStringLiteral("place"), {72, 320, 200, 332}}};
        // The space from 200 to 400 is wide but belongs to a single line; the text below runs
        // across it.
        QTest::newRow("a date across from a name")
            << Layout{{QStringLiteral("name"), {72, 100, 200, 112}},
                      {QStringLiteral("date"), {400, 100, 540, 112}},
                      {QStringLiteral("text"), {72, 120, 540, 132}}};
        Layout list;
        // The gap from 66 to 74 runs unbroken through all six lines, just as a gutter would. Even
        // so, each bullet must stay with its item instead of all bullets coming first.
        for (int i = 0; i < 6; ++i) {
            const double y = 100 + 14 * i;
            list.append({QStringLiteral("bullet%1").arg(i), {60, y, 66, y + 10}});
            list.append({QStringLiteral("item%1").arg(i), {74, y, 540, y + 10}});
        }
        QTest::newRow("bullets apart from their items") << list;
        // The two parts start one point apart, at 100 and 101, and the next line spans the gap
        // between them.
        QTest::newRow("one line in two blocks")
            << Layout{{QStringLiteral("left part"), {72, 100, 300, 112}},
                      {QStringLiteral("right part"), {320, 101, 540, 112}},
                      {QStringLiteral("next"), {72, 116, 540, 128}}};
    }

    void single_column() {
        QFETCH(Layout, layout);
        QCOMPARE(read(layout), names(layout));
    }

    // A box the geometry cannot place comes after the others, in position order.
    void unusable_boxes() {
        const double nan = std::nan("");
        // "placed" is the lowest usable position on the page and still comes first. The others
        // follow by their top edge, 50 before 60, with the NaN box last, since NaN has no order
        // among numbers.
        const Layout layout = {{QStringLiteral("not a number"), {nan, nan, nan, nan}},
                               {QStringLiteral("inside out"), {100, 50, 90, 40}},
                               {QStringLiteral("infinite"), {72, 60, HUGE_VAL, 70}},
                               {QStringLiteral("placed"), {72, 300, 540, 312}}};
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(read(layout), (QStringList{"placed", "inside out", "infinite", "not a number"}));
    }

    // Every block comes exactly once, however the page is cut.
    void every_block_once_data() {
        QTest::addColumn<Layout>("layout");
        Layout grid;
        for (int row = 0; row < 30; ++row) {
            for (int cell = 0; cell < 12; ++cell) {
                // Rows shift by 0, 3 or 6 points in turn. The 8-point gaps between cells thus
                // share only 2 points over all rows: the first cell reaches at most 82, the second
                // starts at 84 or later. With 30 rows of 12 cells the page holds 360 blocks.
                const double x = 40 + 44 * cell + (row % 3) * 3;
                const double y = 40 + 23 * row;
                grid.append({QStringLiteral("%1/%2").arg(row).arg(cell), {x, y, x + 36, y + 20}});
            }
        }
        QTest::newRow("table of cells") << grid;
        Layout stairs;
        for (int i = 0; i < 40; ++i) {
            const double x = 10 + 13 * i;
            // Each step moves 13 points right and 18 down, less than a block's width and height,
            // so neighbours overlap both ways. At i = 20 the stairs start again from the top, at x
            // = 270.
            const double y = 20 + 18 * (i % 20);
            stairs.append({QString::number(i), {x, y, x + 80 + 5 * (i % 4), y + 40}});
        }
        QTest::newRow("overlapping stairs") << stairs;
    }

    void every_block_once() {
        QFETCH(Layout, layout);
        QStringList order = read(layout);
        QStringList all = names(layout);
        // Sorting both lists removes the order from the comparison. As the names within a layout
        // are unique, a block that is lost or given twice still makes the lists differ.
        order.sort();
        all.sort();
        QCOMPARE(order, all);
    }
};

// No widgets or fonts are involved, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestReadingOrder)
#include "test_reading_order.moc"
