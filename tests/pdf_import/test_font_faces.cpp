// SPDX-License-Identifier: GPL-3.0-or-later
// The faces in which imported text is shown and saved: a PDF's font that is not installed is
// shown in a metric-compatible face or one of its own kind, while the format keeps its family.
#include "app/main_window.h"

#include "editor/pdf_export.h"
#include "pdf_fixtures.h"
#include "pdf_import/font_faces.h"
#include "pdf_import/span_style.h"

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace vellumark;
using namespace vellumark::testing;

Q_DECLARE_METATYPE(std::optional<int>)

namespace {

const QString MODULE_FOLDER = QStringLiteral(VELLUMARK_BINARY_DIR "/src");
const QString CORPUS = QStringLiteral(VELLUMARK_CORPUS_DIR "/pdf/real/");
const QString INSTALL_HINT = QStringLiteral("is not installed (scripts/install-deps.sh)");

// The kind of the face `font` resolves to, read from the face itself: monospaced when narrow
// and wide letters advance alike, else serif or sans by its PANOSE serif style.
QString face_kind(const QFont& font) {
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(u'i') == metrics.horizontalAdvance(u'W')) {
        return QStringLiteral("mono");
    }
    const QByteArray os2 = QRawFont::fromFont(font).fontTable("OS/2");
    constexpr int PANOSE_FAMILY = 32;  // 2: Latin text
    constexpr int PANOSE_SERIF = 33;   // 2 to 10 serifs of some form, 11 and up none
    if (os2.size() <= PANOSE_SERIF || os2[PANOSE_FAMILY] != 2) return QStringLiteral("unknown");
    const int serif_style = static_cast<unsigned char>(os2[PANOSE_SERIF]);
    if (serif_style >= 2 && serif_style <= 10) return QStringLiteral("serif");
    return serif_style >= 11 ? QStringLiteral("sans") : QStringLiteral("unknown");
}

// Letters and digits in lower case: "LM Roman 10" and "LMRoman10-Regular" begin alike.
QString folded(const QString& name) {
    QString out;
    for (const QChar c : name) {
        if (c.isLetterOrNumber()) out += c.toLower();
    }
    return out;
}

// The format of the first run set in `family`.
std::optional<QTextCharFormat> format_in(const QTextDocument* document, const QString& family) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.fontFamilies().toStringList().value(0) == family) return format;
        }
    }
    return std::nullopt;
}

// The fonts of a PDF as poppler lists them (pdffonts), subset tags removed.
QStringList pdf_font_names(const QString& path) {
    QStringList names;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document) return names;
    for (const Poppler::FontInfo& font : document->fonts()) {
        QString name = font.name();
        if (name.size() > 7 && name[6] == u'+') name = name.mid(7);
        names << name;
    }
    return names;
}

}  // namespace

class TestFontFaces : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;

private slots:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        qputenv("TMPDIR", temp_.path().toLocal8Bit());
    }

    void stand_in_faces_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<std::optional<int>>("flags");
        QTest::addColumn<QString>("face");
        const std::optional<int> none;
        const std::optional<int> serif = SERIF_FLAG;
        const std::optional<int> mono = MONO_FLAG;
        const auto row = [](const char* tag, const char* family, std::optional<int> flags,
                            const char* face) {
            QTest::newRow(tag) << QString::fromUtf8(family) << flags << QString::fromUtf8(face);
        };
        // Metric-compatible faces, by the name alone.
        row("ArialMT", "ArialMT", none, "Liberation Sans");
        row("Helvetica, flagged serif", "Helvetica", serif, "Liberation Sans");
        row("NimbusSanL", "NimbusSanL", none, "Liberation Sans");
        row("TimesNewRomanPSMT", "TimesNewRomanPSMT", none, "Liberation Serif");
        row("Times-Roman", "Times-Roman", none, "Liberation Serif");
        row("NimbusRomNo9L-Regu", "NimbusRomNo9L-Regu", none, "Liberation Serif");
        row("CourierNewPSMT", "CourierNewPSMT", none, "Liberation Mono");
        row("Courier", "Courier", none, "Liberation Mono");
        row("Calibri", "Calibri", none, "Carlito");
        row("Cambria", "Cambria", serif, "Caladea");
        // Computer Modern in Latin Modern, at the nearest design size.
        row("CMR10", "CMR10", serif, "LM Roman 10");
        row("CMR17", "CMR17", none, "LM Roman 17");
        row("CMBX12", "CMBX12", none, "LM Roman 12");
        row("CMMI7", "CMMI7", none, "LM Roman 7");
        row("CMTT9", "CMTT9", mono, "LM Mono 9");
        row("CMSS10", "CMSS10", none, "LM Sans 10");
        row("CMSY10", "CMSY10", none, "Latin Modern Math");
        row("SFRM1095", "SFRM1095", none, "LM Roman 10");
        row("SFSX2074", "SFSX2074", none, "LM Sans 17");
        row("SFTT0900", "SFTT0900", none, "LM Mono 9");
        row("letters of no CM shape", "CMYK10", none, "Liberation Sans");
        // An installed family under another spelling.
        row("DejaVuSans", "DejaVuSans", none, "DejaVu Sans");
        row("LMRoman10-Regular", "LMRoman10-Regular", none, "LM Roman 10");
        // Otherwise the kind the name or the flags tell.
        row("unknown, no flags", "Kestrel", none, "Liberation Sans");
        row("unknown, flags 0", "Kestrel", 0, "Liberation Sans");
        row("unknown, serif", "Kestrel", serif, "Liberation Serif");
        row("unknown, mono", "Kestrel", mono, "Liberation Mono");
        row("unknown, mono and serif", "Kestrel", MONO_FLAG | SERIF_FLAG, "Liberation Mono");
        row("monospace by name", "Monospace821BT-Roman", serif, "Liberation Mono");
        row("typewriter by name", "P22Typewriter", serif, "Liberation Mono");
        row("sans by name outweighs the flag", "ProductSans-Regular", serif, "Liberation Sans");
        row("serif by name", "AokinMincho", none, "Liberation Serif");
    }

    void stand_in_faces() {
        QFETCH(QString, family);
        QFETCH(std::optional<int>, flags);
        QFETCH(QString, face);
        QVERIFY2(QFontDatabase::hasFamily(face), qPrintable(face + u' ' + INSTALL_HINT));
        const QStringList faces = vellumark::stand_in_faces(family, flags);
        QVERIFY2(!faces.isEmpty(), "no stand-in face");
        QCOMPARE(faces.first(), face);
        // Installed families only: nothing is left to the system's default faces.
        for (const QString& each : faces)
            QVERIFY2(QFontDatabase::hasFamily(each), qPrintable(each));
        QStringList distinct = faces;
        QCOMPARE(distinct.removeDuplicates(), 0);
    }

    void an_installed_family_needs_no_stand_in() {
        QVERIFY(vellumark::stand_in_faces(QStringLiteral("Liberation Sans"), SERIF_FLAG).isEmpty());
        QVERIFY(vellumark::stand_in_faces(QString(), std::nullopt).isEmpty());
    }

    // The toolkit shows the family in its stand-in, set up when the family is first met.
    void substitution_is_set_up_once_per_family() {
        const QString family = QStringLiteral("Quillfeather");
        QVERIFY(QFont::substitutes(family).isEmpty());
        substitute_stand_in_faces(family, MONO_FLAG);
        const QStringList first = QFont::substitutes(family);
        // The toolkit keeps substitutes in lower case.
        QStringList faces = vellumark::stand_in_faces(family, MONO_FLAG);
        for (QString& face : faces) face = face.toLower();
        QCOMPARE(first, faces);
        substitute_stand_in_faces(family, SERIF_FLAG);
        QCOMPARE(QFont::substitutes(family), first);
        QCOMPARE(QFontInfo(QFont(family)).family(), QStringLiteral("Liberation Mono"));
    }

    // The span's format keeps the font-name rule's family; only the toolkit's face changes.
    void the_format_keeps_the_family() {
        StructuredSpan span;
        span.text = QStringLiteral("x");
        span.font = QStringLiteral("Wrenfield-Bold");
        span.flags = SERIF_FLAG;
        const QTextCharFormat format = span_format(span);
        QCOMPARE(format.fontFamilies().toStringList(), QStringList{QStringLiteral("Wrenfield")});
        QCOMPARE(QFontInfo(format.font()).family(), QStringLiteral("Liberation Serif"));
    }

    // Imported text is shown in a face of its font's kind, and the saved PDF embeds that face.
    void faces_shown_and_saved_data() {
        QTest::addColumn<QString>("source");        // a corpus file, or "" for a fixture
        QTest::addColumn<QString>("font");          // as the PDF names it, subset tag removed
        QTest::addColumn<int>("descriptor_flags");  // fixtures only
        QTest::addColumn<QString>("expected");      // a family, or the kind sans, serif, mono
        const auto row = [](const char* source, const char* font, int flags, const char* expected) {
            QTest::newRow(font) << QString::fromUtf8(source) << QString::fromUtf8(font) << flags
                                << QString::fromUtf8(expected);
        };
        row("py-pdf/google-doc-document.pdf", "ArialMT", 0, "Liberation Sans");
        row("pdf.js/bug1868759.pdf", "TimesNewRomanPSMT", 0, "Liberation Serif");
        row("", "CourierNewPSMT", 33, "Liberation Mono");
        row("py-pdf/latex-multicolumn.pdf", "CMR10", 0, "LM Roman 10");
        row("pdf.js/tracemonkey.pdf", "Calibri", 0, "Carlito");
        row("pdf.js/tracemonkey.pdf", "CMTT9", 0, "mono");
        row("pdf.js/bug1868759.pdf", "Inter-Regular", 0, "sans");
        // Fonts known by their descriptor alone: serif, fixed pitch, neither.
        row("", "Brightwater", 34, "serif");
        row("", "Larkspur", 33, "mono");
        row("", "Fenwick", 32, "sans");
    }

    void faces_shown_and_saved() {
        VELLUMARK_REQUIRE_ENGINE();
        QFETCH(QString, source);
        QFETCH(QString, font);
        QFETCH(int, descriptor_flags);
        QFETCH(QString, expected);
        QString path = CORPUS + source;
        if (source.isEmpty()) {
            path = temp_.filePath(font + QStringLiteral(".pdf"));
            write_described_font_pdf(path, font, descriptor_flags,
                                     QStringLiteral("The quick brown fox"));
        } else if (!QFileInfo::exists(path)) {
            QSKIP("the corpus is not available");
        }
        Window window = make_window({MODULE_FOLDER});
        load(window, path);
        const QTextDocument* document = window.app->text_editor->document();
        const QString family = font_name_style(font).family;
        const std::optional<QTextCharFormat> format = format_in(document, family);
        QVERIFY2(format, qPrintable(QStringLiteral("no run in %1").arg(family)));

        const QFontInfo shown(format->font());
        const QStringList kinds = {QStringLiteral("sans"), QStringLiteral("serif"),
                                   QStringLiteral("mono")};
        if (kinds.contains(expected)) {
            QCOMPARE(face_kind(format->font()), expected);
        } else {
            QVERIFY2(QFontDatabase::hasFamily(expected),
                     qPrintable(expected + u' ' + INSTALL_HINT));
            QCOMPARE(shown.family(), expected);
        }

        const QString saved = temp_.filePath(QStringLiteral("saved.pdf"));
        print_document_as_pdf(*document, saved);
        const QStringList embedded = pdf_font_names(saved);
        const bool found = std::any_of(embedded.begin(), embedded.end(), [&](const QString& name) {
            return folded(name).startsWith(folded(shown.family()));
        });
        QVERIFY2(found, qPrintable(shown.family() + QStringLiteral(" not among ") +
                                   embedded.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestFontFaces)
#include "test_font_faces.moc"
