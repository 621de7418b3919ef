// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/docx.h"

#include "common/failure.h"
#include "common/safe_output.h"
#include "common/text_file.h"
#include "convert/zip_archive.h"

#include <QBuffer>
#include <QDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>
#include <vector>

namespace vellumark {

namespace {

// Reads the body paragraphs of a .docx into style and text pairs, and builds a new .docx from such
// pairs. For reading, read_docx unzips the file, finds the main part and passes one XML reader
// down through read_body and read_paragraph; these helpers must leave it on the end tag of the
// element they were given, or their caller loses its place. For writing, DocxWriter gathers
// paragraphs, package() turns them into XML parts through xml_part and zips them, and save() puts
// the result on disk. The style ids in the paragraphs must match those in STYLES.
const QString W_NS = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
// Documents saved as Strict Open XML use this namespace for the same elements. Reading accepts
// both; writing uses W_NS alone.
const QString W_STRICT_NS = QStringLiteral("http://purl.oclc.org/ooxml/wordprocessingml/main");
const QString MC_NS = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
const QString PACKAGE_RELS_NS =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString CONTENT_TYPES_NS =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
// Serves twice: as the namespace bound to the prefix r, and as the front part of the relationship
// types that relationships_part puts together.
const QString OFFICE_RELS =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Part names as they stand in the zip, without a leading slash. main_part_name strips the slash
// from a target, and content_types_part adds it where the format wants it.
const QString ROOT_RELS_PART = QStringLiteral("_rels/.rels");
const QString MAIN_PART = QStringLiteral("word/document.xml");
const QString MAIN_RELS_PART = QStringLiteral("word/_rels/document.xml.rels");
const QString STYLES_PART = QStringLiteral("word/styles.xml");
const QString CONTENT_TYPES_PART = QStringLiteral("[Content_Types].xml");

// These are style ids, not display names: "Heading1" here is the style that STYLES shows as
// "heading 1".
const QString TITLE_STYLE = QStringLiteral("Title");
const QString HEADING1_STYLE = QStringLiteral("Heading1");

// An encrypted .docx and a legacy .doc are both OLE2 compound files, not zip archives.
const QByteArray OLE2_SIGNATURE = QByteArray::fromHex("d0cf11e0a1b11ae1");

// ---- reading ----

bool is_w(const QXmlStreamReader& xml, QLatin1StringView name) {
    // Compares the namespace and not the prefix, since a document may bind any prefix to it.
    const QStringView ns = xml.namespaceUri();
    return xml.name() == name && (ns == W_NS || ns == W_STRICT_NS);
}

QString w_attribute(const QXmlStreamReader& xml, const QString& name) {
    const QXmlStreamAttributes attributes = xml.attributes();
    if (attributes.hasAttribute(W_NS, name)) return attributes.value(W_NS, name).toString();
    return attributes.value(W_STRICT_NS, name).toString();
}

// Subtrees of a paragraph whose text is not the paragraph's own: text boxes (with the
// paragraphs inside them), ruby readings, deleted and moved-away text, and the fallback copy of
// alternate content.
bool is_skipped(const QXmlStreamReader& xml) {
    // Other elements of this namespace, such as AlternateContent and Choice, are walked through,
    // so the preferred copy of the text is read once and its fallback is not added to it.
    if (xml.namespaceUri() == MC_NS) return xml.name() == QLatin1StringView("Fallback");
    return is_w(xml, QLatin1StringView("txbxContent")) || is_w(xml, QLatin1StringView("p")) ||
           is_w(xml, QLatin1StringView("rt")) || is_w(xml, QLatin1StringView("del")) ||
           is_w(xml, QLatin1StringView("moveFrom"));
}

// Starts on the w:pPr start tag and stops on its end tag, so read_paragraph never has to track
// this element. Just the direct children are looked at.
void read_paragraph_properties(QXmlStreamReader& xml, DocxParagraph& paragraph) {
    while (xml.readNextStartElement()) {
        if (is_w(xml, QLatin1StringView("pStyle"))) {
            paragraph.style = w_attribute(xml, QStringLiteral("val"));
        }
        // Needed for pStyle too: without it the next readNextStartElement would meet the child's
        // end tag, return false and end the loop early.
        xml.skipCurrentElement();
    }
}

// Reads from the start of a w:p to its end.
DocxParagraph read_paragraph(QXmlStreamReader& xml) {
    // Goes token by token rather than child by child, because runs may lie deeper, for instance
    // inside a hyperlink. On an XML error atEnd() turns true and a partial paragraph is returned,
    // which read_body then discards by throwing.
    DocxParagraph paragraph;
    // Example: for a run inside a hyperlink the stack is {false, true} and open_runs is 1; the
    // run's end tag pops true and brings the count back to 0.
    std::vector<bool> open;  // per element open inside the paragraph: is it a run
    int open_runs = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (is_w(xml, QLatin1StringView("pPr"))) {
                read_paragraph_properties(xml, paragraph);
                continue;
            }
            if (is_skipped(xml)) {
                // This consumes the end tag as well, so nothing may be pushed for the element. A
                // leftover entry would be popped by the paragraph's own end tag, and the loop
                // would run on into the next paragraph.
                xml.skipCurrentElement();
                continue;
            }
            if (open_runs > 0 && is_w(xml, QLatin1StringView("t"))) {
                // Also reads up to the end tag, hence no push. IncludeChildElements keeps the text
                // of an unexpected child where the default would raise an error.
                paragraph.text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
                continue;
            }
            const bool run = is_w(xml, QLatin1StringView("r"));
            // Empty elements such as w:tab are pushed too, because the reader reports an end tag
            // for them that pops the entry again.
            open.push_back(run);
            if (run) ++open_runs;
            if (open_runs == 0) continue;
            if (is_w(xml, QLatin1StringView("tab"))) {
                paragraph.text += QLatin1Char('\t');
            } else if (is_w(xml, QLatin1StringView("br")) || is_w(xml, QLatin1StringView("cr"))) {
                // The break's type is not looked at, so a page break also becomes a line feed.
                paragraph.text += QLatin1Char('\n');
            } else if (is_w(xml, QLatin1StringView("noBreakHyphen"))) {
                paragraph.text += QLatin1Char('-');
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (open.empty()) break;  // the paragraph's own end
            if (open.back()) --open_runs;
            open.pop_back();
        }
    }
    return paragraph;
}

// The arg overload with several strings fills the markers in one pass, so a "%1" inside a file
// name is not taken for a marker.
Failure malformed(const QString& origin, const QString& part, const QXmlStreamReader& xml) {
    return Failure(QStringLiteral("Cannot read %1: %2 is not well-formed XML (line %3, column %4: "
                                  "%5)")
                       .arg(origin, part, QString::number(xml.lineNumber()),
                            QString::number(xml.columnNumber()), xml.errorString()));
}

// Returns the complete list or throws; an empty body gives an empty list.
QList<DocxParagraph> read_body(const QByteArray& bytes, const QString& origin,
                               const QString& part) {
    QXmlStreamReader xml(bytes);
    QList<DocxParagraph> paragraphs;
    // No root element could be reached: the part is empty or broken before its first tag.
    if (!xml.readNextStartElement()) throw malformed(origin, part, xml);
    if (!is_w(xml, QLatin1StringView("document"))) {
        throw Failure(QStringLiteral("Cannot read %1: it is not a Word document").arg(origin));
    }
    while (xml.readNextStartElement()) {
        if (!is_w(xml, QLatin1StringView("body"))) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (is_w(xml, QLatin1StringView("p"))) {
                paragraphs << read_paragraph(xml);
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    while (!xml.atEnd()) xml.readNext();
    // The loops above stop alike at an end tag and at an error, so the error is asked for here,
    // after the rest of the part has been read. Damage behind the body is therefore found too.
    if (xml.hasError()) throw malformed(origin, part, xml);
    return paragraphs;
}

// The main document part named by the package relationships, word/document.xml by default.
QString main_part_name(const ZipReader& zip) {
    // Falls back to the usual name rather than failing; read_docx then checks that the part is
    // there.
    if (!zip.contains(ROOT_RELS_PART)) return MAIN_PART;
    QXmlStreamReader xml(zip.read(ROOT_RELS_PART));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1StringView("Relationship")) {
            continue;
        }
        const QXmlStreamAttributes attributes = xml.attributes();
        // The type is matched by its ending because the transitional and the strict format use
        // different addresses that both end this way. An external target lies outside the package
        // and cannot be read from the zip.
        if (!attributes.value(QLatin1StringView("Type"))
                 .endsWith(QLatin1StringView("/officeDocument")) ||
            attributes.value(QLatin1StringView("TargetMode")) == QLatin1StringView("External")) {
            continue;
        }
        // The target is a URI, so it is percent-decoded and freed of leading slashes to match a
        // zip entry: "/word/document.xml" becomes "word/document.xml".
        QString target = QUrl::fromPercentEncoding(
            attributes.value(QLatin1StringView("Target")).toString().toUtf8());
        while (target.startsWith(QLatin1Char('/'))) target.remove(0, 1);
        // Resolves "." and ".." steps, as in "word/./document.xml". A target that still starts
        // with ".." points above the package root and is passed over.
        target = QDir::cleanPath(target);
        if (!target.isEmpty() && !target.startsWith(QLatin1String(".."))) return target;
    }
    return MAIN_PART;
}

// ---- writing ----

bool is_xml_char(char32_t c) {
    // write_run asks this for single UTF-16 units; it lets surrogate pairs through on its own
    // before coming here.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Gives a part its XML declaration and collects it in memory; write_root must write one root
// element. The writer remembers a failure, so one check at the end covers the whole part.
QByteArray xml_part(const std::function<void(QXmlStreamWriter&)>& write_root) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    write_root(xml);
    xml.writeEndDocument();
    if (xml.hasError()) throw Failure(QStringLiteral("Cannot build the Word document"));
    return bytes;
}

void write_w_value(QXmlStreamWriter& xml, const QString& element, const QString& value) {
    // The empty element stays open for attributes until something else is written, so the
    // attribute must follow at once. ("sz", "22") gives <w:sz w:val="22"/>.
    xml.writeEmptyElement(W_NS, element);
    xml.writeAttribute(W_NS, QStringLiteral("val"), value);
}

// One run: text in w:t, tabs as w:tab, line feeds (and CR LF or CR) as w:br.
void write_run(QXmlStreamWriter& xml, const QString& text) {
    xml.writeStartElement(W_NS, QStringLiteral("r"));
    QString pending;
    // Writes the text gathered so far. It must run before each tab or break and once at the end,
    // to keep the order: "a", tab, "b" becomes w:t, w:tab, w:t.
    const auto flush = [&] {
        if (pending.isEmpty()) return;
        xml.writeStartElement(W_NS, QStringLiteral("t"));
        // Without this Word drops spaces at the start and end of the text.
        xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        xml.writeCharacters(pending);
        xml.writeEndElement();
        pending.clear();
    };
    QString normalised = text;
    // CR LF goes first; if lone CRs were replaced before it, one Windows line end would turn into
    // two breaks.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (qsizetype i = 0; i < normalised.size(); ++i) {
        const QChar c = normalised[i];
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            flush();
            xml.writeEmptyElement(
                W_NS, c == QLatin1Char('\t') ? QStringLiteral("tab") : QStringLiteral("br"));
        } else if (c.isHighSurrogate() && i + 1 < normalised.size() &&
                   normalised[i + 1].isLowSurrogate()) {
            // A character above U+FFFF takes two units. Both are added together and the index
            // steps over the second, which would otherwise be dropped as a lone surrogate.
            pending += c;
            pending += normalised[++i];
        } else if (!c.isSurrogate() && is_xml_char(c.unicode())) {
            pending += c;
        }
    }
    flush();
    xml.writeEndElement();
}

QByteArray document_part(const QList<DocxParagraph>& paragraphs) {
    return xml_part([&](QXmlStreamWriter& xml) {
        // Declared before the start element, so that the declaration lands on the root and the
        // elements below use the prefix w instead of a generated one.
        xml.writeNamespace(W_NS, QStringLiteral("w"));
        xml.writeNamespace(OFFICE_RELS, QStringLiteral("r"));
        xml.writeStartElement(W_NS, QStringLiteral("document"));
        xml.writeStartElement(W_NS, QStringLiteral("body"));
        for (const DocxParagraph& paragraph : paragraphs) {
            xml.writeStartElement(W_NS, QStringLiteral("p"));
            // An empty style writes no w:pPr, which leaves the paragraph in the default style,
            // Normal. Where present, w:pPr must be the first child.
            if (!paragraph.style.isEmpty()) {
                xml.writeStartElement(W_NS, QStringLiteral("pPr"));
                write_w_value(xml, QStringLiteral("pStyle"), paragraph.style);
                xml.writeEndElement();
            }
            // An empty text still leaves an empty w:p, which shows as a blank line.
            if (!paragraph.text.isEmpty()) write_run(xml, paragraph.text);
            xml.writeEndElement();
        }
        // US Letter with one-inch margins, in twentieths of a point.
        xml.writeStartElement(W_NS, QStringLiteral("sectPr"));
        // An inch is 1440 units: 12240 is 8.5 inches, 15840 is 11, and the 720 for header and
        // footer is half an inch.
        xml.writeEmptyElement(W_NS, QStringLiteral("pgSz"));
        xml.writeAttribute(W_NS, QStringLiteral("w"), QStringLiteral("12240"));
        xml.writeAttribute(W_NS, QStringLiteral("h"), QStringLiteral("15840"));
        xml.writeEmptyElement(W_NS, QStringLiteral("pgMar"));
        for (const char* side : {"top", "right", "bottom", "left"}) {
            xml.writeAttribute(W_NS, QString::fromLatin1(side), QStringLiteral("1440"));
        }
        for (const char* edge : {"header", "footer"}) {
            xml.writeAttribute(W_NS, QString::fromLatin1(edge), QStringLiteral("720"));
        }
        xml.writeAttribute(W_NS, QStringLiteral("gutter"), QStringLiteral("0"));
        // Closes sectPr, body and document in turn. The section properties have to be the last
        // child of the body.
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

struct StyleDefinition {
    // The id is what a paragraph's pStyle refers to; the name is what Word shows and knows its
    // built-in styles by.
    const char* id;
    const char* name;
    bool is_default;
    int size_half_points;
    bool bold;
    int space_before;  // twentieths of a point
    int space_after;
    int outline_level;  // -1: none
};

// In points, Normal is 11 with 6 after it, Title 28 with 12 after, and Heading1 16 with 12 before
// and 6 after. A style that paragraphs refer to needs a row here.
const StyleDefinition STYLES[] = {
    {"Normal", "Normal", true, 22, false, 0, 120, -1},
    {"Title", "Title", false, 56, false, 0, 240, -1},
    {"Heading1", "heading 1", false, 32, true, 240, 120, 0},
};

QByteArray styles_part() {
    return xml_part([](QXmlStreamWriter& xml) {
        xml.writeNamespace(W_NS, QStringLiteral("w"));
        xml.writeStartElement(W_NS, QStringLiteral("styles"));
        for (const StyleDefinition& style : STYLES) {
            const QString id = QString::fromLatin1(style.id);
            xml.writeStartElement(W_NS, QStringLiteral("style"));
            xml.writeAttribute(W_NS, QStringLiteral("type"), QStringLiteral("paragraph"));
            if (style.is_default) xml.writeAttribute(W_NS, QStringLiteral("default"), "1");
            xml.writeAttribute(W_NS, QStringLiteral("styleId"), id);
            write_w_value(xml, QStringLiteral("name"), QString::fromLatin1(style.name));
            // The default style is the base and cannot rest on itself. "next" makes a paragraph
            // typed after a heading Normal again.
            if (!style.is_default) {
                write_w_value(xml, QStringLiteral("basedOn"), QStringLiteral("Normal"));
                write_w_value(xml, QStringLiteral("next"), QStringLiteral("Normal"));
            }
            xml.writeEmptyElement(W_NS, QStringLiteral("qFormat"));
            xml.writeStartElement(W_NS, QStringLiteral("pPr"));
            // A level of 0 or more also marks the style as a heading, which is kept on the same
            // page as the paragraph after it. Title has -1 and gets neither.
            if (style.outline_level >= 0) xml.writeEmptyElement(W_NS, QStringLiteral("keepNext"));
            xml.writeEmptyElement(W_NS, QStringLiteral("spacing"));
            xml.writeAttribute(W_NS, QStringLiteral("before"), QString::number(style.space_before));
            xml.writeAttribute(W_NS, QStringLiteral("after"), QString::number(style.space_after));
            if (style.outline_level >= 0) {
                write_w_value(xml, QStringLiteral("outlineLvl"),
                              QString::number(style.outline_level));
            }
            xml.writeEndElement();
            xml.writeStartElement(W_NS, QStringLiteral("rPr"));
            if (style.bold) xml.writeEmptyElement(W_NS, QStringLiteral("b"));
            write_w_value(xml, QStringLiteral("sz"), QString::number(style.size_half_points));
            // The size for complex scripts such as Arabic is stored apart from w:sz.
            write_w_value(xml, QStringLiteral("szCs"), QString::number(style.size_half_points));
            xml.writeEndElement();
            xml.writeEndElement();
        }
        xml.writeEndElement();
    });
}

// Makes a part with a single relationship, so the fixed id cannot clash. The target is relative to
// the folder of the part it belongs to: "styles.xml" from word/document.xml means word/styles.xml.
QByteArray relationships_part(const QString& type, const QString& target) {
    return xml_part([&](QXmlStreamWriter& xml) {
        xml.writeDefaultNamespace(PACKAGE_RELS_NS);
        xml.writeStartElement(PACKAGE_RELS_NS, QStringLiteral("Relationships"));
        xml.writeEmptyElement(PACKAGE_RELS_NS, QStringLiteral("Relationship"));
        xml.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId1"));
        xml.writeAttribute(QStringLiteral("Type"), OFFICE_RELS + QLatin1Char('/') + type);
        xml.writeAttribute(QStringLiteral("Target"), target);
        xml.writeEndElement();
    });
}

QByteArray content_types_part() {
    return xml_part([](QXmlStreamWriter& xml) {
        xml.writeDefaultNamespace(CONTENT_TYPES_NS);
        xml.writeStartElement(CONTENT_TYPES_NS, QStringLiteral("Types"));
        // A default goes by file extension, an override by part name. The main part and the styles
        // both end in .xml and would count as plain XML without their overrides.
        const auto add_default = [&](const char* extension, const char* type) {
            xml.writeEmptyElement(CONTENT_TYPES_NS, QStringLiteral("Default"));
            xml.writeAttribute(QStringLiteral("Extension"), QString::fromLatin1(extension));
            xml.writeAttribute(QStringLiteral("ContentType"), QString::fromLatin1(type));
        };
        const auto add_override = [&](const QString& part, const char* type) {
            xml.writeEmptyElement(CONTENT_TYPES_NS, QStringLiteral("Override"));
            xml.writeAttribute(QStringLiteral("PartName"), QLatin1Char('/') + part);
            xml.writeAttribute(QStringLiteral("ContentType"), QString::fromLatin1(type));
        };
        add_default("rels", "application/vnd.openxmlformats-package.relationships+xml");
        add_default("xml", "application/xml");
        add_override(MAIN_PART,
                     "application/vnd.openxmlformats-officedocument.wordprocessingml.document."
                     "main+xml");
        add_override(STYLES_PART,
                     "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml");
        xml.writeEndElement();
    });
}

}  // namespace

QList<DocxParagraph> read_docx(const QString& path) {
    const QByteArray bytes = read_file_bytes(path);
    // The empty file and the OLE2 file are sorted out before the zip reader sees them, so that the
    // user gets the actual reason.
    if (bytes.isEmpty()) {
        throw Failure(QStringLiteral("Cannot read %1: the file is empty").arg(path));
    }
    if (bytes.startsWith(OLE2_SIGNATURE)) {
        throw Failure(QStringLiteral("Cannot read %1: it is protected by a password or saved in "
                                     "the older .doc format, not a .docx document")
                          .arg(path));
    }
    const ZipReader zip(bytes, path);
    const QString part = main_part_name(zip);
    if (!zip.contains(part)) {
        throw Failure(QStringLiteral("Cannot read %1: it is not a Word document (it holds no %2)")
                          .arg(path, part));
    }
    return read_body(zip.read(part), path, part);
}

void DocxWriter::add_heading(const QString& text, int level) {
    paragraphs_ << DocxParagraph{level == 0 ? TITLE_STYLE : HEADING1_STYLE, text};
}

// The empty braces leave the style empty, which document_part takes as Normal.
void DocxWriter::add_paragraph(const QString& text) { paragraphs_ << DocxParagraph{{}, text}; }

// Builds the parts anew on each call and changes nothing, so paragraphs may be added afterwards
// and the package built again.
QByteArray DocxWriter::package() const {
    // The content types come first, where simple package readers look for them.
    return build_zip({
        {CONTENT_TYPES_PART, content_types_part()},
        {ROOT_RELS_PART, relationships_part(QStringLiteral("officeDocument"), MAIN_PART)},
        {MAIN_PART, document_part(paragraphs_)},
        {MAIN_RELS_PART,
         relationships_part(QStringLiteral("styles"), QStringLiteral("styles.xml"))},
        {STYLES_PART, styles_part()},
    });
}

// The package is finished before the output function is called, so a failure while building leaves
// the target untouched.
void DocxWriter::save(const QString& path) const { write_file_safely(path, package()); }

}  // namespace vellumark
