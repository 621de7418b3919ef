// SPDX-License-Identifier: GPL-3.0-or-later
// The qpdf page layer and the plain rules under the Merge/Split and Security tabs.
#include "common/failure.h"
#include "pages/output_names.h"
#include "pages/page_operations.h"
#include "pages/page_range.h"
#include "pages/password_bytes.h"
#include "pages/pdf_document.h"
#include "pdf_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <limits>
#include <memory>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// Tests the functions that merge, split, protect and unlock PDFs, and the small rules beside them:
// page ranges, output names and password forms. Fixtures are written into a fresh folder for each
// case or come from the corpus folder that the build names, and the PDFs produced are read back
// with qpdf or poppler. init must have run start_case before a slot uses path() or files(), and it
// skips the corpus slots when that folder is absent. Expected failures go through failure_of,
// which turns a Failure into text to compare.
const QString CORPUS = QStringLiteral(VELLUMARK_CORPUS_DIR);

// The tests build both the call and the expected message from these functions, so a Failure that
// quotes the path can be compared as text.
QString broken(const QString& name) { return CORPUS + QStringLiteral("/pdf/broken/") + name; }
QString real(const QString& name) { return CORPUS + QStringLiteral("/pdf/real/") + name; }

// Gives the description of the Failure that body throws, or an empty string when body returns
// normally, so comparing with an empty string is a check for success. Other exceptions are not
// caught here and pass on to the caller.
template <typename Body>
QString failure_of(Body&& body) {
    try {
        body();
    } catch (const Failure& failure) {
        return failure.description();
    }
    return {};
}

// One-page PDFs whose page n is 10000 + n points wide, so that the order of the pages of a merge
// shows which file each came from. Made from one written file, its width digits replaced in place
// (the cross-reference offsets stay right), because thousands are needed.
QStringList numbered_pdfs(const QString& folder, int count) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page =
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 10000 792] /Resources << >> >>");
    page.replaceKey("/Contents", pdf.newStream("0 0 m 100 100 l S"));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // A static ID keeps the written bytes the same from run to run.
    writer.setStaticID(true);
    writer.write();
    // The QByteArray below takes a copy of these bytes, so the width can be edited there without
    // touching qpdf's buffer.
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    QByteArray bytes(reinterpret_cast<const char*>(buffer->getBuffer()),
                     qsizetype(buffer->getSize()));
    const QByteArray box("/MediaBox [ 0 0 10000 ");
    // The searched text is 22 bytes long and ends in five digits and a blank. Stepping back 6 from
    // its end, to 16 bytes after its start, gives the position of the first digit.
    const qsizetype width_at = bytes.indexOf(box) + box.size() - 6;
    if (width_at < 0 || bytes.indexOf(box, width_at) >= 0) qFatal("unexpected fixture PDF");

    QStringList paths;
    for (int n = 0; n < count; ++n) {
        // The replacement must be five digits long too, or the offsets in the file would shift.
        // 10000 + n has five digits up to n = 89999, and the largest count asked for here is
        // 5,000, whose last width is 14999.
        bytes.replace(width_at, 5, QByteArray::number(10000 + n));
        paths << QDir(folder).filePath(QStringLiteral("page_%1.pdf").arg(n));
        // The file is closed at the end of each turn, so writing thousands of them needs only one
        // open at a time.
        QFile file(paths.back());
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            qFatal("cannot write a fixture PDF");
        }
    }
    return paths;
}

// The width of every page of a PDF, in order.
QList<int> page_widths(const QString& path) {
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    QList<int> widths;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // Item 2 of a box is its right edge. It equals the width because the boxes of these
        // fixtures start at 0.
        widths << page.getMediaBox().getArrayItem(2).getIntValueAsInt();
    }
    return widths;
}

// How the pages of a fixture hold their resources.
enum class Sharing { one_dictionary, inherited, own_dictionaries };

// Three pages drawing with fonts /F1 and /F2 and images /Im1 and /Im2: page 1 shows "Alpha" in F1
// and Im1, page 2 "Beta" in F2, page 3 "Gamma" in F1, "Delta" in F2 and Im2. Every resource is
// named for every page, in one dictionary, inherited or one copy per page.
void write_resource_pdf(const QString& path, Sharing sharing) {
    QPDF pdf;
    pdf.emptyPDF();
    const auto font = [&](const char* base) {
        return pdf.makeIndirectObject(QPDFObjectHandle::parse(
            std::string("<< /Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding /BaseFont /") +
            base + " >>"));
    };
    const auto image = [&](const std::string& rgb) {
        QPDFObjectHandle stream = pdf.newStream(rgb + rgb + rgb + rgb);
        stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        for (const auto& [key, value] :
             std::map<std::string, std::string>{{"/Subtype", "/Image"},
                                                {"/Width", "2"},
                                                {"/Height", "2"},
                                                {"/ColorSpace", "/DeviceRGB"},
                                                {"/BitsPerComponent", "8"}}) {
            // parse gives each value its PDF type: "/Image" becomes a name and "2" an integer.
            stream.getDict().replaceKey(key, QPDFObjectHandle::parse(value));
        }
        return stream;
    };
    // Each call builds new dictionaries with new font and image objects. One call gives the
    // dictionary that pages share; a call for each page gives copies that have no object in
    // common, which is what own_dictionaries needs.
    const auto resources = [&] {
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font("Helvetica"));
        fonts.replaceKey("/F2", font("Courier"));
        QPDFObjectHandle images = QPDFObjectHandle::newDictionary();
        images.replaceKey("/Im1", image("\xff\x00\x00"));
        images.replaceKey("/Im2", image("\x00\x00\xff"));
        QPDFObjectHandle dictionary = QPDFObjectHandle::newDictionary();
        dictionary.replaceKey("/Font", fonts);
        dictionary.replaceKey("/XObject", images);
        return dictionary;
    };
    // Made indirect so that pages, or the page tree, refer to one and the same object. Under
    // own_dictionaries no page refers to it.
    const QPDFObjectHandle shared = pdf.makeIndirectObject(resources());
    const std::vector<std::string> contents{
        "BT /F1 12 Tf 72 700 Td (Alpha) Tj ET q 20 0 0 20 72 600 cm /Im1 Do Q",
        "BT /F2 12 Tf 72 700 Td (Beta) Tj ET",
        "BT /F1 12 Tf 72 700 Td (Gamma) Tj ET BT /F2 12 Tf 72 650 Td (Delta) Tj ET "
        "q 20 0 0 20 72 600 cm /Im2 Do Q"};
    QPDFPageDocumentHelper pages(pdf);
    for (const std::string& content : contents) {
        QPDFObjectHandle page =
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
        page.replaceKey("/Contents", pdf.newStream(content));
        // An inherited fixture leaves the key off its pages, because a page's own /Resources would
        // hide the one of the tree.
        if (sharing != Sharing::inherited) {
            page.replaceKey("/Resources",
                            sharing == Sharing::one_dictionary ? shared : resources());
        }
        // false adds the page at the end, so the pages follow the order of contents.
        pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    // Set after the last page is added, since adding pages can make qpdf push the tree's
    // attributes down to them, and then nothing would be inherited any more.
    if (sharing == Sharing::inherited)
        pdf.getRoot().getKey("/Pages").replaceKey("/Resources", shared);
    // qpdf keeps the file name it is given: the bytes must outlive the writer.
    const QByteArray file_name = QFile::encodeName(path);
    QPDFWriter writer(pdf, file_name.constData());
    writer.write();
}

// The names of the first page's fonts and images, "/F1 /Im1" and so on, in order.
QString resource_names(const QString& path) {
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
    // getAttribute also finds resources inherited from the page tree, so the source file gives the
    // same names in each way of sharing. false asks for the dictionary as it is, without making a
    // copy of a shared one.
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    QStringList names;
    for (const char* kind : {"/Font", "/XObject"}) {
        QPDFObjectHandle dictionary = resources.getKey(kind);
        // A page without one of the two kinds simply adds no names for it: a page that has only
        // the font /F2 gives "/F2".
        if (!dictionary.isDictionary()) continue;
        // getKeys returns a sorted set, so the text does not depend on the order in which the file
        // holds the names.
        for (const std::string& name : dictionary.getKeys()) names << QString::fromStdString(name);
    }
    return names.join(QLatin1Char(' '));
}

// Used for the source form and for the merged file alike, so that both numbers come from the same
// way of counting.
int form_field_count(const QString& path) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    return static_cast<int>(QPDFAcroFormDocumentHelper(pdf).getFormFields().size());
}

}  // namespace

// PagesFolders brings temp_root_ for the whole run and dir_ for each case. QObject has to stay the
// first base, as moc requires.
class PageLayerTest : public QObject, public PagesFolders {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first init, so start_run is done before any start_case.
    void initTestCase() { start_run(); }
    void init() {
        start_case();
        // A failed check inside start_case returns only from start_case, so init has to stop by
        // itself.
        if (QTest::currentTestFailed()) return;
        // The name of the slot decides: a test that reads corpus files must start with "corpus" to
        // be skipped, and not failed, where the folder is absent.
        if (QByteArray(QTest::currentTestFunction()).startsWith("corpus") &&
            !QFileInfo(CORPUS + QStringLiteral("/pdf")).isDir()) {
            QSKIP("the corpus folder is missing");
        }
    }

    // The choices of the range syntax beyond the handler's table of texts.
    void range_forms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        const QString form = QStringLiteral(
            "Invalid page range: enter two page numbers joined by \"-\", such as 1-5");
        const qint64 huge = std::numeric_limits<qint64>::max();
        QTest::newRow("plain") << "2-4" << QString() << qint64(2) << qint64(4);
        QTest::newRow("unicode blanks")
            << QStringLiteral("\t7 -\u00a08\u3000") << QString() << qint64(7) << qint64(8);
        QTest::newRow("leading zeros") << "007-010" << QString() << qint64(7) << qint64(10);
        // The end does not fit into a qint64. It is expected to become the largest one instead of
        // an error, as an end past the last page is cut to that page by selected_pages anyway.
        QTest::newRow("end beyond any number")
            << "1-99999999999999999999999" << QString() << qint64(1) << huge;
        // The form is right here, so the text about counting from 1 is expected and not the one
        // about the form.
        QTest::newRow("start 0") << "0-3"
                                 << QStringLiteral("Invalid page range: pages are counted from 1")
                                 << qint64(0) << qint64(0);
        QTest::newRow("plus sign") << "+1-2" << form << qint64(0) << qint64(0);
        // Only 0 to 9 are taken as digits, although Unicode classes these characters as decimal
        // digits too.
        QTest::newRow("arabic-indic digits")
            << QStringLiteral("\u0661-\u0663") << form << qint64(0) << qint64(0);
        QTest::newRow("digit separator") << "1,000-2" << form << qint64(0) << qint64(0);
        QTest::newRow("no start") << "-3" << form << qint64(0) << qint64(0);
        QTest::newRow("no end") << "3- " << form << qint64(0) << qint64(0);
        QTest::newRow("blanks only") << "  " << form << qint64(0) << qint64(0);
        QTest::newRow("inner blank") << "1 2-3" << form << qint64(0) << qint64(0);
    }
    void range_forms() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        PageRange range;
        QCOMPARE(failure_of([&] { range = parse_page_range(text); }), error);
        // After an error there is no range to look at; the zeros in the columns of such rows only
        // fill the table and are not compared.
        if (!error.isEmpty()) return;
        QTEST(range.start, "start");
        QTEST(range.end, "end");
    }

    void selected_span_data() {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        const qint64 huge = std::numeric_limits<qint64>::max();
        // A range counts pages from 1 and includes both ends, a span counts from 0 and includes
        // both ends: 2-4 becomes 1 to 3.
        QTest::newRow("inside") << qint64(2) << qint64(4) << 8 << 1 << 3;
        QTest::newRow("end cut to the last page") << qint64(3) << qint64(99) << 8 << 2 << 7;
        QTest::newRow("one page") << qint64(8) << qint64(8) << 8 << 7 << 7;
        // An empty selection is 0 to -1, for which last - first + 1 gives 0. The rows below expect
        // the same pair whenever no page is left, also for a document without pages.
        QTest::newRow("start above end") << qint64(5) << qint64(2) << 8 << 0 << -1;
        QTest::newRow("start above the pages") << qint64(9) << qint64(12) << 8 << 0 << -1;
        QTest::newRow("huge end") << qint64(1) << huge << 3 << 0 << 2;
        // Both numbers lie far beyond int, the type compared for the span, so a value narrowed too
        // early would show up here as a wrong position.
        QTest::newRow("huge start") << huge << huge << 3 << 0 << -1;
        QTest::newRow("no pages") << qint64(1) << qint64(5) << 0 << 0 << -1;
    }
    void selected_span() {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(int, pages);
        const PageSpan span = selected_pages(PageRange{start, end}, pages);
        QTEST(span.first, "first");
        QTEST(span.last, "last");
    }

    void copy_names_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("protected_path");
        QTest::addColumn<QString>("unlocked_path");
        QTest::newRow("plain") << "/home/u/report.pdf"
                               << "/home/u/report_protected.pdf"
                               << "/home/u/report_unlocked.pdf";
        QTest::newRow("every occurrence, folders too")
            << "/home/u/x.pdf.d/a.pdf.pdf"
            << "/home/u/x_protected.pdf.d/a_protected.pdf_protected.pdf"
            << "/home/u/x_unlocked.pdf.d/a_unlocked.pdf_unlocked.pdf";
        // A lower-case ".pdf" in a folder name is enough for the replacement to count as done:
        // a.pdf.d changes, while the file name scan.PDF stays as it is.
        QTest::newRow("lower case only where present") << "/home/u/a.pdf.d/scan.PDF"
                                                       << "/home/u/a_protected.pdf.d/scan.PDF"
                                                       << "/home/u/a_unlocked.pdf.d/scan.PDF";
        // With no lower-case ".pdf" in the path, an extension written in another case gives way to
        // the new ending, which is in lower case.
        QTest::newRow("upper-case extension") << "/home/u/scan.PDF"
                                              << "/home/u/scan_protected.pdf"
                                              << "/home/u/scan_unlocked.pdf";
        QTest::newRow("mixed-case extension") << "/home/u/scan.Pdf"
                                              << "/home/u/scan_protected.pdf"
                                              << "/home/u/scan_unlocked.pdf";
        QTest::newRow("no extension") << "/home/u/scan"
                                      << "/home/u/scan_protected.pdf"
                                      << "/home/u/scan_unlocked.pdf";
        // An extension other than PDF stays part of the name, and the ending is put behind it.
        QTest::newRow("other extension") << "/home/u/scan.bin"
                                         << "/home/u/scan.bin_protected.pdf"
                                         << "/home/u/scan.bin_unlocked.pdf";
        // Nothing stands before the dot, so ".PDF" counts as the whole name and not as an
        // extension to replace.
        QTest::newRow("name is only the extension") << "/home/u/.PDF"
                                                    << "/home/u/.PDF_protected.pdf"
                                                    << "/home/u/.PDF_unlocked.pdf";
    }
    void copy_names() {
        QFETCH(QString, source);
        QTEST(protected_pdf_path(source), "protected_path");
        QTEST(unlocked_pdf_path(source), "unlocked_path");
    }

    void split_names_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("expected");
        // Only the part after the last dot is dropped, so "report.final" survives.
        QTest::newRow("two dots") << "/in/report.final.pdf" << 1 << "/out/report.final_page_1.pdf";
        QTest::newRow("upper-case extension") << "/in/scan.PDF" << 12 << "/out/scan_page_12.pdf";
        QTest::newRow("no dot") << "/in/scan" << 3 << "/out/scan_page_3.pdf";
        // With nothing but dots before the last dot, the name is taken to have no extension and is
        // kept whole.
        QTest::newRow("dots only before the extension")
            << "/in/...pdf" << 2 << "/out/...pdf_page_2.pdf";
        // The name itself holds "%2" and "%1". Chained calls of QString::arg would put the page
        // number into them, so this row shows that the name goes through untouched.
        QTest::newRow("placeholder-like name") << "/in/%2 %1.pdf" << 7 << "/out/%2 %1_page_7.pdf";
    }
    void split_names() {
        QFETCH(QString, source);
        QFETCH(int, page);
        QTEST(split_page_path(QStringLiteral("/out"), source, page), "expected");
    }

    void sasl_forms_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prepared");
        QTest::newRow("ascii unchanged") << "open sesame"
                                         << "open sesame";
        QTest::newRow("blanks kept") << "   "
                                     << "   ";
        // SASLprep maps the ordinal sign to a plain "a" and drops the soft hyphen. The rows below
        // show its other two effects: a no-break space becomes a blank, and a letter with a
        // combining accent becomes one character.
        QTest::newRow("soft hyphen and ordinal")
            << QStringLiteral("S\u00aaSL\u00adprep") << QStringLiteral("SaSLprep");
        QTest::newRow("no-break space") << QStringLiteral("a\u00a0b") << QStringLiteral("a b");
        QTest::newRow("decomposed accent")
            << QStringLiteral("ho\u0302tel") << QStringLiteral("h\u00f4tel");
    }
    void sasl_forms() {
        QFETCH(QString, typed);
        QTEST(sasl_prepared(typed), "prepared");
        const std::vector<std::string> candidates = password_candidates(typed);
        QVERIFY(!candidates.empty());
        // Whatever the prepared form is, the text as typed, in UTF-8, has to be the first
        // candidate.
        QCOMPARE(candidates.front(), typed.toStdString());
    }

    void split_pages_carry_their_own_resources_data() {
        QTest::addColumn<int>("sharing");
        QTest::addColumn<QStringList>("names");  // of each page's file
        // The source names all four resources for each page, and a page's file should keep just
        // those its content draws with. Page 2 shows only "Beta" in /F2, so that is all it keeps.
        QTest::newRow("one dictionary for all pages")
            << int(Sharing::one_dictionary) << QStringList{"/F1 /Im1", "/F2", "/F1 /F2 /Im2"};
        QTest::newRow("inherited from the page tree")
            << int(Sharing::inherited) << QStringList{"/F1 /Im1", "/F2", "/F1 /F2 /Im2"};
        // Nothing is shared, so nothing is worth reading every page's content for.
        const QString all = QStringLiteral("/F1 /F2 /Im1 /Im2");
        QTest::newRow("a dictionary per page")
            << int(Sharing::own_dictionaries) << QStringList{all, all, all};
    }

    void split_pages_carry_their_own_resources() {
        QFETCH(int, sharing);
        QFETCH(QStringList, names);
        const QString source = path(QStringLiteral("resources.pdf"));
        write_resource_pdf(source, Sharing(sharing));
        const auto document = PdfDocument::open(source);
        const QStringList outputs = split_page_paths(dir_->path(), source, 3);
        split_pdf_pages(document, outputs);

        const QStringList texts{"Alpha", "Beta", "Gamma Delta"};
        for (int page = 0; page < 3; ++page) {
            QCOMPARE(resource_names(outputs[page]), names[page]);
            // The third page has its two texts on separate lines; simplified() turns the break
            // between them into one blank, which gives "Gamma Delta".
            QCOMPARE(page_texts(outputs[page]).join(QLatin1Char(' ')).simplified(), texts[page]);
            QCOMPARE(qpdf_check(outputs[page]), 0);
        }
        // The source file itself is untouched.
        QCOMPARE(resource_names(source), QStringLiteral("/F1 /F2 /Im1 /Im2"));
    }

    // The files of the pages before a failing one are written all the same, and none after it.
    void split_failure_keeps_earlier_pages_data() {
        QTest::addColumn<int>("failing");
        QTest::newRow("the first page") << 0;
        QTest::newRow("a page in the middle") << 2;
        QTest::newRow("the last page") << 3;
    }
    void split_failure_keeps_earlier_pages() {
        QFETCH(int, failing);
        const QString source = path(QStringLiteral("four.pdf"));
        write_text_pdf(source, {QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),
                                QStringLiteral("P4")});
        QStringList outputs = split_page_paths(dir_->path(), source, 4);
        // Only this target lies in a folder that does not exist, so writing fails at exactly this
        // page. With failing = 2 it is missing/four_page_3.pdf, and the targets of the other three
        // pages stay writable.
        outputs[failing] = path(QStringLiteral("missing/four_page_%1.pdf").arg(failing + 1));
        const QString error =
            failure_of([&] { split_pdf_pages(PdfDocument::open(source), outputs); });
        // Only the start is compared, because the cause that follows the path is not fixed here.
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write ") + outputs[failing]),
                 qPrintable(error));
        QStringList expected{QStringLiteral("four.pdf")};
        // With failing = 2 the folder must hold four.pdf, four_page_1.pdf and four_page_2.pdf and
        // nothing else. With failing = 0 the loop adds nothing and only the source may be there.
        for (int page = 0; page < failing; ++page) {
            expected << QStringLiteral("four_page_%1.pdf").arg(page + 1);
            QCOMPARE(page_texts(outputs[page]), QStringList{QStringLiteral("P%1").arg(page + 1)});
        }
        // files() lists by name, so the expected names are put in order as well.
        expected.sort();
        QCOMPARE(files(), expected);
    }

    void whole_copies_hold_the_pages_alone_data() {
        QTest::addColumn<bool>("protect");
        QTest::newRow("protected copy") << true;
        QTest::newRow("unlocked copy") << false;
    }

    void whole_copies_hold_the_pages_alone() {
        // Two pages that inherit their size from the page tree, in a file with document
        // information and bookmarks: a copy of every page keeps the pages and their size only.
        QFETCH(bool, protect);
        const QString source = path(QStringLiteral("whole.pdf"));
        {
            // The document and its writer end with this block, so the source is complete and
            // closed before it is read again.
            QPDF pdf;
            pdf.emptyPDF();
            QPDFPageDocumentHelper pages(pdf);
            for (const char* text : {"(One) Tj", "(Two) Tj"}) {
                QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page >>");
                page.replaceKey("/Resources", QPDFObjectHandle::parse(
                                                  "<< /Font << /F1 << /Type /Font /Subtype /Type1 "
                                                  "/BaseFont /Helvetica >> >> >>"));
                page.replaceKey("/Contents", pdf.newStream(std::string("BT /F1 12 Tf 20 20 Td ") +
                                                           text + " ET"));
                pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
            }
            // No page has a box of its own, so a copy that took over the pages without this value
            // would lose their size. The top edge, 400, is what is checked in the copy.
            pdf.getRoot().getKey("/Pages").replaceKey("/MediaBox",
                                                      QPDFObjectHandle::parse("[0 0 300 400]"));
            pdf.getRoot().replaceKey(
                "/Outlines",
                pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines /Count 0 >>")));
            pdf.getTrailer().replaceKey(
                "/Info",
                pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Kept out) >>")));
            const QByteArray file_name = QFile::encodeName(source);
            QPDFWriter writer(pdf, file_name.constData());
            writer.write();
        }
        const QString output = path(QStringLiteral("copy.pdf"));
        if (protect) {
            protect_pdf_file(source, output, QStringLiteral("pw"));
        } else {
            // The source has no encryption, so the password given here has nothing to open and
            // must not cause an error.
            unlock_pdf_file(source, output, QStringLiteral("pw"));
        }

        QPDF copy;
        // The protected copy needs the new password, while the unlocked one has to open with none.
        copy.processFile(QFile::encodeName(output).constData(), protect ? "pw" : "");
        QCOMPARE(copy.isEncrypted(), protect);
        QVERIFY(!copy.getTrailer().hasKey("/Info"));
        QVERIFY(!copy.getRoot().hasKey("/Outlines"));
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(copy).getAllPages();
        QCOMPARE(pages.size(), std::size_t(2));
        for (QPDFPageObjectHelper& page : pages) {
            QCOMPARE(page.getMediaBox().getArrayItem(3).getIntValueAsInt(), 400);
        }
        // page_texts opens a file without a password, so it can read the unlocked copy only. The
        // parentheses around the list keep its comma from splitting the macro's arguments.
        if (!protect) QCOMPARE(page_texts(output), (QStringList{"One", "Two"}));
    }

    void write_keeps_sources_open_and_replaces_atomically() {
        const QString a = path(QStringLiteral("a.pdf"));
        write_text_pdf(a, {QStringLiteral("Alpha1"), QStringLiteral("Alpha2")});
        auto source = PdfDocument::open(a);
        auto copy = PdfDocument::create_empty();
        copy->append_all_pages(source);
        copy->append_pages(source, 0, 0);
        // Gives up the test's own handle, so from here on the copy must keep what it reads from by
        // itself.
        source.reset();
        // The copy still reads from a.pdf while it replaces it.
        copy->write(a);
        QCOMPARE(page_texts(a), QStringList({"Alpha1", "Alpha2", "Alpha1"}));
        QCOMPARE(qpdf_check(a), 0);
        // A temporary file left beside a.pdf by the replacement would show up here.
        QCOMPARE(files(), QStringList({"a.pdf"}));
    }

    // Merging with fewer files open than sources: runs of sources go through temporary files,
    // in one round or more, and the pages still come out in list order.
    void merge_within_open_file_limit_data() {
        QTest::addColumn<int>("sources");
        QTest::addColumn<int>("max_open");
        QTest::addColumn<bool>("over_a_source");
        QTest::newRow("all open at once") << 7 << 100 << false;
        // The test adds the first source to the list once more, so this row still merges two
        // entries, with two files allowed open.
        QTest::newRow("one source, smallest limit") << 1 << 2 << false;
        QTest::newRow("two rounds") << 9 << 6 << false;
        QTest::newRow("three rounds") << 30 << 6 << false;
        QTest::newRow("smallest limit, many rounds") << 23 << 2 << false;
        QTest::newRow("over one of its sources") << 12 << 4 << true;
    }
    void merge_within_open_file_limit() {
        QFETCH(int, sources);
        QFETCH(int, max_open);
        QFETCH(bool, over_a_source);
        QStringList inputs = numbered_pdfs(dir_->path(), sources);
        inputs << inputs.front();  // listed twice, copied twice
        // With 12 sources this is the seventh entry, the page 10006 wide. That page has to appear
        // in the very file that replaces it, so its source must be read before it is overwritten.
        const QString output =
            over_a_source ? inputs[sources / 2] : path(QStringLiteral("merged.pdf"));
        merge_pdf_files(inputs, output, max_open);

        QList<int> expected;
        // Seven sources give widths 10000 to 10006, and then 10000 again for the repeated entry.
        for (int n = 0; n < sources; ++n) expected << 10000 + n;
        expected << 10000;
        QCOMPARE(page_widths(output), expected);
        QString report;
        QVERIFY2(qpdf_check(output, &report) == 0, qPrintable(report));
        // The temporary files had no names and are gone.
        QCOMPARE(QDir(temp_root_->path()).entryList(QDir::Files), QStringList());
    }

    // The usual limit of 1,024 open files, in a process of its own: 5,000 sources merge all the
    // same, and over one of them too. A soft limit below the hard one is raised first.
    void many_sources_under_low_open_file_limit_data() {
        QTest::addColumn<int>("sources");
        QTest::addColumn<bool>("over_a_source");
        QTest::addColumn<QString>("soft");
        QTest::addColumn<QString>("hard");
        // The first line the probe prints, with the limits after they were raised.
        QTest::addColumn<QString>("in_force");
        QTest::newRow("5,000 sources, hard limit 1,024") << 5000 << false << "1024"
                                                         << "1024"
                                                         << "limit 1024 1024";
        // 1,100 sources are more than the 1,024 files the process may open, and the output takes
        // the place of the first of them.
        QTest::newRow("1,100 sources over the first, hard limit 1,024") << 1100 << true << "1024"
                                                                        << "1024"
                                                                        << "limit 1024 1024";
        // The soft limit is raised as far as the hard one, so 2,048 is in force and all 1,100
        // sources fit below it.
        QTest::newRow("1,100 sources, soft limit 256 raised to 2,048") << 1100 << false << "256"
                                                                       << "2048"
                                                                       << "limit 2048 2048";
    }
    void many_sources_under_low_open_file_limit() {
        QFETCH(int, sources);
        QFETCH(bool, over_a_source);
        QFETCH(QString, soft);
        QFETCH(QString, hard);
        QFETCH(QString, in_force);
        const QStringList inputs = numbered_pdfs(dir_->path(), sources);
        const QString list = path(QStringLiteral("sources.txt"));
        // The probe splits this file at line feeds and takes each line as one path, encoded as
        // file names are.
        write_bytes(list, QFile::encodeName(inputs.join(QLatin1Char('\n'))));
        const QString output = over_a_source ? inputs.front() : path(QStringLiteral("merged.pdf"));
        // Limits belong to a process, and an ordinary process cannot raise its hard limit again
        // after lowering it. The merge therefore runs in the probe, and the limits of this one
        // stay as they are.
        QProcess probe;
        probe.start(QStringLiteral(VELLUMARK_MERGE_PROBE), {soft, hard, output, list});
        // Waits up to 240 seconds, since the default of 30 could end the wait before thousands of
        // files are merged.
        QVERIFY(probe.waitForFinished(240000));
        const QString said = QString::fromLocal8Bit(probe.readAllStandardOutput());
        // Compared before the exit code, because a failed merge prints the text of its Failure in
        // place of "merged", and that text then appears in the test's report.
        QCOMPARE(said, in_force + QStringLiteral("\nmerged\n"));
        QCOMPARE(probe.exitCode(), 0);

        const QList<int> widths = page_widths(output);
        QCOMPARE(widths.size(), sources);
        // No source is repeated in this test, so page n + 1 is simply the one 10000 + n wide. The
        // first page out of place is reported by its number, counted from 1.
        for (int n = 0; n < sources; ++n) {
            if (widths[n] != 10000 + n) QFAIL(qPrintable(QStringLiteral("page %1").arg(n + 1)));
        }
    }

    void write_failures_leave_nothing_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("error_start");
        QTest::newRow("missing folder") << "missing/out.pdf"
                                        << "Cannot write ";
        QTest::newRow("a folder stands there") << "folder"
                                               << "Cannot write ";
    }
    void write_failures_leave_nothing() {
        QFETCH(QString, target);
        // Both rows get this folder, but only one uses it as its target. The "missing" folder of
        // the other row is not made, so its output has no place to go.
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("folder")));
        const QString output = path(target);
        auto document = PdfDocument::create_empty();
        const QString error = failure_of([&] { document->write(output); });
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write ") + output), qPrintable(error));
        // The folder made above is not a file, so the list must be empty after either failure.
        QVERIFY(files().isEmpty());
    }

    void corpus_unlock_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("pages");
        // This row and the next open one file with its user and then its owner password, as either
        // must be enough to unlock it.
        QTest::newRow("R2 user") << "qpdf/enc-R2-V1_U-view_O-master.pdf"
                                 << "view" << 30;
        QTest::newRow("R2 owner") << "qpdf/enc-R2-V1_U-view_O-master.pdf"
                                  << "master" << 30;
        QTest::newRow("R3 user") << "qpdf/20-pages.pdf"
                                 << "user" << 20;
        QTest::newRow("R3 owner") << "qpdf/20-pages.pdf"
                                  << "owner" << 20;
        QTest::newRow("R3 LibreOffice") << "py-pdf/libreoffice-writer-password.pdf"
                                        << "openpassword" << 1;
        QTest::newRow("R3 long password, as typed in full")
            << "qpdf/enc-long-password.pdf"
            << "asdf asdf asdf asdf asdf asdf qwer" << 30;
        // The file opens for anyone, so a typed password that fits neither the user nor the owner
        // must not stand in the way.
        QTest::newRow("R4 empty user password, anything typed") << "qpdf/V4-aes.pdf"
                                                                << "x" << 30;
        QTest::newRow("R6 empty user password, anything typed") << "pdf.js/empty_protected.pdf"
                                                                << "anything" << 1;
        QTest::newRow("R6 user") << "qpdf/enc-XI-R6-V5_U-view_O-master.pdf"
                                 << "view" << 30;
        QTest::newRow("R6 owner") << "qpdf/enc-XI-R6-V5_U-view_O-master.pdf"
                                  << "master" << 30;
        // 26 letters five times make 130 characters, more than the 127 bytes the PDF standard uses
        // of such a password.
        QTest::newRow("R6 130 characters")
            << "qpdf/enc-XI-long-password.pdf"
            << QStringLiteral("qwertyuiopasdfghjklzxcvbnm").repeated(5) << 30;
        // The accented letter is one byte, F4, in Latin-1 but two, C3 B4, in UTF-8. The password
        // as typed, in UTF-8, does not fit this file, so a further candidate has to.
        QTest::newRow("R2 non-ascii, stored as Latin-1")
            << "pdfium/encrypted_hello_world_r2.pdf" << QStringLiteral("h\u00f4tel") << 1;
        QTest::newRow("R2 non-ascii owner")
            << "pdfium/encrypted_hello_world_r2.pdf" << QStringLiteral("\u00e2ge") << 1;
        QTest::newRow("R6 non-ascii")
            << "pdfium/encrypted_hello_world_r6.pdf" << QStringLiteral("h\u00f4tel") << 1;
        QTest::newRow("R6 non-ascii owner")
            << "pdfium/encrypted_hello_world_r6.pdf" << QStringLiteral("\u00e2ge") << 1;
        QTest::newRow("R6 nordic")
            << "pdf.js/issue6010_2.pdf" << QStringLiteral("\u00e6\u00f8\u00e5") << 1;
        QTest::newRow("R5 umlauts")
            << "pdf.js/issue21579.pdf" << QStringLiteral("p\u00e4ssw\u00f6rt") << 1;
        // The file's password is the prepared form. The typed text differs from it by the ordinal
        // sign and the soft hyphen, and both ways of typing must open it.
        QTest::newRow("R6 SASLprep, typed unprepared")
            << "pdf.js/saslprep-r6.pdf" << QStringLiteral("S\u00aaSL\u00adprep") << 1;
        QTest::newRow("R6 SASLprep, typed prepared") << "pdf.js/saslprep-r6.pdf"
                                                     << "SaSLprep" << 1;
        QTest::newRow("not encrypted, password ignored") << "pdf.js/helloworld-bad.pdf"
                                                         << "whatever" << 1;
    }
    void corpus_unlock() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(int, pages);
        const QString output = path(QStringLiteral("out.pdf"));
        // The capture has to start before the call and finish right after it, so that whatever
        // unlocking or qpdf prints ends up in the comparison with nothing.
        OutputCapture capture;
        unlock_pdf_file(broken(file), output, password);
        QCOMPARE(capture.finish(), QByteArray());
        // Opened without a password, which would fail if the output were still locked.
        const QpdfSnapshot view = qpdf_snapshot(output);
        QVERIFY(view.opened);
        QVERIFY(!view.encrypted);
        QCOMPARE(view.pages, pages);
        QString report;
        QVERIFY2(qpdf_check(output, &report) == 0, qPrintable(report));
    }

    void corpus_wrong_password_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("R2") << "qpdf/enc-R2-V1_U-view_O-master.pdf";
        QTest::newRow("R3") << "qpdf/20-pages.pdf";
        QTest::newRow("R6") << "qpdf/enc-XI-R6-V5_U-view_O-master.pdf";
        QTest::newRow("R6 non-ascii") << "pdfium/encrypted_hello_world_r6.pdf";
    }
    void corpus_wrong_password() {
        QFETCH(QString, file);
        const QString output = path(QStringLiteral("out.pdf"));
        const QString error = failure_of(
            [&] { unlock_pdf_file(broken(file), output, QStringLiteral("wrong horse")); });
        // The whole message is compared, so a wrong password must be told apart from a damaged
        // file.
        QCOMPARE(error, QStringLiteral("Cannot open %1: invalid password").arg(broken(file)));
        QVERIFY(files().isEmpty());
    }

    void corpus_protect_needs_an_open_source() {
        const QString output = path(QStringLiteral("out.pdf"));
        // protect_pdf_file takes the new password only and has no way to be given the old one, so
        // a source that needs a password to open must be refused.
        QCOMPARE(failure_of([&] {
                     protect_pdf_file(broken(QStringLiteral("qpdf/20-pages.pdf")), output,
                                      QStringLiteral("new"));
                 }),
                 QStringLiteral("Cannot open %1: the file is protected by a password")
                     .arg(broken(QStringLiteral("qpdf/20-pages.pdf"))));
        QVERIFY(files().isEmpty());
        // A file that anyone may open is protected anew.
        protect_pdf_file(broken(QStringLiteral("qpdf/V4-aes.pdf")), output, QStringLiteral("new"));
        // The copy opens with the new password and has encryption revision 6, whatever the source
        // used before.
        const QpdfSnapshot view = qpdf_snapshot(output, "new");
        QCOMPARE(view.pages, 30);
        QCOMPARE(view.revision, 6);
    }

    // Files that no recovery can open end in a Failure naming them, quietly and quickly (one of
    // them makes qpdf's recovery warn over a million times).
    void corpus_damaged_fail_cleanly_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error_start");
        QTest::newRow("not a PDF") << "qpdf/bad1.pdf"
                                   << "Cannot open ";
        QTest::newRow("empty file") << "qpdf/fuzz-70245.pdf"
                                    << "Cannot open ";
        QTest::newRow("no trailer") << "qpdf/issue-146.pdf"
                                    << "Cannot open ";
        QTest::newRow("xref overflow") << "pdf.js/poppler-85140-0.pdf"
                                       << "Cannot open ";
        QTest::newRow("warning bomb") << "qpdf/fuzz-69977a.pdf"
                                      << "Cannot open ";
        // These files do open; the failure comes only when their page tree is read, so the message
        // starts differently.
        QTest::newRow("page tree loop") << "pdf.js/Pages-tree-refs.pdf"
                                        << "Cannot read the pages of ";
        QTest::newRow("fuzzed page tree") << "qpdf/fuzz-71624.pdf"
                                          << "Cannot read the pages of ";
    }
    void corpus_damaged_fail_cleanly() {
        QFETCH(QString, file);
        QFETCH(QString, error_start);
        const QString output = path(QStringLiteral("out.pdf"));
        OutputCapture capture;
        const QString error = failure_of([&] { merge_pdf_files({broken(file)}, output); });
        QCOMPARE(capture.finish(), QByteArray());
        // The path and a colon come first, then the cause, whose wording is left open.
        QVERIFY2(error.startsWith(error_start + broken(file) + QStringLiteral(": ")),
                 qPrintable(error));
        QVERIFY(files().isEmpty());
    }

    void corpus_recovered_files_copy_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("pages");
        QTest::newRow("bad xref offset") << "pdf.js/helloworld-bad.pdf" << 1;
        QTest::newRow("looping /Prev") << "qpdf/append-xref-loop.pdf" << 30;
        QTest::newRow("garbage before header") << "pdf.js/bug1606566.pdf" << 1;
        QTest::newRow("truncated scan") << "pdf.js/scan-bad.pdf" << 1;
        QTest::newRow("corrupt LZW stream") << "qpdf/damaged-stream.pdf" << 1;
        QTest::newRow("fuzzed 16 pages") << "pdf.js/poppler-90-0-fuzzed.pdf" << 16;
    }
    void corpus_recovered_files_copy() {
        QFETCH(QString, file);
        const QString output = path(QStringLiteral("out.pdf"));
        OutputCapture capture;
        merge_pdf_files({broken(file)}, output);
        // qpdf repairs these files and can warn while doing so, but nothing of that may reach the
        // output.
        QCOMPARE(capture.finish(), QByteArray());
        QTEST(qpdf_snapshot(output).pages, "pages");
    }

    void corpus_forms_are_copied_with_their_pages_data() {
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("max_open");
        QTest::newRow("twice, both open") << 2 << 100;
        // Through temporary files: the fields are copied again from there.
        QTest::newRow("three times, two open") << 3 << 2;
    }
    void corpus_forms_are_copied_with_their_pages() {
        QFETCH(int, copies);
        QFETCH(int, max_open);
        const QString form = real(QStringLiteral("pdf.js/160F-2019.pdf"));
        const int fields = form_field_count(form);
        // Without this check a count of 0 would make the comparison of the copies hold for a merge
        // that loses all fields.
        QVERIFY(fields > 0);
        const QString output = path(QStringLiteral("copies.pdf"));
        // Written with parentheses, the list holds the form repeated copies times.
        merge_pdf_files(QList<QString>(copies, form), output, max_open);
        // The form has a single page, so there are as many pages as copies.
        QCOMPARE(qpdf_snapshot(output).pages, copies);
        // The fields of each copy must remain fields of their own. If fields from repeated copies
        // were joined into one, the count would fall below copies times the source's.
        QCOMPARE(form_field_count(output), copies * fields);
        QString report;
        QVERIFY2(qpdf_check(output, &report) == 0, qPrintable(report));
    }
};

QTEST_MAIN(PageLayerTest)
#include "test_page_layer.moc"
