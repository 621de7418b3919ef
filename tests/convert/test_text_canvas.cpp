// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/text_canvas.h"

#include "common/failure.h"
#include "convert/line_layout.h"
#include "convert_test_support.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <poppler-qt6.h>

using namespace vellumark;
using namespace vellumark::testing;

class TextCanvasTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void text_reads_back_data();
    void text_reads_back();
    void empty_canvas_is_one_blank_page();
    void fonts_it_cannot_embed();

private:
    QTemporaryDir temp_;
};

void TextCanvasTest::initTestCase() { QVERIFY(temp_.isValid()); }

void TextCanvasTest::text_reads_back_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");     // of the font that draws the text's last character
    QTest::addColumn<QString>("font_type");  // as poppler names that font's embedding

    QTest::newRow("Latin, Greek, Cyrillic")
        << QStringLiteral(
               "Gr\u00fc\u00dfe, \u201cquotes\u201d \u2014 \u03a9\u03bc\u03ad\u03b3\u03b1 "
               "\u0416\u0436")
        << QStringLiteral("Liberation Sans") << QStringLiteral("CID TrueType");
    QTest::newRow("CJK in a CFF font")
        << QStringLiteral("Tokyo \u6771\u4eac\u306e\u65e5\u672c\u8a9e")
        << QStringLiteral("Noto Sans CJK JP") << QStringLiteral("CID Type 0C (OpenType)");
    // A conjunct and a vowel sign above, after Latin text; a vowel sign drawn before its
    // consonant would read back in the order drawn.
    QTest::newRow("shaped Devanagari")
        << QStringLiteral("Hindi: \u0928\u092e\u0938\u094d\u0924\u0947 \u0926\u0941\u0916")
        << QStringLiteral("Noto Sans Devanagari") << QStringLiteral("CID TrueType");
}

// Drawn on the second of two pages, the text comes back from the PDF as it was drawn, in fonts
// embedded as subsets, and the file passes qpdf's check.
void TextCanvasTest::text_reads_back() {
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(QString, font_type);
    if (!QFontDatabase::families().contains(family)) QSKIP("the font is not installed");

    const QString pdf = temp_.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
    {
        TextCanvas canvas(pdf, canvas_font());
        canvas.draw(QStringLiteral("first"), 50, 750);
        canvas.new_page();
        canvas.draw(text, 50, 750);
        canvas.draw(QStringLiteral("below"), 50, 735);
        canvas.save();
    }
    const QStringList pages = pdf_page_texts(pdf);
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages[0].trimmed(), QStringLiteral("first"));
    QCOMPARE(pages[1].split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{text, QStringLiteral("below")}));

    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf);
    QVERIFY(document);
    static const QRegularExpression SUBSET_NAME(QStringLiteral("^[A-Z]{6}\\+"));
    QStringList types;
    for (const Poppler::FontInfo& font : document->fonts()) {
        QVERIFY2(font.isEmbedded() && font.isSubset(), qPrintable(font.name()));
        QVERIFY2(font.name().contains(SUBSET_NAME), qPrintable(font.name()));
        types << font.typeName();
    }
    QVERIFY2(types.contains(font_type), qPrintable(types.join(QStringLiteral(", "))));

    QProcess check;
    check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    QVERIFY(check.waitForFinished());
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
             check.readAll().constData());
}

void TextCanvasTest::empty_canvas_is_one_blank_page() {
    const QString pdf = temp_.filePath(QStringLiteral("empty.pdf"));
    TextCanvas(pdf, canvas_font()).save();
    QCOMPARE(pdf_page_count(pdf), 1);
    QCOMPARE(pdf_page_texts(pdf).value(0).trimmed(), QString());
}

// A face that the system offers under Helvetica's or a twin's name may be a Type 1 file (the URW
// fonts of the PostScript interpreter are): the canvas font is a TrueType one all the same, and
// a canvas given a font it cannot embed fails instead of writing a file no reader can show.
void TextCanvasTest::fonts_it_cannot_embed() {
    QVERIFY(!QRawFont::fromFont(canvas_font()).fontTable("glyf").isEmpty());

    QFont type1;
    for (const QString& family : QFontDatabase::families()) {
        const QRawFont raw = QRawFont::fromFont(QFont(family));
        if (raw.isValid() && raw.familyName() == family && raw.fontTable("glyf").isEmpty() &&
            raw.fontTable("CFF ").isEmpty() && !QFontDatabase::isBitmapScalable(family)) {
            type1 = QFont(family);
            break;
        }
    }
    if (type1.family().isEmpty() || type1.family() == QFont().family()) {
        QSKIP("no Type 1 font is installed");
    }
    type1.setPointSize(12);
    const QString pdf = temp_.filePath(QStringLiteral("type1.pdf"));
    TextCanvas canvas(pdf, type1);
    canvas.draw(QStringLiteral("Type 1"), 50, 750);
    QVERIFY_THROWS_EXCEPTION(Failure, canvas.save());
    QVERIFY(!QFileInfo::exists(pdf));
}

QTEST_MAIN(TextCanvasTest)
#include "test_text_canvas.moc"
