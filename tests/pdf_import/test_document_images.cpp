// SPDX-License-Identifier: GPL-3.0-or-later
// Every image of an imported PDF shows in the editor and reaches the saved PDF: images larger
// than the document holds are reduced, forms the editor cannot show become PNG, through the
// engine and through the plain path alike.
#include "app/main_window.h"

#include "common/document_images.h"
#include "common/document_pictures.h"
#include "pdf_fixtures.h"
#include "pdf_import/layout_import.h"
#include "pdf_import/pdf_images.h"
#include "support/output_capture.h"
#include "support/scripted_prompts.h"
#include "support/test_files.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPaintDevice>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QUrl>

#include <cstdlib>
#include <memory>

using namespace vellumark;
using namespace vellumark::testing;
using Kind = FixtureImage::Kind;

namespace {

const QString MODULE_FOLDER = QStringLiteral(VELLUMARK_BINARY_DIR "/src");
const QString CORPUS_PDF = QStringLiteral(VELLUMARK_CORPUS_DIR "/pdf");
constexpr int TOOL_TIME_LIMIT_MS = 60'000;

Window make_window(bool with_engine) {
    return testing::make_window(with_engine ? QStringList{MODULE_FOLDER} : QStringList{});
}

QStringList lines_starting(const QStringList& lines, const QString& start) {
    QStringList found;
    for (const QString& line : lines) {
        if (line.startsWith(start)) found << line;
    }
    return found;
}

// The problems of the document's images that would show as broken icons: each must decode with
// the toolkit's reader to a picture the document holds whole.
QStringList broken_images(const QTextDocument& document) {
    QStringList broken;
    for (const QString& name : image_names(document)) {
        QImageReader reader(name);
        const QImage image = reader.read();
        if (image.isNull()) {
            broken << name + QStringLiteral(": ") + reader.errorString();
        } else if (qint64(image.width()) * image.height() > MOST_DOCUMENT_IMAGE_PIXELS) {
            broken << name + QStringLiteral(": too large to show");
        }
    }
    return broken;
}

// One image that poppler's pdfimages finds drawn in a PDF: its object and its size.
struct DrawnImage {
    QString object;
    QSize size;
};

// The images drawn in the PDF at `path`, one for each time an image is drawn, soft masks not
// counted. Empty with `error` set when the tool cannot be run.
QList<DrawnImage> pdf_drawn_images(const QString& path, QString& error) {
    QProcess tool;
    tool.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    if (!tool.waitForStarted()) {
        error = QStringLiteral("pdfimages cannot be run");
        return {};
    }
    if (!tool.waitForFinished(TOOL_TIME_LIMIT_MS)) {
        tool.kill();
        tool.waitForFinished();
        error = QStringLiteral("pdfimages did not end");
        return {};
    }
    QList<DrawnImage> drawn;
    const QList<QByteArray> lines = tool.readAllStandardOutput().split('\n');
    // Two heading lines; then page, num, type, width, height, color, comp, bpc, enc, interp,
    // object number, generation, ...
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList fields = QString::fromLatin1(lines[i]).simplified().split(u' ');
        if (fields.size() < 12 || fields[2] == QStringLiteral("smask")) continue;
        drawn << DrawnImage{fields[10] + u' ' + fields[11],
                            QSize(fields[3].toInt(), fields[4].toInt())};
    }
    return drawn;
}

QSet<QString> objects_of(const QList<DrawnImage>& drawn) {
    QSet<QString> objects;
    for (const DrawnImage& image : drawn) objects << image.object;
    return objects;
}

// The distinct contents of the files that `names` name.
QSet<QByteArray> file_contents(const QStringList& names) {
    QSet<QByteArray> contents;
    for (const QString& name : names) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly)) contents << file.readAll();
    }
    return contents;
}

QPixmap picture_of(const QTextDocument& document, const QString& name) {
    return document.resource(QTextDocument::ImageResource, QUrl(name)).value<QPixmap>();
}

QByteArray png_of(const QColor& color, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// The widths that `document`'s layout gives its images, each alone in its line, in document
// order.
QList<qreal> laid_out_image_widths(QTextDocument& document) {
    QList<qreal> widths;
    document.size();  // lays the document out
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            const QTextLine line =
                block.layout()->lineForTextPosition(fragment.position() - block.position());
            widths << line.naturalTextWidth();
        }
    }
    return widths;
}

// A paint device of a given logical resolution, as a screen or a printer gives one.
class ResolutionDevice final : public QPaintDevice {
public:
    explicit ResolutionDevice(int dpi) : dpi_(dpi) {}
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return dpi_;
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(devicePixelRatioFScale());
            default:
                return 1000;
        }
    }

private:
    int dpi_;
};

int gray_at(const QImage& image, double x_share, double y_share) {
    return qGray(
        image.pixel(int(x_share * (image.width() - 1)), int(y_share * (image.height() - 1))));
}

}  // namespace

class TestDocumentImages : public QObject, public ImportFolders {
    Q_OBJECT

    static void both_paths() {
        QTest::addColumn<bool>("with_engine");
        QTest::newRow("engine") << true;
        QTest::newRow("plain path") << false;
    }

private slots:
    void initTestCase() { start_run(); }
    void init() { start_case(); }

    void fitted_sizes_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("within the bound") << QSize(6000, 4000) << QSize(6000, 4000);
        QTest::newRow("exactly the bound") << QSize(8000, 5000) << QSize(8000, 5000);
        QTest::newRow("a page scan") << QSize(9258, 12259) << QSize(5496, 7277);
        QTest::newRow("twice the bound") << QSize(10000, 8000) << QSize(7071, 5656);
        QTest::newRow("a one-pixel strip") << QSize(1, 100'000'000) << QSize(1, 40'000'000);
        QTest::newRow("empty") << QSize(0, 0) << QSize(0, 0);
    }

    void fitted_sizes() {
        QFETCH(QSize, size);
        QFETCH(QSize, fitted);
        QCOMPARE(fitted_image_size(size), fitted);
        QVERIFY(qint64(fitted.width()) * fitted.height() <= MOST_DOCUMENT_IMAGE_PIXELS);
    }

    void a_reduced_engine_image_is_reported_after_it_is_shown() {
        StructuredBlock block;
        block.type = 1;
        block.bbox = std::array<double, 4>{100, 100, 500, 400};
        QImage picture(16, 8, QImage::Format_Grayscale8);
        picture.fill(0);
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(picture.save(&buffer, "PNG"));
        }
        block.image = bytes;
        block.ext = QStringLiteral("png");
        block.reduced = ImageReduction{QSize(16000, 8000), QSize(16, 8)};
        StructuredPage page;
        page.width = 600;
        page.height = 800;
        page.blocks = {block};

        QTextDocument document;
        QTextCursor cursor(&document);
        LayoutBuilder builder(scratch_, cursor);
        OutputCapture capture(OutputCapture::Streams::Output);
        builder.add_page(page, 3);
        QCOMPARE(capture.lines(),
                 QStringList{QStringLiteral("Image reduced: page 3: 16000x8000 to 16x8")});
        QCOMPARE(image_names(document).size(), 1);
        QVERIFY(broken_images(document).isEmpty());
    }

    void an_image_larger_than_the_document_holds_is_reduced_data() { both_paths(); }

    // An image mask of 48 million pixels that paints its left half: it comes at the largest size
    // the document holds, black on white as the page shows it, and in its own paragraph.
    void an_image_larger_than_the_document_holds_is_reduced() {
        QFETCH(bool, with_engine);
        if (with_engine) VELLUMARK_REQUIRE_ENGINE();
        FixtureImage mask{QStringLiteral("Scan"), Kind::HalfMask};
        mask.pixels = QSize(8000, 6000);
        const QString pdf = temp_.filePath(QStringLiteral("scan.pdf"));
        write_qpdf_fixture(pdf, {FixturePage{{QStringLiteral("A large scan")}, {mask}}});

        Window window = make_window(with_engine);
        const QStringList lines = load(window, pdf);
        const QSize fitted = fitted_image_size(mask.pixels);
        QCOMPARE(lines_starting(lines, QStringLiteral("Image")),
                 QStringList{QStringLiteral("Image reduced: page 1: 8000x6000 to %1x%2")
                                 .arg(fitted.width())
                                 .arg(fitted.height())});
        const QTextDocument& document = *window.app->text_editor->document();
        const QStringList names = image_names(document);
        QCOMPARE(names.size(), 1);
        QVERIFY2(QFileInfo(names[0]).fileName().startsWith(
                     with_engine ? QStringLiteral("page_1_img_") : QStringLiteral("page_1_Scan")),
                 qPrintable(names[0]));
        QVERIFY(broken_images(document).isEmpty());
        const QImage image(names[0]);
        QCOMPARE(image.size(), fitted);
        QCOMPARE(gray_at(image, 0.1, 0.5), 0);
        QCOMPARE(gray_at(image, 0.9, 0.5), 255);
        QCOMPARE(document.toPlainText().indexOf(QStringLiteral("A large scan")) <
                     document.toPlainText().indexOf(QChar::ObjectReplacementCharacter),
                 true);
    }

    void a_jpeg_2000_image_shows_data() { both_paths(); }

    void a_jpeg_2000_image_shows() {
        QFETCH(bool, with_engine);
        if (with_engine) VELLUMARK_REQUIRE_ENGINE();
        if (!can_write_jpeg2000()) QSKIP("built without OpenJPEG for the fixture");
        const QColor colour(30, 140, 220);
        const QString pdf = temp_.filePath(QStringLiteral("jpx.pdf"));
        write_qpdf_fixture(pdf, {FixturePage{{QStringLiteral("JPEG 2000")},
                                             {FixtureImage{QStringLiteral("Jpx"), Kind::Jpeg2000,
                                                           false, true, colour}}}});
        Window window = make_window(with_engine);
        const QStringList lines = load(window, pdf);
        QVERIFY2(lines_starting(lines, QStringLiteral("Image")).isEmpty(),
                 qPrintable(lines.join(u'\n')));
        const QTextDocument& document = *window.app->text_editor->document();
        const QStringList names = image_names(document);
        QCOMPARE(names.size(), 1);
        QVERIFY2(names[0].endsWith(QStringLiteral(".png")), qPrintable(names[0]));
        QVERIFY(broken_images(document).isEmpty());
        const QImage image(names[0]);
        QCOMPARE(image.size(), QSize(4, 4));
        QCOMPARE(image.pixelColor(0, 0), colour);
        QCOMPARE(image.pixelColor(3, 3), colour);
    }

    // Real scanner and converter output: each form decodes, through the plain path's image source
    // and through the engine, to the same pixels.
    void corpus_images_in_other_forms_decode_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("page");
        QTest::newRow("JPEG 2000") << QStringLiteral("real/pdf.js/issue5475.pdf") << 1;
        QTest::newRow("JBIG2") << QStringLiteral("real/pdf.js/issue12963.pdf") << 2;
        QTest::newRow("CCITT fax, calibrated gray")
            << QStringLiteral("real/pdf.js/issue5747.pdf") << 1;
        QTest::newRow("CCITT fax G4")
            << QStringLiteral("real/py-pdf/imagemagick-CCITTFaxDecode.pdf") << 1;
    }

    void corpus_images_in_other_forms_decode() {
        QFETCH(QString, file);
        QFETCH(int, page);
        const QString path = QDir(CORPUS_PDF).filePath(file);
        if (!QFileInfo::exists(path)) QSKIP("the corpus is not available");

        PdfImageSource source(path);
        QList<PageImage> images;
        source.for_each_page_image(page - 1, [&](const PageImage& image) { images << image; });
        QCOMPARE(images.size(), 1);
        QVERIFY2(images[0].left_out.isEmpty(), qPrintable(images[0].left_out));
        QVERIFY2(images[0].name.endsWith(QStringLiteral(".png")), qPrintable(images[0].name));
        const QImage plain =
            QImage::fromData(images[0].bytes).convertToFormat(QImage::Format_Grayscale8);
        QVERIFY(!plain.isNull());
        int black = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) black += qGray(plain.pixel(x, y)) < 128;
        }
        QVERIFY2(black > 0 && black < plain.width() * plain.height(),
                 qPrintable(QString::number(black)));

#ifdef VELLUMARK_HAVE_MUPDF
        Window window = make_window(true);
        const QStringList lines = load(window, path);
        QVERIFY2(lines_starting(lines, QStringLiteral("Image")).isEmpty(),
                 qPrintable(lines.join(u'\n')));
        const QTextDocument& document = *window.app->text_editor->document();
        QVERIFY(broken_images(document).isEmpty());
        QStringList on_page;
        for (const QString& name : image_names(document)) {
            if (QFileInfo(name).fileName().startsWith(QStringLiteral("page_%1_").arg(page))) {
                on_page << name;
            }
        }
        QCOMPARE(on_page.size(), 1);
        const QImage engine = QImage(on_page[0]).convertToFormat(QImage::Format_Grayscale8);
        QCOMPARE(engine.size(), plain.size());
        // Two decoders: bilevel pictures agree exactly, a lossy JPEG 2000 within rounding.
        int differing = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                differing += std::abs(qGray(plain.pixel(x, y)) - qGray(engine.pixel(x, y))) > 2;
            }
        }
        QCOMPARE(differing, 0);
#endif
    }

    // The images of an import are sized from their files' headers as they are laid out, and
    // decoded once for each distinct content when shown or printed; content whose header states
    // no size is left to the document's own loading.
    void an_import_shares_one_picture_among_equal_files() {
        StructuredPage page;
        page.width = 600;
        page.height = 800;
        const QByteArray red = png_of(Qt::red, QSize(6, 4));
        const QByteArray blue = png_of(Qt::blue, QSize(3, 5));
        const QByteArray green = png_of(Qt::green, QSize(7, 2));
        for (const QByteArray& bytes : {red, blue, red, QByteArray("not a picture"), green}) {
            StructuredBlock block;
            block.type = 1;
            block.image = bytes;
            block.ext = QStringLiteral("png");
            page.blocks.push_back(block);
        }

        QTextDocument document;
        DocumentPictures::install(document);
        QTextCursor cursor(&document);
        LayoutBuilder builder(scratch_, cursor);
        builder.add_page(page, 1);
        const QStringList names = image_names(document);
        QCOMPARE(names.size(), 5);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 5);
        // The document's broken-image icon is 16 pixels wide.
        QCOMPARE(laid_out_image_widths(document), (QList<qreal>{6, 3, 6, 16, 7}));

        // Nothing was decoded for the layout: a file gone by now has no picture left to show.
        QVERIFY(QFile::remove(names[4]));
        DocumentPictures::of(document)->decode_all();
        QVERIFY(picture_of(document, names[4]).isNull());
        const QPixmap first = picture_of(document, names[0]);
        const QPixmap other = picture_of(document, names[1]);
        const QPixmap again = picture_of(document, names[2]);
        QCOMPARE(first.size(), QSize(6, 4));
        QCOMPARE(first.toImage().pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(other.size(), QSize(3, 5));
        QCOMPARE(other.toImage().pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(again.cacheKey(), first.cacheKey());
        QVERIFY(other.cacheKey() != first.cacheKey());
        // Loaded by the document from the file, which holds no picture.
        QCOMPARE(document.resource(QTextDocument::ImageResource, QUrl(names[3])).userType(),
                 QMetaType::QByteArray);
    }

    void imported_images_take_the_toolkits_sizes_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("width");   // 0: none set
        QTest::addColumn<int>("height");  // 0: none set
        QTest::addColumn<bool>("fixed_96_dpi");
        QTest::newRow("natural size") << 0 << 0 << 0 << true;
        QTest::newRow("a width") << 0 << 250 << 0 << true;
        QTest::newRow("a height") << 0 << 0 << 90 << true;
        QTest::newRow("both") << 0 << 250 << 90 << true;
        QTest::newRow("natural size, 144 dpi") << 144 << 0 << 0 << true;
        QTest::newRow("a width, 144 dpi") << 144 << 333 << 0 << true;
        QTest::newRow("a height, 72 dpi") << 72 << 0 << 77 << true;
        QTest::newRow("144 dpi against the screen's") << 144 << 0 << 0 << false;
    }

    // What the toolkit's image handler gives after decoding, from the header alone: natural
    // size, one side kept in proportion, both sides, scaled to the device's resolution.
    void imported_images_take_the_toolkits_sizes() {
        QFETCH(int, dpi);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, fixed_96_dpi);
        // The test runner fixes the toolkit's resolution at 96; without, the screen's counts.
        const bool was_fixed = QCoreApplication::testAttribute(Qt::AA_Use96Dpi);
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi, fixed_96_dpi);
        const auto restore = qScopeGuard(
            [was_fixed] { QCoreApplication::setAttribute(Qt::AA_Use96Dpi, was_fixed); });
        const QString path = QDir(scratch_).filePath(QStringLiteral("odd.png"));
        const QByteArray bytes = png_of(Qt::darkCyan, QSize(123, 47));
        write_bytes(path, bytes);
        QTextImageFormat format;
        format.setName(path);
        if (width > 0) format.setWidth(width);
        if (height > 0) format.setHeight(height);
        ResolutionDevice device(dpi);

        QTextDocument toolkit;
        QTextDocument imported;
        DocumentPictures::install(imported);
        DocumentPictures::of(imported)->add(path, bytes);
        for (QTextDocument* document : {&toolkit, &imported}) {
            if (dpi > 0) document->documentLayout()->setPaintDevice(&device);
        }
        QTextObjectInterface* handler =
            toolkit.documentLayout()->handlerForObject(QTextFormat::ImageObject);
        QCOMPARE(DocumentPictures::of(imported)->intrinsicSize(&imported, 0, format),
                 handler->intrinsicSize(&toolkit, 0, format));
    }

    void a_new_import_shows_its_own_pictures_data() { both_paths(); }

    // The plain path names files after the PDF's images, so the next import writes a file of the
    // same name: it shows the new picture, not the one the last import gave the document.
    void a_new_import_shows_its_own_pictures() {
        QFETCH(bool, with_engine);
        if (with_engine) VELLUMARK_REQUIRE_ENGINE();
        Window window = make_window(with_engine);
        for (const QColor& color : {QColor(200, 30, 40), QColor(20, 160, 60)}) {
            const QString pdf = temp_.filePath(color.name().mid(1) + QStringLiteral(".pdf"));
            write_qpdf_fixture(pdf, {FixturePage{{QStringLiteral("Picture")},
                                                 {FixtureImage{QStringLiteral("Im0"), Kind::Rgb,
                                                               false, true, color}}}});
            load(window, pdf);
            const QTextDocument& document = *window.app->text_editor->document();
            DocumentPictures::of(document)->decode_all();
            const QStringList names = image_names(document);
            QCOMPARE(names.size(), 1);
            QCOMPARE(picture_of(document, names[0]).toImage().pixelColor(0, 0), color);
        }
    }

    void the_same_picture_twice_stays_two_images_data() { both_paths(); }

    // A picture on two pages and another on a third: three images of three files in the
    // document, the first two showing one decoded picture on screen; the saved PDF draws all
    // three at their size, and holds the twice-drawn picture once.
    void the_same_picture_twice_stays_two_images() {
        QFETCH(bool, with_engine);
        if (with_engine) VELLUMARK_REQUIRE_ENGINE();
        const QColor red(200, 30, 40);
        const QColor green(20, 160, 60);
        const QString pdf = temp_.filePath(QStringLiteral("twice.pdf"));
        write_qpdf_fixture(
            pdf,
            {FixturePage{{QStringLiteral("One")},
                         {FixtureImage{QStringLiteral("Im0"), Kind::Rgb, false, true, red}}},
             FixturePage{{QStringLiteral("Two")},
                         {FixtureImage{QStringLiteral("Im0"), Kind::Rgb, false, true, red}}},
             FixturePage{{QStringLiteral("Three")},
                         {FixtureImage{QStringLiteral("Im0"), Kind::Rgb, false, true, green}}}});
        Window window = make_window(with_engine);
        const QStringList lines = load(window, pdf);
        QVERIFY2(lines_starting(lines, QStringLiteral("Image")).isEmpty(),
                 qPrintable(lines.join(u'\n')));
        const QTextDocument& document = *window.app->text_editor->document();
        const QStringList names = image_names(document);
        QCOMPARE(names.size(), 3);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 3);
        for (const QString& name : names) QVERIFY2(QFileInfo::exists(name), qPrintable(name));
        QCOMPARE(file_contents(names).size(), 2);

        // Shown, the editor decodes the pictures it paints, the shared one once.
        window.app->resize(900, 700);
        window.app->show();
        const QImage shown = window.app->text_editor->viewport()->grab().toImage();
        QVERIFY(!shown.isNull());
        QCOMPARE(picture_of(document, names[1]).cacheKey(),
                 picture_of(document, names[0]).cacheKey());
        int red_pixels = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) red_pixels += shown.pixelColor(x, y) == red;
        }
        QCOMPARE(red_pixels, 2 * picture_of(document, names[0]).width() *
                                 picture_of(document, names[0]).height());

        const QString saved = temp_.filePath(QStringLiteral("twice-saved.pdf"));
        window.prompts->files.push_back(QStringList{saved});
        window.app->save_text_as_pdf();
        QVERIFY2(window.prompts->messages(QStringLiteral("critical")).isEmpty(),
                 qPrintable(window.prompts->messages(QStringLiteral("critical")).join(u'\n')));
        QCOMPARE(picture_of(document, names[1]).cacheKey(),
                 picture_of(document, names[0]).cacheKey());
        QCOMPARE(picture_of(document, names[0]).toImage().pixelColor(0, 0), red);
        QCOMPARE(picture_of(document, names[2]).toImage().pixelColor(0, 0), green);
        QString error;
        const QList<DrawnImage> drawn = pdf_drawn_images(saved, error);
        if (!error.isEmpty()) QSKIP(qPrintable(error));
        QCOMPARE(drawn.size(), 3);
        for (qsizetype i = 0; i < drawn.size(); ++i) {
            QCOMPARE(drawn[i].size, picture_of(document, names[i]).size());
        }
        QCOMPARE(drawn[1].object, drawn[0].object);
        QVERIFY(drawn[2].object != drawn[0].object);
    }

    void freeculture_keeps_every_image_in_the_saved_pdf_data() { both_paths(); }

    // A 352-page book whose two page scans (9258 x 12259 and 8992 x 10384 fax images) are too
    // large for the editor as they are: every image shows and reaches the saved PDF.
    void freeculture_keeps_every_image_in_the_saved_pdf() {
        QFETCH(bool, with_engine);
        if (with_engine) VELLUMARK_REQUIRE_ENGINE();
        const QString book =
            QDir(CORPUS_PDF).filePath(QStringLiteral("real/pdf.js/freeculture.pdf"));
        if (!QFileInfo::exists(book)) QSKIP("the corpus is not available");

        Window window = make_window(with_engine);
        const QStringList lines = load(window, book);
        QCOMPARE(
            window.app->status_label->text(),
            (with_engine ? QStringLiteral("Loaded with MuPDF: ") : QStringLiteral("Loaded: ")) +
                book);
        const QStringList expected_reductions = {
            QStringLiteral("Image reduced: page 171: 8992x10384 to %1x%2")
                .arg(fitted_image_size(QSize(8992, 10384)).width())
                .arg(fitted_image_size(QSize(8992, 10384)).height()),
            QStringLiteral("Image reduced: page 255: 9258x12259 to %1x%2")
                .arg(fitted_image_size(QSize(9258, 12259)).width())
                .arg(fitted_image_size(QSize(9258, 12259)).height())};
        QCOMPARE(lines_starting(lines, QStringLiteral("Image")), expected_reductions);

        const QTextDocument& document = *window.app->text_editor->document();
        const QStringList names = image_names(document);
        QVERIFY(!names.isEmpty());
        const QStringList broken = broken_images(document);
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));

        const QString saved = temp_.filePath(QStringLiteral("freeculture-saved.pdf"));
        window.prompts->files.push_back(QStringList{saved});
        window.app->save_text_as_pdf();
        QVERIFY2(window.prompts->messages(QStringLiteral("critical")).isEmpty(),
                 qPrintable(window.prompts->messages(QStringLiteral("critical")).join(u'\n')));
        QCOMPARE(window.prompts->messages(QStringLiteral("information")),
                 QStringList{QStringLiteral("PDF saved successfully!")});

        // The saved PDF holds one image object for each distinct picture (the book draws one of
        // its pictures twice): a broken icon would be one object shared by all the images that
        // did not load.
        QString error;
        const QList<DrawnImage> drawn = pdf_drawn_images(saved, error);
        if (!error.isEmpty()) QSKIP(qPrintable(error));
        QCOMPARE(objects_of(drawn).size(), file_contents(names).size());
    }
};

QTEST_MAIN(TestDocumentImages)
#include "test_document_images.moc"
