// SPDX-License-Identifier: GPL-3.0-or-later
// Which images a page draws, for the plain import: the one-pass reading of the content streams
// lists what qpdf's own inline-image and unused-resource passes list, and leaves to qpdf what it
// cannot read as qpdf does.
#include "pdf_import/content_names.h"
#include "pdf_import/page_images.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>
#include <vector>

using namespace vellumark;

namespace {

using Names = std::set<std::string>;

// The documents below, each a few pages that draw images in the ways that qpdf's passes treat
// differently.
enum class Case {
    UnusedImages,             // images in the resources that the content never draws
    Forms,                    // images inside forms, nested, one form unused
    FormWithoutResources,     // a form that draws the page's image by the page's name
    UnresolvedInForm,         // a form with resources that lack a name it draws
    SharedResources,          // pages that share one resource dictionary
    InheritedResources,       // pages that take their resources from the page tree
    NameBeforeOtherOperator,  // an image's name used only before gs
    SplitContents,            // a page's content in two streams
    InlineImages,             // inline images on a page and in a form
    BadToken,                 // a stray parenthesis in the content
};

// Two by two pixels of 8-bit gray take 4 bytes, the length of the data. newStream makes the image
// an indirect object of the document, so it has an object number by which the listings can tell
// images apart.
QPDFObjectHandle image(QPDF& pdf, int gray) {
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, std::string(4, char(gray)));
    stream.replaceDict(QPDFObjectHandle::parse(
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
        "/ColorSpace /DeviceGray >>"));
    return stream;
}

QPDFObjectHandle form(QPDF& pdf, const std::string& content, QPDFObjectHandle xobjects) {
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, content);
    stream.replaceDict(
        QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>"));
    // Passing null for xobjects leaves the form without a /Resources key at all, which differs
    // from a form whose resources are empty: names in its content are then looked up in the page's
    // resources.
    if (xobjects.isDictionary()) {
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        stream.getDict().replaceKey("/Resources", resources);
    }
    return stream;
}

// Handles are copied, not the objects behind them, so an image entered in several dictionaries
// remains one object with one number.
QPDFObjectHandle dictionary(std::vector<std::pair<std::string, QPDFObjectHandle>> entries) {
    QPDFObjectHandle result = QPDFObjectHandle::newDictionary();
    for (auto& [key, value] : entries) result.replaceKey(key, value);
    return result;
}

void add_page(QPDF& pdf, const std::vector<std::string>& contents, QPDFObjectHandle xobjects,
              QPDFObjectHandle shared_resources = QPDFObjectHandle::newNull()) {
    QPDFObjectHandle page = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    QPDFObjectHandle resources = shared_resources;
    // When shared resources are given, they are used as they are and xobjects is ignored.
    // Otherwise the page gets a dictionary of its own with a font for the text and the given
    // XObjects.
    if (resources.isNull()) {
        resources = QPDFObjectHandle::parse(
            "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
        resources.replaceKey("/XObject", xobjects);
    }
    page.replaceKey("/Resources", resources);
    std::vector<QPDFObjectHandle> streams;
    for (const std::string& content : contents)
        streams.push_back(QPDFObjectHandle::newStream(&pdf, content));
    // One stream is entered directly and several as an array, the two forms that /Contents may
    // take in a PDF.
    page.replaceKey("/Contents",
                    streams.size() == 1 ? streams[0] : QPDFObjectHandle::newArray(streams));
    // The argument false appends the page at the end, so the pages of a case come in the order of
    // the calls.
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
}

// The three images are created for every case, but QPDFWriter writes only objects that can be
// reached from the trailer, so those that a case does not use are missing from its file. Objects
// may be renumbered on writing; the listings agree because both read the written file.
void write_case(const QString& path, Case which) {
    QPDF pdf;
    pdf.emptyPDF();
    const std::string text = "BT /F1 12 Tf 72 720 Td (Text) Tj ET\n";
    QPDFObjectHandle a = image(pdf, 10);
    QPDFObjectHandle b = image(pdf, 20);
    QPDFObjectHandle c = image(pdf, 30);
    switch (which) {
        case Case::UnusedImages:
            add_page(pdf, {text + "q /ImB Do Q"}, dictionary({{"/ImA", a}, {"/ImB", b}}));
            add_page(pdf, {text}, dictionary({{"/ImC", c}}));
            break;
        // /Fo draws /ImB and, through /Fx1, /ImC. /Fx2 and the second page's /Fu are in the
        // resources but no content draws them, so the /ImA inside must not be listed on their
        // account; the first page draws /ImA itself.
        case Case::Forms: {
            QPDFObjectHandle inner = form(pdf, "/ImC Do", dictionary({{"/ImC", c}}));
            QPDFObjectHandle unused = form(pdf, "/ImA Do", dictionary({{"/ImA", a}}));
            QPDFObjectHandle outer =
                form(pdf, "/Fx1 Do /ImB Do",
                     dictionary({{"/Fx1", inner}, {"/Fx2", unused}, {"/ImB", b}}));
            add_page(pdf, {text + "/Fo Do /ImA Do"}, dictionary({{"/Fo", outer}, {"/ImA", a}}));
            add_page(pdf, {text + "/Fo Do"}, dictionary({{"/Fo", outer}, {"/Fu", unused}}));
            break;
        }
        case Case::FormWithoutResources: {
            QPDFObjectHandle bare = form(pdf, "/ImB Do", QPDFObjectHandle::newNull());
            add_page(pdf, {text + "/Fb Do"}, dictionary({{"/Fb", bare}, {"/ImB", b}, {"/ImC", c}}));
            break;
        }
        // /ImZ is neither in the form's resources nor in the page's. The page also has two images
        // that no content names, so the case shows whether both listings treat them alike when a
        // name cannot be resolved.
        case Case::UnresolvedInForm: {
            QPDFObjectHandle lacking = form(pdf, "/ImA Do /ImZ Do", dictionary({{"/ImA", a}}));
            add_page(pdf, {text + "/Fl Do"},
                     dictionary({{"/Fl", lacking}, {"/ImB", b}, {"/ImC", c}}));
            break;
        }
        // All three pages refer to one indirect dictionary. Removing what the first page does not
        // draw from that object would take /ImB and /ImC from the second, and the third page asks
        // for /ImA again after the second was read.
        case Case::SharedResources: {
            QPDFObjectHandle shared = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            shared.replaceKey("/XObject", dictionary({{"/ImA", a}, {"/ImB", b}, {"/ImC", c}}));
            add_page(pdf, {"/ImA Do"}, {}, shared);
            add_page(pdf, {"/ImC Do /ImB Do"}, {}, shared);
            add_page(pdf, {"/ImA Do"}, {}, shared);
            break;
        }
        case Case::InheritedResources: {
            add_page(pdf, {"/ImA Do"}, {});
            add_page(pdf, {"/ImC Do /ImB Do"}, {});
            // add_page gives each page its own /Resources, which would hide inherited ones. They
            // are removed first, and the dictionary is then placed on the page tree's root node,
            // from which pages inherit it.
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
                page.getObjectHandle().removeKey("/Resources");
            }
            pdf.getRoot().getKey("/Pages").replaceKey(
                "/Resources",
                dictionary({{"/XObject", dictionary({{"/ImA", a}, {"/ImB", b}, {"/ImC", c}})}}));
            break;
        }
        // /ImA counts among the names used with some operator but not among those drawn, as only
        // Do draws an XObject.
        case Case::NameBeforeOtherOperator:
            add_page(pdf, {text + "/ImA gs /ImB Do"},
                     dictionary({{"/ImA", a}, {"/ImB", b}, {"/ImC", c}}));
            break;
        // The end of a stream separates tokens, so "/Im" and "B" remain a name and an operator.
        // Joined without a break they would read /ImB and select a different image.
        case Case::SplitContents:
            add_page(pdf, {text + "q /ImA", "Do Q /Im", "B Do"},
                     dictionary({{"/ImA", a}, {"/ImB", b}, {"/Im", c}}));
            break;
        case Case::InlineImages: {
            // One row of two 8-bit gray pixels makes two bytes of data, between the blank after ID
            // and the one before EI. The data is raw, so it cannot be read as ordinary tokens.
            const std::string inline_image = "q BI /W 2 /H 1 /BPC 8 /CS /G ID \x40\x80 EI Q\n";
            QPDFObjectHandle with_inline = form(pdf, inline_image, dictionary({{"/ImC", c}}));
            add_page(pdf, {text + inline_image + "/ImA Do"},
                     dictionary({{"/ImA", a}, {"/ImB", b}}));
            add_page(pdf, {text + "/Fi Do"}, dictionary({{"/Fi", with_inline}, {"/ImB", b}}));
            break;
        }
        // Only the first page has the stray parenthesis, so the document mixes a page that the
        // one-pass reading gives up on with one that it can read.
        case Case::BadToken:
            add_page(pdf, {text + ") /ImA Do"}, dictionary({{"/ImA", a}, {"/ImB", b}}));
            add_page(pdf, {text + "/ImB Do"}, dictionary({{"/ImA", a}, {"/ImB", b}}));
            break;
    }
    // The encoded name is kept in a variable because the writer is given a pointer into it, which
    // has to stay valid until the file is written.
    const QByteArray file_name = QFile::encodeName(path);
    QPDFWriter writer(pdf, file_name.constData());
    writer.write();
}

// Each page's images as key and object number.
using Listing = std::vector<std::vector<std::pair<std::string, int>>>;

// Opens the file anew on each call, because qpdf's passes may change the document in memory and a
// second listing of the same object would see the result. The flag chooses between the one-pass
// reading and qpdf's own passes.
Listing listing(const QString& path, bool quick, bool* resources_kept = nullptr) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    QPDFPageDocumentHelper pages(pdf);
    Listing result;
    if (resources_kept) *resources_kept = true;
    for (QPDFPageObjectHelper& page : pages.getAllPages()) {
        // Taken before and after the images are listed. unparseResolved gives the resource
        // dictionary itself even when the page refers to it indirectly, and /Contents shows
        // whether the page now points to other streams. Passing false to getAttribute keeps qpdf
        // from giving the page a copy of shared resources, which would itself be a change.
        const std::string before = page.getAttribute("/Resources", false).unparseResolved() +
                                   page.getObjectHandle().getKey("/Contents").unparse();
        // The entry is added before the images are looked up, so a page without images keeps its
        // place in the listing as an empty list.
        result.emplace_back();
        for (auto& [key, object] : quick ? drawn_images(pdf, page) : drawn_images_by_qpdf(page))
            result.back().emplace_back(key, object.getObjectID());
        const std::string after = page.getAttribute("/Resources", false).unparseResolved() +
                                  page.getObjectHandle().getKey("/Contents").unparse();
        // One page that differs is enough; the flag is not set back by later pages.
        if (resources_kept && before != after) *resources_kept = false;
    }
    return result;
}

}  // namespace

Q_DECLARE_METATYPE(Case)
Q_DECLARE_METATYPE(Names)

class TestPageImages : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;

private slots:
    void initTestCase() { QVERIFY(temp_.isValid()); }

    // For each content the table gives the names used by operators that take a resource, and among
    // them those used by Tf and by Do. Unreadable content must give no result at all, which
    // differs from content that uses no names and gives empty sets.
    void content_names_are_qpdfs_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<Names>("all");
        QTest::addColumn<Names>("fonts");
        QTest::addColumn<Names>("xobjects");
        auto row = [](const char* name, const QByteArray& content, Names all, Names fonts,
                      Names xobjects) {
            QTest::newRow(name) << content << true << all << fonts << xobjects;
        };
        // A row needs a value for each column, so the sets are filled with empty ones, though the
        // test returns before it fetches them.
        auto unreadable = [](const char* name, const QByteArray& content) {
            QTest::newRow(name) << content << false << Names{} << Names{} << Names{};
        };
        row("text and an image", "BT /F1 12 Tf (Hi) Tj ET q /Im1 Do Q", {"/F1", "/Im1"}, {"/F1"},
            {"/Im1"});
        // BDC and DP have two names before them, and the later one is the resource: /MC0 and /P2
        // are expected, but not the tags /OC and /Tag.
        row("every operator that takes a resource",
            "/GS1 gs /CS0 cs /CS1 CS /P0 scn /P1 SCN /Sh0 sh /OC /MC0 BDC EMC /Tag /P2 DP",
            {"/GS1", "/CS0", "/CS1", "/P0", "/P1", "/Sh0", "/MC0", "/P2"}, {}, {});
        // A name inside an array or dictionary does not replace the last one at the top level: the
        // first Do finds no name, the second still finds /Im2, and BDC finds /Im3.
        row("names inside arrays and dictionaries do not count",
            "[/Im9] Do /Im2 [/Im8 1] Do /Im3 << /K /Im7 /L [/Im6] >> BDC", {"/Im2", "/Im3"}, {},
            {"/Im2"});
        // Operators do not clear the last name. The second Do draws /Im1 again, and the last one
        // takes /F1 from the Tf before it, which is why /F1 is listed as a font and as an XObject.
        row("the last name stays for later operators", "/Im1 Do q Do /F1 Tf 1 0 0 1 0 0 cm Do",
            {"/Im1", "/F1"}, {"/F1"}, {"/Im1", "/F1"});
        row("no name before the operator", "q 1 0 0 1 0 0 cm Do Q", {}, {}, {});
        row("strings hide what they hold",
            "(a (b) c \\) /Im9 Do) Tj <48 65 6c> Tj % /Im8 Do\n/Im1 Do", {"/Im1"}, {}, {"/Im1"});
        row("words that are no numbers", "1.2.3 -- +.x /Im1 Do", {"/Im1"}, {}, {"/Im1"});
        // A slash or a parenthesis ends a name without a blank. /Im1 is replaced by /Im2 before Do
        // is reached, and /Im3 stands before Tj, which takes no resource.
        row("names end at delimiters", "/Im1/Im2 Do/Im3(x)Tj", {"/Im2"}, {}, {"/Im2"});
        row("a dictionary with an operator among its values", "/Im1 << /K op >> Do", {"/Im1"}, {},
            {"/Im1"});
        row("empty content", "", {}, {}, {});
        unreadable("inline image", "q BI /W 1 /H 1 /BPC 8 /CS /G ID x EI Q /Im1 Do");
        unreadable("name with #", "/Im#31 Do");
        unreadable("empty name", "/ Do");
        unreadable("string without end", "(abc /Im1 Do");
        unreadable("stray )", ") /Im1 Do");
        unreadable("stray >", "/Im1 > Do");
        unreadable("hex string with other characters", "<4x> Tj /Im1 Do");
        unreadable("array without end", "[ 1 2 /Im1 Do");
        unreadable("array closed at the top", "] /Im1 Do");
        unreadable("dictionary without value", "/Im1 << /K >> Do");
        unreadable("dictionary with a number as key", "/Im1 << 1 2 >> Do");
        unreadable("dictionary with a key twice", "/Im1 << /K 1 /K 2 >> Do");
        unreadable("dictionary closed as an array", "<< /K 1 ] /Im1 Do");
        unreadable("braces", "{ } /Im1 Do");
        // The length is passed because a QByteArray made from a plain C string would end at the
        // NUL; the 7 bytes include it and the "Do" after it.
        unreadable("NUL", QByteArray("/Im1\0Do", 7));
        // The number has 20 digits, more than a signed 64-bit integer can hold, whose largest
        // value has 19.
        unreadable("integer too long for qpdf", "12345678901234567890 /Im1 Do");
    }

    void content_names_are_qpdfs() {
        QFETCH(QByteArray, content);
        QFETCH(bool, readable);
        const std::optional<ContentNames> names =
            content_names(std::string_view(content.constData(), size_t(content.size())));
        QCOMPARE(names.has_value(), readable);
        // For unreadable content the comparison above was the whole test, and there is no value to
        // look into.
        if (!names) return;
        QFETCH(Names, all);
        QFETCH(Names, fonts);
        QFETCH(Names, xobjects);
        QCOMPARE(names->all, all);
        QCOMPARE(names->fonts, fonts);
        QCOMPARE(names->xobjects, xobjects);
    }

    void pages_list_what_qpdf_lists_data() {
        QTest::addColumn<Case>("which");
        // Every page read in one pass, without changing the document.
        QTest::addColumn<bool>("quick");
        QTest::newRow("unused images") << Case::UnusedImages << true;
        QTest::newRow("forms") << Case::Forms << true;
        QTest::newRow("form without resources") << Case::FormWithoutResources << true;
        QTest::newRow("unresolved name in a form") << Case::UnresolvedInForm << true;
        QTest::newRow("shared resources") << Case::SharedResources << true;
        QTest::newRow("inherited resources") << Case::InheritedResources << true;
        QTest::newRow("name before gs") << Case::NameBeforeOtherOperator << true;
        QTest::newRow("content in three streams") << Case::SplitContents << true;
        // For this row and the next, the readings must still agree, but the document may be
        // changed, because a page that cannot be read in one pass is left to qpdf.
        QTest::newRow("inline images") << Case::InlineImages << false;
        QTest::newRow("bad token") << Case::BadToken << false;
    }

    void pages_list_what_qpdf_lists() {
        QFETCH(Case, which);
        QFETCH(bool, quick);
        const QString path = temp_.filePath(QStringLiteral("case%1.pdf").arg(int(which)));
        write_case(path, which);
        bool unchanged = false;
        const Listing by_qpdf = listing(path, false);
        const Listing read = listing(path, true, &unchanged);
        // Two listings without pages would be equal as well, so this check keeps the comparison
        // below from passing on a file that was read as empty.
        QVERIFY(!by_qpdf.empty());
        QCOMPARE(read, by_qpdf);
        // qpdf's passes prune or rewrite each of these documents.
        if (quick) QVERIFY(unchanged);
    }
};

// Reading PDF files needs no fonts or windows, so a core application without the GUI is enough
// here.
QTEST_GUILESS_MAIN(TestPageImages)
#include "test_page_images.moc"
