// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/line_layout.h"

#include "common/failure.h"
#include "common/html_text.h"
#include "convert/docx.h"
#include "convert/text_sources.h"
#include "convert_test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumark;
using namespace vellumark::testing;

Q_DECLARE_METATYPE(vellumark::LineLayoutUse)

namespace {

QStringList numbered_lines(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i) lines << QStringLiteral("Line%1").arg(i);
    return lines;
}

const QString EMOJI = QString::fromUtf8("\xF0\x9F\x98\x80");  // outside the BMP: two UTF-16 units

}  // namespace

class LineLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pages_and_baselines_data();
    void pages_and_baselines();
    void blank_lines_drawn_or_skipped_data();
    void blank_lines_drawn_or_skipped();
    void cut_counts_code_points_data();
    void cut_counts_code_points();
    void long_line_is_cut_not_wrapped();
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
    void md_dialog_and_layout();
    void md_corpus_documents_convert_data();
    void md_corpus_documents_convert();

    void word_dialog_and_layout();
    void word_thirty_seven_paragraphs_take_two_pages();
    void word_broken_documents_fail_data();
    void word_broken_documents_fail();

private:
    QTemporaryDir temp_;
    QString file(const QString& name) const { return temp_.filePath(name); }
};

void LineLayoutTest::initTestCase() {
    QVERIFY(temp_.isValid());
    qputenv("TMPDIR", QFile::encodeName(temp_.path()));
}

void LineLayoutTest::pages_and_baselines_data() {
    QTest::addColumn<LineLayoutUse>("use");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QList<int>>("per_page");

    QTest::newRow("text one page") << TEXT_LINE_LAYOUT << 47 << QList<int>{47};
    QTest::newRow("text two pages") << TEXT_LINE_LAYOUT << 50 << QList<int>{47, 3};
    QTest::newRow("word one page") << WORD_LINE_LAYOUT << 36 << QList<int>{36};
    QTest::newRow("word two pages") << WORD_LINE_LAYOUT << 37 << QList<int>{36, 1};
    QTest::newRow("markdown three pages") << MARKDOWN_LINE_LAYOUT << 95 << QList<int>{47, 47, 1};
}

void LineLayoutTest::pages_and_baselines() {
    QFETCH(LineLayoutUse, use);
    QFETCH(int, lines);
    QFETCH(QList<int>, per_page);

    const QString pdf = file(QStringLiteral("layout.pdf"));
    lay_out_lines(pdf, numbered_lines(lines), use);

    const QList<QList<PdfWord>> pages = pdf_words(pdf);
    QCOMPARE(pages.size(), per_page.size());
    int number = 1;
    double depth = -1;  // how far poppler's boxes reach below the baseline
    for (qsizetype p = 0; p < pages.size(); ++p) {
        QCOMPARE(pages[p].size(), per_page[p]);
        for (qsizetype i = 0; i < pages[p].size(); ++i) {
            const PdfWord& word = pages[p][i];
            QCOMPARE(word.text, QStringLiteral("Line%1").arg(number++));
            QVERIFY2(qAbs(word.box.left() - 50) < 0.01,
                     qPrintable(QString::number(word.box.left())));
            const double baseline_from_top = 792 - (750 - use.line_step * double(i));
            const double below = word.box.bottom() - baseline_from_top;
            if (depth < 0) depth = below;
            QVERIFY2(below > 0 && below < 4, qPrintable(QString::number(below)));
            QVERIFY2(qAbs(below - depth) < 0.01, qPrintable(word.text));
        }
    }
}

void LineLayoutTest::blank_lines_drawn_or_skipped_data() {
    QTest::addColumn<LineLayoutUse>("use");
    QTest::addColumn<QList<double>>("gaps");  // baseline distance from "a" to "b" to "c"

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

    const QList<PdfWord> words = pdf_words(pdf).value(0);
    QCOMPARE(words.size(), 3);
    QCOMPARE(words[1].box.bottom() - words[0].box.bottom(), gaps[0]);
    QCOMPARE(words[2].box.bottom() - words[1].box.bottom(), gaps[1]);
}

void LineLayoutTest::cut_counts_code_points_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("drawn");

    // Narrow letters, so that all 90 stand on the page (wider ones run past its right edge).
    const QString hundred = QString(100, QLatin1Char('i'));
    QTest::newRow("100 characters") << hundred << QString(90, QLatin1Char('i'));
    QTest::newRow("emoji is the 90th")
        << QString(89, QLatin1Char('l')) + EMOJI + QStringLiteral("lll")
        << QString(89, QLatin1Char('l')) + EMOJI;
    QTest::newRow("emoji before the cut")
        << EMOJI + QString(95, QLatin1Char('i')) << EMOJI + QString(89, QLatin1Char('i'));
    QTest::newRow("short line unchanged")
        << QStringLiteral("  two leading blanks") << QStringLiteral("  two leading blanks");
}

void LineLayoutTest::cut_counts_code_points() {
    QFETCH(QString, line);
    QFETCH(QString, drawn);

    QCOMPARE(first_code_points(line, LINE_CUT), drawn);

    // The page shows exactly what the line's first 90 code points alone would show.
    const QString cut = file(QStringLiteral("cut.pdf"));
    const QString alone = file(QStringLiteral("alone.pdf"));
    lay_out_lines(cut, {line}, TEXT_LINE_LAYOUT);
    lay_out_lines(alone, {drawn}, TEXT_LINE_LAYOUT);
    const QImage shown = render_pdf_page(cut, 0, 100);
    QCOMPARE(shown, render_pdf_page(alone, 0, 100));

    QString without_emoji = drawn;
    without_emoji.remove(EMOJI);
    // Qt writes no text mapping for characters beyond the BMP: they are drawn, not extracted.
    QCOMPARE(pdf_page_texts(cut).value(0).trimmed(), without_emoji.trimmed());
    if (without_emoji != drawn) {
        // and the emoji itself is drawn, not dropped or halved
        lay_out_lines(alone, {without_emoji}, TEXT_LINE_LAYOUT);
        QVERIFY(shown != render_pdf_page(alone, 0, 100));
        lay_out_lines(alone, {without_emoji + EMOJI.left(1)}, TEXT_LINE_LAYOUT);
        QVERIFY(shown != render_pdf_page(alone, 0, 100));
    }
}

void LineLayoutTest::long_line_is_cut_not_wrapped() {
    const QString pdf = file(QStringLiteral("long.pdf"));
    lay_out_lines(pdf, {QString(100, QLatin1Char('l')), QStringLiteral("next")}, TEXT_LINE_LAYOUT);
    const QList<PdfWord> words = pdf_words(pdf).value(0);
    QCOMPARE(words.size(), 2);
    QCOMPARE(words[0].text, QString(90, QLatin1Char('l')));
    QCOMPARE(words[1].text, QStringLiteral("next"));
    QCOMPARE(words[1].box.bottom() - words[0].box.bottom(), 15.0);
}

void LineLayoutTest::blank_markdown_line_at_the_bottom_begins_a_page() {
    const QString pdf = file(QStringLiteral("md-blank.pdf"));
    QStringList lines = numbered_lines(47);
    lay_out_lines(pdf, lines, MARKDOWN_LINE_LAYOUT);
    QCOMPARE(pdf_page_count(pdf), 1);
    lines << QString();
    lay_out_lines(pdf, lines, MARKDOWN_LINE_LAYOUT);
    QCOMPARE(pdf_page_count(pdf), 2);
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
    QCOMPARE(words[1].box.left(), 86.0);  // the first half-inch stop
    QCOMPARE(words[2].text, QStringLiteral("upper"));
    QCOMPARE(words[3].text, QStringLiteral("lower"));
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
    QCOMPARE(w.prompts->calls.size(), 2);
    QCOMPARE(w.prompts->calls[1].kind, QStringLiteral("information"));
    QCOMPARE(w.prompts->calls[1].title, QStringLiteral("Success"));
    QCOMPARE(w.prompts->calls[1].label, QStringLiteral("TXT converted to PDF!"));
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
    write_bytes(cr, "alpha\rbeta\r\rgamma\r");
    ScriptedWindow w;
    for (const QString& input : {lf, crlf, cr}) w.prompts->files.push_back({input});
    for (int i = 0; i < 3; ++i) w.window->txt_to_pdf();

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
    QCOMPARE(expected.size(), 3);
    QCOMPARE(layout(file(QStringLiteral("crlf.pdf"))), expected);
    QCOMPARE(layout(file(QStringLiteral("cr.pdf"))), expected);
}

void LineLayoutTest::txt_byte_order_mark_counts_as_first_character() {
    const QString input = file(QStringLiteral("bom.txt"));
    write_bytes(input, "\xEF\xBB\xBF" + QByteArray(100, 'l'));
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.window->txt_to_pdf();
    const QString text = pdf_page_texts(file(QStringLiteral("bom.pdf"))).value(0);
    QCOMPARE(text.count(QLatin1Char('l')), 89);
}

void LineLayoutTest::txt_invalid_utf8_keeps_status_and_output() {
    const QString input = file(QStringLiteral("latin1.txt"));
    const QString output = file(QStringLiteral("latin1.pdf"));
    write_bytes(input, "caf\xE9\n");
    write_bytes(output, "an older PDF");
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.prompts->answers.push_back(QMessageBox::Yes);
    w.window->txt_to_pdf();

    QCOMPARE(kinds(*w.prompts), (QStringList{"open", "question", "critical"}));
    QCOMPARE(w.prompts->messages(QStringLiteral("critical")),
             QStringList{input + QStringLiteral(" is not valid UTF-8 text")});
    QCOMPARE(w.prompts->calls.last().title, QStringLiteral("Error"));
    QVERIFY(w.prompts->messages(QStringLiteral("information")).isEmpty());
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    QCOMPARE(read_bytes(output), QByteArray("an older PDF"));
}

void LineLayoutTest::txt_extension_in_folder_name_fails() {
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
    QVERIFY(!QFileInfo::exists(file(QStringLiteral("drafts.pdf"))));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
}

void LineLayoutTest::output_never_replaces_input_data() {
    QTest::addColumn<QString>("conversion");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("output");

    QTest::newRow("txt in capitals") << "txt"
                                     << "READ.TXT"
                                     << "READ.TXT.pdf";
    QTest::newRow("txt without extension") << "txt"
                                           << "README"
                                           << "README.pdf";
    QTest::newRow("txt twice") << "txt"
                               << "a.txt.txt"
                               << "a.pdf.pdf";
    QTest::newRow("md in capitals") << "md"
                                    << "NOTES.MD"
                                    << "NOTES.MD.pdf";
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
    const QStringList before =
        QDir(temp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    ScriptedWindow w;
    w.prompts->files.push_back({});
    if (conversion == QLatin1String("word")) w.window->word_to_pdf();
    if (conversion == QLatin1String("txt")) w.window->txt_to_pdf();
    if (conversion == QLatin1String("md")) w.window->md_to_pdf();
    QCOMPARE(w.prompts->calls.size(), 1);
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    QCOMPARE(QDir(temp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// ---- Markdown -> PDF ----

void LineLayoutTest::markdown_becomes_plain_lines() {
    const QStringList lines = markdown_lines(QStringLiteral(
        "# The *Title*\n\nA paragraph with **bold** and `code`.\n\n- one\n- two &amp; three\n"));
    QStringList drawn;
    for (const QString& line : lines) {
        if (!is_blank_line(line)) drawn << line;
    }
    QCOMPARE(drawn, (QStringList{QStringLiteral("The Title"),
                                 QStringLiteral("A paragraph with bold and code."),
                                 QStringLiteral("one"), QStringLiteral("two &amp; three")}));
    // The list's own tags stood on lines of their own and left them blank.
    QVERIFY(lines.size() > drawn.size());
}

void LineLayoutTest::markdown_markup_removed_across_lines() {
    QCOMPARE(html_to_text(QStringLiteral("<span\nclass=\"x\">kept</span>\n<br/>")),
             QStringLiteral("kept\n"));
    QCOMPARE(html_to_text(QStringLiteral("a < b and <<c>")), QStringLiteral("a < b and <"));
    // A picture inlined as a data URL makes one tag of many millions of characters.
    const QString picture = QStringLiteral("<img src=\"data:image/png;base64,%1\">")
                                .arg(QString(20'000'000, QLatin1Char('A')));
    QCOMPARE(html_to_text(QStringLiteral("<p>") + picture + QStringLiteral("x <b>y</b></p>")),
             QStringLiteral("x y"));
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
    QCOMPARE(words[4].box.bottom() - words[1].box.bottom(), 15.0);
    QCOMPARE(words[5].box.bottom() - words[4].box.bottom(), 15.0);
}

void LineLayoutTest::md_corpus_documents_convert_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const QString folder = corpus_folder(QStringLiteral("md"));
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
    const QString input = file(QStringLiteral("corpus.md"));
    QFile::remove(input);
    QFile::remove(file(QStringLiteral("corpus.pdf")));  // of the previous row
    QVERIFY(QFile::copy(path, input));
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.window->md_to_pdf();
    QCOMPARE(w.prompts->messages(QStringLiteral("critical")), QStringList());
    const QStringList pages = pdf_page_texts(file(QStringLiteral("corpus.pdf")));
    QVERIFY(pages.size() > 5);
    QVERIFY(pages.join(QString()).contains(expected));
    for (const QString& page : pages) {
        QVERIFY(!page.contains(QLatin1String("</")));
        QVERIFY(!page.contains(QLatin1String("<p>")));
    }
}

// ---- Word -> PDF ----

void LineLayoutTest::word_dialog_and_layout() {
    DocxWriter docx;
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
    QTest::newRow("encrypted") << folder + QStringLiteral("/bug53475-password-is-pass.docx")
                               << QStringLiteral("protected by a password");
    QTest::newRow("truncated") << folder + QStringLiteral("/truncated62886.docx")
                               << QStringLiteral("not a zip archive");
}

void LineLayoutTest::word_broken_documents_fail() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    const QString input = file(QStringLiteral("broken.docx"));
    QFile::remove(input);
    QVERIFY(QFile::copy(path, input));
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.window->word_to_pdf();

    const QStringList errors = w.prompts->messages(QStringLiteral("critical"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith(QStringLiteral("Cannot read ") + input), qPrintable(errors[0]));
    QVERIFY2(errors[0].contains(reason), qPrintable(errors[0]));
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    QVERIFY(!QFileInfo::exists(file(QStringLiteral("broken.pdf"))));
}

QTEST_MAIN(LineLayoutTest)
#include "test_line_layout.moc"
