// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/layout_import.h"

#include "common/failure.h"
#include "pdf_fixtures.h"
#include "pdf_import/layout_engine.h"
#include "pdf_import/span_style.h"
#include "support/output_capture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <limits>

using namespace vellumark;
using namespace vellumark::testing;

using Box = std::array<double, 4>;
using OptionalBox = std::optional<Box>;
using OptionalColor = std::optional<SpanColor>;

// Test tables keep their cells as QVariant, so the types used as columns are declared to Qt's
// metatype system here. The macro has to stand at global scope, which is why these lines come
// before the unnamed namespace.
Q_DECLARE_METATYPE(Box)
Q_DECLARE_METATYPE(OptionalBox)
Q_DECLARE_METATYPE(OptionalColor)
Q_DECLARE_METATYPE(StructuredBlock)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// The size is optional so that a test can tell a span without a size (std::nullopt) from one of
// size 0; the two are treated differently. The default of 10 gives a line height of 12, on which
// the expected break counts of most gap tests rest. Colour and flags stay at their defaults for
// the caller to fill in.
StructuredSpan span(const QString& text, std::optional<double> size = 10,
                    const QString& font = {}) {
    StructuredSpan result;
    result.text = text;
    result.size = size;
    result.font = font;
    return result;
}

// Type 0 marks a text block. The box runs left, top, right, bottom with y growing down the page,
// so the gap between two blocks is the second one's box[1] minus the first one's box[3].
StructuredBlock text_block(const Box& box, std::vector<StructuredLine> lines) {
    StructuredBlock block;
    block.type = 0;
    block.bbox = box;
    block.lines = std::move(lines);
    return block;
}

// A one-line block of one span, 10 points high, from x 72 to 300.
StructuredBlock line_block(double y0, const QString& text, std::optional<double> size = 10) {
    // With y0 = 100 the box ends at 110, so a block placed at 110 + gap lies exactly that gap
    // below it.
    return text_block({72, y0, 300, y0 + 10}, {StructuredLine{{span(text, size)}}});
}

// Type 1 marks an image block. Both the box and the extension may be missing: without a box the
// image is centred, and without an extension its file is expected to end in .png. The bytes need
// not be a real picture.
StructuredBlock image_block(OptionalBox box, const QByteArray& bytes,
                            std::optional<QString> ext = QStringLiteral("png")) {
    StructuredBlock block;
    block.type = 1;
    block.bbox = box;
    block.image = bytes;
    block.ext = std::move(ext);
    return block;
}

// Tests of limits that depend on the page pass their own width or height, so that the limits fall
// on round numbers, such as 60 points on a page 600 wide.
StructuredPage page_of(std::vector<StructuredBlock> blocks, double width = 612,
                       double height = 792) {
    StructuredPage page;
    page.width = width;
    page.height = height;
    page.blocks = std::move(blocks);
    return page;
}

// A QTextDocument holds at least one block even when nothing was inserted, so the list is not
// empty and begins with that first, empty paragraph unless something was written into it.
QStringList paragraphs(const QTextDocument& document) {
    QStringList texts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        texts << block.text();
    }
    return texts;
}

// Empty paragraphs between the paragraph `from` and the next one with text.
int empty_paragraphs_after(const QTextDocument& document, const QString& from) {
    const QStringList texts = paragraphs(document);
    const qsizetype start = texts.indexOf(from);
    // A missing paragraph gives -1, not 0, so a test that expects no breaks fails when the text
    // itself was lost.
    if (start < 0) return -1;
    int count = 0;
    // Counting also stops at the end of the document, so breaks with no text after them are
    // counted too. A paragraph with an image is not empty, because its text is the object
    // replacement character.
    for (qsizetype i = start + 1; i < texts.size() && texts[i].isEmpty(); ++i) ++count;
    return count;
}

// Compares the paragraph's whole text and returns the first match. Without a match the block is
// invalid, and the caller has to check that before reading its format.
QTextBlock block_with(const QTextDocument& document, const QString& text) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text() == text) return block;
    }
    return {};
}

// An engine whose documents hold the given pages.
class PagesEngine final : public LayoutEngine {
public:
    explicit PagesEngine(std::vector<StructuredPage> pages) : pages_(std::move(pages)) {}
    QString name() const override { return QStringLiteral("Pages"); }
    // The path is ignored, so tests can name a file that does not exist. Each call hands out a new
    // document with its own copy of the pages, which therefore does not depend on the engine
    // staying alive.
    std::unique_ptr<LayoutDocument> open(const QString&) override {
        return std::make_unique<Document>(pages_);
    }

private:
    class Document final : public LayoutDocument {
    public:
        explicit Document(std::vector<StructuredPage> pages) : pages_(std::move(pages)) {}
        int page_count() const override { return int(pages_.size()); }
        // The index counts from 0 and is not checked against page_count, whereas the page numbers
        // in messages and file names count from 1.
        StructuredPage page(int index) override { return pages_[size_t(index)]; }

    private:
        std::vector<StructuredPage> pages_;
    };
    std::vector<StructuredPage> pages_;
};

}  // namespace

// The tests go in at three levels: build feeds hand-made pages to a LayoutBuilder, the failure
// tests at the end run import_layout over a PagesEngine, and the style tests call span_format or
// SpanFormats without a document. Results are read back from the QTextDocument, from the captured
// output and from the files in scratch_. QObject has to stay the first base class, as moc
// requires.
class TestLayoutImport : public QObject, public ImportFolders {
    Q_OBJECT

    QStringList build(QTextDocument& document, const std::vector<StructuredPage>& pages) {
        // One builder takes all pages in turn, as in a real import, so what it carries from page
        // to page is tested too. The returned lines are what was printed while the pages were
        // added; an empty list means that no image was reported as failing.
        QTextCursor cursor(&document);
        LayoutBuilder builder(scratch_, cursor);
        OutputCapture capture(OutputCapture::Streams::Output);
        // The number counts from 1 and shows up in image file names such as page_2_img_ and in
        // messages such as "page 1: an image block holds no image data".
        for (size_t i = 0; i < pages.size(); ++i) builder.add_page(pages[i], int(i) + 1);
        return capture.lines();
    }

    // Sorting by name puts the files in page order for single-digit page numbers, which lets a
    // test pick the file of the first page as entry 0.
    QStringList scratch_files() const { return QDir(scratch_).entryList(QDir::Files, QDir::Name); }

private slots:
    void initTestCase() { start_run(); }

    // QTest calls init before each test function and again before each data row. Tests that count
    // the files in scratch_ expect exact numbers, so they need the folder to be empty at that
    // point.
    void init() { start_case(); }

    void document_begins_with_an_empty_paragraph_and_pages_follow_without_gap() {
        QTextDocument document;
        build(document, {page_of({line_block(300, QStringLiteral("One"))}),
                         page_of({line_block(500, QStringLiteral("Two"))})});
        // The gap measure starts afresh on each page. "One" ends at 310 and "Two" begins at 500;
        // if the bottom were carried over, that gap of 190 would put five empty paragraphs between
        // them.
        QCOMPARE(paragraphs(document),
                 (QStringList{QString(), QStringLiteral("One"), QStringLiteral("Two")}));
    }

    // With a line height of 12, a gap of up to 6 adds nothing, and a larger one adds floor(gap /
    // 12) breaks, but at least 1 and at most 5. So 6.1 gives floor 0, raised to 1; 30 gives 2.5,
    // cut to 2; and 100 gives 8, capped at 5.
    void gap_for_size_10_data() {
        QTest::addColumn<double>("gap");
        QTest::addColumn<int>("breaks");
        QTest::newRow("6: half a line adds nothing") << 6.0 << 0;
        QTest::newRow("6.1") << 6.1 << 1;
        QTest::newRow("17.9") << 17.9 << 1;
        // 18 / 12 is 1.5, so this row tells cutting off from rounding, which would give 2.
        QTest::newRow("18: floor(18 / 12)") << 18.0 << 1;
        QTest::newRow("30") << 30.0 << 2;
        QTest::newRow("100: capped") << 100.0 << 5;
        // B starts at 106, above the bottom of A at 110; a negative gap adds no break and does not
        // count as an error.
        QTest::newRow("overlap") << -4.0 << 0;
    }

    void gap_for_size_10() {
        QFETCH(double, gap);
        QFETCH(int, breaks);
        QTextDocument document;
        build(document, {page_of({line_block(100, QStringLiteral("A")),
                                  line_block(110 + gap, QStringLiteral("B"))})});
        QCOMPARE(empty_paragraphs_after(document, QStringLiteral("A")), breaks);
    }

    // A ends at 110 and the block starts at 134. The line height is taken from the block that
    // follows the gap, not from A, and there from the first span of its first line.
    void line_height_defaults_data() {
        QTest::addColumn<StructuredBlock>("block");
        QTest::addColumn<int>("empty_after_a");
        // The gap is 24 points: 2 breaks with a line height of 12, 1 with 14.4.
        QTest::newRow("first line without spans: 12 (and an empty line paragraph)")
            << text_block({72, 134, 300, 150},
                          {StructuredLine{}, StructuredLine{{span(QStringLiteral("B"))}}})
            << 3;
        // The breaks are made even though the block brings no text; they are then the last
        // paragraphs of the document.
        QTest::newRow("no lines: 12") << text_block({72, 134, 300, 150}, {}) << 2;
        // A missing size counts as 12 points, which makes the line height 12 * 1.2 = 14.4, and 24
        // / 14.4 is cut to 1. A size of 0 in the next row gives a height of 12 instead, and so 2
        // breaks.
        QTest::newRow("first span without size: 14.4")
            << text_block({72, 134, 300, 150},
                          {StructuredLine{{span(QStringLiteral("B"), std::nullopt)}}})
            << 1;
        QTest::newRow("first span of size 0 counts as the default 12")
            << text_block({72, 134, 300, 150}, {StructuredLine{{span(QStringLiteral("B"), 0)}}})
            << 2;
        // The blank span is not written, yet its size of 20 sets the height: 24 / 24 gives 1
        // break. The height of 12 from the visible span "B" would give 2.
        QTest::newRow("blank first span still gives the height (20 -> 24)")
            << text_block(
                   {72, 134, 300, 150},
                   {StructuredLine{{span(QStringLiteral(" "), 20), span(QStringLiteral("B"), 10)}}})
            << 1;
    }

    void line_height_defaults() {
        QFETCH(StructuredBlock, block);
        QFETCH(int, empty_after_a);
        QTextDocument document;
        build(document, {page_of({line_block(100, QStringLiteral("A")), block})});
        QCOMPARE(empty_paragraphs_after(document, QStringLiteral("A")), empty_after_a);
    }

    // A block is dropped when both its text and its place fit: it must read as a page number, and
    // its vertical centre must lie in the outer band of the page. The number at 50 % and the
    // heading at 95 % each meet one condition and stay. The lower limit itself is outside the
    // band, so a centre at 720 of 800 is kept.
    void page_numbers_in_the_band_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("y_center_share");
        QTest::addColumn<bool>("kept");
        QTest::newRow("number at 95 %") << QStringLiteral("12") << 0.95 << false;
        QTest::newRow("number at 50 %") << QStringLiteral("12") << 0.50 << true;
        QTest::newRow("Page 2 of 9 at 5 %") << QStringLiteral("Page 2 of 9") << 0.05 << false;
        QTest::newRow("- 2 - at 5 %") << QStringLiteral("- 2 -") << 0.05 << false;
        QTest::newRow("heading at 95 %") << QStringLiteral("Chapter 2") << 0.95 << true;
        QTest::newRow("number at exactly 90 %") << QStringLiteral("12") << 0.90 << true;
    }

    void page_numbers_in_the_band() {
        QFETCH(QString, text);
        QFETCH(double, y_center_share);
        QFETCH(bool, kept);
        const double height = 800;
        const double y = y_center_share * height;
        // Split over two spans and a blank line, as clean_text joins them.
        const QStringList words = text.split(u' ');
        std::vector<StructuredLine> lines{StructuredLine{{span(words.first())}}, StructuredLine{}};
        // "Page 2 of 9" becomes the line "Page", an empty line and a line made of " " and "2 of 9
        // ". It is recognised only if the lines are joined and the extra spaces do not count. A
        // one-word text leaves out the last line.
        if (words.size() > 1) {
            lines.push_back(
                StructuredLine{{span(QStringLiteral(" ")), span(words.mid(1).join(u' ') + u' ')}});
        }
        QTextDocument document;
        build(document, {page_of({text_block({280, y - 5, 330, y + 5}, lines)}, 612, height)});
        // Looking for the first word is enough, because a block is dropped or kept as a whole; the
        // complete text would not be found in one piece, since its lines become separate
        // paragraphs.
        QCOMPARE(document.toPlainText().contains(words.first()), kept);
    }

    void dropped_number_still_measures_the_gaps() {
        QTextDocument document;
        // A (bottom 110) -> number (720..730, dropped): gap 610, five breaks; the number's bottom
        // then measures the next gap: 745 - 730 = 15, one break.
        build(document,
              {page_of({line_block(100, QStringLiteral("A")), line_block(720, QStringLiteral("3")),
                        line_block(745, QStringLiteral("C"))})});
        QVERIFY(!paragraphs(document).contains(QStringLiteral("3")));
        // Five breaks before the number and one after it run together, because the number leaves
        // no paragraph of its own. Measured straight from A to C, the gap of 635 would be capped
        // at 5, so the sixth shows that the dropped block still moved the bottom.
        QCOMPARE(empty_paragraphs_after(document, QStringLiteral("A")), 6);
    }

    void image_blocks_take_no_part_in_gaps() {
        QTextDocument document;
        build(document, {page_of({line_block(100, QStringLiteral("A")),
                                  image_block(Box{250, 120, 350, 390}, "img"),
                                  line_block(400, QStringLiteral("B"))})});
        // A, its image paragraph, then five breaks measured from A's bottom (gap 290).
        const QStringList texts = paragraphs(document);
        // U+FFFC is the character that QTextDocument keeps in the text where an inline image
        // stands. That it follows A directly shows that the 10 points between A and the image add
        // no break, although they would between two text blocks.
        QCOMPARE(texts.mid(0, 3),
                 (QStringList{QString(), QStringLiteral("A"), QString(QChar(0xfffc))}));
        // Measured from the image's bottom at 390, the gap to B would be 10 and give a single
        // break.
        QCOMPARE(empty_paragraphs_after(document, QString(QChar(0xfffc))), 5);
    }

    void text_alignment_data() {
        QTest::addColumn<Box>("box");
        QTest::addColumn<int>("alignment");
        // Page 600 wide: centred within 60 of x = 300, right within 60 of the right edge.
        QTest::newRow("full-width paragraph") << Box{72, 100, 528, 110} << int(Qt::AlignCenter);
        // The centre of this box is 495, far outside the middle band, and its right edge is 10
        // points from the page's edge.
        QTest::newRow("right by its edge") << Box{400, 100, 590, 110} << int(Qt::AlignRight);
        QTest::newRow("left") << Box{72, 100, 200, 110} << int(Qt::AlignLeft);
        QTest::newRow("centre 359 is centred") << Box{339, 100, 379, 110} << int(Qt::AlignCenter);
        // Both limits for text are exclusive: a centre 60 points from the middle no longer counts
        // as centred, and in the next row an edge 60 points from the right no longer counts as
        // right. Such blocks fall back to left.
        QTest::newRow("centre exactly 360 is not") << Box{340, 100, 380, 110} << int(Qt::AlignLeft);
        QTest::newRow("right edge exactly 540 is not right")
            << Box{440, 100, 540, 110} << int(Qt::AlignLeft);
        // The centre of 317.5 and the right edge of 595 meet both conditions, so the result
        // depends on the centre being tested first.
        QTest::newRow("centre wins over the right edge")
            << Box{40, 100, 595, 110} << int(Qt::AlignCenter);
    }

    void text_alignment() {
        QFETCH(Box, box);
        QFETCH(int, alignment);
        QTextDocument document;
        // The alignment is judged by the block's box, since lines have none here, and has to be
        // set on the paragraph of each line, not just the first or last.
        build(document,
              {page_of({text_block(box, {StructuredLine{{span(QStringLiteral("Line one"))}},
                                         StructuredLine{{span(QStringLiteral("Line two"))}}})},
                       600)});
        for (const QString& line : {QStringLiteral("Line one"), QStringLiteral("Line two")}) {
            const QTextBlock block = block_with(document, line);
            QVERIFY(block.isValid());
            QCOMPARE(int(block.blockFormat().alignment()), alignment);
        }
    }

    // Images are placed by their centre alone, with no test of the right edge. On a page 600 wide,
    // 240 to 360 is the middle; what lies beyond goes left or right.
    void image_alignment_data() {
        QTest::addColumn<OptionalBox>("box");
        QTest::addColumn<int>("alignment");
        // Here the limit belongs to the middle, unlike for text, where a centre of exactly 360 is
        // no longer centred.
        QTest::newRow("centre exactly 360 stays centred")
            << OptionalBox(Box{320, 100, 400, 200}) << int(Qt::AlignCenter);
        QTest::newRow("centre 361 goes right")
            << OptionalBox(Box{321, 100, 401, 200}) << int(Qt::AlignRight);
        QTest::newRow("centre 239 goes left")
            << OptionalBox(Box{199, 100, 279, 200}) << int(Qt::AlignLeft);
        QTest::newRow("no box: centred") << OptionalBox() << int(Qt::AlignCenter);
        // A NaN makes the centre NaN, and comparisons such as less-than or greater-than with it
        // are false, so the image goes neither left nor right and is treated like one without a
        // box.
        QTest::newRow("box with NaN: centred")
            << OptionalBox(Box{std::numeric_limits<double>::quiet_NaN(), 0, 10, 10})
            << int(Qt::AlignCenter);
    }

    void image_alignment() {
        QFETCH(OptionalBox, box);
        QFETCH(int, alignment);
        QTextDocument document;
        build(document, {page_of({image_block(box, "bytes")}, 600)});
        // The image is the only block on the page, so its paragraph is the last one. The text
        // check makes sure that the alignment is not read from the empty first paragraph.
        const QTextBlock block = document.lastBlock();
        QCOMPARE(block.text(), QString(QChar(0xfffc)));
        QCOMPARE(int(block.blockFormat().alignment()), alignment);
    }

    // Style is read from the font's name in two forms: words such as Bold or Oblique, and a
    // numeric ending of italic mark and weight, as in SomeFont-1-700. What is recognised as style
    // is cut from the family, and the rest is joined again, so Arial-BoldMT leaves ArialMT.
    void font_names_data() {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::newRow("Helvetica-BoldOblique") << QStringLiteral("Helvetica-BoldOblique")
                                               << QStringLiteral("Helvetica") << true << true;
        QTest::newRow("Arial-BoldMT")
            << QStringLiteral("Arial-BoldMT") << QStringLiteral("ArialMT") << true << false;
        QTest::newRow("Helvetica-Bold-Italic") << QStringLiteral("Helvetica-Bold-Italic")
                                               << QStringLiteral("Helvetica") << true << true;
        QTest::newRow("SomeFont-1-700")
            << QStringLiteral("SomeFont-1-700") << QStringLiteral("SomeFont") << true << true;
        QTest::newRow("Foo-0-400")
            << QStringLiteral("Foo-0-400") << QStringLiteral("Foo") << false << false;
        // Black makes the run bold but stays in the family, unlike the word Bold, which is cut
        // out.
        QTest::newRow("Arial-Black")
            << QStringLiteral("Arial-Black") << QStringLiteral("Arial-Black") << true << false;
        QTest::newRow("Kite-Regular: the letters it")
            << QStringLiteral("Kite-Regular") << QStringLiteral("Kite-Regular") << false << true;
        QTest::newRow("Times-Roman")
            << QStringLiteral("Times-Roman") << QStringLiteral("Times-Roman") << false << false;
        // The italic mark and the cutting of the family are separate steps: "-1-" is enough for
        // italic, but the ending is only removed when a number follows it.
        QTest::newRow("italic mark before a non-number")
            << QStringLiteral("Foo-1-x") << QStringLiteral("Foo-1-x") << false << true;
        QTest::newRow("weight 599")
            << QStringLiteral("Bar-0-599") << QStringLiteral("Bar") << false << false;
        QTest::newRow("only style words leave no family")
            << QStringLiteral("Bold") << QString() << true << false;
    }

    void font_names() {
        QFETCH(QString, font);
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        StructuredSpan run = span(QStringLiteral("x"), 10, font);
        const QTextCharFormat format = span_format(run);
        // An empty family must leave the property unset, so that the run keeps the document's
        // default font; a list with an empty name would not do the same.
        QCOMPARE(format.hasProperty(QTextFormat::FontFamilies), !family.isEmpty());
        if (!family.isEmpty()) QCOMPARE(format.fontFamilies().toStringList(), QStringList{family});
        QCOMPARE(format.fontWeight() == QFont::Bold, bold);
        QCOMPARE(format.fontItalic(), italic);
    }

    void colours_data() {
        // The type of a component decides how it is read. Integers are taken as they are, while
        // fractions up to 1.0 are multiplied by 255 and cut: 0.5 gives 127.5 and so 127, and 0.25
        // gives 63. That is why integer 1 becomes 1 and 1.0 becomes 255.
        QTest::addColumn<OptionalColor>("color");
        QTest::addColumn<QColor>("expected");  // invalid: no colour set
        using Parts = std::vector<ColorComponent>;
        QTest::newRow("packed FF0000") << OptionalColor(SpanColor(0xFF0000LL)) << QColor(255, 0, 0);
        QTest::newRow("packed 123456")
            << OptionalColor(SpanColor(0x123456LL)) << QColor(0x12, 0x34, 0x56);
        QTest::newRow("(0.5, 0.5, 0.5)")
            << OptionalColor(SpanColor(Parts{0.5, 0.5, 0.5})) << QColor(127, 127, 127);
        QTest::newRow("integers (1, 0, 0)")
            << OptionalColor(SpanColor(Parts{1LL, 0LL, 0LL})) << QColor(1, 0, 0);
        QTest::newRow("fractions (1.0, 0.0, 0.0)")
            << OptionalColor(SpanColor(Parts{1.0, 0.0, 0.0})) << QColor(255, 0, 0);
        // 200.7 is above 1, so it is cut to 200 without scaling, while the 1.0 beside it is scaled
        // to 255; each component is judged by itself.
        QTest::newRow("larger fraction counts as is")
            << OptionalColor(SpanColor(Parts{200.7, 1.0, 0LL})) << QColor(200, 255, 0);
        QTest::newRow("four components: the first three")
            << OptionalColor(SpanColor(Parts{0LL, 128LL, 255LL, 9LL})) << QColor(0, 128, 255);
        QTest::newRow("two components: none")
            << OptionalColor(SpanColor(Parts{1.0, 1.0})) << QColor();
        QTest::newRow("out of range is clamped")
            << OptionalColor(SpanColor(Parts{300LL, -5LL, 0.25})) << QColor(255, 0, 63);
        // One NaN component discards the whole colour, whereas components out of range are moved
        // to 0 or 255 and the colour is kept.
        QTest::newRow("NaN: none")
            << OptionalColor(SpanColor(Parts{std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0}))
            << QColor();
        QTest::newRow("missing: none") << OptionalColor() << QColor();
    }

    void colours() {
        QFETCH(OptionalColor, color);
        QFETCH(QColor, expected);
        StructuredSpan run = span(QStringLiteral("x"));
        run.color = color;
        const QTextCharFormat format = span_format(run);
        // The property is checked first because a format without a foreground returns a default
        // brush, whose colour is black, so comparing colours alone could not tell "not set" from
        // black.
        QCOMPARE(format.hasProperty(QTextFormat::ForegroundBrush), expected.isValid());
        if (expected.isValid()) QCOMPARE(format.foreground().color(), expected);
    }

    void flags_and_sizes_data() {
        QTest::addColumn<QString>("font");
        QTest::addColumn<std::optional<int>>("flags");
        QTest::addColumn<std::optional<double>>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<double>("point_size");  // 0: not set
        // 18 is 2 | 16. As 1, 4 and 8 have no effect in the next row, these two bits are the ones
        // that give bold and italic.
        QTest::newRow("flags 18") << QString() << std::optional<int>(18)
                                  << std::optional<double>(11.5) << true << true << 11.5;
        QTest::newRow("other bits do nothing") << QString() << std::optional<int>(4 | 8 | 1)
                                               << std::optional<double>(9) << false << false << 9.0;
        // Flags of 0 do not take away the bold and italic found in the name; the two sources are
        // combined.
        QTest::newRow("flags only add")
            << QStringLiteral("Arial-BoldItalic") << std::optional<int>(0)
            << std::optional<double>() << true << true << 0.0;
        QTest::newRow("size 0 is not set") << QString() << std::optional<int>()
                                           << std::optional<double>(0) << false << false << 0.0;
        QTest::newRow("negative size is not set")
            << QString() << std::optional<int>() << std::optional<double>(-3) << false << false
            << 0.0;
    }

    void flags_and_sizes() {
        QFETCH(QString, font);
        QFETCH(std::optional<int>, flags);
        QFETCH(std::optional<double>, size);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(double, point_size);
        StructuredSpan run = span(QStringLiteral("x"), size, font);
        run.flags = flags;
        const QTextCharFormat format = span_format(run);
        QCOMPARE(format.fontWeight() == QFont::Bold, bold);
        QCOMPARE(format.fontItalic(), italic);
        // A size that is missing, zero or negative must leave the property out altogether, so that
        // the default size applies to the run.
        QCOMPARE(format.hasProperty(QTextFormat::FontPointSize), point_size > 0);
        if (point_size > 0) QCOMPARE(format.fontPointSize(), point_size);
    }

    void spans_become_runs_of_their_lines() {
        StructuredSpan red = span(QStringLiteral(" red "), 14, QStringLiteral("Helvetica-Bold"));
        red.color = SpanColor(0xFF0000LL);
        QTextDocument document;
        build(
            document,
            {page_of({text_block(
                {72, 100, 300, 130},
                {StructuredLine{{span(QStringLiteral("Hello")), span(QStringLiteral("   ")),
                                 span(QStringLiteral("world"))}},
                 StructuredLine{{span(QStringLiteral("\t"))}},
                 StructuredLine{{span(QStringLiteral("a")), red, span(QStringLiteral("b"))}}})})});
        // The blank span goes, so the words join; a line of blanks leaves an empty paragraph.
        QCOMPARE(paragraphs(document), (QStringList{QString(), QStringLiteral("Helloworld"),
                                                    QString(), QStringLiteral("a red b")}));
        const QTextBlock last = document.lastBlock();
        // A block's iterator steps over fragments, stretches of text with one format. The second
        // is " red " only because its format differs from its neighbours'; with equal formats the
        // line would be a single fragment. Its outer spaces belong to the span and are kept.
        QTextBlock::iterator it = last.begin();
        ++it;
        const QTextFragment fragment = it.fragment();
        QCOMPARE(fragment.text(), QStringLiteral(" red "));
        QCOMPARE(fragment.charFormat().foreground().color(), QColor(255, 0, 0));
        QCOMPARE(fragment.charFormat().fontWeight(), int(QFont::Bold));
        QCOMPARE(fragment.charFormat().fontPointSize(), 14.0);
        QCOMPARE(fragment.charFormat().fontFamilies().toStringList(),
                 QStringList{QStringLiteral("Helvetica")});
    }

    // One import makes each style's format once and hands it out again: spans that differ in any
    // one of font name, size, colour or flags still get formats of their own, the same as a
    // format made for the span alone.
    void each_span_gets_the_format_of_its_own_style() {
        auto styled = [](const QString& font, std::optional<double> size,
                         std::optional<SpanColor> color, std::optional<int> flags) {
            StructuredSpan result = span(QStringLiteral("x"), size, font);
            result.color = std::move(color);
            result.flags = flags;
            return result;
        };
        const QString times = QStringLiteral("Times-Roman");
        // Neighbouring entries differ in one field or in how a value is given: flags missing, 0 or
        // -1, size missing or 0, black as a packed number or as components. The first and last
        // entries must stay the same style, because the final check compares their addresses.
        const std::vector<StructuredSpan> spans = {
            styled(times, 10, std::nullopt, std::nullopt),
            styled(times, 12, std::nullopt, std::nullopt),
            styled(times, 10, SpanColor(0LL), std::nullopt),
            styled(times, 10, SpanColor(std::vector<ColorComponent>{0.0, 0.0, 0.0}), 0),
            styled(times, 10, SpanColor(0xFF0000LL), std::nullopt),
            styled(times, 10, std::nullopt, 0),
            styled(times, 10, std::nullopt, -1),
            styled(times, 0, std::nullopt, 16),
            styled(times, std::nullopt, std::nullopt, 16),
            styled(QStringLiteral("Times-Bold"), 10, std::nullopt, std::nullopt),
            styled(QString(), 10, std::nullopt, std::nullopt),
            styled(times, 10, std::nullopt, std::nullopt),
        };
        // All spans go through one SpanFormats, so a field left out of its lookup shows up as a
        // wrong format: without the size, the second span would get the 10 points of the first
        // instead of 12.
        SpanFormats formats;
        for (const StructuredSpan& run : spans) {
            QCOMPARE(formats.format(run), span_format(run));
        }
        // Made once: the same style comes back as the format handed out first.
        QCOMPARE(&formats.format(spans.back()), &formats.format(spans.front()));
    }

    void image_files_are_named_by_page_and_time_and_never_collide() {
        QTextDocument document;
        // The empty first page puts the images on page 2, which shows that the name carries the
        // page's number and not a count of pages with images. Three images in quick succession may
        // also fall on the same time, so their names have to be kept apart.
        const QStringList diagnostics = build(
            document,
            {page_of({}), page_of({image_block(std::nullopt, "one", std::nullopt),
                                   image_block(std::nullopt, "two"),
                                   image_block(std::nullopt, "three", QStringLiteral("jpeg"))})});
        QVERIFY(diagnostics.isEmpty());
        const QStringList files = scratch_files();
        QCOMPARE(files.size(), 3);
        static const QRegularExpression NAME(
            QStringLiteral("^page_2_img_(\\d{13,})\\.(png|jpeg)$"));
        // Collects the file names that the document's image fragments refer to. As a set it would
        // have fewer than three entries if two images pointed to the same file.
        QSet<QString> referenced;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isImageFormat()) referenced << format.toImageFormat().name();
            }
        }
        QCOMPARE(referenced.size(), 3);
        QSet<QByteArray> contents;
        for (const QString& file : files) {
            QVERIFY2(NAME.match(file).hasMatch(), qPrintable(file));
            // The image format holds the full path of the file, not just its name.
            QVERIFY(referenced.contains(QDir(scratch_).filePath(file)));
            QFile f(QDir(scratch_).filePath(file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            contents << f.readAll();
        }
        // Three different contents in three files show that no image was written over another. A
        // set is used because the file names promise no order among images of one page.
        QCOMPARE(contents, (QSet<QByteArray>{"one", "two", "three"}));
        QCOMPARE(files.filter(QStringLiteral(".jpeg")).size(), 1);
    }

    // A picture drawn again gets a file of its own with the same content, also when the file
    // first made for it has gone meanwhile.
    void a_repeated_image_gets_a_file_of_its_own() {
        QTextDocument document;
        // The builder is used directly instead of through build, because it has to live on while a
        // file is removed between two pages.
        QTextCursor cursor(&document);
        LayoutBuilder builder(scratch_, cursor);
        const QByteArray bytes("picture bytes");
        builder.add_page(page_of({image_block(std::nullopt, bytes)}), 1);
        builder.add_page(page_of({image_block(std::nullopt, bytes)}), 2);
        const QStringList first = scratch_files();
        QCOMPARE(first.size(), 2);
        // Entry 0 is the file of page 1, the one made first for these bytes. Page 3 then has to
        // get its content without that file, and page 4 repeats the picture once more after that.
        QVERIFY(QFile::remove(QDir(scratch_).filePath(first[0])));
        builder.add_page(page_of({image_block(std::nullopt, bytes)}), 3);
        builder.add_page(page_of({image_block(std::nullopt, bytes)}), 4);
        const QStringList files = scratch_files();
        // Two files, less the removed one, plus one each for pages 3 and 4.
        QCOMPARE(files.size(), 3);
        for (const QString& file : files) {
            QFile f(QDir(scratch_).filePath(file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), bytes);
        }
        QCOMPARE(files.filter(QStringLiteral("page_3_")).size(), 1);
        QCOMPARE(files.filter(QStringLiteral("page_4_")).size(), 1);
    }

    void failing_image_block_is_reported_and_left_out_data() {
        QTest::addColumn<StructuredBlock>("block");
        QTest::addColumn<QString>("diagnostic");
        QTest::newRow("no bytes") << image_block(Box{0, 200, 100, 300}, {})
                                  << QStringLiteral(
                                         "Image error: page 1: an image block holds no image data");
        // The extension becomes part of the file name, so one with path separators would change
        // the folder that the file goes to. It is refused before a file is made.
        QTest::newRow("extension with a path")
            << image_block(Box{0, 200, 100, 300}, "x", QStringLiteral("/../png"))
            << QStringLiteral("Image error: unusable image extension \"/../png\"");
    }

    void failing_image_block_is_reported_and_left_out() {
        QFETCH(StructuredBlock, block);
        QFETCH(QString, diagnostic);
        QTextDocument document;
        const QStringList diagnostics =
            build(document, {page_of({line_block(100, QStringLiteral("Before")), block,
                                      line_block(120, QStringLiteral("After"))})});
        QCOMPARE(diagnostics, QStringList{diagnostic});
        // A failing image does not end the import, so "After" is still written. The empty
        // paragraph between the two is not a trace of the image: it is the break for the gap of 10
        // from 110 to 120.
        QCOMPARE(paragraphs(document), (QStringList{QString(), QStringLiteral("Before"), QString(),
                                                    QStringLiteral("After")}));
        QVERIFY(scratch_files().isEmpty());
    }

    void other_block_types_are_passed_over() {
        StructuredBlock odd = line_block(200, QStringLiteral("Odd"));
        // Were this block to count in the gaps, its 90 points of distance from A would add five
        // empty paragraphs, so the expected list shows that neither its text nor its box is used.
        odd.type = 7;
        QTextDocument document;
        build(document, {page_of({line_block(100, QStringLiteral("A")), odd})});
        QCOMPARE(paragraphs(document), (QStringList{QString(), QStringLiteral("A")}));
    }

    void text_block_without_box_fails_the_import() {
        StructuredBlock broken = line_block(100, QStringLiteral("B"));
        broken.bbox.reset();
        // The first page is sound, so the message has to name page 2, the one that holds the
        // broken block. An image block may lack a box, but a text block may not, as its gap and
        // alignment are worked out from it.
        PagesEngine engine({page_of({line_block(50, QStringLiteral("A"))}), page_of({broken})});
        QTextDocument document;
        QTextCursor cursor(&document);
        try {
            import_layout(engine, QStringLiteral("x.pdf"), scratch_, cursor);
            // QFAIL records the failure and leaves the function, so an import that returns
            // normally cannot pass the test.
            QFAIL("no failure");
        } catch (const Failure& failure) {
            QCOMPARE(failure.description(),
                     QStringLiteral("page 2: a text block has no bounding box"));
        }
    }

    void engine_without_pages_fails_the_import() {
        PagesEngine engine({});
        QTextDocument document;
        QTextCursor cursor(&document);
        try {
            // PagesEngine ignores the path it is given, so the one in the message comes from the
            // argument of import_layout.
            import_layout(engine, QStringLiteral("/some/x.pdf"), scratch_, cursor);
            QFAIL("no failure");
        } catch (const Failure& failure) {
            QCOMPARE(failure.description(), QStringLiteral("found no pages in /some/x.pdf"));
        }
    }
};

// QTextDocument works with fonts, which need Qt's GUI application object, and QTEST_MAIN creates
// it. The .moc file is included after the class because the class with Q_OBJECT is defined in this
// .cpp file.
QTEST_MAIN(TestLayoutImport)
#include "test_layout_import.moc"
