// SPDX-License-Identifier: GPL-3.0-or-later
// The quick removal of unused page resources against qpdf's own, whose outcome it must give.
#include "pages/unused_resources.h"
#include "quiet_qpdf.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <functional>
#include <string>

using namespace vellumark;

namespace {

// A page's fonts and images, including those of the form XObjects it draws, one line each.
QString resource_names(QPDFObjectHandle holder, const QString& prefix, int depth = 0) {
    // A page with no resource dictionary gives no line at all, while an emptied font or image
    // dictionary still gives its heading, so the comparison can tell a dictionary that was cleared
    // from one that was dropped.
    QString text;
    // A form XObject is a stream and keeps its resources in the stream's dictionary, whereas a
    // page is itself the dictionary.
    QPDFObjectHandle resources =
        (holder.isStream() ? holder.getDict() : holder).getKey("/Resources");
    // A form can list itself among its own resources, so the depth limit is what ends the
    // recursion. The page is depth 0 and forms are followed down to depth 8.
    if (!resources.isDictionary() || depth > 8) return text;
    for (const char* kind : {"/Font", "/XObject"}) {
        QPDFObjectHandle dictionary = resources.getKey(kind);
        if (!dictionary.isDictionary()) continue;
        text += prefix + QString::fromLatin1(kind) + QLatin1Char(':');
        // getKeys returns a sorted set, so the order in which a removal rebuilt the dictionary
        // cannot make two equal results differ.
        for (const std::string& key : dictionary.getKeys()) {
            text += QLatin1Char(' ') + QString::fromStdString(key);
        }
        text += QLatin1Char('\n');
        if (std::string(kind) != "/XObject") continue;
        for (const std::string& key : dictionary.getKeys()) {
            QPDFObjectHandle xobject = dictionary.getKey(key);
            if (xobject.isFormXObject()) {
                // The prefix grows with each form, so with "1 " for the first page and a form
                // /Fm0, its fonts are listed as "1 /Fm0/Font: /F1".
                text += resource_names(xobject, prefix + QString::fromStdString(key), depth + 1);
            }
        }
    }
    return text;
}

// Every page's resources after `removal`, or what it threw.
QString after_removal(const std::function<void(QPDF&)>& load,
                      const std::function<void(QPDF&)>& removal) {
    QPDF pdf;
    testing::quiet_qpdf(pdf);
    QString text;
    // A failure becomes part of the text, after any pages already listed, so both removals must
    // fail with the same message to count as equal. A file that cannot be loaded gives the same
    // text on both sides.
    try {
        load(pdf);
        // Resources may sit on a parent node of the page tree, but resource_names reads only the
        // page's own key, so they are moved down to the pages first.
        pdf.pushInheritedAttributesToPage();
        removal(pdf);
        int number = 0;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            text += resource_names(page.getObjectHandle(), QStringLiteral("%1 ").arg(++number));
        }
    } catch (const std::exception& error) {
        text += QStringLiteral("failed: ") + QString::fromUtf8(error.what());
    }
    return text;
}

// Each removal changes its document, so `load` runs twice and must build the same document both
// times.
void compare_with_qpdf(const std::function<void(QPDF&)>& load) {
    const QString theirs = after_removal(
        load, [](QPDF& pdf) { QPDFPageDocumentHelper(pdf).removeUnreferencedResources(); });
    const QString ours = after_removal(load, remove_unreferenced_resources);
    QCOMPARE(ours, theirs);
}

// Two pages that share one resource dictionary of two fonts and two images; the first page's
// content is `content`, the second's draws all four.
void load_shared(QPDF& pdf, const std::string& content) {
    pdf.emptyPDF();
    // Being indirect, the dictionary is shared by reference. A removal that edited it in place for
    // the first page would also take names from the second, and the second page's lines would show
    // it.
    QPDFObjectHandle resources = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
        " /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>"));
    QPDFObjectHandle images = QPDFObjectHandle::newDictionary();
    for (const char* name : {"/Im1", "/Im2"}) {
        // One pixel of three 8-bit components needs exactly these three bytes.
        QPDFObjectHandle image = pdf.newStream(std::string(3, '\x7f'));
        image.replaceDict(QPDFObjectHandle::parse(
            "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB"
            " /BitsPerComponent 8 >>"));
        images.replaceKey(name, image);
    }
    resources.replaceKey("/XObject", images);
    QPDFPageDocumentHelper pages(pdf);
    for (const std::string& text : {content, std::string("/F1 9 Tf /F2 9 Tf /Im1 Do /Im2 Do")}) {
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 99 99] >>");
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", pdf.newStream(text));
        // False appends the page at the end, so the page with the tested content stays number 1 in
        // the listing.
        pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
}

}  // namespace

// Both tests are data driven: Qt Test runs the matching _data slot first, then the test once for
// each row it added.
class UnusedResourcesTest : public QObject {
    Q_OBJECT

private slots:
    // Content written to mislead a reader that does not follow the syntax as qpdf's parser does.
    void content_syntax_data() {
        QTest::addColumn<QString>("content");
        QTest::newRow("plain") << "BT /F1 12 Tf (Hi) Tj ET /Im1 Do";
        QTest::newRow("nothing used") << "0 0 m 9 9 l S";
        QTest::newRow("names in strings and comments")
            << "/F1 1 Tf (/F2 1 Tf) Tj <2F46322031205466> Tj % /Im2 Do\n/Im1 Do";
        // The escaped parenthesis does not close the inner string, so the depth is still 2 at /F2
        // and the name stays inside the string. Only /F1 is an operand.
        QTest::newRow("nested parentheses and escapes") << "(a (b \\) /F2 Tf) c) Tj /F1 1 Tf";
        QTest::newRow("names in arrays and dictionaries")
            << "[/F2 (x)] TJ /Span << /Im2 /F2 /K [/F2] >> BDC /F1 1 Tf EMC [/Im2] /Im1 Do";
        QTest::newRow("the last name before an operator") << "/F2 /F1 1 Tf /Im2 /Im1 Do";
        // The final Tf and Do have no name of their own. The nearest earlier one is /F2, several
        // operators back, and it names a font, not an image.
        QTest::newRow("an operator without a name after one") << "/F2 1 Tf q Q 2 Tf Do";
        // The shared resources hold only fonts and images, so the first four names have no entry
        // there to keep or remove.
        QTest::newRow("names of other kinds") << "/GS1 gs /CS0 cs /P0 scn /Sh0 sh /F1 1 Tf";
        QTest::newRow("a name not in the resources") << "/F1 1 Tf /F9 1 Tf";
        QTest::newRow("an image not in the resources") << "/Im9 Do";
        QTest::newRow("an inline image")
            << "BI /W 1 /H 1 /CS /RGB /BPC 8 ID \x01\x02\x03 EI /F1 1 Tf";
        QTest::newRow("an unbalanced array") << "[/F1 1 Tf /Im1 Do";
        QTest::newRow("a stray closer") << "/F1 1 Tf ] /Im1 Do";
        QTest::newRow("a dictionary with a lone key") << "<< /A >> /F1 1 Tf";
        QTest::newRow("a dictionary key that is no name") << "<< 1 2 >> /F1 1 Tf";
        QTest::newRow("a bad token") << "/F1 1 Tf ) /Im1 Do";
        QTest::newRow("braces") << "{ /F1 1 Tf } /Im1 Do";
        QTest::newRow("a huge number") << "/F1 99999999999999999999999 Tf";
        // In a PDF name, # and two hex digits stand for one byte, and 31 is the digit 1, so this
        // is /F1 spelled differently.
        QTest::newRow("an escaped name") << "/F#31 1 Tf /Im1 Do";
        QTest::newRow("empty") << "";
    }
    void content_syntax() {
        QFETCH(QString, content);
        // Latin-1 gives one byte per character, so the raw bytes of the inline image reach the
        // stream unchanged.
        const std::string bytes = content.toLatin1().toStdString();
        compare_with_qpdf([&](QPDF& pdf) { load_shared(pdf, bytes); });
    }

    // The real files, damaged ones among them, give what qpdf gives, page by page.
    void corpus_files_data() {
        QTest::addColumn<QString>("file");
        const QDir corpus(testing::corpus_pdf_folder());
        for (const QString& file : testing::corpus_pdf_files()) {
            QTest::newRow(qPrintable(file)) << corpus.filePath(file);
        }
    }
    void corpus_files() {
        QFETCH(QString, file);
        // The encoded name is held in a local because processFile takes a bare pointer, and both
        // loads happen before this function returns.
        const QByteArray name = QFile::encodeName(file);
        compare_with_qpdf([&](QPDF& pdf) { pdf.processFile(name.constData()); });
    }
};

QTEST_MAIN(UnusedResourcesTest)
#include "test_unused_resources.moc"
