// SPDX-License-Identifier: GPL-3.0-or-later
// The image files that the import paths make of a PDF's images: the engine's PNGs hold the
// image's pixels; an image object that a document draws again, on one page or on several, comes
// out as the file it gives when drawn once, on both paths; what is made for one document never
// stands in for an image of another.
#include "pdf_fixtures.h"
#include "pdf_import/engine_loader.h"
#include "pdf_import/layout_engine.h"
#include "pdf_import/pdf_images.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <string>
#include <vector>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// Builds small PDFs with qpdf in a temporary folder, runs them through the two import paths and
// compares the image files that come out. The engine path reads a LayoutDocument and yields one
// file per drawing; the plain path reads a PdfImageSource and yields one file per image object and
// page. Both are reduced to lists of File, indexed by page and then by image, so that a whole
// document compares in one step. The repeat tests first take a reference file from a document that
// draws the image once, then expect the same file wherever it is drawn again.
const QString MODULE_FOLDER = QStringLiteral(VELLUMARK_BINARY_DIR "/src");

enum class Kind { Rgb, SoftMasked, Stencil, Jpeg };

// The dictionaries in image_object() spell out the same 8, so they have to change together with
// this.
constexpr int SIDE = 8;

// Samples that differ from pixel to pixel, so that a PNG of them is not trivial.
std::string gradient(const QColor& color, int components) {
    // Rows from the top, the components of a pixel side by side: 192 bytes for three components,
    // 64 for one, which takes the red channel alone. More than 3 components would read past
    // `values`.
    std::string data;
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            const int values[3] = {color.red(), color.green(), color.blue()};
            // The sum wraps at 256: red 200 at x 7, y 7 gives 200 + 63 + 161 = 424, stored as 168.
            for (int c = 0; c < components; ++c) data += char((values[c] + 9 * x + 23 * y) % 256);
        }
    }
    return data;
}

// The stream belongs to `pdf` as an indirect object, so pages that use the returned handle refer
// to one object instead of copying the samples.
QPDFObjectHandle image_object(QPDF& pdf, Kind kind, const QColor& color) {
    std::string data;
    std::string dictionary =
        "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 "
        "/ColorSpace /DeviceRGB >>";
    switch (kind) {
        case Kind::Rgb:
        case Kind::SoftMasked:
            data = gradient(color, 3);
            break;
        case Kind::Stencil:
            dictionary =
                "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 1 "
                "/ImageMask true >>";
            // One bit per pixel makes one byte per row. The even rows take the red channel alone,
            // so two stencils differ only if their colours differ in red: 200 gives 0xc8, 20 gives
            // 0x14.
            for (int y = 0; y < SIDE; ++y) data += char(y % 2 ? 0x0f : (color.red() & 0xff));
            break;
        case Kind::Jpeg:
            data = fixture_jpeg(color).toStdString();
            // Goes in before the closing >>, the last two characters. The data are already JPEG
            // encoded; without the filter a reader would take them for raw samples.
            dictionary.insert(dictionary.size() - 2, " /Filter /DCTDecode");
            break;
    }
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, data);
    image.replaceDict(QPDFObjectHandle::parse(dictionary));
    if (kind == Kind::SoftMasked) {
        QPDFObjectHandle mask = QPDFObjectHandle::newStream(&pdf, gradient(color.darker(), 1));
        mask.replaceDict(QPDFObjectHandle::parse(
            "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 "
            "/ColorSpace /DeviceGray >>"));
        // getDict() hands out the stream's own dictionary, so the key lands in the image. This has
        // to follow replaceDict(), which would drop it.
        image.getDict().replaceKey("/SMask", mask);
    }
    return image;
}

// A PDF of `pages`, each drawing the images it lists (0: `first`, 1: `second`) from left to
// right along one line, so that blocks come in the listed order. Each image is one object,
// whichever pages draw it.
void write_pdf(const QString& path, Kind kind, const QColor& first, const QColor& second,
               const std::vector<std::vector<int>>& pages) {
    QPDF pdf;
    pdf.emptyPDF();
    // The entries of `pages` index this array, so they have to be 0 or 1.
    const QPDFObjectHandle images[2] = {image_object(pdf, kind, first),
                                        image_object(pdf, kind, second)};
    QPDFPageDocumentHelper document(pdf);
    for (const std::vector<int>& drawn : pages) {
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        std::string content = "BT /F1 12 Tf 72 720 Td (Pictures) Tj ET\n";
        int x = 72;
        for (const int which : drawn) {
            const std::string key = "/Im" + std::to_string(which);
            // An image listed twice on a page sets the same key again: one resource, two Do
            // operators.
            xobjects.replaceKey(key, images[which]);
            // The matrix scales the picture to 40 by 40 points. With a step of 60 the first spans
            // x 72 to 112 and the second starts at 132.
            content += "q 40 0 0 40 " + std::to_string(x) + " 300 cm " + key + " Do Q\n";
            x += 60;
        }
        QPDFObjectHandle resources = QPDFObjectHandle::parse(
            "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
        resources.replaceKey("/XObject", xobjects);
        QPDFObjectHandle page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        page.replaceKey("/Resources", resources);
        document.addPage(QPDFPageObjectHelper(page), false);
    }
    const QByteArray file_name = QFile::encodeName(path);
    QPDFWriter writer(pdf, file_name.constData());
    writer.write();
}

// A one-page PDF that shows one image of `width` x `height` with `samples` (gray or RGB), and a
// soft mask of `mask` when that is not empty.
void write_image_pdf(const QString& path, int width, int height, const std::string& samples,
                     const std::string& mask) {
    QPDF pdf;
    pdf.emptyPDF();
    // The length alone tells gray from RGB: any length other than one byte per pixel is written as
    // RGB.
    const bool gray = samples.size() == size_t(width) * height;
    const std::string size =
        "/Width " + std::to_string(width) + " /Height " + std::to_string(height);
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, samples);
    image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image " + size +
                                              " /BitsPerComponent 8 /ColorSpace " +
                                              (gray ? "/DeviceGray" : "/DeviceRGB") + " >>"));
    if (!mask.empty()) {
        // The mask is declared with the image's own width and height, so it needs one byte per
        // pixel.
        QPDFObjectHandle alpha = QPDFObjectHandle::newStream(&pdf, mask);
        alpha.replaceDict(
            QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image " + size +
                                    " /BitsPerComponent 8 /ColorSpace /DeviceGray >>"));
        image.getDict().replaceKey("/SMask", alpha);
    }
    QPDFObjectHandle page = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    page.replaceKey("/Contents",
                    QPDFObjectHandle::newStream(&pdf, "q 400 0 0 300 100 300 cm /Im Do Q"));
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
    resources.getKey("/XObject").replaceKey("/Im", image);
    page.replaceKey("/Resources", resources);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    const QByteArray file_name = QFile::encodeName(path);
    QPDFWriter writer(pdf, file_name.constData());
    writer.write();
}

// Samples that no compressor shrinks much, so that a PNG of them takes several chunks.
std::string noise(size_t count) {
    std::string samples(count, '\0');
    quint32 state = 12345;
    for (char& sample : samples) {
        // Unsigned 32-bit arithmetic wraps, which is the modulus of this generator. Its low bits
        // repeat after short periods, so the sample comes from the top byte. The fixed start value
        // gives the same samples in every run.
        state = state * 1103515245u + 12345u;
        sample = char(state >> 24);
    }
    return samples;
}

// What one path gives for one image. engine_files() puts the extension in `ext`, plain_files() the
// image's name, so compare files of one path only.
struct File {
    QByteArray bytes;
    QString ext;
    bool operator==(const File& other) const = default;
};

// The image files of each page, in block order, as the engine gives them.
std::vector<std::vector<File>> engine_files(LayoutDocument& document) {
    std::vector<std::vector<File>> files;
    for (int page = 0; page < document.page_count(); ++page) {
        // Added before the blocks are read, so a page without images keeps its place as an empty
        // list.
        files.emplace_back();
        for (const StructuredBlock& block : document.page(page).blocks) {
            // Type 1 is an image block; the text line that write_pdf() puts on its pages is passed
            // over here.
            if (block.type == 1) files.back().push_back({block.image, block.ext.value_or("")});
        }
    }
    return files;
}

// The image files of each page as the plain path lists them, by name.
std::vector<std::vector<File>> plain_files(const QString& path) {
    PdfImageSource source(path);
    std::vector<std::vector<File>> files;
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    const size_t pages = QPDFPageDocumentHelper(pdf).getAllPages().size();
    for (size_t page = 0; page < pages; ++page) {
        files.emplace_back();
        source.for_each_page_image(int(page), [&](const PageImage& image) {
            // A failed check returns from the callback alone, not from plain_files(), so that
            // image is then missing from the list.
            QVERIFY2(image.left_out.isEmpty(), qPrintable(image.left_out));
            files.back().push_back({image.bytes, image.name});
        });
    }
    return files;
}

}  // namespace

class TestImageFiles : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    // Goes up with each PDF written and is never reset, so no test overwrites a file that a
    // document still has open.
    int written_ = 0;

    QString pdf(Kind kind, const QColor& first, const QColor& second,
                const std::vector<std::vector<int>>& pages) {
        const QString path = temp_.filePath(QStringLiteral("%1.pdf").arg(++written_));
        write_pdf(path, kind, first, second, pages);
        return path;
    }

    static void kinds() {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("RGB samples") << Kind::Rgb;
        QTest::newRow("with a soft mask") << Kind::SoftMasked;
        QTest::newRow("image mask") << Kind::Stencil;
        QTest::newRow("JPEG") << Kind::Jpeg;
    }

    // Gives null in a build without the module, after marking the test as skipped, and callers
    // have to return at once. qSkip() is called directly because the QSKIP macro holds a plain
    // return, which does not fit a function with a result.
    static LayoutEngine* engine() {
#ifndef VELLUMARK_HAVE_MUPDF
        QTest::qSkip("built without the MuPDF engine module", __FILE__, __LINE__);
        return nullptr;
#else
        return load_layout_engine({MODULE_FOLDER});
#endif
    }

private slots:
    void initTestCase() { QVERIFY(temp_.isValid()); }

    void engine_files_hold_the_pixels_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("components");
        QTest::addColumn<bool>("masked");
        QTest::newRow("RGB, a file of several chunks") << 600 << 400 << 3 << false;
        // A row of 301 bytes is no multiple of 4, so padding taken for samples would shift the
        // pixels.
        QTest::newRow("gray") << 301 << 199 << 1 << false;
        QTest::newRow("RGB with a soft mask") << 64 << 48 << 3 << true;
    }

    void engine_files_hold_the_pixels() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, components);
        QFETCH(bool, masked);
        LayoutEngine* layout = engine();
        if (!layout) return;
        const std::string samples = noise(size_t(width) * height * components);
        // Opaque, half and fully transparent columns in turn.
        std::string mask;
        // The index runs over the whole image, and 64 leaves 1 when divided by 3, so a row starts
        // one step on from the row above: row 0 with 255, row 1 with 128, row 2 with 0. Unmasked,
        // the string stays empty and write_image_pdf() adds no mask.
        for (int i = 0; masked && i < width * height; ++i) mask += char("\xff\x80\x00"[i % 3]);
        const QString path = temp_.filePath(QStringLiteral("pixels%1.pdf").arg(++written_));
        write_image_pdf(path, width, height, samples, mask);
        // The document closes at the end of this statement; the File is copied out before that.
        const File file = engine_files(*layout->open(path))[0][0];
        QCOMPARE(file.ext, QStringLiteral("png"));
        const QImage image = QImage::fromData(file.bytes, "PNG");
        QCOMPARE(image.size(), QSize(width, height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Byte offset of the pixel: at x 2, y 1 of the RGB image 600 wide it is (600 + 2)
                // * 3 = 1806.
                const size_t at = (size_t(y) * width + x) * components;
                const QRgb pixel = image.pixel(x, y);
                // char may be signed, and 0x80 would then read as -128 without the cast.
                const int alpha = masked ? uchar(mask[size_t(y) * width + x]) : 255;
                QCOMPARE(qAlpha(pixel), alpha);
                // Premultiplied by alpha 0, the colour is gone, so there is nothing to compare.
                if (alpha == 0) continue;
                const int channels[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
                for (int c = 0; c < 3; ++c) {
                    // A gray image has to come back with its one sample in all three channels.
                    const int want = uchar(samples[at + (components == 3 ? c : 0)]);
                    // Stored premultiplied, a half transparent colour comes back within a step.
                    if (std::abs(channels[c] - want) > (alpha == 255 ? 0 : 2)) {
                        // With alpha 128, rounding stores a sample of 200 as 100 and reads it back
                        // as 199, which passes; an opaque pixel has to match exactly.
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 for %4")
                                             .arg(x)
                                             .arg(y)
                                             .arg(channels[c])
                                             .arg(want)));
                    }
                }
            }
        }
    }

    void engine_repeats_the_file_of_one_drawing_data() { kinds(); }

    void engine_repeats_the_file_of_one_drawing() {
        QFETCH(Kind, kind);
        LayoutEngine* layout = engine();
        if (!layout) return;
        const QColor red(200, 30, 40);
        const QColor blue(20, 60, 220);
        // Each image alone in a document of its own: the files as they are made once.
        const File once_red = engine_files(*layout->open(pdf(kind, red, blue, {{0}})))[0][0];
        const File once_blue = engine_files(*layout->open(pdf(kind, red, blue, {{1}})))[0][0];
        QVERIFY(!once_red.bytes.isEmpty());
        // If both images gave the same file, a mix-up of the two would go unseen below.
        QVERIFY(once_red.bytes != once_blue.bytes);

        // Covers a repeat on the same page, a repeat on later pages and another image in between.
        const auto repeated =
            engine_files(*layout->open(pdf(kind, red, blue, {{0, 0}, {1, 0}, {0}})));
        const std::vector<std::vector<File>> expected = {
            {once_red, once_red}, {once_blue, once_red}, {once_red}};
        QVERIFY(repeated == expected);
    }

    void engine_keeps_each_documents_own_files_data() { kinds(); }

    void engine_keeps_each_documents_own_files() {
        QFETCH(Kind, kind);
        LayoutEngine* layout = engine();
        if (!layout) return;
        const QColor red(200, 30, 40);
        const QColor green(30, 180, 60);
        // Written alike, so that the image objects of both have the same numbers and sizes.
        const QString reds = pdf(kind, red, red, {{0}, {0}});
        const QString greens = pdf(kind, green, green, {{0}, {0}});
        const File once_green = engine_files(*layout->open(pdf(kind, green, green, {{0}})))[0][0];
        // Both documents stay open to the end of the test, and `first` is read after `second` has
        // been opened.
        const auto first = layout->open(reds);
        const auto second = layout->open(greens);
        const File red_file = engine_files(*first)[0][0];
        QVERIFY(red_file != once_green);
        // Both open at once, and one after the other has gone.
        QVERIFY(engine_files(*second)[1][0] == once_green);
        const File after_close = engine_files(*layout->open(greens))[0][0];
        QVERIFY(after_close == once_green);
    }

    void plain_path_repeats_the_file_of_one_drawing_data() { kinds(); }

    void plain_path_repeats_the_file_of_one_drawing() {
        QFETCH(Kind, kind);
        const QColor red(200, 30, 40);
        const QColor blue(20, 60, 220);
        const File red_file = plain_files(pdf(kind, red, blue, {{0}}))[0][0];
        const File blue_file = plain_files(pdf(kind, red, blue, {{1}}))[0][0];
        QVERIFY(!red_file.bytes.isEmpty());
        // Bytes alone, since the two names differ anyway.
        QVERIFY(red_file.bytes != blue_file.bytes);
        // The name is the page's resource name; the object is listed once per page.
        const auto repeated = plain_files(pdf(kind, red, blue, {{0, 0}, {1, 0}, {0}}));
        // The first page draws its image twice and lists it once. The second draws 1 before 0, yet
        // its list goes by name, 0 first.
        const std::vector<std::vector<File>> expected = {
            {red_file}, {red_file, blue_file}, {red_file}};
        QVERIFY(repeated == expected);
    }

    void plain_path_keeps_each_documents_own_files_data() { kinds(); }

    void plain_path_keeps_each_documents_own_files() {
        QFETCH(Kind, kind);
        const QColor red(200, 30, 40);
        const QColor green(30, 180, 60);
        const QString reds = pdf(kind, red, red, {{0}, {0}});
        const QString greens = pdf(kind, green, green, {{0}, {0}});
        PdfImageSource first(reds);
        PdfImageSource second(greens);
        QByteArray red_bytes;
        QByteArray green_bytes;
        first.for_each_page_image(0, [&](const PageImage& image) { red_bytes = image.bytes; });
        // The second page draws the same object as the first, so its bytes can be held against the
        // first page of a fresh source below.
        second.for_each_page_image(1, [&](const PageImage& image) { green_bytes = image.bytes; });
        QVERIFY(!red_bytes.isEmpty());
        QCOMPARE(green_bytes, plain_files(greens)[0][0].bytes);
        QVERIFY(red_bytes != green_bytes);
    }
};

QTEST_MAIN(TestImageFiles)
#include "test_image_files.moc"
