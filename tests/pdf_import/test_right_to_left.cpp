// SPDX-License-Identifier: GPL-3.0-or-later
// Right-to-left lines come in the order they are read: the reordering on its own, then through
// the engine with a fixture and with real files.
#include "pdf_fixtures.h"
#include "pdf_import/mupdf/logical_order.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

const QString MODULE_FOLDER = QStringLiteral(VELLUMARK_BINARY_DIR "/src");

// Each glyph of a line seen left to right, one character each unless a mark follows it.
QStringList glyphs_of(const QString& seen) {
    QStringList glyphs;
    for (const QChar c : seen) {
        if (c.isMark() && !glyphs.isEmpty()) {
            glyphs.back() += c;
        } else {
            glyphs.push_back(QString(c));
        }
    }
    return glyphs;
}

// The line as a page draws it: glyph k seen from the left at [10k, 10k + 8]. A mark is a glyph
// of its own drawn over the one before it; any other further character of a glyph lies at its
// end without an extent, as MuPDF gives the characters of a glyph that stands for several.
// `from_the_right` draws the glyphs right to left, each with its characters in order.
std::vector<DrawnChar> drawn_line(const QStringList& glyphs, bool from_the_right) {
    std::vector<std::vector<DrawnChar>> drawn;
    for (int k = 0; k < glyphs.size(); ++k) {
        const double left = 10.0 * k;
        std::vector<DrawnChar> glyph;
        const QList<uint> codes = glyphs[k].toUcs4();
        for (int i = 0; i < codes.size(); ++i) {
            const char32_t code = codes[i];
            if (i == 0) {
                glyph.push_back({code, left, left + 8});
            } else if (QChar::isMark(code)) {
                glyph.push_back({code, left + 2, left + 6});
            } else {
                glyph.push_back({code, left + 8, left + 8});
            }
        }
        drawn.push_back(glyph);
    }
    if (from_the_right) std::reverse(drawn.begin(), drawn.end());
    std::vector<DrawnChar> line;
    for (const auto& glyph : drawn) line.insert(line.end(), glyph.begin(), glyph.end());
    return line;
}

QString text_in_order(const std::vector<DrawnChar>& line, const std::vector<int>& order) {
    QString text;
    for (const int i : order) {
        const char32_t code = line.at(size_t(i)).code;
        text += QString::fromUcs4(&code, 1);
    }
    return text;
}

bool is_permutation(std::vector<int> order, size_t size) {
    std::sort(order.begin(), order.end());
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] != int(i)) return false;
    }
    return order.size() == size;
}

// A Letter page with one paragraph of `html` laid out by the toolkit, so that its runs are drawn
// the way a right-to-left paragraph is drawn: run by run, each run from its right end.
void write_html_pdf(const QString& path, const QString& html) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    document.setTextWidth(400);
    document.setHtml(html);
    painter.translate(72, 72);
    document.drawContents(&painter);
    if (!painter.end()) throw std::runtime_error("cannot write the HTML fixture");
}

// The imported paragraphs that hold text, without their surrounding blanks.
QStringList text_lines(const QTextDocument* document) {
    QStringList lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text().trimmed();
        if (!text.isEmpty()) lines << text;
    }
    return lines;
}

QTextCharFormat format_at(const QTextBlock& block, const QString& text) {
    const int at = block.text().indexOf(text);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = fragment.position() - block.position();
        if (at >= start && at < start + fragment.length()) return fragment.charFormat();
    }
    return {};
}

}  // namespace

class TestRightToLeft : public QObject, public ImportFolders {
    Q_OBJECT

private slots:
    void initTestCase() { start_run(); }
    void init() { start_case(); }

    void lines_come_in_reading_order_data() {
        QTest::addColumn<QStringList>("glyphs");  // seen left to right
        QTest::addColumn<QString>("logical");

        // Hebrew and Arabic letters are written here in the order the page shows them, from
        // the left; the expected text is in the order they are typed.
        const auto row = [](const char* name, const QString& seen, const QString& logical) {
            QTest::newRow(name) << glyphs_of(seen) << logical;
        };
        row("Hebrew", QStringLiteral("םלוע םולש"), QStringLiteral("שלום עולם"));
        row("Hebrew with a question mark and a trailing blank", QStringLiteral(" ?םלוכ"),
            QStringLiteral("כולם? "));
        row("Arabic", QStringLiteral("ةيبرعلا طوطخلا"), QStringLiteral("الخطوط العربية"));
        row("Arabic presentation forms", QStringLiteral("ﺔﻴﺑﺮﻌﻟا عاﻮﻧا"),
            QStringLiteral("اﻧﻮاع اﻟﻌﺮﺑﻴﺔ"));
        row("Hebrew with digits", QStringLiteral("קוחל 15 ףיעס"), QStringLiteral("סעיף 15 לחוק"));
        row("Hebrew with a number and brackets", QStringLiteral("קוחל )4()ב(15 ףיעס"),
            QStringLiteral("סעיף 15(ב)(4) לחוק"));
        row("Hebrew with a decimal number and a percent sign", QStringLiteral("תיבר 3.5% לש"),
            QStringLiteral("של 3.5% רבית"));
        row("Arabic with digits", QStringLiteral("2023 ماع"), QStringLiteral("عام 2023"));
        row("Arabic with a percentage", QStringLiteral("ماع 50%"), QStringLiteral("50% عام"));
        row("Hebrew with a Latin word", QStringLiteral("םלוע world םולש"),
            QStringLiteral("שלום world עולם"));
        row("Hebrew with a Latin word and a number", QStringLiteral("ןאכ Qt 6 םע"),
            QStringLiteral("עם Qt 6 כאן"));
        row("Hebrew with combining marks",
            QStringLiteral("\u05DD\u05D5\u05B9\u05DC\u05E9\u05B8\u05C1"),
            QStringLiteral("\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD"));
        row("mixed line starting with a Latin word", QStringLiteral("The word םולש means peace"),
            QStringLiteral("The word שלום means peace"));
        row("Hebrew around a longer Latin phrase", QStringLiteral("זאו Hello world רמא"),
            QStringLiteral("אמר Hello world ואז"));
        row("mixed line, its ends disagree, most letters Hebrew",
            QStringLiteral("Version 2 הנכותה לש"), QStringLiteral("של התוכנה Version 2"));
        row("mixed line, its ends disagree, most letters Latin", QStringLiteral("PDF files םיצבק"),
            QStringLiteral("PDF files קבצים"));
        // One glyph for lam and alef keeps the two in their order.
        QTest::newRow("Arabic ligature of two letters")
            << QStringList{QStringLiteral("م"), QStringLiteral("لا"), QStringLiteral("س")}
            << QStringLiteral("سلام");
        // A glyph whose text begins with letters of the other direction counts by its last.
        QTest::newRow("glyph holding text of both directions")
            << QStringList{QStringLiteral("حب h"), QStringLiteral("i"), QStringLiteral(" "),
                           QStringLiteral("ب"), QStringLiteral("ح")}
            << QStringLiteral("حب حب hi");
    }

    // Whether the page draws from the left or from the right, the line comes in reading order.
    void lines_come_in_reading_order() {
        QFETCH(QStringList, glyphs);
        QFETCH(QString, logical);
        for (const bool from_the_right : {false, true}) {
            const std::vector<DrawnChar> line = drawn_line(glyphs, from_the_right);
            const std::vector<int> order = logical_order(line);
            QVERIFY(is_permutation(order, line.size()));
            QCOMPARE(text_in_order(line, order), logical);
        }
    }

    void places_decide_the_order_data() {
        QTest::addColumn<QString>("drawn");        // characters in the order they are drawn
        QTest::addColumn<QList<double>>("edges");  // start and end of each along the line
        QTest::addColumn<QString>("logical");
        // A word processor draws a line's last blank first, over the full stop at its left end.
        QTest::newRow("last blank drawn over the full stop")
            << QStringLiteral(" .ינא") << QList<double>{329.69, 333.14, 329.57, 332.91, 332.91,
                                                        335.94, 335.94, 343.77, 343.73, 346.76}
            << QStringLiteral("אני. ");
        // Runs drawn left to right each, in an order of their own: the Hebrew word first.
        QTest::newRow("runs drawn out of order")
            << QStringLiteral("ףיעס 15")
            << QList<double>{30, 38, 40, 48, 50, 58, 60, 68, 20, 28, 0, 8, 10, 18}
            << QStringLiteral("סעיף 15");
        // A glyph without a place is taken as the rightmost.
        QTest::newRow("a place that is not a number")
            << QStringLiteral("אב")
            << QList<double>{std::numeric_limits<double>::quiet_NaN(), 8, 10, 18}
            << QStringLiteral("אב");
    }

    void places_decide_the_order() {
        QFETCH(QString, drawn);
        QFETCH(QList<double>, edges);
        QFETCH(QString, logical);
        const QList<uint> codes = drawn.toUcs4();
        QCOMPARE(edges.size(), 2 * codes.size());
        std::vector<DrawnChar> line;
        for (int i = 0; i < codes.size(); ++i) {
            line.push_back({char32_t(codes[i]), edges[2 * i], edges[2 * i + 1]});
        }
        QCOMPARE(text_in_order(line, logical_order(line)), logical);
    }

    void left_to_right_lines_keep_their_order_data() {
        QTest::addColumn<QStringList>("glyphs");
        QTest::addColumn<bool>("from_the_right");
        QTest::newRow("Latin") << glyphs_of(QStringLiteral("Hello, world")) << false;
        QTest::newRow("Latin drawn from the right")
            << glyphs_of(QStringLiteral("Hello, world")) << true;
        QTest::newRow("digits of both kinds")
            << glyphs_of(QStringLiteral("Total ١٢٣ and 45%")) << true;
        QTest::newRow("accents") << glyphs_of(QStringLiteral("déjà vu")) << true;
        QTest::newRow("ligature") << QStringList{QStringLiteral("ffi"), QStringLiteral("x")}
                                  << true;
        QTest::newRow("empty line") << QStringList{} << false;
    }

    // Left-to-right lines keep the order they were drawn in, even where it is not the order of
    // their places.
    void left_to_right_lines_keep_their_order() {
        QFETCH(QStringList, glyphs);
        QFETCH(bool, from_the_right);
        const std::vector<DrawnChar> line = drawn_line(glyphs, from_the_right);
        std::vector<int> drawn_order(line.size());
        std::iota(drawn_order.begin(), drawn_order.end(), 0);
        QCOMPARE(logical_order(line), drawn_order);
    }

    // The toolkit draws a right-to-left paragraph run by run, each from its right end; the
    // reordered line keeps each run's colour and weight on its own words.
    void runs_keep_their_formats() {
        VELLUMARK_REQUIRE_ENGINE();
        if (!QFontDatabase::writingSystems(QStringLiteral("DejaVu Sans"))
                 .contains(QFontDatabase::Hebrew)) {
            QSKIP("DejaVu Sans with Hebrew is not installed");
        }
        const QString path = QDir(scratch_).filePath(QStringLiteral("runs.pdf"));
        write_html_pdf(path, QStringLiteral("<p dir=\"rtl\">שלום <span style=\"color:#ff0000\">"
                                            "עולם</span> 2024 <b>מחר</b></p>"));
        Window window = make_window({MODULE_FOLDER});
        load(window, path);
        const QTextDocument* document = window.app->text_editor->document();
        QCOMPARE(text_lines(document), QStringList{QStringLiteral("שלום עולם 2024 מחר")});
        QTextBlock line = document->begin();
        while (line.isValid() && line.text().trimmed().isEmpty()) line = line.next();
        QCOMPARE(line.textDirection(), Qt::RightToLeft);
        QCOMPARE(format_at(line, QStringLiteral("שלום")).foreground().color(), QColor(0, 0, 0));
        QCOMPARE(format_at(line, QStringLiteral("עולם")).foreground().color(), QColor(255, 0, 0));
        QCOMPARE(format_at(line, QStringLiteral("2024")).foreground().color(), QColor(0, 0, 0));
        QCOMPARE(format_at(line, QStringLiteral("2024")).fontWeight(), int(QFont::Normal));
        QCOMPARE(format_at(line, QStringLiteral("מחר")).fontWeight(), int(QFont::Bold));
    }

    void real_files_read_in_logical_order_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("lines");
        // A word processor's Hebrew, each run drawn from its left end, runs in an order of
        // their own.
        QTest::newRow("Hebrew") << QStringLiteral("pdf.js/issue11656.pdf")
                                << QStringList{
                                       QStringLiteral("שלום עולם מה שלום כולם?"),
                                       QStringLiteral("אני יורד מן החוטים, אני כבר ילד אמיתי."),
                                       QStringLiteral("כמו כל הילדים."),
                                       QStringLiteral(
                                           "לחיוב פעולות אלה לפי סעיף 15(ב)(4) לחוק מבקר המדינה"),
                                   };
        // One Arabic word and one Latin one. The file's Arabic glyphs have no text but one,
        // which stands for the whole word, and the Latin word's first glyph stands for the
        // Arabic word as well; a glyph without text comes in as U+FFFD.
        const QString habibi =
            QStringLiteral("حَبيبي \uFFFD \uFFFD\uFFFD\uFFFD\uFFFD\uFFFDحَبيبي habibi");
        QTest::newRow("Arabic") << QStringLiteral("py-pdf/habibi.pdf") << QStringList{habibi};
        QTest::newRow("Arabic on pages turned four ways")
            << QStringLiteral("py-pdf/habibi-rotated.pdf")
            << QStringList{habibi, habibi, habibi, habibi};
    }

    void real_files_read_in_logical_order() {
        VELLUMARK_REQUIRE_ENGINE();
        QFETCH(QString, file);
        QFETCH(QStringList, lines);
        const QString path = QStringLiteral(VELLUMARK_CORPUS_DIR "/pdf/real/") + file;
        if (!QFileInfo::exists(path)) QSKIP("the corpus is not available");
        Window window = make_window({MODULE_FOLDER});
        load(window, path);
        const QTextDocument* document = window.app->text_editor->document();
        QCOMPARE(text_lines(document), lines);
        // The toolkit lays each of them out right to left, as the page shows it.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (!block.text().trimmed().isEmpty()) {
                QCOMPARE(block.textDirection(), Qt::RightToLeft);
            }
        }
    }
};

QTEST_MAIN(TestRightToLeft)
#include "test_right_to_left.moc"
