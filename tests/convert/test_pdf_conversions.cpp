// SPDX-License-Identifier: GPL-3.0-or-later
// PDF pages as PNG pictures, and a PDF's text as a Word document.
#include "convert/docx.h"
#include "convert/pdf_pages.h"
#include "convert_test_support.h"

#include <QDir>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// Numbers from 1, so pages_named(3) gives "Page 1", "Page 2", "Page 3". Each string becomes the
// text of one page in write_text_pdf.
QStringList pages_named(int count, const QString& prefix = QStringLiteral("Page")) {
    QStringList pages;
    for (int i = 1; i <= count; ++i) pages << QStringLiteral("%1 %2").arg(prefix).arg(i);
    return pages;
}

// Hidden files are included because a picture named after ".hidden.pdf" is itself hidden. Folders
// are not, so "out" does not show up when work_ is listed.
QStringList files_in(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// The comparison adds 1 for each pixel darker than middle grey and 0 otherwise. A picture that
// failed to load has no rows and counts as 0, so the "more than" checks fail for it.
int dark_pixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) < 128;
    }
    return count;
}

}  // namespace

// Most tests here script a window, run one handler and then read three things back: the prompts it
// showed, the status line and the files on disk. The images_ tests write into a separate chosen
// folder, while the word_ tests expect the result beside the input. The huge page test calls the
// renderer directly, and the tests on corpus documents are skipped where the corpus is absent.
class PdfConversionsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void images_dialogs_names_and_messages();
    void images_stems_data();
    void images_stems();
    void images_tenth_page_has_no_leading_zero();
    void images_second_run_overwrites();
    void images_huge_page_is_rendered_smaller();
    void images_unreadable_pdf_data();
    void images_unreadable_pdf();
    void images_folder_gone_is_told_before_rendering();
    void images_cancelled_dialogs_data();
    void images_cancelled_dialogs();
    void images_corpus_document();

    void word_heading_and_one_paragraph_per_page();
    void word_output_names_data();
    void word_output_names();
    void word_unreadable_pdf_writes_nothing();
    void word_cancelled_dialog();
    void word_corpus_document_keeps_page_text();

private:
    QTemporaryDir temp_;
    QString work_;  // a fresh folder for each test function
    QString file(const QString& name) const { return QDir(work_).filePath(name); }
    // Writes the file as well as naming it; each string in `pages` is one page.
    QString pdf_with_pages(const QString& name, const QStringList& pages) const {
        write_text_pdf(file(name), pages);
        return file(name);
    }
    // Safe to call again for the same test, since mkpath() also succeeds when the folder is there.
    QString out_folder() const {
        const QString folder = file(QStringLiteral("out"));
        QDir().mkpath(folder);
        return folder;
    }
};

void PdfConversionsTest::initTestCase() {
    QVERIFY(temp_.isValid());
    // Sends temporary files made through Qt on Unix into temp_, which is deleted when the test
    // object goes.
    qputenv("TMPDIR", QFile::encodeName(temp_.path()));
}

void PdfConversionsTest::init() {
    // Static, so the number goes on rising between calls and each test function and data row
    // starts in an empty folder.
    static int count = 0;
    work_ = temp_.filePath(QStringLiteral("t%1").arg(++count));
    QVERIFY(QDir().mkpath(work_));
}

// ---- PDF -> PNG ----

void PdfConversionsTest::images_dialogs_names_and_messages() {
    const QString pdf = pdf_with_pages(QStringLiteral("report.pdf"), pages_named(3));
    const QString folder = out_folder();
    ScriptedWindow w;
    w.prompts->files.push_back({pdf});
    w.prompts->folders.push_back(folder);
    w.window->pdf_to_images();

    // QCOMPARE leaves the test function when it fails, so this check also guards the indexing of
    // calls 0 to 2 below.
    QCOMPARE(w.prompts->calls.size(), 3);
    const PromptCall open = w.prompts->calls[0];
    QCOMPARE(open.kind, QStringLiteral("open"));
    QCOMPARE(open.title, QStringLiteral("Select PDF"));
    // An empty start folder: the handler names no place of its own for the dialog to open in.
    QCOMPARE(open.folder, QString());
    QCOMPARE(open.filter, QStringLiteral("PDF Files (*.pdf)"));
    const PromptCall choose = w.prompts->calls[1];
    QCOMPARE(choose.kind, QStringLiteral("folder"));
    QCOMPARE(choose.title, QStringLiteral("Select Output Directory"));
    QCOMPARE(choose.folder, QString());
    QCOMPARE(w.prompts->calls[2].kind, QStringLiteral("information"));
    QCOMPARE(w.prompts->calls[2].title, QStringLiteral("Success"));
    QCOMPARE(w.prompts->calls[2].label, QStringLiteral("Extracted 3 pages!"));
    QCOMPARE(w.status(), QStringLiteral("Saved to: ") + folder);

    QCOMPARE(files_in(folder),
             (QStringList{"report_page_1.png", "report_page_2.png", "report_page_3.png"}));
    for (int n = 1; n <= 3; ++n) {
        const QImage page(QDir(folder).filePath(QStringLiteral("report_page_%1.png").arg(n)));
        QCOMPARE(page.size(), QSize(1275, 1650));  // US Letter at 150 dpi
        // The right size alone would also fit a blank page.
        QVERIFY(dark_pixels(page) > 100);          // the page's text is there
    }
}

// Only the last extension is dropped, whatever its case: "a.b.pdf" keeps "a.b", and ".hidden.pdf"
// keeps ".hidden" and is not mistaken for a name that is all extension.
void PdfConversionsTest::images_stems_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("picture");
    QTest::newRow("two dots") << "a.b.pdf"
                              << "a.b_page_1.png";
    QTest::newRow("capitals") << "scan.PDF"
                              << "scan_page_1.png";
    QTest::newRow("no extension") << "plain"
                                  << "plain_page_1.png";
    QTest::newRow("leading dot") << ".hidden.pdf"
                                 << ".hidden_page_1.png";
}

void PdfConversionsTest::images_stems() {
    QFETCH(QString, name);
    QFETCH(QString, picture);
    const QString pdf = pdf_with_pages(name, pages_named(1));
    const QString folder = out_folder();
    ScriptedWindow w;
    w.prompts->files.push_back({pdf});
    w.prompts->folders.push_back(folder);
    w.window->pdf_to_images();
    // Compares the whole folder, so an extra file left behind fails as surely as a wrong name.
    QCOMPARE(files_in(folder), QStringList{picture});
}

// Eleven pages are enough to reach two-digit numbers, where padding would turn page 1 into "01".
void PdfConversionsTest::images_tenth_page_has_no_leading_zero() {
    const QString pdf = pdf_with_pages(QStringLiteral("long.pdf"), pages_named(11));
    const QString folder = out_folder();
    ScriptedWindow w;
    w.prompts->files.push_back({pdf});
    w.prompts->folders.push_back(folder);
    w.window->pdf_to_images();
    QCOMPARE(w.prompts->messages(QStringLiteral("information")),
             QStringList{QStringLiteral("Extracted 11 pages!")});
    const QStringList names = files_in(folder);
    QCOMPARE(names.size(), 11);
    QVERIFY(names.contains(QStringLiteral("long_page_10.png")));
    QVERIFY(names.contains(QStringLiteral("long_page_11.png")));
    QVERIFY(!names.contains(QStringLiteral("long_page_01.png")));
}

void PdfConversionsTest::images_second_run_overwrites() {
    const QString folder = out_folder();
    const QString picture = QDir(folder).filePath(QStringLiteral("doc_page_1.png"));
    // Put there so that the first round already has something to replace; both rounds then ask the
    // same question and need a Yes.
    write_bytes(picture, "stale");

    const QString pdf = file(QStringLiteral("doc.pdf"));
    QList<int> inked;
    // The same PDF path is rewritten with other text in each round, so both rounds write to the
    // same picture name.
    for (const QString& text : {QStringLiteral("x"), QStringLiteral("a much longer first line")}) {
        write_text_pdf(pdf, {text});
        // A new window per round starts with no recorded calls, so the message checks below see
        // this round only.
        ScriptedWindow w;
        w.prompts->files.push_back({pdf});
        w.prompts->folders.push_back(folder);
        w.prompts->answers.push_back(QMessageBox::Yes);
        w.window->pdf_to_images();
        QCOMPARE(w.prompts->messages(QStringLiteral("critical")), QStringList());
        QCOMPARE(w.prompts->messages(QStringLiteral("question")),
                 QStringList{picture + QStringLiteral(" already exists.\n\nOverwrite?")});
        inked << dark_pixels(QImage(picture));
    }
    QVERIFY(inked[0] > 0);
    // The second text has 20 letters against a single "x". Had the first picture stayed in place,
    // both counts would be equal.
    QVERIFY(inked[1] > inked[0] * 5);  // the second run's page replaced the first's
    QCOMPARE(files_in(folder), QStringList{QStringLiteral("doc_page_1.png")});
}

void PdfConversionsTest::images_huge_page_is_rendered_smaller() {
    const QString pdf = file(QStringLiteral("poster.pdf"));
    {
        QPdfWriter writer(pdf);
        // At 150 dpi this page would be 15000 x 15000, or 225 million pixels.
        writer.setPageSize(QPageSize(QSizeF(7200, 7200), QPageSize::Point));  // 100 inches
        // One unit is then one point, so the 3600-unit square below covers the upper left quarter
        // of the page.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, 3600, 3600), Qt::black);
    }
    const QList<QByteArray> pngs = render_pages_as_png(pdf);
    QCOMPARE(pngs.size(), 1);
    QImage page;
    QVERIFY(page.loadFromData(pngs[0], "png"));
    // Multiplied as double, because the product of two int sides could overflow.
    QVERIFY(double(page.width()) * page.height() <= MAX_PAGE_PIXELS);
    // The lower bound keeps the renderer from shrinking more than the limit requires.
    QVERIFY(double(page.width()) * page.height() > MAX_PAGE_PIXELS * 0.99);
    QCOMPARE(page.pixelColor(10, 10), QColor(Qt::black));
    // Black near one corner and white near the opposite one show that the whole page was scaled
    // down; a picture cut from the upper left quarter would be black at both points.
    QCOMPARE(page.pixelColor(page.width() - 10, page.height() - 10), QColor(Qt::white));
}

void PdfConversionsTest::images_unreadable_pdf_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reason");
    // An empty source tells the test to write its own unreadable file.
    QTest::newRow("not a PDF") << QString() << QStringLiteral("not a readable PDF file");
    const QString broken = corpus_folder(QStringLiteral("pdf/broken/qpdf"));
    // The row exists only where the corpus does, so the test still runs its first row without it.
    if (!broken.isEmpty()) {
        QTest::newRow("needs a password") << broken + QStringLiteral("/20-pages.pdf")
                                          << QStringLiteral("protected by a password");
    }
}

void PdfConversionsTest::images_unreadable_pdf() {
    QFETCH(QString, source);
    QFETCH(QString, reason);
    const QString pdf = file(QStringLiteral("input.pdf"));
    if (source.isEmpty()) {
        // Starts with a valid PDF header, so a check of the first bytes alone would accept it.
        write_bytes(pdf, "%PDF-1.4\nnothing useful here\n");
    } else {
        QVERIFY(QFile::copy(source, pdf));
    }
    const QString folder = out_folder();
    ScriptedWindow w;
    w.prompts->files.push_back({pdf});
    w.prompts->folders.push_back(folder);
    w.window->pdf_to_images();
    // The replace() touches only the password row, turning ": protected by a password" into ": the
    // file is protected by a password". The other reason holds no such text and passes unchanged.
    QCOMPARE(w.prompts->messages(QStringLiteral("critical")),
             QStringList{QStringLiteral("Cannot open %1: %2")
                             .arg(pdf, reason)
                             .replace(QStringLiteral(": protected"),
                                      QStringLiteral(": the file is protected"))});
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    QVERIFY(files_in(folder).isEmpty());
}

// A folder removed after it was chosen: told at once, not after every page has been rendered.
void PdfConversionsTest::images_folder_gone_is_told_before_rendering() {
    const QString pdf = file(QStringLiteral("input.pdf"));
    // Both the input and the folder are bad here. Which one the message names shows which is
    // checked first.
    write_bytes(pdf, "%PDF-1.4\nnot even readable\n");
    // Only the path is made; the folder is never created, which to the handler looks the same as
    // one removed after the choice.
    const QString folder = file(QStringLiteral("gone"));
    ScriptedWindow w;
    w.prompts->files.push_back({pdf});
    w.prompts->folders.push_back(folder);
    w.window->pdf_to_images();
    QCOMPARE(w.prompts->messages(QStringLiteral("critical")),
             QStringList{QStringLiteral("Cannot write to %1: no such folder").arg(folder)});
}

void PdfConversionsTest::images_cancelled_dialogs_data() {
    QTest::addColumn<bool>("cancel_file");
    QTest::newRow("file dialog") << true;
    QTest::newRow("folder dialog") << false;
}

void PdfConversionsTest::images_cancelled_dialogs() {
    QFETCH(bool, cancel_file);
    const QString pdf = pdf_with_pages(QStringLiteral("c.pdf"), pages_named(1));
    // Taken once the PDF exists, so the later comparison shows only what the handler added or
    // removed.
    const QStringList before = files_in(work_);
    ScriptedWindow w;
    // An empty list is how the script plays a cancelled file dialog.
    w.prompts->files.push_back(cancel_file ? QStringList() : QStringList{pdf});
    // An empty path plays a cancelled folder dialog. In the other row it is not reached, as the
    // handler stops after one prompt.
    w.prompts->folders.push_back(QString());
    w.window->pdf_to_images();
    QCOMPARE(w.prompts->calls.size(), cancel_file ? 1 : 2);
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    QCOMPARE(files_in(work_), before);
}

void PdfConversionsTest::images_corpus_document() {
    const QString source = corpus_folder(QStringLiteral("pdf/real/pdf.js"));
    if (source.isEmpty()) QSKIP("corpus not present");
    const QString folder = out_folder();
    ScriptedWindow w;
    // Read straight from the corpus: the pictures go to the chosen folder, so nothing is written
    // beside the source.
    w.prompts->files.push_back({source + QStringLiteral("/tracemonkey.pdf")});
    w.prompts->folders.push_back(folder);
    w.window->pdf_to_images();
    QCOMPARE(w.prompts->messages(QStringLiteral("information")),
             QStringList{QStringLiteral("Extracted 14 pages!")});
    const QImage tenth(QDir(folder).filePath(QStringLiteral("tracemonkey_page_10.png")));
    QCOMPARE(tenth.size(), QSize(1275, 1650));
    QVERIFY(dark_pixels(tenth) > 10000);
}

// ---- PDF -> Word ----

void PdfConversionsTest::word_heading_and_one_paragraph_per_page() {
    // The middle page is left empty on purpose, to show what becomes of a page without text.
    const QString pdf = pdf_with_pages(
        QStringLiteral("book.pdf"),
        {QStringLiteral("First page\nsecond line"), QString(), QStringLiteral("Third page")});
    const QString docx = file(QStringLiteral("book.docx"));
    // An existing file that is no Word document: the question depends on its being there, not on
    // its content.
    write_bytes(docx, "an older document");
    ScriptedWindow w;
    w.prompts->files.push_back({pdf});
    w.prompts->answers.push_back(QMessageBox::Yes);
    w.window->pdf_to_word();

    QCOMPARE(kinds(*w.prompts), (QStringList{"open", "question", "information"}));
    const PromptCall open = w.prompts->calls[0];
    QCOMPARE(open.title, QStringLiteral("Select PDF"));
    QCOMPARE(open.folder, QString());
    QCOMPARE(open.filter, QStringLiteral("PDF Files (*.pdf)"));
    QCOMPARE(w.prompts->calls[1].label, docx + QStringLiteral(" already exists.\n\nOverwrite?"));
    QCOMPARE(w.prompts->calls[2].label, QStringLiteral("PDF converted to Word!"));
    QCOMPARE(w.status(), QStringLiteral("Saved: ") + docx);

    // A title, then one paragraph per page. The empty page keeps an empty paragraph, so page n
    // stays at index n, and a line break within a page stays inside its paragraph.
    const QList<DocxParagraph> expected{
        {QStringLiteral("Title"), QStringLiteral("Converted from PDF")},
        {QString(), QStringLiteral("First page\nsecond line")},
        {QString(), QString()},
        {QString(), QStringLiteral("Third page")}};
    QCOMPARE(read_docx(docx), expected);
}

// Each lower case ".pdf" in the name becomes ".docx", so "a.pdf.pdf" gives "a.docx.docx". Where
// there is none, as in "SCAN.PDF" or "letter", ".docx" is added at the end; otherwise the output
// would bear the input's own name.
void PdfConversionsTest::word_output_names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("output");
    QTest::newRow("lower case") << "notes.pdf"
                                << "notes.docx";
    QTest::newRow("capitals") << "SCAN.PDF"
                              << "SCAN.PDF.docx";
    QTest::newRow("no extension") << "letter"
                                  << "letter.docx";
    QTest::newRow("twice") << "a.pdf.pdf"
                           << "a.docx.docx";
}

void PdfConversionsTest::word_output_names() {
    QFETCH(QString, name);
    QFETCH(QString, output);
    const QString pdf = pdf_with_pages(name, pages_named(1));
    // Read before the conversion, to prove afterwards that the input was not overwritten by its
    // own output.
    const QByteArray original = read_bytes(pdf);
    ScriptedWindow w;
    w.prompts->files.push_back({pdf});
    // No answer is queued, because the fresh folder holds nothing under the output's name.
    w.window->pdf_to_word();
    QCOMPARE(w.status(), QStringLiteral("Saved: ") + file(output));
    QCOMPARE(read_bytes(pdf), original);
    QCOMPARE(read_docx(file(output)).value(1).text, QStringLiteral("Page 1"));
}

void PdfConversionsTest::word_unreadable_pdf_writes_nothing() {
    const QString pdf = file(QStringLiteral("junk.pdf"));
    write_bytes(pdf, "no PDF here");
    ScriptedWindow w;
    w.prompts->files.push_back({pdf});
    w.window->pdf_to_word();
    QCOMPARE(w.prompts->messages(QStringLiteral("critical")),
             QStringList{QStringLiteral("Cannot open %1: not a readable PDF file").arg(pdf)});
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    // A failed conversion must not leave an empty or partial document behind.
    QVERIFY(!QFileInfo::exists(file(QStringLiteral("junk.docx"))));
}

void PdfConversionsTest::word_cancelled_dialog() {
    ScriptedWindow w;
    // An empty selection, as when the dialog is cancelled.
    w.prompts->files.push_back({});
    w.window->pdf_to_word();
    QCOMPARE(w.prompts->calls.size(), 1);
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    QVERIFY(files_in(work_).isEmpty());
}

void PdfConversionsTest::word_corpus_document_keeps_page_text() {
    const QString source = corpus_folder(QStringLiteral("pdf/real/py-pdf"));
    if (source.isEmpty()) QSKIP("corpus not present");
    const QString pdf = file(QStringLiteral("paper.pdf"));
    // Copied first because the Word file is written beside its input, which would otherwise be the
    // corpus folder.
    QVERIFY(QFile::copy(source + QStringLiteral("/pdflatex-4-pages.pdf"), pdf));
    ScriptedWindow w;
    w.prompts->files.push_back({pdf});
    w.window->pdf_to_word();
    QCOMPARE(w.prompts->messages(QStringLiteral("critical")), QStringList());

    const QList<DocxParagraph> paragraphs = read_docx(file(QStringLiteral("paper.docx")));
    const QStringList pages = pdf_page_texts(pdf);
    QCOMPARE(pages.size(), 4);
    // Four pages and the title before them.
    QCOMPARE(paragraphs.size(), 5);
    for (int i = 0; i < 4; ++i) {
        // The conversion drops line ends at the end of a page, while pdf_page_texts may return
        // them, so they are cut here before comparing.
        QString page = pages[i];
        while (page.endsWith(QLatin1Char('\n'))) page.chop(1);
        // Without this, a page that yielded no text on either side would pass as equal.
        QVERIFY(!page.isEmpty());
        // Shifted by one to step over the title: page 0 is compared with paragraph 1.
        QCOMPARE(paragraphs[i + 1].text, page);
    }
}

QTEST_MAIN(PdfConversionsTest)
#include "test_pdf_conversions.moc"
