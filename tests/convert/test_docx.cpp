// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/docx.h"

#include "common/failure.h"
#include "convert/zip_archive.h"
#include "convert_test_support.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// The transitional WordprocessingML namespace, which is the default for the documents built here
// and the one style_names looks attributes up in. The strict namespace is passed explicitly by
// body_paragraphs_only.
const QByteArray W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Declares the main part under its usual name, word/document.xml.
// main_part_found_through_relationships reuses it for a package whose part is named otherwise, so
// there the override names an entry the archive does not have.
QByteArray content_types() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
           "<Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n"
           "</Types>";
}

// The target goes into the attribute as it stands, with no XML or percent escaping, so callers
// pass a finished URI reference: relative to the package root, as "word/document.xml", or
// absolute, as "/word/main%20part.xml".
QByteArray root_relationships(const QByteArray& target) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "officeDocument\" Target=\"" +
           target + "\"/></Relationships>";
}

// A package whose main part holds `body` inside w:body, in the usual namespace.
QByteArray package_with_body(const QByteArray& body, const QByteArray& ns = W_NS) {
    // The body is pasted in unescaped, so rows can hold arbitrary markup. The prefixes w, mc and
    // wps are bound on the root so that fragments may use them without declaring them; `ns`
    // changes the binding of w alone.
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"" +
        ns +
        "\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
        "<w:body>" +
        body + "</w:body></w:document>";
    return build_zip({{QStringLiteral("[Content_Types].xml"), content_types()},
                      {QStringLiteral("_rels/.rels"), root_relationships("word/document.xml")},
                      {QStringLiteral("word/document.xml"), document}});
}

// Drops the style ids, for tests that compare text alone. An empty paragraph still gives an empty
// entry, so the length of the list is checked too.
QStringList texts_of(const QList<DocxParagraph>& paragraphs) {
    QStringList texts;
    for (const DocxParagraph& paragraph : paragraphs) texts << paragraph.text;
    return texts;
}

// The w:styleId and w:name of every style in a styles part.
QMap<QString, QString> style_names(const QByteArray& styles) {
    // Keyed by style id, so if two styles shared an id the later name would replace the earlier
    // one.
    QMap<QString, QString> names;
    QXmlStreamReader xml(styles);
    // Carried from a style's start tag to the name element inside it, which comes later in the
    // stream.
    QString id;
    // atEnd() also becomes true after a parse error, so malformed input ends the loop and returns
    // the names gathered so far. Well-formedness is checked separately by
    // package_is_office_open_xml.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("style")) {
            // The attributes are written with the w prefix, so they have to be looked up by
            // namespace; a lookup by bare name would miss them. An absent attribute yields an
            // empty id.
            id = xml.attributes()
                     .value(QString::fromLatin1(W_NS), QStringLiteral("styleId"))
                     .toString();
        } else if (xml.name() == QLatin1String("name")) {
            names[id] =
                xml.attributes().value(QString::fromLatin1(W_NS), QStringLiteral("val")).toString();
        }
    }
    return names;
}

}  // namespace

// Qt Test runs the private slots in declaration order and calls a slot ending in _data first, to
// fill the table for the test of the same name. The tests share one temporary folder, and each
// names its own files in it so that they do not overwrite one another's.
class DocxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void write_then_read_back();
    void package_is_office_open_xml();
    void characters_xml_cannot_hold_are_left_out();
    void body_paragraphs_only_data();
    void body_paragraphs_only();
    void main_part_found_through_relationships();
    void unreadable_documents_fail_data();
    void unreadable_documents_fail();
    void oversized_part_fails();
    void corpus_documents_read_data();
    void corpus_documents_read();
    void corpus_documents_hold_expected_text_data();
    void corpus_documents_hold_expected_text();
    void written_document_opens_in_libreoffice();

private:
    // A member, so that the folder outlasts every test; its destructor removes the folder with
    // whatever the tests wrote there.
    QTemporaryDir temp_;
    QString file(const QString& name) const { return temp_.filePath(name); }
};

// Qt Test calls this once before the other slots, and a failure here keeps them from running, so
// they can rely on the folder.
void DocxTest::initTestCase() {
    QVERIFY(temp_.isValid());
    // Temporary files of this process and of the programs it starts, such as soffice, then land in
    // the test's own folder. Child processes inherit the variable.
    qputenv("TMPDIR", QFile::encodeName(temp_.path()));
}

// Sends one document through the writer and the reader, with a paragraph for each kind of content
// that is easily lost on the way. It shows that the two agree with each other;
// package_is_office_open_xml checks the format itself.
void DocxTest::write_then_read_back() {
    DocxWriter writer;
    writer.add_heading(QStringLiteral("Converted from PDF"), 0);
    writer.add_heading(QStringLiteral("Section"), 1);
    // The tab at the end has no text after it and must still come back.
    writer.add_paragraph(QStringLiteral("name\tvalue\t"));
    // A newline is a break within the paragraph, so this stays one entry, and its final newline
    // does not open another.
    writer.add_paragraph(QStringLiteral("first line\nsecond line\n"));
    writer.add_paragraph(QString());
    // Needs both escaping of markup characters and protection of the outer spaces, which are
    // otherwise open to trimming.
    writer.add_paragraph(QStringLiteral("  <tags> & \"quotes\" stay text  "));
    // The last character lies outside the basic plane and takes two UTF-16 units. The pair must
    // survive, while characters_xml_cannot_hold_are_left_out expects half a pair to vanish.
    writer.add_paragraph(QString::fromUtf8("Привет 東京 \xF0\x9F\x98\x80"));
    const QString path = file(QStringLiteral("round.docx"));
    writer.save(path);

    // Each entry is a style id and a text. Heading level 0 reads back as Title, level 1 as
    // Heading1, and a plain paragraph has no style id.
    const QList<DocxParagraph> expected = {
        {QStringLiteral("Title"), QStringLiteral("Converted from PDF")},
        {QStringLiteral("Heading1"), QStringLiteral("Section")},
        {QString(), QStringLiteral("name\tvalue\t")},
        {QString(), QStringLiteral("first line\nsecond line\n")},
        {QString(), QString()},
        {QString(), QStringLiteral("  <tags> & \"quotes\" stay text  ")},
        {QString(), QString::fromUtf8("Привет 東京 \xF0\x9F\x98\x80")},
    };
    // A null and an empty QString compare equal, so this does not tell which of the two the reader
    // gives for a missing style.
    QCOMPARE(read_docx(path), expected);
}

// Looks at the written parts directly instead of through read_docx, since a mistake shared by
// writer and reader would pass the round trip unnoticed.
void DocxTest::package_is_office_open_xml() {
    DocxWriter writer;
    writer.add_heading(QStringLiteral("Heading"), 0);
    const ZipReader zip(writer.package(), QStringLiteral("package"));

    // The checks below are byte searches, so a change in attribute order or spacing in the writer
    // fails them even where the XML means the same.
    const QByteArray types = zip.read(QStringLiteral("[Content_Types].xml"));
    QVERIFY(
        types.contains("<Override PartName=\"/word/document.xml\" "
                       "ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"));
    QVERIFY(
        types.contains("<Override PartName=\"/word/styles.xml\" "
                       "ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"));
    QVERIFY(types.contains("<Default Extension=\"rels\""));
    QVERIFY(zip.read(QStringLiteral("_rels/.rels"))
                .contains("Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                          "relationships/officeDocument\" Target=\"word/document.xml\""));
    // This target is relative to the folder of the part that owns the relationships, so
    // "styles.xml" means word/styles.xml.
    QVERIFY(zip.read(QStringLiteral("word/_rels/document.xml.rels"))
                .contains("Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                          "relationships/styles\" Target=\"styles.xml\""));

    const QMap<QString, QString> styles = style_names(zip.read(QStringLiteral("word/styles.xml")));
    QCOMPARE(styles.value(QStringLiteral("Normal")), QStringLiteral("Normal"));
    QCOMPARE(styles.value(QStringLiteral("Title")), QStringLiteral("Title"));
    // The id and the name differ here: paragraphs refer to Heading1, while Word knows its built-in
    // style by the lower-case name with a space.
    QCOMPARE(styles.value(QStringLiteral("Heading1")), QStringLiteral("heading 1"));

    for (const QString& part :
         {QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
          QStringLiteral("word/document.xml"), QStringLiteral("word/_rels/document.xml.rels"),
          QStringLiteral("word/styles.xml")}) {
        // A parse error ends the loop just as the end of the document does, so hasError() has to
        // be asked afterwards to tell them apart.
        QXmlStreamReader xml(zip.read(part));
        while (!xml.atEnd()) xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(part + QLatin1Char(' ') + xml.errorString()));
    }
}

void DocxTest::characters_xml_cannot_hold_are_left_out() {
    DocxWriter writer;
    // The form feed, the control character and U+FFFF are dropped with nothing put in their place,
    // so "page" and "break" join up. CR LF becomes one newline, not two, and a CR alone becomes
    // one as well.
    writer.add_paragraph(QStringLiteral("page\fbreak\x01 and \uFFFF, CR LF\r\nand CR\rend"));
    writer.add_paragraph(QString(QChar(0xD800)) + QStringLiteral("lone surrogate"));
    const QString path = file(QStringLiteral("controls.docx"));
    writer.save(path);
    QCOMPARE(texts_of(read_docx(path)),
             (QStringList{QStringLiteral("pagebreak and , CR LF\nand CR\nend"),
                          QStringLiteral("lone surrogate")}));
}

// Each row is the inner XML of w:body and the texts expected from it, one for each paragraph that
// stands directly in the body.
void DocxTest::body_paragraphs_only_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("texts");

    // The cell has a w:p of its own, so a reader that took paragraphs at any depth would return
    // three texts instead of two.
    QTest::newRow("table cells are not body paragraphs")
        << QByteArray(
               "<w:p><w:r><w:t>before</w:t></w:r></w:p>"
               "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
               "<w:p><w:r><w:t>after</w:t></w:r></w:p>")
        << QStringList{"before", "after"};
    // The same element name has two meanings: inside w:tabs it defines a stop, inside a run it is
    // a character. One tab is expected, not two.
    QTest::newRow("tab stops are not tabs")
        << QByteArray(
               "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
               "<w:r><w:tab/><w:t>indented</w:t></w:r></w:p>")
        << QStringList{"\tindented"};
    // w:br, w:cr and a page break each give one newline, and the spaces around "one" are kept.
    QTest::newRow("breaks and spaces as written")
        << QByteArray(
               "<w:p><w:r><w:t xml:space=\"preserve\"> one </w:t><w:br/><w:t>two</w:t>"
               "<w:cr/><w:t>three</w:t><w:br w:type=\"page\"/></w:r></w:p>")
        << QStringList{" one \ntwo\nthree\n"};
    // Of the field, the shown result "-7" counts and the instruction "PAGE" does not. Runs nested
    // in a hyperlink or an insertion belong to the paragraph like direct ones.
    QTest::newRow("runs inside hyperlinks, insertions and fields")
        << QByteArray(
               "<w:p><w:hyperlink><w:r><w:t>link</w:t></w:r></w:hyperlink>"
               "<w:ins><w:r><w:t>-inserted</w:t></w:r></w:ins>"
               "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
               "<w:r><w:instrText>PAGE</w:instrText></w:r>"
               "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
               "<w:r><w:t>-7</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>")
        << QStringList{"link-inserted-7"};
    // The deletion also holds a w:tab, so leaving out w:delText alone would not do: the whole
    // w:del has to be skipped.
    QTest::newRow("deleted text and ruby readings are left out")
        << QByteArray(
               "<w:p><w:del><w:r><w:delText>gone</w:delText><w:tab/></w:r></w:del>"
               "<w:r><w:ruby><w:rt><w:r><w:t>reading</w:t></w:r></w:rt>"
               "<w:rubyBase><w:r><w:t>base</w:t></w:r></w:rubyBase></w:ruby></w:r></w:p>")
        << QStringList{"base"};
    // The box holds a nested w:p, whose end tag must not be taken for the end of the outer
    // paragraph and which must not become an entry itself. The fallback's run sits outside any
    // nested paragraph, so it needs skipping in its own right.
    QTest::newRow("text boxes and fallbacks are not the paragraph's text")
        << QByteArray(
               "<w:p><w:r><w:t>anchor</w:t><mc:AlternateContent><mc:Choice Requires=\"wps\">"
               "<w:drawing><wps:txbx><w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p>"
               "</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict>"
               "<w:r><w:t>copy</w:t></w:r></w:pict></mc:Fallback></mc:AlternateContent>"
               "</w:r></w:p>")
        << QStringList{"anchor"};
    QTest::newRow("text outside runs is not text")
        << QByteArray("<w:p><w:t>stray</w:t><w:r><w:t>run</w:t></w:r></w:p>") << QStringList{"run"};
    // The paragraph inside the content control is not a direct child of the body and is left out.
    // The two empty texts come from the self-closed w:p and from the one holding a style but no
    // run; w:sectPr adds none.
    QTest::newRow("content controls and empty paragraphs")
        << QByteArray(
               "<w:sdt><w:sdtContent><w:p><w:r><w:t>control</w:t></w:r></w:p></w:sdtContent>"
               "</w:sdt><w:p/><w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr></w:p>"
               "<w:sectPr/>")
        << QStringList{"", ""};
}

void DocxTest::body_paragraphs_only() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, texts);
    const QString path = file(QStringLiteral("body.docx"));
    write_bytes(path, package_with_body(body));
    QCOMPARE(texts_of(read_docx(path)), texts);

    // The same in the strict namespace.
    write_bytes(path, package_with_body(body, "http://purl.oclc.org/ooxml/wordprocessingml/main"));
    // The expected texts are unchanged, so the reader has to accept both namespaces on equal
    // terms.
    QCOMPARE(texts_of(read_docx(path)), texts);
}

// The main part stands under an unusual name, so it can be found only by following _rels/.rels.
void DocxTest::main_part_found_through_relationships() {
    const QByteArray document =
        "<w:document xmlns:w=\"" + W_NS +
        "\"><w:body><w:p><w:pPr><w:pStyle w:val=\"Title\"/></w:pPr><w:r><w:t>elsewhere</w:t>"
        "</w:r></w:p></w:body></w:document>";
    const QString path = file(QStringLiteral("moved.docx"));
    // The target "/word/main%20part.xml" must lose its leading slash and have %20 decoded to match
    // the archive entry "word/main part.xml".
    write_bytes(
        path,
        build_zip({{QStringLiteral("[Content_Types].xml"), content_types()},
                   {QStringLiteral("_rels/.rels"), root_relationships("/word/main%20part.xml")},
                   {QStringLiteral("word/main part.xml"), document}}));
    QCOMPARE(read_docx(path),
             (QList<DocxParagraph>{{QStringLiteral("Title"), QStringLiteral("elsewhere")}}));
}

// Each row is the whole content of a file and a piece of the message expected for it.
void DocxTest::unreadable_documents_fail_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    // Enough paragraphs that half of the package is a sizeable cut and that the document part has
    // data to damage further down.
    DocxWriter writer;
    for (int i = 0; i < 200; ++i) writer.add_paragraph(QStringLiteral("paragraph %1").arg(i));
    const QByteArray package = writer.package();

    // A zip archive keeps its directory at the end, so the first half starts like an archive but
    // has no directory to read.
    QTest::newRow("truncated zip")
        << package.left(package.size() / 2) << QStringLiteral("not a zip archive");
    QTest::newRow("plain text") << QByteArray("just some words\n")
                                << QStringLiteral("not a zip archive");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("the file is empty");
    // Office stores encrypted documents in an OLE2 container rather than a zip, so this signature
    // gets a message of its own instead of "not a zip archive".
    QTest::newRow("OLE2 container") << QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(512, 0)
                                    << QStringLiteral("protected by a password");
    QTest::newRow("zip without document part")
        << build_zip({{QStringLiteral("[Content_Types].xml"), content_types()},
                      {QStringLiteral("other.xml"), "<a/>"}})
        << QStringLiteral("it is not a Word document (it holds no word/document.xml)");
    QTest::newRow("unterminated XML")
        << build_zip({{QStringLiteral("word/document.xml"),
                       "<w:document xmlns:w=\"" + W_NS + "\"><w:body><w:p><w:r><w:t>cut"}})
        << QStringLiteral("word/document.xml is not well-formed XML (line 1");
    QTest::newRow("mismatched tags")
        << build_zip({{QStringLiteral("word/document.xml"),
                       "<w:document xmlns:w=\"" + W_NS + "\"><w:body><w:p></w:body></w:document>"}})
        << QStringLiteral("word/document.xml is not well-formed XML");
    // Well-formed XML in the right place, so it is the root element that must be turned down.
    QTest::newRow("not WordprocessingML")
        << build_zip({{QStringLiteral("word/document.xml"), "<workbook/>"}})
        << QStringLiteral("it is not a Word document");
    QByteArray damaged = package;
    // The entry name is 17 bytes long, so 40 bytes from its start is 23 bytes past its end.
    const qsizetype middle = damaged.indexOf("word/document.xml") + 40;  // inside its data
    // XOR with a nonzero value changes each of the 64 bytes but not the length, so the archive's
    // offsets still hold and the fault shows up when the entry is read.
    for (qsizetype i = middle; i < middle + 64; ++i) damaged[i] = char(damaged[i] ^ 0x5a);
    QTest::newRow("damaged entry") << damaged << QStringLiteral("Cannot read");
}

void DocxTest::unreadable_documents_fail() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = file(QStringLiteral("broken.docx"));
    write_bytes(path, bytes);
    try {
        // If this returns, QFAIL records the failure and leaves the test; a Failure goes to the
        // handler below.
        read_docx(path);
        QFAIL("no failure");
    } catch (const Failure& failure) {
        // The message has to name the file as well as the reason. On a mismatch the whole
        // description is printed.
        QVERIFY2(failure.description().contains(path), qPrintable(failure.description()));
        QVERIFY2(failure.description().contains(reason), qPrintable(failure.description()));
    }
}

void DocxTest::oversized_part_fails() {
    // A part that deflates tiny and unpacks huge, as in a zip bomb.
    const QByteArray big(4 << 20, ' ');
    const ZipReader zip(build_zip({{QStringLiteral("word/document.xml"), big}}),
                        QStringLiteral("bomb.docx"));
    // The limit is inclusive: 4194304 bytes pass under a limit of 4194304 and fail under 4194303.
    QCOMPARE(zip.read(QStringLiteral("word/document.xml"), 4 << 20).size(), big.size());
    QVERIFY_THROWS_EXCEPTION(Failure, zip.read(QStringLiteral("word/document.xml"), (4 << 20) - 1));
}

void DocxTest::corpus_documents_read_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("readable");
    const QString folder = corpus_folder(QStringLiteral("docx"));
    // Skipping in the data slot skips the test too, so a checkout without the corpus does not
    // fail.
    if (folder.isEmpty()) QSKIP("corpus not present");
    QDirIterator it(folder, {QStringLiteral("*.docx")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // fileName() refers to the entry that next() has just moved to, so it must come after it.
        const QString name = it.fileName();
        // Files with these name prefixes are expected to fail; every other one must be readable. A
        // new broken sample needs a matching prefix here.
        const bool broken = name.startsWith(QLatin1String("bug53475")) ||
                            name.startsWith(QLatin1String("truncated"));
        QTest::newRow(qPrintable(name)) << path << !broken;
    }
}

void DocxTest::corpus_documents_read() {
    QFETCH(QString, path);
    QFETCH(bool, readable);
    if (!readable) {
        QVERIFY_THROWS_EXCEPTION(Failure, read_docx(path));
        return;
    }
    // Some hold all their text in tables, so only that they read is asserted for all.
    QVERIFY(!read_docx(path).isEmpty());
}

// The index counts from zero over the paragraphs read_docx returns, so tables between them do not
// count.
void DocxTest::corpus_documents_hold_expected_text_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    if (corpus_folder(QStringLiteral("docx")).isEmpty()) QSKIP("corpus not present");

    QTest::newRow("tabs") << "python-docx/tab-stops.docx" << 0 << "Default\t\ttab\tstops";
    QTest::newRow("tabs with tab stops")
        << "python-docx/tab-stops.docx" << 1 << "Assigned\tLeft\tcenter\tright";
    QTest::newRow("paragraph after tables") << "python-docx/blk-paras-and-tables.docx" << 1
                                            << "Donec semper facilisis metus finibus malesuada.";
    QTest::newRow("rendered page breaks are no text")
        << "python-docx/par-rendered-page-breaks.docx" << 3 << "Two page>><<breaks>><<in one run.";
    QTest::newRow("ruby base without reading")
        << "poi/61470.docx" << 0 << QString::fromUtf8("東京");
    QTest::newRow("body without header")
        << "poi/HeaderFooterUnicode.docx" << 4 << QString::fromUtf8("\tEUR - €");
}

void DocxTest::corpus_documents_hold_expected_text() {
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, text);
    const QList<DocxParagraph> paragraphs =
        read_docx(corpus_folder(QStringLiteral("docx")) + QLatin1Char('/') + name);
    // value() gives a default paragraph when the index is out of range, so a document that reads
    // too short fails the comparison instead of indexing past the end.
    QCOMPARE(paragraphs.value(index).text, text);
}

// Has an independent program open the written file, convert it to plain text and compare the
// lines.
void DocxTest::written_document_opens_in_libreoffice() {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) QSKIP("LibreOffice is not installed");

    DocxWriter writer;
    writer.add_heading(QStringLiteral("Converted from PDF"), 0);
    // One paragraph with a break inside, which becomes two lines in the text output. The four
    // paragraphs therefore give five lines.
    writer.add_paragraph(QStringLiteral("Page one, line one\nPage one, line two"));
    writer.add_paragraph(QString());
    writer.add_paragraph(QString::fromUtf8("Page three\tCyrillic Привет"));
    const QString path = file(QStringLiteral("office.docx"));
    writer.save(path);

    const QString out = file(QStringLiteral("office-out"));
    QProcess process;
    process.start(
        soffice,
        {QStringLiteral("-env:UserInstallation=file://") + file(QStringLiteral("lo-profile")),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"),
         QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), out, path});
    // Allows three minutes, as a first start has to create the profile. It is also false if the
    // program could not be started.
    QVERIFY(process.waitForFinished(180000));
    QCOMPARE(process.exitCode(), 0);
    // The converter keeps the base name of its input, so office.docx becomes office.txt in the
    // output folder.
    QString text = QString::fromUtf8(read_bytes(out + QStringLiteral("/office.txt")));
    // The byte order mark and the line endings depend on the export filter and the platform, so
    // both are evened out before comparing.
    text.remove(QChar(0xFEFF));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Taking the first five lines leaves out the empty string that split() gives after a final
    // newline.
    QCOMPARE(
        text.split(QLatin1Char('\n')).mid(0, 5),
        (QStringList{QStringLiteral("Converted from PDF"), QStringLiteral("Page one, line one"),
                     QStringLiteral("Page one, line two"), QString(),
                     QString::fromUtf8("Page three\tCyrillic Привет")}));
}

// Defines main(). The moc output is included below it because a class with Q_OBJECT is defined in
// this source file itself.
QTEST_MAIN(DocxTest)
#include "test_docx.moc"
