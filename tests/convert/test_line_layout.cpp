// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/line_layout.h"

#include "common/failure.h"
#include "common/html_text.h"
#include "common/text_file.h"
#include "convert/docx.h"
#include "convert/text_canvas.h"
#include "convert/text_sources.h"
#include "convert_test_support.h"

#include <QDir>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>

using namespace vellumark;
using namespace vellumark::testing;

// Checks how lines of text are broken into pieces and set on US Letter pages, and how the text,
// Markdown and Word conversions that rest on this layout behave from file dialog to finished PDF.
// The layout tests call line_pieces and lay_out_lines directly. The conversion tests queue the
// answers to the dialogs in a ScriptedWindow, start a conversion and then look at the recorded
// prompts, the status and the output. The PDFs are read back through poppler as words with boxes,
// as page texts or as rendered images. The test methods share one temporary folder, so file names
// matter: a PDF left by an earlier run makes a conversion ask before replacing it. LineLayoutUse
// is declared as a metatype so that data tables can carry it in a column.
Q_DECLARE_METATYPE(vellumark::LineLayoutUse)

namespace {

// Gives "Line1" to "Line<count>", one word per line, so that a page's word count is its line count
// and each word tells which line it came from.
QStringList numbered_lines(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i) lines << QStringLiteral("Line%1").arg(i);
    return lines;
}

const QString EMOJI = QString::fromUtf8("\xF0\x9F\x98\x80");  // outside the BMP: two UTF-16 units

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here. A slot ending in _data fills the table for the slot of the same name without the suffix,
// which then runs once per row, so the two must be renamed together.
class LineLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pages_and_baselines_data();
    void pages_and_baselines();
    void blank_lines_drawn_or_skipped_data();
    void blank_lines_drawn_or_skipped();
    void pieces_of_a_line_data();
    void pieces_of_a_line();
    void long_line_continues_below();
    void nothing_is_lost_data();
    void nothing_is_lost();
    void fitting_lines_drawn_as_they_stand_data();
    void fitting_lines_drawn_as_they_stand();
    void page_break_between_pieces();
    void long_mixed_line_broken_whole();
    void blank_markdown_line_at_the_bottom_begins_a_page();
    void tabs_and_breaks_are_drawn_as_space();

    void txt_dialog_and_messages();
    void txt_final_line_feed_begins_second_page();
    void txt_crlf_and_lf_give_same_layout();
    void txt_byte_order_mark_counts_as_first_character();
    void txt_invalid_utf8_keeps_status_and_output();
    void txt_extension_in_folder_name_fails();
    void output_never_replaces_input_data();
    void output_never_replaces_input();
    void cancelled_dialog_writes_nothing_data();
    void cancelled_dialog_writes_nothing();

    void markdown_becomes_plain_lines();
    void markdown_markup_removed_across_lines();
    void character_references_decoded_data();
    void character_references_decoded();
    void markdown_reads_as_written_data();
    void markdown_reads_as_written();
    void md_quotes_and_ampersands_drawn_as_written();
    void md_byte_order_mark_before_a_heading_data();
    void md_byte_order_mark_before_a_heading();
    void md_dialog_and_layout();
    void md_corpus_documents_convert_data();
    void md_corpus_documents_convert();

    void word_dialog_and_layout();
    void word_thirty_seven_paragraphs_take_two_pages();
    void word_broken_documents_fail_data();
    void word_broken_documents_fail();

private:
    // Removed with its contents when the test object is destroyed. Files stay from one test to the
    // next until then, so a test that goes through the window needs a name of its own, or must
    // expect the question about replacing a file.
    QTemporaryDir temp_;
    QString file(const QString& name) const { return temp_.filePath(name); }
};

// Runs before the other tests. On Unix, Qt takes its temporary folder from TMPDIR, so temporary
// files made through QDir::tempPath also land inside the test's own folder.
void LineLayoutTest::initTestCase() {
    QVERIFY(temp_.isValid());
    qputenv("TMPDIR", QFile::encodeName(temp_.path()));
}

void LineLayoutTest::pages_and_baselines_data() {
    QTest::addColumn<LineLayoutUse>("use");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QList<int>>("per_page");

    // The first baseline is at y = 750 and the text step is 15, so the 47th line sits at 750 - 46
    // * 15 = 60, and a 48th, at 45, no longer goes on the page.
    QTest::newRow("text one page") << TEXT_LINE_LAYOUT << 47 << QList<int>{47};
    QTest::newRow("text two pages") << TEXT_LINE_LAYOUT << 50 << QList<int>{47, 3};
    // With a step of 20, the 36th line sits at 750 - 35 * 20 = 50 and the 37th would be at 30, so
    // it begins the next page.
    QTest::newRow("word one page") << WORD_LINE_LAYOUT << 36 << QList<int>{36};
    QTest::newRow("word two pages") << WORD_LINE_LAYOUT << 37 << QList<int>{36, 1};
    // Two full pages and one line more, which shows that the baseline starts again at the top
    // after every break and not just after the first.
    QTest::newRow("markdown three pages") << MARKDOWN_LINE_LAYOUT << 95 << QList<int>{47, 47, 1};
}

void LineLayoutTest::pages_and_baselines() {
    QFETCH(LineLayoutUse, use);
    QFETCH(int, lines);
    QFETCH(QList<int>, per_page);

    const QString pdf = file(QStringLiteral("layout.pdf"));
    lay_out_lines(pdf, numbered_lines(lines), use);

    const QList<QList<PdfWord>> pages = pdf_words(pdf);
    // The page count is compared before the loop because per_page is indexed by page number there.
    // A QCOMPARE that fails returns from the test method, so the later indexing stays in range.
    QCOMPARE(pages.size(), per_page.size());
    // Runs on across the pages, so a line lost, repeated or moved at a page break shows up as a
    // wrong number.
    int number = 1;
    double depth = -1;  // how far poppler's boxes reach below the baseline
    for (qsizetype p = 0; p < pages.size(); ++p) {
        QCOMPARE(pages[p].size(), per_page[p]);
        for (qsizetype i = 0; i < pages[p].size(); ++i) {
            const PdfWord& word = pages[p][i];
            QCOMPARE(word.text, QStringLiteral("Line%1").arg(number++));
            QVERIFY2(qAbs(word.box.left() - 50) < 0.01,
                     qPrintable(QString::number(word.box.left())));
            // The layout measures y upwards from the bottom of the 792-point page, poppler
            // downwards from its top. For the first line this gives 792 - 750 = 42, and with a
            // step of 15 the second is at 57.
            const double baseline_from_top = 792 - (750 - use.line_step * double(i));
            const double below = word.box.bottom() - baseline_from_top;
            // The first word sets the depth, and -1 means not yet set. Every later word must have
            // the same depth, so the exact descent of the font need not be known and still each
            // baseline is held to 0.01 point.
            if (depth < 0) depth = below;
            QVERIFY2(below > 0 && below < 4, qPrintable(QString::number(below)));
            QVERIFY2(qAbs(below - depth) < 0.01, qPrintable(word.text));
        }
    }
}

void LineLayoutTest::blank_lines_drawn_or_skipped_data() {
    QTest::addColumn<LineLayoutUse>("use");
    QTest::addColumn<QList<double>>("gaps");  // baseline distance from "a" to "b" to "c"

    // One blank line stands between each pair of letters. Drawn, it makes the distance two steps,
    // 2 * 15 = 30 or 2 * 20 = 40; skipped, it leaves a single step of 15.
    QTest::newRow("text draws blank lines") << TEXT_LINE_LAYOUT << QList<double>{30, 30};
    QTest::newRow("word draws blank lines") << WORD_LINE_LAYOUT << QList<double>{40, 40};
    QTest::newRow("markdown skips blank lines") << MARKDOWN_LINE_LAYOUT << QList<double>{15, 15};
}

void LineLayoutTest::blank_lines_drawn_or_skipped() {
    QFETCH(LineLayoutUse, use);
    QFETCH(QList<double>, gaps);

    const QString pdf = file(QStringLiteral("blanks.pdf"));
    const QString white = QStringLiteral(" \t\u3000");  // white space only, ideographic included
    lay_out_lines(pdf, {QStringLiteral("a"), {}, QStringLiteral("b"), white, QStringLiteral("c")},
                  use);

    // value(0) gives an empty list when the PDF has no page, so the size check below fails with a
    // message where an index would stop the program.
    const QList<PdfWord> words = pdf_words(pdf).value(0);
    QCOMPARE(words.size(), 3);
    QCOMPARE(words[1].box.bottom() - words[0].box.bottom(), gaps[0]);
    QCOMPARE(words[2].box.bottom() - words[1].box.bottom(), gaps[1]);
}

void LineLayoutTest::pieces_of_a_line_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("pieces");

    // Narrow letters, so that 90 of them fit the width and the cut decides.
    const auto i = [](int count) { return QString(count, QLatin1Char('i')); };
    // Used instead of "i" in the row where the emoji is the 90th code point.
    const auto l = [](int count) { return QString(count, QLatin1Char('l')); };
    QTest::newRow("fits") << QStringLiteral("  two leading blanks")
                          << QStringList{QStringLiteral("  two leading blanks")};
    // An empty line still gives one empty piece and not an empty list, so it keeps its place on
    // the page.
    QTest::newRow("empty") << QString() << QStringList{QString()};
    QTest::newRow("90 code points fit") << i(90) << QStringList{i(90)};
    // With no blank to break at, the word is cut after 90 code points and the other 10 go on the
    // next line.
    QTest::newRow("word longer than the cut") << i(100) << QStringList{i(90), i(10)};
    QTest::newRow("three pieces") << i(200) << QStringList{i(90), i(90), i(20)};
    // The line has 40 + 1 + 40 + 1 + 20 = 102 code points. The last blank within the first 90
    // comes after 81 of them, so the break falls there, and the blank itself belongs to neither
    // piece.
    QTest::newRow("at the last blank")
        << i(40) + QLatin1Char(' ') + i(40) + QLatin1Char(' ') + i(20)
        << QStringList{i(40) + QLatin1Char(' ') + i(40), i(20)};
    // Four blanks follow the 85 letters, so the cut at 90 falls one letter into the next word. The
    // break goes back to the run of blanks and drops the whole run, leaving none at the end of the
    // first piece or the start of the second.
    QTest::newRow("blanks at the break dropped")
        << i(85) + QStringLiteral("  \t ") + i(10) << QStringList{i(85), i(10)};
    // The first 90 letters are followed directly by a blank, so they stay whole as a piece.
    // Looking for a blank among the first 90 code points alone would miss this break.
    QTest::newRow("blank right after the cut")
        << i(90) + QStringLiteral("  ") + i(5) << QStringList{i(90), i(5)};
    // The line is 103 code points long, but past "abc" there are just blanks. They vanish at the
    // break, and no empty second piece is made of them.
    QTest::newRow("trailing blanks past the cut")
        << QStringLiteral("abc") + QString(100, u' ') << QStringList{QStringLiteral("abc")};
    // Breaking at the indentation would leave a first piece without any visible text. The word is
    // cut instead, and the four blanks count towards the limit: 4 + 86 = 90, with 14 letters left.
    QTest::newRow("leading blanks stay, no break among them")
        << QStringLiteral("    ") + i(100) << QStringList{QStringLiteral("    ") + i(86), i(14)};
    // The no-break space counts as an ordinary character of the word: 80 + 1 + 9 = 90 code points
    // in the first piece, and 11 letters after it.
    QTest::newRow("no-break space holds")
        << i(80) + QChar(0x00a0) + i(20) << QStringList{i(80) + QChar(0x00a0) + i(9), i(11)};
    QTest::newRow("ideographic space breaks")
        << i(80) + QChar(0x3000) + i(20) << QStringList{i(80), i(20)};
    QTest::newRow("line break of a Word paragraph breaks")
        << i(80) + QLatin1Char('\n') + i(20) << QStringList{i(80), i(20)};
    // The first piece holds 90 code points but 91 UTF-16 units. Counting units would end it
    // between the two halves of the emoji.
    QTest::newRow("emoji is the 90th") << l(89) + EMOJI + QStringLiteral("lll")
                                       << QStringList{l(89) + EMOJI, QStringLiteral("lll")};
    QTest::newRow("emoji before the cut") << EMOJI + i(95) << QStringList{EMOJI + i(89), i(6)};
    // There are 91 code points here, so the second emoji goes to the next line whole, as the 91st.
    QTest::newRow("emoji across the cut")
        << i(89) + EMOJI + EMOJI << QStringList{i(89) + EMOJI, EMOJI};
    const QString e_acute = QStringLiteral("e\u0301");  // e and a combining acute accent
    // The 90th code point is the "e" and the 91st its accent. The cut moves back before the
    // letter, so the first piece has 89 code points and the accent is not separated from its base.
    QTest::newRow("combining mark stays with its letter")
        << i(89) + e_acute + i(3) << QStringList{i(89), e_acute + i(3)};
    // A blank that carries a combining mark forms one grapheme with it and so offers no break. The
    // cut falls at 60 + 2 + 28 = 90, inside the word after it.
    QTest::newRow("blank with a combining mark is no break")
        << i(60) + QStringLiteral(" \u0301") + i(40)
        << QStringList{i(60) + QStringLiteral(" \u0301") + i(28), i(12)};
    const QString marks(200, QChar(0x0301));
    // A single grapheme of 201 code points has no boundary inside to break at, so here the limit
    // wins over keeping the grapheme together: 90, 90 and 21.
    QTest::newRow("grapheme longer than the cut")
        << QLatin1Char('a') + marks
        << QStringList{QLatin1Char('a') + marks.left(89), marks.left(90), marks.left(21)};
}

void LineLayoutTest::pieces_of_a_line() {
    QFETCH(QString, line);
    QFETCH(QStringList, pieces);

    // The pieces are checked with the metrics of the canvas font, since a break depends on the
    // width of the text as well as on the number of code points.
    QCOMPARE(line_pieces(line, canvas_metrics()), pieces);

    // The page shows exactly what the pieces show, each alone on its line.
    const QString whole = file(QStringLiteral("whole.pdf"));
    const QString alone = file(QStringLiteral("alone.pdf"));
    lay_out_lines(whole, {line}, TEXT_LINE_LAYOUT);
    lay_out_lines(alone, pieces, TEXT_LINE_LAYOUT);
    // The comparison of images holds for rows whose text poppler reports differently from how it
    // was written, and it also catches a piece drawn in the wrong place.
    const QImage shown = render_pdf_page(whole, 0, 100);
    QCOMPARE(shown, render_pdf_page(alone, 0, 100));

    // Poppler gives a no-break space as a space, and a heap of combining marks in its own order.
    static const QRegularExpression WHITE(QStringLiteral("[\\s\\x{00a0}]"));
    QString text = pieces.join(QString());
    text.remove(WHITE);
    // Two marks in a row occur in the row of the oversized grapheme, whose text is left out of
    // this comparison. Its pieces and its image have been compared by now.
    if (!line.contains(QStringLiteral("\u0301\u0301"))) {
        QCOMPARE(pdf_page_texts(whole).value(0).remove(WHITE), text);
    }
    if (line.contains(EMOJI)) {
        // The emoji is drawn whole, not dropped or halved.
        for (const QString& instead : {QString(), EMOJI.left(1)}) {
            QStringList changed = pieces;
            for (QString& piece : changed) piece.replace(EMOJI, instead);
            lay_out_lines(alone, changed, TEXT_LINE_LAYOUT);
            QVERIFY(shown != render_pdf_page(alone, 0, 100));
        }
    }
}

void LineLayoutTest::long_line_continues_below() {
    const QString pdf = file(QStringLiteral("long.pdf"));
    lay_out_lines(pdf, {QString(100, QLatin1Char('l')), QStringLiteral("next")}, TEXT_LINE_LAYOUT);
    const QList<PdfWord> words = pdf_words(pdf).value(0);
    // The 100 letters make two words here, 90 and 10, because each piece is placed as a line of
    // its own. The second piece must push "next" down by one step and not be drawn over it.
    QCOMPARE(words.size(), 3);
    QCOMPARE(words[0].text, QString(90, QLatin1Char('l')));
    QCOMPARE(words[1].text, QString(10, QLatin1Char('l')));
    QCOMPARE(words[2].text, QStringLiteral("next"));
    for (const PdfWord& word : words) QCOMPARE(word.box.left(), 50.0);
    QCOMPARE(words[1].box.bottom() - words[0].box.bottom(), 15.0);
    QCOMPARE(words[2].box.bottom() - words[1].box.bottom(), 15.0);
}

void LineLayoutTest::nothing_is_lost_data() {
    QTest::addColumn<QString>("conversion");
    QTest::addColumn<QString>("line");

    QString words;
    // Adds words until there are at least 600 characters, so that left(300), left(500) and
    // left(600) below are all full length. The wide letters of "Mammoth" make some lines reach the
    // right edge before the limit on code points.
    for (int n = 1; words.size() < 600; ++n) {
        words += QStringLiteral("word%1 ").arg(n);
        if (n % 7 == 0) words += QStringLiteral("Mammoth, ");
    }
    const QString kanji = QString::fromUtf8(
        "\xE6\x9D\xB1\xE4\xBA\xAC\xE5\xA4\xA7\xE9\x98\xAA\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"
        "\xE6\x96\x87\xE5\xAD\x97");  // 東京大阪日本語文字
    QString cjk;
    while (cjk.size() < 120) cjk += kanji;
    // The nine ideographs go in 14 times, which gives 126 characters, and are then cut to 120.
    cjk.truncate(120);

    // The string literals in the first column are stored as QString by Qt Test's operator for
    // const char*, which matches the QString column, so QFETCH can read them as such.
    QTest::newRow("text line of 300 characters") << "txt" << words.left(300);
    QTest::newRow("Word paragraph of 500 characters") << "word" << words.left(500);
    QTest::newRow("Markdown paragraph of 600 characters") << "md" << words.left(600);
    QTest::newRow("120 CJK characters") << "txt" << cjk;
    // 30 ideographs and " and " make 35 characters, five times over: 175 in all, with changes of
    // font and places to break on each line.
    QTest::newRow("CJK and Latin words")
        << "word" << (cjk.left(30) + QStringLiteral(" and ")).repeated(5);
    // Wide letters without a blank reach the right margin well before the 90th code point, so the
    // width has to decide where the word is cut.
    QTest::newRow("wide word without blanks") << "txt" << QString(250, QLatin1Char('W'));
    QTest::newRow("tabs") << "word" << QStringLiteral("cell\t").repeated(40);
    QTest::newRow("accented letters")
        << "txt" << QStringLiteral("re\u0301sume\u0301 na\u00efve ").repeated(30);
}

void LineLayoutTest::nothing_is_lost() {
    QFETCH(QString, conversion);
    QFETCH(QString, line);

    // The row's name goes into the file name, for example "lost-tabs.docx", so each row writes a
    // PDF of its own and no question about replacing one comes up.
    const QString name = QStringLiteral("lost-%1").arg(QTest::currentDataTag()).replace(u' ', u'-');
    const QString input =
        file(name + QLatin1Char('.') + (conversion == "word" ? "docx" : conversion));
    if (conversion == QLatin1String("word")) {
        DocxWriter docx;
        docx.add_paragraph(line);
        docx.add_paragraph(QStringLiteral("after"));
        write_bytes(input, docx.package());
    } else {
        // The empty line makes "after" a paragraph of its own in Markdown; with a single line feed
        // it would join the line before. In the text conversion it is just a blank line.
        write_bytes(input, (line + QStringLiteral("\n\nafter")).toUtf8());
    }
    ScriptedWindow w;
    // The file to choose must be queued before the conversion starts, because the open dialog is
    // answered from this list during the call.
    w.prompts->files.push_back({input});
    if (conversion == QLatin1String("txt")) w.window->txt_to_pdf();
    if (conversion == QLatin1String("md")) w.window->md_to_pdf();
    if (conversion == QLatin1String("word")) w.window->word_to_pdf();
    // Checked before the PDF is read, so that a failed conversion is reported with its own message
    // and not as missing words.
    QCOMPARE(w.prompts->messages(QStringLiteral("critical")), QStringList());

    const QList<QList<PdfWord>> pages = pdf_words(file(name + QStringLiteral(".pdf")));
    QString drawn;
    for (const QList<PdfWord>& page : pages) {
        for (const PdfWord& word : page) {
            drawn += word.text;
            // Holds each word between the margins, with 0.01 point of tolerance for rounding.
            // Without this check, text running off the right edge would pass, as poppler can still
            // find words there.
            QVERIFY2(word.box.left() >= LINE_LEFT - 0.01 && word.box.right() <= LINE_RIGHT + 0.01,
                     qPrintable(QStringLiteral("%1 from %2 to %3")
                                    .arg(word.text)
                                    .arg(word.box.left())
                                    .arg(word.box.right())));
        }
    }
    // poppler splits words at white space, so the words joined together hold none, and it is
    // removed here too. "after" at the end shows that the line following the long one was kept and
    // comes last.
    QString expected = line + QStringLiteral("after");
    expected.remove(QRegularExpression(QStringLiteral("\\s")));
    // Compatibility forms: the CJK font shares glyphs between ideographs and the radicals that
    // look the same, and the PDF's text may name either.
    QCOMPARE(drawn.normalized(QString::NormalizationForm_KC),
             expected.normalized(QString::NormalizationForm_KC));
}

void LineLayoutTest::fitting_lines_drawn_as_they_stand_data() {
    QTest::addColumn<QString>("line");
    // True where one more letter must give a second piece, false where the line still has room for
    // it.
    QTest::addColumn<bool>("at_the_cut");
    QTest::newRow("90 narrow letters") << QString(90, QLatin1Char('i')) << true;
    QTest::newRow("sentence")
        << QStringLiteral(
               "The quick brown fox jumps over the lazy dog, and seven wizards judge it.")
        << false;
    QTest::newRow("leading and trailing blanks") << QStringLiteral("   indented   ") << false;
    QTest::newRow("42 CJK characters") << QString(42, QChar(0x6587)) << false;
    QTest::newRow("blank") << QStringLiteral("   ") << false;
    // Characters the canvas font draws without Qt's layout, and fallback glyphs among them.
    QTest::newRow("punctuation and accents")
        << QStringLiteral(
               "\u201cD\u00e9j\u00e0 vu\u201d \u2014 na\u00efve caf\u00e9, 1\u20132\u2026 "
               "\u00bd \u00a9 \u00df \u2022 \u0141\u00f3d\u017a")
        << false;
    QTest::newRow("Greek and Cyrillic")
        << QStringLiteral(
               "\u0391\u03bb\u03c6\u03ac\u03b2\u03b7\u03c4\u03bf "
               "\u041a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430")
        << false;
    QTest::newRow("Latin around CJK")
        << QStringLiteral("Tokyo \u6771\u4eac and \u014csaka \u5927\u962a e\u0301 done") << false;
}

void LineLayoutTest::fitting_lines_drawn_as_they_stand() {
    QFETCH(QString, line);
    QFETCH(bool, at_the_cut);

    QCOMPARE(line_pieces(line, canvas_metrics()), QStringList{line});
    // One more "i" tells whether the line was at its limit: 90 letters become 91 and give two
    // pieces, while the other rows stay in one. This also shows that the shorter rows are not near
    // a break by accident.
    QCOMPARE(line_pieces(line + QLatin1Char('i'), canvas_metrics()).size(), at_the_cut ? 2 : 1);

    // Each line drawn as one string at x = 50 on its baseline, the way the layout always drew
    // a line that fits.
    const QString alone = file(QStringLiteral("alone.pdf"));
    {
        // The block ends the canvas's lifetime before the file is rendered below. The lines are
        // drawn at 750 and 735, the first two baselines of the text layout.
        TextCanvas canvas(alone, canvas_font());
        canvas.draw(line, 50, 750);
        canvas.draw(QStringLiteral("next"), 50, 735);
        canvas.save();
    }
    const QString pdf = file(QStringLiteral("fitting.pdf"));
    lay_out_lines(pdf, {line, QStringLiteral("next")}, TEXT_LINE_LAYOUT);
    QCOMPARE(render_pdf_page(pdf, 0, 100), render_pdf_page(alone, 0, 100));

    // In the glyphs and places that Qt's own PDF engine gives the same string. Its text names
    // the compatibility ideograph where the CJK font shares a glyph between the two.
    const QString reference = file(QStringLiteral("reference.pdf"));
    {
        // The painter is declared after the writer and so is destroyed first, which ends the
        // painting and completes the PDF before the block is left and poppler reads it.
        QPdfWriter writer(reference);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        // At 72 dots per inch one device unit is one point, so the coordinates given to the
        // painter can be compared directly with poppler's boxes. It has to be set before the
        // painter begins on the writer.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setFont(canvas_font());
        // drawText takes the baseline measured downwards from the top of the page, hence 792 - 750
        // = 42 for the first line and 792 - 735 = 57 for the second.
        painter.drawText(QPointF(50, 792 - 750), line);
        painter.drawText(QPointF(50, 792 - 735), QStringLiteral("next"));
    }
    const QList<PdfWord> words = pdf_words(pdf).value(0);
    const QList<PdfWord> expected = pdf_words(reference).value(0);
    // Both lists are indexed together below, so equal lengths are required first. Different
    // lengths would mean that poppler saw other gaps between the glyphs and split the words
    // differently.
    QCOMPARE(words.size(), expected.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        QCOMPARE(words[i].text.normalized(QString::NormalizationForm_KC),
                 expected[i].text.normalized(QString::NormalizationForm_KC));
        const QRectF box = words[i].box;
        const QRectF qt_box = expected[i].box;
        // A word ends at its last glyph's width, which Qt's PDF gives as the font's design
        // width and the canvas as the advance it placed by, at most 1/64 point apart.
        QVERIFY2(qAbs(box.left() - qt_box.left()) < 0.01 &&
                     qAbs(box.right() - qt_box.right()) < 1.0 / 64 + 0.01 &&
                     qAbs(box.bottom() - qt_box.bottom()) < 0.01,
                 qPrintable(QStringLiteral("%1: %2 to %3 at %4, Qt's %5 to %6 at %7")
                                .arg(words[i].text)
                                .arg(box.left())
                                .arg(box.right())
                                .arg(box.bottom())
                                .arg(qt_box.left())
                                .arg(qt_box.right())
                                .arg(qt_box.bottom())));
    }
}

void LineLayoutTest::page_break_between_pieces() {
    // 46 lines take the baselines from 750 down to 750 - 45 * 15 = 75, which leaves room on the
    // page for exactly one line more.
    QStringList lines = numbered_lines(46);
    lines << QString(200, QLatin1Char('i')) << QStringLiteral("after");
    const QString pdf = file(QStringLiteral("break.pdf"));
    lay_out_lines(pdf, lines, TEXT_LINE_LAYOUT);

    const QList<QList<PdfWord>> pages = pdf_words(pdf);
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages[0].size(), 47);
    QCOMPARE(pages[0].last().text, QString(90, QLatin1Char('i')));
    const double step = pages[0][46].box.bottom() - pages[0][45].box.bottom();
    QCOMPARE(step, 15.0);  // the first piece on the last baseline, y = 60
    // The 200 letters give pieces of 90, 90 and 20. One fits on the first page, so the second
    // begins with the other two, followed by "after". The page break is thus tested for each piece
    // and not once per line of input.
    QCOMPARE(pages[1].size(), 3);
    QCOMPARE(pages[1][0].text, QString(90, QLatin1Char('i')));
    QCOMPARE(pages[1][1].text, QString(20, QLatin1Char('i')));
    QCOMPARE(pages[1][2].text, QStringLiteral("after"));
    QCOMPARE(pages[1][0].box.bottom(), pages[0][0].box.bottom());  // at y = 750 again
    QCOMPARE(pages[1][2].box.bottom() - pages[1][0].box.bottom(), 30.0);
}

void LineLayoutTest::long_mixed_line_broken_whole() {
    // A long line of words, wide letters, combining marks, surrogate pairs and several kinds of
    // white space: the pieces give back the whole line but for the blanks at their breaks, each
    // within the cut and the width, none splitting a grapheme or beginning with a blank.
    const QStringList parts{QStringLiteral("alpha"),
                            QStringLiteral("Mammoth"),
                            QString(7, QChar(0x6587)),
                            QStringLiteral("e\u0301te\u0301"),
                            EMOJI + EMOJI,
                            QStringLiteral("x\u00a0y"),
                            QString(120, QLatin1Char('w')),
                            QStringLiteral(" "),
                            QStringLiteral("  "),
                            QString(QChar(0x3000))};
    QString line;
    // A linear congruential generator with a fixed start, so every run tests the same line and a
    // failure can be repeated. The unsigned 32-bit product wraps around by definition. The first
    // state is 1103527590; shifted by 16 it is 16838, and 16838 % 10 = 8 picks the double blank,
    // so the line begins with white space.
    for (quint32 state = 1; line.size() < 200'000;) {
        state = state * 1103515245u + 12345u;
        line += parts[(state >> 16) % parts.size()];
        // Adds a blank after about two parts in three. The parts left without one run together
        // into longer words that have to be cut inside.
        if ((state >> 8) % 3 != 0) line += QLatin1Char(' ');
    }
    const QFontMetricsF metrics = canvas_metrics();
    const QStringList pieces = line_pieces(line, metrics);
    // Built over the whole line and not over each piece, because whether an edge is a grapheme
    // boundary depends on the characters on both sides of it.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    // The position in the line, in UTF-16 units, up to which the pieces have been matched. It
    // moves past the blanks dropped at a break and then past each piece.
    qsizetype at = 0;
    for (qsizetype p = 0; p < pieces.size(); ++p) {
        const QString& piece = pieces[p];
        QVERIFY(!piece.isEmpty());
        // The first piece is exempt, since leading blanks of the line itself are kept; this line
        // does begin with some.
        QVERIFY(p == 0 || !piece.front().isSpace());
        // The limit counts code points. Converting to UCS-4 makes an emoji count once, while
        // size() on the QString would count it twice.
        QVERIFY(piece.toUcs4().size() <= LINE_CUT);
        QVERIFY2(LINE_LEFT + metrics.horizontalAdvance(piece) <= LINE_RIGHT, qPrintable(piece));
        while (p > 0 && at < line.size() && line[at].isSpace() && line[at] != QChar(0x00a0)) ++at;
        // The piece must stand in the line exactly where the last one ended, apart from the
        // skipped blanks. A lost, repeated or changed character therefore fails at the first piece
        // it touches.
        QCOMPARE(line.mid(at, piece.size()), piece);
        for (const qsizetype edge : {at, at + piece.size()}) {
            graphemes.setPosition(edge);
            QVERIFY(graphemes.isAtBoundary());
        }
        at += piece.size();
    }
    while (at < line.size() && line[at].isSpace()) ++at;
    // Apart from trailing white space, which the loop above has skipped, nothing of the line may
    // be left once the pieces are used up.
    QCOMPARE(at, line.size());
}

void LineLayoutTest::blank_markdown_line_at_the_bottom_begins_a_page() {
    const QString pdf = file(QStringLiteral("md-blank.pdf"));
    QStringList lines = numbered_lines(47);
    lay_out_lines(pdf, lines, MARKDOWN_LINE_LAYOUT);
    QCOMPARE(pdf_page_count(pdf), 1);
    // 47 lines just fill the page. The blank 48th is not drawn, but the page break is decided
    // before the line is skipped, so it still leaves an empty second page.
    lines << QString();
    lay_out_lines(pdf, lines, MARKDOWN_LINE_LAYOUT);
    QCOMPARE(pdf_page_count(pdf), 2);
    // The page count has been compared just before, so index 1 exists here.
    QVERIFY(pdf_words(pdf)[1].isEmpty());
}

void LineLayoutTest::tabs_and_breaks_are_drawn_as_space() {
    const QString pdf = file(QStringLiteral("tabs.pdf"));
    lay_out_lines(pdf, {QStringLiteral("left\tright"), QStringLiteral("upper\nlower")},
                  WORD_LINE_LAYOUT);
    const QList<PdfWord> words = pdf_words(pdf).value(0);
    QCOMPARE(words.size(), 4);
    QCOMPARE(words[0].text, QStringLiteral("left"));
    QCOMPARE(words[1].text, QStringLiteral("right"));
    // Tab stops are counted from the start of the line, not from the edge of the page: 50 + 36 =
    // 86.
    QCOMPARE(words[1].box.left(), 86.0);  // the first half-inch stop
    QCOMPARE(words[2].text, QStringLiteral("upper"));
    QCOMPARE(words[3].text, QStringLiteral("lower"));
    // The line break inside a Word paragraph does not move the text down. Both words share one
    // baseline, as if a space stood between them.
    QCOMPARE(words[3].box.bottom(), words[2].box.bottom());
}

// ---- TXT -> PDF ----

void LineLayoutTest::txt_dialog_and_messages() {
    const QString input = file(QStringLiteral("notes.txt"));
    write_bytes(input, "first\nsecond\n");
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.window->txt_to_pdf();

    const PromptCall open = w.prompts->calls.value(0);
    QCOMPARE(open.kind, QStringLiteral("open"));
    QCOMPARE(open.title, QStringLiteral("Select TXT File"));
    QCOMPARE(open.folder, QString());
    QCOMPARE(open.filter, QStringLiteral("Text Files (*.txt)"));
    const QString output = file(QStringLiteral("notes.pdf"));
    QCOMPARE(w.status(), QStringLiteral("Saved: ") + output);
    // The open dialog and the success message are the whole conversation. No question comes
    // between them, as there is no notes.pdf yet.
    QCOMPARE(w.prompts->calls.size(), 2);
    QCOMPARE(w.prompts->calls[1].kind, QStringLiteral("information"));
    QCOMPARE(w.prompts->calls[1].title, QStringLiteral("Success"));
    QCOMPARE(w.prompts->calls[1].label, QStringLiteral("TXT converted to PDF!"));
    // Empty parts are skipped because the final line feed leaves an empty last line and poppler
    // may end the page's text with line breaks.
    QCOMPARE(pdf_page_texts(output).value(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

void LineLayoutTest::txt_final_line_feed_begins_second_page() {
    const QString input = file(QStringLiteral("lines.txt"));
    const QByteArray text = numbered_lines(47).join(QLatin1Char('\n')).toUtf8();
    for (const bool final_line_feed : {false, true}) {
        write_bytes(input, final_line_feed ? text + '\n' : text);
        ScriptedWindow w;
        w.prompts->files.push_back({input});
        w.prompts->answers.push_back(QMessageBox::Yes);  // the second run replaces the first's
        w.window->txt_to_pdf();
        QCOMPARE(pdf_page_count(file(QStringLiteral("lines.pdf"))), final_line_feed ? 2 : 1);
    }
}

void LineLayoutTest::txt_crlf_and_lf_give_same_layout() {
    const QString lf = file(QStringLiteral("lf.txt"));
    const QString crlf = file(QStringLiteral("crlf.txt"));
    const QString cr = file(QStringLiteral("cr.txt"));
    write_bytes(lf, "alpha\nbeta\n\ngamma\n");
    write_bytes(crlf, "alpha\r\nbeta\r\n\r\ngamma\r\n");
    // A lone carriage return ends a line as well, and two in a row give a blank line, just like
    // two line feeds.
    write_bytes(cr, "alpha\rbeta\r\rgamma\r");
    ScriptedWindow w;
    for (const QString& input : {lf, crlf, cr}) w.prompts->files.push_back({input});
    for (int i = 0; i < 3; ++i) w.window->txt_to_pdf();

    // Describes the first page as "word@left,bottom", so comparing two lists compares both the
    // text and its place. The blank line before "gamma" is covered by the position of that word.
    const auto layout = [](const QString& pdf) {
        QStringList placed;
        for (const PdfWord& word : pdf_words(pdf).value(0)) {
            placed << QStringLiteral("%1@%2,%3")
                          .arg(word.text)
                          .arg(word.box.left())
                          .arg(word.box.bottom());
        }
        return placed;
    };
    const QStringList expected = layout(file(QStringLiteral("lf.pdf")));
    // Makes sure that the list used as the model holds the three words. Otherwise three empty
    // pages would compare as equal.
    QCOMPARE(expected.size(), 3);
    QCOMPARE(layout(file(QStringLiteral("crlf.pdf"))), expected);
    QCOMPARE(layout(file(QStringLiteral("cr.pdf"))), expected);
}

void LineLayoutTest::txt_byte_order_mark_counts_as_first_character() {
    const QString input = file(QStringLiteral("bom.txt"));
    // The three bytes are the UTF-8 form of U+FEFF, one code point. With the 100 letters that
    // makes 101: the mark and 89 letters on the first line, 11 on the second.
    write_bytes(input, "\xEF\xBB\xBF" + QByteArray(100, 'l'));
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.window->txt_to_pdf();
    const QStringList lines = pdf_page_texts(file(QStringLiteral("bom.pdf")))
                                  .value(0)
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);  // the mark is the first of the first piece's 90 code points
    QCOMPARE(lines[0].count(QLatin1Char('l')), 89);
    QCOMPARE(lines[1].trimmed(), QString(11, QLatin1Char('l')));
}

void LineLayoutTest::txt_invalid_utf8_keeps_status_and_output() {
    const QString input = file(QStringLiteral("latin1.txt"));
    const QString output = file(QStringLiteral("latin1.pdf"));
    // In UTF-8 the byte E9 opens a sequence of three bytes, and the line feed after it cannot
    // continue one, so decoding fails.
    write_bytes(input, "caf\xE9\n");
    write_bytes(output, "an older PDF");
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.prompts->answers.push_back(QMessageBox::Yes);
    w.window->txt_to_pdf();

    // The order shows that the question about replacing the file comes before the text is decoded.
    // The user has agreed to the replacement, yet the old PDF must survive because the conversion
    // fails afterwards.
    QCOMPARE(kinds(*w.prompts), (QStringList{"open", "question", "critical"}));
    QCOMPARE(w.prompts->messages(QStringLiteral("critical")),
             QStringList{input + QStringLiteral(" is not valid UTF-8 text")});
    QCOMPARE(w.prompts->calls.last().title, QStringLiteral("Error"));
    QVERIFY(w.prompts->messages(QStringLiteral("information")).isEmpty());
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    QCOMPARE(read_bytes(output), QByteArray("an older PDF"));
}

void LineLayoutTest::txt_extension_in_folder_name_fails() {
    // The output path comes from replacing ".txt" wherever it stands in the path, folders
    // included: "drafts.txt/a.txt" becomes "drafts.pdf/a.pdf".
    const QString folder = file(QStringLiteral("drafts.txt"));
    QVERIFY(QDir().mkpath(folder));
    const QString input = QDir(folder).filePath(QStringLiteral("a.txt"));
    write_bytes(input, "text\n");
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.window->txt_to_pdf();

    const QString output = file(QStringLiteral("drafts.pdf/a.pdf"));
    const QStringList errors = w.prompts->messages(QStringLiteral("critical"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith(QStringLiteral("Cannot write ") + output), qPrintable(errors[0]));
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    // The folder named in the output path is not created to make the write succeed, and the check
    // below shows that no partial file is left beside the input.
    QVERIFY(!QFileInfo::exists(file(QStringLiteral("drafts.pdf"))));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
}

void LineLayoutTest::output_never_replaces_input_data() {
    QTest::addColumn<QString>("conversion");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("output");

    // The extension is matched with regard to case. "READ.TXT" holds no ".txt", so replacing would
    // give back the input's own name; ".pdf" is added at the end instead.
    QTest::newRow("txt in capitals") << "txt"
                                     << "READ.TXT"
                                     << "READ.TXT.pdf";
    QTest::newRow("txt without extension") << "txt"
                                           << "README"
                                           << "README.pdf";
    // Both occurrences are replaced, not just the last.
    QTest::newRow("txt twice") << "txt"
                               << "a.txt.txt"
                               << "a.pdf.pdf";
    QTest::newRow("md in capitals") << "md"
                                    << "NOTES.MD"
                                    << "NOTES.MD.pdf";
    // ".md" is replaced inside ".mdown" too, so "x.mdown.md" turns into "x.pdfown.pdf".
    QTest::newRow("md inside a name") << "md"
                                      << "x.mdown.md"
                                      << "x.pdfown.pdf";
    QTest::newRow("docx in capitals") << "docx"
                                      << "LETTER.DOCX"
                                      << "LETTER.DOCX.pdf";
}

void LineLayoutTest::output_never_replaces_input() {
    QFETCH(QString, conversion);
    QFETCH(QString, name);
    QFETCH(QString, output);

    const QString input = file(name);
    QByteArray content = "plain words\n";
    if (conversion == QLatin1String("docx")) {
        DocxWriter docx;
        docx.add_paragraph(QStringLiteral("plain words"));
        content = docx.package();
    }
    write_bytes(input, content);
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    if (conversion == QLatin1String("txt")) w.window->txt_to_pdf();
    if (conversion == QLatin1String("md")) w.window->md_to_pdf();
    if (conversion == QLatin1String("docx")) w.window->word_to_pdf();

    QCOMPARE(w.prompts->messages(QStringLiteral("critical")), QStringList());
    // Compares the bytes, so a conversion that wrote its PDF over the input would be noticed even
    // if the message and the status looked right.
    QCOMPARE(read_bytes(input), content);
    QCOMPARE(w.status(), QStringLiteral("Saved: ") + file(output));
    QCOMPARE(pdf_page_texts(file(output)).value(0).trimmed(), QStringLiteral("plain words"));
}

void LineLayoutTest::cancelled_dialog_writes_nothing_data() {
    QTest::addColumn<QString>("conversion");
    QTest::newRow("word") << "word";
    QTest::newRow("txt") << "txt";
    QTest::newRow("md") << "md";
}

void LineLayoutTest::cancelled_dialog_writes_nothing() {
    QFETCH(QString, conversion);
    // The folder already holds files from earlier tests, so the listing taken before is the
    // measure and not an empty folder. entryList sorts by name by default, so two listings of the
    // same files compare as equal.
    const QStringList before =
        QDir(temp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    ScriptedWindow w;
    // An empty entry stands for a dialog closed without choosing a file.
    w.prompts->files.push_back({});
    if (conversion == QLatin1String("word")) w.window->word_to_pdf();
    if (conversion == QLatin1String("txt")) w.window->txt_to_pdf();
    if (conversion == QLatin1String("md")) w.window->md_to_pdf();
    // Just the open dialog has been shown: cancelling is not an error and brings up no message.
    QCOMPARE(w.prompts->calls.size(), 1);
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    QCOMPARE(QDir(temp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// ---- Markdown -> PDF ----

void LineLayoutTest::markdown_becomes_plain_lines() {
    const QStringList lines = markdown_lines(QStringLiteral(
        "# The *Title*\n\nA paragraph with **bold** and `code`.\n\n- one\n- two &amp; three\n"));
    // Blank lines are filtered out here in the same way as the Markdown layout passes over them,
    // so the list holds what would be drawn.
    QStringList drawn;
    for (const QString& line : lines) {
        if (!is_blank_line(line)) drawn << line;
    }
    QCOMPARE(drawn, (QStringList{QStringLiteral("The Title"),
                                 QStringLiteral("A paragraph with bold and code."),
                                 QStringLiteral("one"), QStringLiteral("two & three")}));
    // The list's own tags stood on lines of their own and left them blank.
    QVERIFY(lines.size() > drawn.size());
}

void LineLayoutTest::markdown_markup_removed_across_lines() {
    // A tag may run over a line end, and that line feed goes with it. The one between the two tags
    // is text and stays, which gives "kept" and a line feed.
    QCOMPARE(html_to_text(QStringLiteral("<span\nclass=\"x\">kept</span>\n<br/>")),
             QStringLiteral("kept\n"));
    // A "<" that meets another "<" before any ">" does not open a tag. In "<<c>" just the "<c>" is
    // removed, and the first bracket stays as text.
    QCOMPARE(html_to_text(QStringLiteral("a < b and <<c>")), QStringLiteral("a < b and <"));
    // A picture inlined as a data URL makes one tag of many millions of characters.
    const QString picture = QStringLiteral("<img src=\"data:image/png;base64,%1\">")
                                .arg(QString(20'000'000, QLatin1Char('A')));
    // The size of the tag is the point: a pattern that backtracks or recurses per character could
    // hit its limit here and leave the picture's data in the text.
    QCOMPARE(html_to_text(QStringLiteral("<p>") + picture + QStringLiteral("x <b>y</b></p>")),
             QStringLiteral("x y"));
}

void LineLayoutTest::character_references_decoded_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("the converter's own") << "&quot;a&quot; &amp; &lt;b&gt;"
                                         << "\"a\" & <b>";
    QTest::newRow("named") << "&copy; &hellip; &nbsp;&eacute;&AElig;"
                           << "\u00a9 \u2026 \u00a0\u00e9\u00c6";
    // "AMP" and "COPY" are names in their own right beside the small forms, while "CoPy" is none.
    // Lookup must therefore keep the case and not try other spellings.
    QTest::newRow("names are case-sensitive") << "&AMP; &Aacute; &aacute; &COPY; &CoPy;"
                                              << "& \u00c1 \u00e1 \u00a9 &CoPy;";
    QTest::newRow("two code points") << "&NotEqualTilde;"
                                     << "\u2242\u0338";
    QTest::newRow("longest name") << "&CounterClockwiseContourIntegral;"
                                  << "\u2233";
    // Leading zeros are allowed and the hexadecimal "x" may be large or small: 65, 0x42, 0x43 and
    // 68 are A, B, C and D. The last number is beyond 16 bits and must become a surrogate pair.
    QTest::newRow("decimal and hex") << "&#65;&#x42;&#X43;&#0000068;&#x1F600;"
                                     << "ABCD\U0001F600";
    // Zero, the two ends of the surrogate range, the first number after U+10FFFF and one too long
    // for an integer each give one replacement character. An overflowing number must not wrap
    // around to some valid one.
    QTest::newRow("no character: replacement")
        << "&#0;&#xD800;&#xDFFF;&#x110000;&#99999999999999999999;"
        << "\ufffd\ufffd\ufffd\ufffd\ufffd";
    // Numbers from 128 to 159 are read as Windows-1252 bytes, so 128 is the euro sign. 0x81 has no
    // character there and stays U+0081.
    QTest::newRow("C1 numbers as Windows-1252") << "&#128;&#150;&#x93;&#x94;&#x81;&#159;"
                                                << "\u20ac\u2013\u201c\u201d\u0081\u0178";
    // The ampersand that comes out of "&amp;" is not read again as the start of a reference. A
    // second pass would turn the first result into a plain quote.
    QTest::newRow("one pass only") << "&amp;quot; &amp;amp;"
                                   << "&quot; &amp;";
    QTest::newRow("unknown name stays") << "&bogus; &copy2; &;"
                                        << "&bogus; &copy2; &;";
    QTest::newRow("without its semicolon stays") << "&copy 2024 &amp &#65 &#x41"
                                                 << "&copy 2024 &amp &#65 &#x41";
    QTest::newRow("no digits stays") << "&#; &#x; &#xG;"
                                     << "&#; &#x; &#xG;";
    QTest::newRow("name too long stays") << "&CounterClockwiseContourIntegralX;"
                                         << "&CounterClockwiseContourIntegralX;";
    // The first "&" begins no reference, but the search must go on with the very next character,
    // or the "&amp;" right behind it would be missed.
    QTest::newRow("ampersands in a row") << "&&amp;&"
                                         << "&&&";
    QTest::newRow("non-ASCII name stays") << "&c\u00f6py;"
                                          << "&c\u00f6py;";
    QTest::newRow("nothing to decode") << "plain text"
                                       << "plain text";
    QTest::newRow("empty") << ""
                           << "";
}

void LineLayoutTest::character_references_decoded() {
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(decode_character_references(text), decoded);
}

void LineLayoutTest::markdown_reads_as_written_data() {
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("lines");  // the lines that are drawn
    QTest::newRow("quotes") << "He said \"hi\" and 'bye'."
                            << QStringList{"He said \"hi\" and 'bye'."};
    QTest::newRow("ampersand and angle brackets")
        << "Tom & Jerry: 1 < 2 > 0" << QStringList{"Tom & Jerry: 1 < 2 > 0"};
    QTest::newRow("references typed in the text") << "&amp; &lt;b&gt; &quot; &copy; &#169; &#x2014;"
                                                  << QStringList{"& <b> \" \u00a9 \u00a9 \u2014"};
    // The converter writes the literal ampersands as "&amp;", so its HTML holds "&amp;copy;" and
    // "&amp;amp;". Decoding once gives back what the writer typed.
    QTest::newRow("a typed reference escaped stays one")
        << "\\&copy; `&amp;`" << QStringList{"&copy; &amp;"};
    QTest::newRow("code block") << "    if (a < b && s == \"x\") {}\n"
                                << QStringList{"if (a < b && s == \"x\") {}"};
    QTest::newRow("raw HTML keeps its references until now")
        << "<div>&copy; 2024 &hellip; &#x1F600; &bogus;</div>\n"
        << QStringList{"\u00a9 2024 \u2026 \U0001F600 &bogus;"};
    // Tags are removed first and references decoded afterwards. The other way round, the decoded
    // "<b>" would look like a tag and disappear from the text.
    QTest::newRow("a decoded tag stays text")
        << "&lt;b&gt;bold&lt;/b&gt;" << QStringList{"<b>bold</b>"};
}

void LineLayoutTest::markdown_reads_as_written() {
    QFETCH(QString, markdown);
    QFETCH(QStringList, lines);
    QStringList drawn;
    for (const QString& line : markdown_lines(markdown)) {
        // Trimmed because this test is about characters and not about indentation, which a code
        // block may bring along.
        if (!is_blank_line(line)) drawn << line.trimmed();
    }
    QCOMPARE(drawn, lines);
}

void LineLayoutTest::md_quotes_and_ampersands_drawn_as_written() {
    const QString input = file(QStringLiteral("quotes.md"));
    write_bytes(input,
                "# \"Fish & Chips\"\n\nSay \"cheese\" & smile <3\n\n"
                "<p align=\"center\">&copy; 2024 &mdash; A &amp; B</p>\n");
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.window->md_to_pdf();
    QCOMPARE(w.prompts->messages(QStringLiteral("critical")), QStringList());
    QCOMPARE(
        pdf_page_texts(file(QStringLiteral("quotes.pdf")))
            .value(0)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList{"\"Fish & Chips\"", "Say \"cheese\" & smile <3", "\u00a9 2024 \u2014 A & B"}));
}

void LineLayoutTest::md_byte_order_mark_before_a_heading_data() {
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("heading") << QByteArray("\xEF\xBB\xBF# Title\n\nText\n")
                             << QStringList{"Title", "Text"};
    QTest::newRow("list") << QByteArray("\xEF\xBB\xBF- one\n- two\n") << QStringList{"one", "two"};
    // The second mark stays in front of the "#", so the line does not begin with it and is no
    // heading. The "#" is then drawn as ordinary text.
    QTest::newRow("only the first mark goes")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF# x\n")
        << QStringList{QChar(0xFEFF) + QStringLiteral("#"), "x"};
}

void LineLayoutTest::md_byte_order_mark_before_a_heading() {
    QFETCH(QByteArray, markdown);
    QFETCH(QStringList, words);

    // Each row gets its own file name, since a PDF left by the row before would bring up a
    // question for which no answer is queued.
    const QString name = QStringLiteral("bom-%1").arg(QTest::currentDataTag()).replace(u' ', u'-');
    const QString input = file(name + QStringLiteral(".md"));
    write_bytes(input, markdown);
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.window->md_to_pdf();
    QCOMPARE(w.prompts->messages(QStringLiteral("critical")), QStringList());

    QStringList drawn;
    for (const PdfWord& word : pdf_words(file(name + QStringLiteral(".pdf"))).value(0)) {
        drawn << word.text;
    }
    // The PDF's text cannot tell whether a mark was kept, so the lines are also made directly from
    // the same bytes. They are joined with blanks because the expected list is split into words,
    // while a line can hold several.
    QStringList lines;
    for (const QString& line : markdown_lines(decode_text(markdown, input))) {
        if (!is_blank_line(line)) lines << line;
    }
    QCOMPARE(lines.join(QLatin1Char(' ')), words.join(QLatin1Char(' ')));
    // The PDF's text holds no mark: it is drawn, but Qt maps no text to it.
    for (QString& word : words) word.remove(QChar(0xFEFF));
    QCOMPARE(drawn, words);
}

void LineLayoutTest::md_dialog_and_layout() {
    const QString input = file(QStringLiteral("readme.md"));
    write_bytes(input, "# Heading\n\nSome *text* here.\n\n* first\n* second\n");
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.window->md_to_pdf();

    const PromptCall open = w.prompts->calls.value(0);
    QCOMPARE(open.title, QStringLiteral("Select Markdown File"));
    QCOMPARE(open.folder, QString());
    QCOMPARE(open.filter, QStringLiteral("Markdown Files (*.md)"));
    const QString output = file(QStringLiteral("readme.pdf"));
    QCOMPARE(w.status(), QStringLiteral("Saved: ") + output);
    QCOMPARE(w.prompts->messages(QStringLiteral("information")),
             QStringList{QStringLiteral("Markdown converted to PDF!")});

    const QList<PdfWord> words = pdf_words(output).value(0);
    QStringList texts;
    for (const PdfWord& word : words) texts << word.text;
    QCOMPARE(texts, (QStringList{"Heading", "Some", "text", "here.", "first", "second"}));
    // One step apart although the HTML held tag-only lines between them.
    QCOMPARE(words[1].box.bottom() - words[0].box.bottom(), 15.0);
    // Words 1 to 3 share the paragraph's line, so word 4, the first list item, is one step below
    // word 1.
    QCOMPARE(words[4].box.bottom() - words[1].box.bottom(), 15.0);
    QCOMPARE(words[5].box.bottom() - words[4].box.bottom(), 15.0);
}

void LineLayoutTest::md_corpus_documents_convert_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const QString folder = corpus_folder(QStringLiteral("md"));
    // QSKIP in the data method skips the test as a whole, so a checkout without the corpus does
    // not fail.
    if (folder.isEmpty()) QSKIP("corpus not present");
    QTest::newRow("english") << folder + QStringLiteral("/system-design-primer/README.md")
                             << QStringLiteral("System Design Primer");
    QTest::newRow("japanese") << folder + QStringLiteral("/the-art-of-command-line/README-ja.md")
                              << QString::fromUtf8(
                                     "\xE3\x82\xB3\xE3\x83\x9E\xE3\x83\xB3\xE3\x83\x89");
}

void LineLayoutTest::md_corpus_documents_convert() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // The document is copied so that the PDF is written beside the copy in the temporary folder
    // and not into the corpus.
    const QString input = file(QStringLiteral("corpus.md"));
    QFile::remove(input);
    QFile::remove(file(QStringLiteral("corpus.pdf")));  // of the previous row
    // QFile::copy does not overwrite and returns false if the target exists, which is why the
    // previous row's copy is removed first.
    QVERIFY(QFile::copy(path, input));
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.window->md_to_pdf();
    QCOMPARE(w.prompts->messages(QStringLiteral("critical")), QStringList());
    const QStringList pages = pdf_page_texts(file(QStringLiteral("corpus.pdf")));
    // Documents of this length must fill several pages. This also keeps the loop below from
    // passing on an empty list.
    QVERIFY(pages.size() > 5);
    QVERIFY(pages.join(QString()).contains(expected));
    for (const QString& page : pages) {
        // The text may hold "<" and "&" (in code, say), but no tag or reference the converter
        // wrote.
        static const QRegularExpression TAG(QStringLiteral(
            "</?(p|a|li|ul|ol|h[1-6]|code|pre|em|strong|table|tr|td|th|img|br)\\b[^<]*>"));
        QVERIFY2(!page.contains(TAG), qPrintable(TAG.match(page).captured()));
        // These are the forms in which the converter writes special characters. One left on a page
        // means that a piece of HTML was drawn without being decoded.
        for (const char* reference : {"&quot;", "&amp;", "&lt;", "&gt;", "&#"}) {
            QVERIFY2(!page.contains(QLatin1String(reference)), reference);
        }
    }
}

// ---- Word -> PDF ----

void LineLayoutTest::word_dialog_and_layout() {
    DocxWriter docx;
    // The heading is laid out as a line like any other, so it takes one step and the distance
    // measured at the end does not depend on its style.
    docx.add_heading(QStringLiteral("Report"), 0);
    docx.add_paragraph(QString());
    docx.add_paragraph(QStringLiteral("Body"));
    const QString input = file(QStringLiteral("report.docx"));
    write_bytes(input, docx.package());
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.window->word_to_pdf();

    const PromptCall open = w.prompts->calls.value(0);
    QCOMPARE(open.title, QStringLiteral("Select Word File"));
    QCOMPARE(open.folder, QString());
    QCOMPARE(open.filter, QStringLiteral("Word Files (*.docx)"));
    const QString output = file(QStringLiteral("report.pdf"));
    QCOMPARE(w.status(), QStringLiteral("Saved: ") + output);
    QCOMPARE(w.prompts->messages(QStringLiteral("information")),
             QStringList{QStringLiteral("Word converted to PDF!")});
    const QList<PdfWord> words = pdf_words(output).value(0);
    QCOMPARE(words.size(), 2);
    // From the heading over the empty paragraph to the body are two steps of 20.
    QCOMPARE(words[1].box.bottom() - words[0].box.bottom(), 40.0);  // the empty paragraph's line
}

void LineLayoutTest::word_thirty_seven_paragraphs_take_two_pages() {
    DocxWriter docx;
    for (const QString& line : numbered_lines(37)) docx.add_paragraph(line);
    const QString input = file(QStringLiteral("thirty_seven.docx"));
    write_bytes(input, docx.package());
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.window->word_to_pdf();

    // Repeats the 36-line limit of the Word layout through a real package, so it also covers that
    // each paragraph gives exactly one line.
    const QList<QList<PdfWord>> pages = pdf_words(file(QStringLiteral("thirty_seven.pdf")));
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages[0].size(), 36);
    QCOMPARE(pages[1].size(), 1);
    QCOMPARE(pages[1][0].text, QStringLiteral("Line37"));
    QCOMPARE(pages[1][0].box.bottom(), pages[0][0].box.bottom());  // at y = 750 again
}

void LineLayoutTest::word_broken_documents_fail_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    const QString folder = corpus_folder(QStringLiteral("docx/poi"));
    if (folder.isEmpty()) QSKIP("corpus not present");
    // The two rows fail for different reasons, and the test looks for the reason in the message,
    // so a general "cannot read" would not be enough.
    QTest::newRow("encrypted") << folder + QStringLiteral("/bug53475-password-is-pass.docx")
                               << QStringLiteral("protected by a password");
    QTest::newRow("truncated") << folder + QStringLiteral("/truncated62886.docx")
                               << QStringLiteral("not a zip archive");
}

void LineLayoutTest::word_broken_documents_fail() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    const QString input = file(QStringLiteral("broken.docx"));
    // Both rows use the same name, and QFile::copy would refuse to replace the first row's file.
    QFile::remove(input);
    QVERIFY(QFile::copy(path, input));
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.window->word_to_pdf();

    const QStringList errors = w.prompts->messages(QStringLiteral("critical"));
    QCOMPARE(errors.size(), 1);
    // The message begins with the path of the file the user chose and gives the reason after it,
    // so the two parts are checked separately.
    QVERIFY2(errors[0].startsWith(QStringLiteral("Cannot read ") + input), qPrintable(errors[0]));
    QVERIFY2(errors[0].contains(reason), qPrintable(errors[0]));
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    // Neither row may leave a PDF behind. As both fail, no earlier run can have made this one
    // either.
    QVERIFY(!QFileInfo::exists(file(QStringLiteral("broken.pdf"))));
}

// Provides main with an application object, which the windows and fonts need. The class with
// Q_OBJECT is defined in a .cpp file, so the .moc file that moc makes from it has to be included
// after the class, at the end.
QTEST_MAIN(LineLayoutTest)
#include "test_line_layout.moc"
