// SPDX-License-Identifier: GPL-3.0-or-later
// The plain import's images as PDFs really store them: soft masks, chains of filters, inline
// images and damaged data, in fixtures written with qpdf and in real-world files.
#include "pdf_import/pdf_images.h"
#include "pdf_import/plain_import.h"

#include "pdf_fixtures.h"
#include "support/output_capture.h"
#include "support/test_files.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QTextDocument>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <optional>
#include <string>
#include <vector>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// A stream as the PDF stores it: the entries of its dictionary, as PDF text, and its bytes.
struct Stored {
    // Everything after the /Type and /Subtype that `image_object` adds, or after BI for an inline
    // image. Its /Filter entry has to name the encodings already applied to `data`, outermost
    // first, since nothing here derives one from the other.
    std::string entries;
    // Binary bytes, zeros included, already encoded by `flate`, `hex` or `jpeg_file`, or left raw
    // where the entries name no filter.
    std::string data;
};

// One image of the fixture page.
struct StoredImage {
    // Page draws an image XObject through Do; Inline puts BI ... EI into the page's own content;
    // InlineInForm puts the same operators into a form XObject that the page draws.
    enum class Placement { Page, Inline, InlineInForm };
    std::string key;  // the resource name without its slash; unused for inline images
    Stored image;     // for inline images: the abbreviated entries and the data between ID and EI
    // Read for `Placement::Page` alone; `write_fixture` leaves the loop body early for the two
    // inline placements.
    std::optional<Stored> soft_mask = std::nullopt;
    Placement placement = Placement::Page;
};

// A pixel of an image file that a case checks, alpha included.
struct Probe {
    QPoint at;
    // Compared in all four channels. A colour made without an alpha, such as `RED`, has alpha 255
    // and so demands an opaque pixel.
    QColor colour;
};

}  // namespace

// The macro must stand at global scope, which is why the unnamed namespace closes before it and
// reopens after. QtTest needs the metatypes to carry these types in data columns.
Q_DECLARE_METATYPE(StoredImage)
Q_DECLARE_METATYPE(QList<Probe>)

namespace {

using Placement = StoredImage::Placement;

// Red, green and blue differ within each of the two colours by more than the tolerance of the rows
// that use it, so swapped channels would fail a probe.
const QColor RED(200, 30, 40);
const QColor BLUE(20, 60, 220);

// Compresses to a zlib stream by pushing the data through a qpdf pipeline: `deflate` hands its
// output to `sink`, which appends it to `out`.
std::string flate(const std::string& data) {
    std::string out;
    Pl_String sink("compressed", nullptr, out);
    Pl_Flate deflate("deflate", &sink, Pl_Flate::a_deflate);
    deflate.writeString(data);
    // Flushes what the compressor still holds and ends the stream. Without it `out` would be cut
    // short when returned.
    deflate.finish();
    return out;
}

// Encodes for ASCIIHexDecode, two digits a byte: 200 is 0xC8 and becomes "C8".
std::string hex(const std::string& data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a plain char above 127 may be negative, and `c >> 4` would then
    // index before `digits`.
    for (const unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    // '>' is the filter's end-of-data mark.
    return out + '>';
}

// A Flate stream whose first block has the one block type that does not exist.
std::string damaged(std::string flate_data) {
    // Bytes 0 and 1 are the zlib header, which stays valid, so decoding fails in the data itself.
    // Byte 2 opens the first block: its lowest bit marks the last block and the next two give the
    // type, here binary 11, which is reserved. The input must hold at least three bytes.
    flate_data[2] = char(0xff);
    return flate_data;
}

// Packed 8-bit RGB, row after row without padding, as /DeviceRGB with 8 bits per component stores
// it. A 4 by 4 image takes 48 bytes.
std::string colour_samples(const QColor& colour, QSize size) {
    std::string out;
    for (int i = 0; i < size.width() * size.height(); ++i) {
        out += char(colour.red());
        out += char(colour.green());
        out += char(colour.blue());
    }
    return out;
}

// Gray samples whose columns take `columns` values, stretched evenly over `size`.
std::string gray_columns(QSize size, const std::vector<int>& columns) {
    std::string out;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Integer division picks the column: with {255, 0} over a width of 16, x = 7 gives 14
            // / 16 = 0 and x = 8 gives 16 / 16 = 1, so the halves meet between 7 and 8. `columns`
            // must not be empty.
            out += char(columns[size_t(x) * columns.size() / size_t(size.width())]);
        }
    }
    return out;
}

// JPEG is lossy even at quality 95, so the rows that probe its pixels allow a tolerance of 6 or 8.
std::string jpeg_file(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 95);
    // Copies by length, so zero bytes inside the JPEG survive.
    return bytes.toStdString();
}

std::string colour_jpeg(const QColor& colour, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return jpeg_file(picture);
}

// A gray JPEG, white on its left half and black on its right.
std::string half_white_jpeg(QSize size) {
    // One gray channel, to match the /DeviceGray that the soft mask's dictionary declares.
    QImage picture(size, QImage::Format_Grayscale8);
    picture.fill(Qt::black);
    for (int y = 0; y < size.height(); ++y) {
        // For the 16 pixel width used below, the edge falls at x = 8, on the border of two 8 by 8
        // JPEG blocks, so each block is of one tone and the edge causes no ringing.
        for (int x = 0; x < size.width() / 2; ++x) picture.setPixel(x, y, qRgb(255, 255, 255));
    }
    return jpeg_file(picture);
}

// The entries shared by image XObjects and their soft masks. `space` includes its slash, and
// `rest` takes further entries such as /Filter. Inline images don't use this, as theirs are
// abbreviated.
std::string entries(const char* space, QSize size, const std::string& rest = {}) {
    return "/Width " + std::to_string(size.width()) + " /Height " + std::to_string(size.height()) +
           " /ColorSpace " + space + " /BitsPerComponent 8 " + rest;
}

// Serves pictures and soft masks alike, since a soft mask is an image XObject too. The data goes
// in as it is, already encoded.
QPDFObjectHandle image_object(QPDF& pdf, const Stored& stored) {
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, stored.data);
    stream.replaceDict(
        QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image " + stored.entries + " >>"));
    return stream;
}

// The matrix scales the unit square in which PDF draws an image to 40 by 40 points. The data runs
// up to EI, so it should not contain that operator itself; the callers pass hex text, which has no
// letter I.
std::string inline_image(const Stored& stored) {
    return "q 40 0 0 40 0 0 cm BI " + stored.entries + " ID " + stored.data + " EI Q\n";
}

// One Letter page with a line of text and `images` side by side. The streams keep their data
// exactly as given.
void write_fixture(const QString& path, const std::vector<StoredImage>& images) {
    QPDF pdf;
    pdf.emptyPDF();
    std::string content = "BT /F1 12 Tf 72 720 Td (Images) Tj ET\n";
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    int x = 72;
    int forms = 0;
    for (const StoredImage& image : images) {
        // Each image opens a graphics state here and every branch closes it with its own Q, so one
        // image's translation does not add to the next one's.
        content += "q 1 0 0 1 " + std::to_string(x) + " 300 cm ";
        // Images are 40 points wide, which leaves a gap of 20.
        x += 60;
        if (image.placement == Placement::Inline) {
            content += inline_image(image.image) + "Q\n";
            continue;
        }
        if (image.placement == Placement::InlineInForm) {
            // The form holds the whole inline image, its scaling included, so the page has only to
            // translate and call Do.
            QPDFObjectHandle form = QPDFObjectHandle::newStream(&pdf, inline_image(image.image));
            form.replaceDict(QPDFObjectHandle::parse(
                "<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Resources << >> >>"));
            // Forms are numbered apart from `key`, which inline images leave empty: the first is
            // /Fm0.
            const std::string key = "/Fm" + std::to_string(forms++);
            xobjects.replaceKey(key, form);
            content += key + " Do Q\n";
            continue;
        }
        QPDFObjectHandle stream = image_object(pdf, image.image);
        if (image.soft_mask) {
            // The mask hangs on the picture's dictionary and gets no entry in the page's /XObject
            // resources, so the page does not draw it as an image of its own.
            stream.getDict().replaceKey("/SMask", image_object(pdf, *image.soft_mask));
        }
        xobjects.replaceKey("/" + image.key, stream);
        content += "40 0 0 40 0 0 cm /" + image.key + " Do Q\n";
    }
    QPDFObjectHandle resources = QPDFObjectHandle::parse(
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
    // Attached after the loop, when all pictures and forms are in; it stays an empty dictionary if
    // the page has direct inline images only.
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle page = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    page.replaceKey("/Resources", resources);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    const QByteArray file_name = QFile::encodeName(path);
    QPDFWriter writer(pdf, file_name.constData());
    // The filters stay as written: qpdf would otherwise decode and compress some again.
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
}

// A sound 4 by 4 image: the neighbour of a damaged one, or the base to which a damaged mask is
// added.
StoredImage red_samples(const std::string& key) {
    const QSize size(4, 4);
    return {
        key,
        {entries("/DeviceRGB", size, "/Filter /FlateDecode"), flate(colour_samples(RED, size))}};
}

// Takes the colour by value, so the shared constants keep their alpha of 255.
QColor with_alpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

// The tolerance holds for each channel separately, alpha included; 0 asks for equality.
bool near(const QColor& a, const QColor& b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

// Opens the file with qpdf separately from `PdfImageSource`, to give `image_summary` its loop
// bound.
int page_count(const QString& file) {
    QPDF pdf;
    pdf.processFile(QFile::encodeName(file).constData());
    return int(QPDFPageDocumentHelper(pdf).getAllPages().size());
}

// "{page} {name} {kind}" for each image of the file, the kind being "transparent" for a file
// with pixels that show what lies below, "alpha" for one with an alpha channel that shows none,
// "opaque" for one without.
QStringList image_summary(const QString& file) {
    // Unlike the fixture tests, this asks the image source directly and writes no files, so the
    // reason for an omission is read from `left_out` rather than from printed warnings.
    PdfImageSource source(file);
    QStringList summary;
    const int pages = page_count(file);
    for (int index = 0; index < pages; ++index) {
        source.for_each_page_image(index, [&](const PageImage& image) {
            const QImage picture = QImage::fromData(image.bytes);
            bool transparent = false;
            // Both loops stop at the first pixel that is not fully opaque.
            for (int y = 0; y < picture.height() && !transparent; ++y) {
                for (int x = 0; x < picture.width() && !transparent; ++x) {
                    transparent = qAlpha(picture.pixel(x, y)) < 255;
                }
            }
            QString kind = transparent                 ? QStringLiteral("transparent")
                           : picture.hasAlphaChannel() ? QStringLiteral("alpha")
                                                       : QStringLiteral("opaque");
            // Must come after the choice above: empty bytes decode to a null picture, which has no
            // pixels and no alpha channel and would otherwise count as "opaque".
            if (image.bytes.isEmpty()) kind = QStringLiteral("left out: ") + image.left_out;
            // Page indexes start at 0, printed pages at 1. The three texts go in with one `arg`
            // call, so a percent sign in a name or reason is not taken for a placeholder.
            summary << QStringLiteral("%1 %2 %3").arg(QString::number(index + 1), image.name, kind);
        });
    }
    return summary;
}

}  // namespace

// Each `_data` slot fills the table for the test slot of the same name, and QtTest calls `init`
// before each row. The fixture tests write `pdf_`, import it and look at the output and
// `scratch_`; the corpus test reads existing files instead.
class TestPlainImages : public QObject, public ImportFolders {
    Q_OBJECT

    QString pdf_;

    // The plain import of `pdf_`; returns the lines it printed.
    QStringList import() {
        QTextDocument document;
        QTextCursor cursor(&document);
        // Has to exist before the import starts, or its lines would be missed.
        OutputCapture capture(OutputCapture::Streams::Output);
        import_plain_text(pdf_, scratch_, cursor);
        return capture.lines();
    }

    QStringList scratch_files() const {
        // Hidden files are listed too, so a leftover dot file fails the comparison. Sorting by
        // name gives the expected lists a fixed order.
        return QDir(scratch_).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private slots:
    void initTestCase() { start_run(); }

    void init() {
        start_case();
        pdf_ = temp_.filePath(QStringLiteral("fixture.pdf"));
    }

    void images_come_in_data() {
        QTest::addColumn<StoredImage>("image");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<Probe>>("probes");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<QByteArray>("bytes");  // the file's exact bytes, when they are known

        const QSize four(4, 4);
        const QSize photo(16, 8);
        const std::string red = colour_samples(RED, four);
        const std::string blue_jpeg = colour_jpeg(BLUE, photo);
        // At width 4 each value gets one column: x = 0 and 1 are opaque, x = 2 has alpha 128 and x
        // = 3 is clear.
        const Stored half_mask{entries("/DeviceGray", four, "/Filter /FlateDecode"),
                               flate(gray_columns(four, {255, 255, 128, 0}))};

        StoredImage masked{"Masked",
                           {entries("/DeviceRGB", four, "/Filter /FlateDecode"), flate(red)}};
        masked.soft_mask = half_mask;
        QTest::newRow("a soft mask becomes the alpha channel")
            << masked << QStringLiteral("page_1_Masked.png")
            << QList<Probe>{{{0, 0}, RED},
                            {{2, 1}, with_alpha(RED, 128)},
                            {{3, 3}, with_alpha(RED, 0)}}
            << 0 << QByteArray();

        StoredImage small_mask = masked;
        // Two unfiltered samples for a picture four pixels wide: 255 covers columns 0 and 1, 0
        // covers 2 and 3. The probes at x = 1 and x = 2 touch the border with tolerance 0, so a
        // smooth blend between the samples would fail.
        small_mask.soft_mask =
            Stored{entries("/DeviceGray", QSize(2, 1)), gray_columns(QSize(2, 1), {255, 0})};
        QTest::newRow("a smaller soft mask is sampled to the picture's size")
            << small_mask << QStringLiteral("page_1_Masked.png")
            << QList<Probe>{{{1, 3}, RED}, {{2, 0}, with_alpha(RED, 0)}} << 0 << QByteArray();

        StoredImage inverted = masked;
        // [1 0] maps sample 255 to alpha 0 and sample 0 to 255, so the first and last columns
        // trade places against the first row.
        inverted.soft_mask->entries += " /Decode [1 0]";
        QTest::newRow("a soft mask's Decode array inverts it")
            << inverted << QStringLiteral("page_1_Masked.png")
            << QList<Probe>{{{0, 0}, with_alpha(RED, 0)}, {{3, 0}, RED}} << 1 << QByteArray();

        StoredImage masked_jpeg{"Photo",
                                {entries("/DeviceRGB", photo, "/Filter /DCTDecode"), blue_jpeg}};
        // Over 16 pixels the mask is opaque for x = 0 to 7 and clear from 8 on. The result is
        // expected as PNG, since JPEG has no alpha channel.
        masked_jpeg.soft_mask = Stored{entries("/DeviceGray", photo, "/Filter /FlateDecode"),
                                       flate(gray_columns(photo, {255, 0}))};
        QTest::newRow("a soft mask over a JPEG")
            << masked_jpeg << QStringLiteral("page_1_Photo.png")
            << QList<Probe>{{{2, 2}, BLUE}, {{13, 5}, with_alpha(BLUE, 0)}} << 6 << QByteArray();

        // As an optimiser writes it: both streams compressed once more, a parameter for the JPEG.
        StoredImage optimised{
            "X6",
            {entries("/DeviceRGB", photo,
                     "/Filter [/FlateDecode /DCTDecode] /DecodeParms [null << /Quality 65 >>]"),
             flate(blue_jpeg)}};
        // Picture and mask are both lossy here, hence the widest tolerance of the table, which
        // covers the alpha as well.
        optimised.soft_mask =
            Stored{entries("/DeviceGray", photo, "/Filter [/FlateDecode /DCTDecode]"),
                   flate(half_white_jpeg(photo))};
        QTest::newRow("a soft mask over Flate then DCT, itself Flate then DCT")
            << optimised << QStringLiteral("page_1_X6.png")
            << QList<Probe>{{{1, 4}, BLUE}, {{14, 4}, with_alpha(BLUE, 0)}} << 8 << QByteArray();

        // With no mask, the outer Flate layer is undone and the JPEG within must arrive byte for
        // byte, not encoded again; `bytes` checks that.
        QTest::newRow("Flate then DCT gives the JPEG file")
            << StoredImage{"Photo",
                           {entries("/DeviceRGB", photo, "/Filter [/FlateDecode /DCTDecode]"),
                            flate(blue_jpeg)}}
            << QStringLiteral("page_1_Photo.jpg") << QList<Probe>{{{8, 4}, BLUE}} << 6
            << QByteArray::fromStdString(blue_jpeg);

        // A decoder applies the filters in the order listed, so the fixture encodes in reverse:
        // JPEG first, then Flate, then hex.
        QTest::newRow("ASCIIHex, Flate, then DCT give the JPEG file")
            << StoredImage{"Photo",
                           {entries("/DeviceRGB", photo,
                                    "/Filter [/ASCIIHexDecode /FlateDecode /DCTDecode]"),
                            hex(flate(blue_jpeg))}}
            << QStringLiteral("page_1_Photo.jpg") << QList<Probe>{{{8, 4}, BLUE}} << 6
            << QByteArray::fromStdString(blue_jpeg);

        QTest::newRow("samples after ASCIIHex and Flate")
            << StoredImage{"Samples",
                           {entries("/DeviceRGB", four, "/Filter [/ASCIIHexDecode /FlateDecode]"),
                            hex(flate(red))}}
            << QStringLiteral("page_1_Samples.png") << QList<Probe>{{{3, 3}, RED}} << 0
            << QByteArray();

        // Inline images have no resource name, so `key` is empty and the file is expected under
        // the name IIm1.
        QTest::newRow("an inline image")
            << StoredImage{{},
                           {"/W 4 /H 4 /CS /RGB /BPC 8 /F /AHx", hex(red)},
                           std::nullopt,
                           Placement::Inline}
            << QStringLiteral("page_1_IIm1.png") << QList<Probe>{{{0, 0}, RED}} << 0
            << QByteArray();

        // The single value 90 fills all columns, and gray 90 must read back as red, green and blue
        // 90.
        QTest::newRow("an inline image in a form, gray, after ASCIIHex and Flate")
            << StoredImage{{},
                           {"/W 4 /H 4 /CS /G /BPC 8 /F [/AHx /Fl]",
                            hex(flate(gray_columns(four, {90})))},
                           std::nullopt,
                           Placement::InlineInForm}
            << QStringLiteral("page_1_IIm1.png") << QList<Probe>{{{2, 2}, QColor(90, 90, 90)}} << 0
            << QByteArray();
    }

    void images_come_in() {
        QFETCH(StoredImage, image);
        QFETCH(QString, file);
        QFETCH(QList<Probe>, probes);
        QFETCH(int, tolerance);
        QFETCH(QByteArray, bytes);
        write_fixture(pdf_, {image});
        const QStringList printed = import();
        // A good image must import without a word; anything printed becomes the failure message.
        QVERIFY2(printed.isEmpty(), qPrintable(printed.join(u'\n')));
        // The whole folder is compared, so a soft mask saved as a second file would fail too.
        QCOMPARE(scratch_files(), QStringList{file});
        const QString path = QDir(scratch_).filePath(file);
        if (!bytes.isEmpty()) QCOMPARE(read_bytes(path), bytes);
        const QImage picture(path);
        QVERIFY(!picture.isNull());
        // A mask makes the file RGBA; without one nothing is transparent.
        QCOMPARE(picture.hasAlphaChannel(), image.soft_mask.has_value());
        for (const Probe& probe : probes) {
            const QColor found = picture.pixelColor(probe.at);
            QVERIFY2(near(found, probe.colour, tolerance),
                     qPrintable(QStringLiteral("(%1, %2): %3 for %4")
                                    .arg(probe.at.x())
                                    .arg(probe.at.y())
                                    .arg(found.name(QColor::HexArgb),
                                         probe.colour.name(QColor::HexArgb))));
        }
    }

    void damaged_data_is_named_as_the_cause_data() {
        QTest::addColumn<StoredImage>("image");
        QTest::addColumn<QString>("warning");

        const QSize four(4, 4);
        const QSize photo(16, 8);
        // The raw samples are sound and the damage is done after compression, so it is the Flate
        // step that fails.
        const std::string bad_red = damaged(flate(colour_samples(RED, four)));
        QTest::newRow("Flate samples")
            << StoredImage{"Bad", {entries("/DeviceRGB", four, "/Filter /FlateDecode"), bad_red}}
            << QStringLiteral("image Bad (FlateDecode)");
        // The warning lists the whole chain, joined by commas, although the damage sits in the
        // first filter.
        QTest::newRow("Flate before DCT")
            << StoredImage{"Bad",
                           {entries("/DeviceRGB", photo, "/Filter [/FlateDecode /DCTDecode]"),
                            damaged(flate(colour_jpeg(BLUE, photo)))}}
            << QStringLiteral("image Bad (FlateDecode,DCTDecode)");
        // The picture itself is sound. It is still left out, not saved without its mask, and the
        // warning names the mask as the cause.
        StoredImage bad_mask = red_samples("Bad");
        bad_mask.soft_mask = Stored{entries("/DeviceGray", four, "/Filter /FlateDecode"),
                                    damaged(flate(gray_columns(four, {255, 0})))};
        QTest::newRow("a soft mask")
            << bad_mask << QStringLiteral("the soft mask of image Bad (FlateDecode)");
        // The hex layer is intact and the Flate data inside is damaged. The dictionary has the
        // short filter names, the warning the full ones. The image comes second on the page yet is
        // IIm1, as XObject images don't count.
        QTest::newRow("an inline image")
            << StoredImage{{},
                           {"/W 4 /H 4 /CS /RGB /BPC 8 /F [/AHx /Fl]", hex(bad_red)},
                           std::nullopt,
                           Placement::Inline}
            << QStringLiteral("image IIm1 (ASCIIHexDecode,FlateDecode)");
    }

    // The damaged image is left out with the reason qpdf found; the page's other images come in.
    void damaged_data_is_named_as_the_cause() {
        QFETCH(StoredImage, image);
        QFETCH(QString, warning);
        // Sound images on both sides show that the import neither drops what came before the
        // damaged one nor stops at it.
        write_fixture(pdf_, {red_samples("A"), image, red_samples("Z")});
        const QStringList printed = import();
        // Stops the test before `printed[0]` is read from an empty list.
        QCOMPARE(printed.size(), 1);
        const QString expected = QStringLiteral("Image extraction warning: ") + warning +
                                 QStringLiteral(" cannot be decoded: its data is damaged: ");
        // The line must go on after the fixed text, which proves that a reason follows without
        // tying the test to its wording.
        QVERIFY2(printed[0].startsWith(expected) && printed[0].size() > expected.size(),
                 qPrintable(printed[0]));
        QCOMPARE(scratch_files(),
                 (QStringList{QStringLiteral("page_1_A.png"), QStringLiteral("page_1_Z.png")}));
    }

    void corpus_images_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("images");

        QTest::newRow("an RGB image with a soft mask (Google Docs)")
            << QStringLiteral("py-pdf/google-doc-document.pdf")
            << QStringList{QStringLiteral("1 X11.png transparent")};
        // Every image Flate, then DCT; all but one with a soft mask compressed the same way, three
        // of those masks opaque throughout.
        const QStringList optimised = {
            QStringLiteral("24 X6.png transparent"), QStringLiteral("24 X7.png transparent"),
            QStringLiteral("24 X8.png transparent"), QStringLiteral("24 X9.png transparent"),
            QStringLiteral("25 X10.png alpha"),      QStringLiteral("25 X11.png alpha"),
            QStringLiteral("25 X12.png alpha"),      QStringLiteral("25 X13.png transparent"),
            QStringLiteral("31 X14.jpg opaque"),     QStringLiteral("76 X23.png transparent")};
        QTest::newRow("recompressed by an optimiser")
            << QStringLiteral("py-pdf/GeoTopo-komprimiert.pdf") << optimised;
        QTest::newRow("an inline image (ReportLab)")
            << QStringLiteral("py-pdf/reportlab-inline-image.pdf")
            << QStringList{QStringLiteral("1 IIm1.png opaque")};
        // Its bytes above 127 became U+FFFD somewhere upstream, the binary comment line's as well
        // as the image's Flate data.
        QTest::newRow("a damaged Flate stream")
            << QStringLiteral("pdf20examples/pdf20-utf8-test.pdf")
            << QStringList{QStringLiteral(
                   "1 Im0 left out: image Im0 (FlateDecode) cannot be decoded: its data is "
                   "damaged: stream inflate: inflate: data: incorrect header check")};
    }

    void corpus_images() {
        QFETCH(QString, file);
        QFETCH(QStringList, images);
        // The macro must expand to a string literal, since it is joined with the literal after it
        // at compile time.
        const QString path = QStringLiteral(VELLUMARK_CORPUS_DIR "/pdf/real/") + file;
        if (!QFileInfo::exists(path)) QSKIP("the corpus is not available");
        // An ordered comparison: pages ascend, and within a page the images must come in the order
        // the source reports them.
        QCOMPARE(image_summary(path), images);
    }
};

// Supplies `main`. The moc output is included below it because the Q_OBJECT class is declared in a
// .cpp file and not in a header.
QTEST_MAIN(TestPlainImages)
#include "test_plain_images.moc"
