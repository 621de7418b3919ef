// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/images_pdf.h"

#include "convert_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>

#include <poppler-qt6.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// Writes through a QBuffer, so no file is touched. Quality -1 leaves the choice to the format's
// writer. qFatal ends the whole run, so a caller never has to handle an empty result.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality)) qFatal("cannot encode %s", format);
    return bytes;
}

// The contents of a PNG's IDAT chunks, joined.
QByteArray png_image_data(const QByteArray& png) {
    QByteArray data;
    // The first 8 bytes are the PNG signature. Each chunk is a 4-byte length, a 4-byte type, the
    // data and a 4-byte CRC, hence the step of 12 + length. The loop condition guarantees that
    // length and type can be read.
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        // A writer may split one compressed stream over several IDAT chunks, wherever it likes;
        // joined, they are the stream a PDF can hold as is.
        if (png.mid(at + 4, 4) == "IDAT") data += png.mid(at + 8, length);
        at += 12 + length;
    }
    return data;
}

// A PNG that records no resolution (Qt's writer always adds a pHYs chunk).
QByteArray png_without_resolution(const QImage& image) {
    const QByteArray png = encoded(image, "png");
    QByteArray result = png.left(8);
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        // Chunks are copied whole, with their length and CRC. A CRC covers its own chunk only, so
        // dropping pHYs leaves the others valid.
        if (png.mid(at + 4, 4) != "pHYs") result += png.mid(at, 12 + length);
        at += 12 + length;
    }
    return result;
}

// A JPEG recording 72 dpi and, when `orientation` is not 0, an EXIF orientation.
QByteArray jpeg_with_orientation(QImage image, int orientation) {
    // 2835 dots per metre is 72.009 dpi, so one pixel comes out as one PDF point and page sizes
    // can be compared with pixel sizes.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    QByteArray jpeg = encoded(image, "jpeg", 100);
    if (orientation == 0) return jpeg;
    // The explicit length of 32 is needed because the literal holds zero bytes, where a plain C
    // string would end.
    QByteArray exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\0\0\0\0\0\0\0", 32);
    // "MM" makes the EXIF values big-endian, so the two-byte orientation has its low byte at index
    // 25. Values 1 to 8 fit in it.
    exif[25] = char(orientation);
    QByteArray segment("\xFF\xE1\0\0", 4);
    // A JPEG segment's length counts its own two bytes but not the marker: 32 bytes of EXIF give
    // 34.
    qToBigEndian<quint16>(quint16(exif.size() + 2), segment.data() + 2);
    // Relies on the writer putting its JFIF segment straight after the 2-byte start marker. Its
    // length field is at offset 4 and counts itself, so the segment ends at 4 + length: a length
    // of 16 gives 20.
    const qsizetype after_jfif = 4 + qFromBigEndian<quint16>(jpeg.constData() + 4);
    return jpeg.insert(after_jfif, segment + exif);
}

// Four different colours, one per quarter, so that any turn or mirroring shows. The right and
// lower parts take the odd pixel: a width of 33 is split into 16 and 17.
QImage quadrants(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(220, 30, 30));
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(30, 200, 30));
    painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(30, 30, 220));
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2,
                     QColor(240, 220, 20));
    return image;
}

// The size is in points, 72 to the inch; `index` counts from 0.
QSizeF page_size(const QString& pdf, int index) {
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf);
    return document->page(index)->pageSizeF();
}

// The page as poppler draws it at the resolution that gives the image's own pixel count.
// poppler's QPainter backend maps pixels one to one there; its Splash and Cairo backends smooth
// an image drawn at exactly its own size, which would hide what the file holds.
QImage render_at_image_resolution(const QString& pdf, int index, QSize pixels) {
    // The resolution is worked out for each axis by itself, pixels * 72 / points: 300 pixels on a
    // page 72 points wide need 300 dpi.
    const QSizeF size = page_size(pdf, index);
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf);
    document->setRenderBackend(Poppler::Document::QPainterBackend);
    return document->page(index)
        ->renderToImage(pixels.width() * 72.0 / size.width(),
                        pixels.height() * 72.0 / size.height())
        .convertToFormat(QImage::Format_RGB888);
}

// The mean absolute difference per channel, on a scale of 0 to 255. It compares the top-left area
// both images share, so a difference in size has to be checked separately. For an empty image it
// is 0/0, a NaN, which fails the callers' `< 1` test.
double mean_difference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    const int width = qMin(x.width(), y.width());
    const int height = qMin(x.height(), y.height());
    double total = 0;
    for (int row = 0; row < height; ++row) {
        // Counts three bytes per pixel instead of using the line length, because QImage pads its
        // lines to a multiple of four bytes.
        for (int column = 0; column < width * 3; ++column) {
            total += qAbs(int(x.constScanLine(row)[column]) - int(y.constScanLine(row)[column]));
        }
    }
    return total / (double(width) * height * 3);
}

// One image as the PDF stores it. `filter` keeps the PDF spelling with its slash, such as
// "/FlateDecode", and `decoded` is left empty for a JPEG.
struct PdfImage {
    QByteArray raw;      // as stored
    QByteArray decoded;  // after its lossless filters (a JPEG stays encoded)
    QByteArray filter;
};

// Makes a deep copy, so the result outlives the qpdf buffer it came from.
QByteArray bytes_of(const std::shared_ptr<Buffer>& data) {
    return QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
}

// Goes through the pages in order, so with one image per page the list index is the page index.
// The bytes are copied out before `document` and its streams go away.
QList<PdfImage> image_streams(const QString& pdf) {
    QPDF document;
    document.processFile(QFile::encodeName(pdf).constData());
    QList<PdfImage> images;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
        for (auto& [name, image] : page.getImages()) {
            const QByteArray filter =
                QByteArray::fromStdString(image.getDict().getKey("/Filter").unparse());
            // The decoded form is not requested for a JPEG: at the generalized level qpdf does not
            // undo DCTDecode, and getStreamData throws for a stream it cannot filter.
            images << PdfImage{bytes_of(image.getRawStreamData()),
                               filter == "/DCTDecode"
                                   ? QByteArray()
                                   : bytes_of(image.getStreamData(qpdf_dl_generalized)),
                               filter};
        }
    }
    return images;
}

// Checks a stream's decoded data as qpdf pipes it, without holding it: every pixel must be
// `pixel` (three bytes).
class UniformRows final : public Pipeline {
public:
    // The pattern is the pixel repeated to 12288 bytes, so one memcmp covers many pixels. With a
    // null next pipeline this is the end of the chain.
    explicit UniformRows(const QByteArray& pixel)
        : Pipeline("uniform rows", nullptr), pattern_(pixel.repeated(4096)) {}
    // qpdf may cut the data anywhere, even inside a pixel, so the position within a pixel is
    // carried over in count_. After 4 bytes the phase is 1 and the comparison resumes at the
    // second channel.
    void write(unsigned char const* data, size_t length) override {
        while (length > 0) {
            const auto phase = size_t(count_ % 3);
            // Starting `phase` bytes into the pattern leaves that much less of it to compare with.
            // The pattern's length is a multiple of 3, so the next round finds its phase from
            // count_ in the same way.
            const size_t piece = std::min(length, size_t(pattern_.size()) - phase);
            // A mismatch is remembered and the reading goes on, so count() still gives the full
            // length of the data.
            if (std::memcmp(data, pattern_.constData() + phase, piece) != 0) wrong_ = true;
            data += piece;
            length -= piece;
            count_ += qint64(piece);
        }
    }
    // Each write is checked at once and nothing follows in the chain, so there is nothing to
    // flush.
    void finish() override {}
    qint64 count() const { return count_; }
    bool wrong() const { return wrong_; }

private:
    QByteArray pattern_;
    // Total bytes received, in 64 bits. A caller compares it with the expected size, since data
    // that stops early would not set wrong_.
    qint64 count_ = 0;
    bool wrong_ = false;
};

// The one image of a one-page PDF.
QPDFObjectHandle only_image(QPDF& document, const QString& pdf) {
    // The caller supplies `document` and must keep it alive while using the result, because the
    // returned handle reads its stream through it.
    document.processFile(QFile::encodeName(pdf).constData());
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
    // Any count of pages or images other than one gives an empty handle, which the caller detects
    // with isStream().
    if (pages.size() != 1) return {};
    std::map<std::string, QPDFObjectHandle> images =
        const_cast<QPDFPageObjectHelper&>(pages[0]).getImages();
    return images.size() == 1 ? images.begin()->second : QPDFObjectHandle();
}

// The CRC that PNG chunks carry, computed bit by bit without a table. That is fast enough here, as
// the image data has already been compressed when it arrives.
quint32 crc32_of(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // `0 - (crc & 1)` is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// The argument starts with the 4-byte type and must be at least that long. The length field leaves
// the type out while the CRC takes it in: for "IEND" alone the length is 0.
QByteArray png_chunk(const QByteArray& type_and_data) {
    QByteArray chunk(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(type_and_data.size() - 4), chunk.data());
    chunk += type_and_data;
    QByteArray crc(4, Qt::Uninitialized);
    qToBigEndian<quint32>(crc32_of(type_and_data), crc.data());
    return chunk + crc;
}

// A PNG of `width` x `height` pixels whose header is all there is: its image data is a stub.
QByteArray png_header_only(quint32 width, quint32 height) {
    QByteArray ihdr("IHDR", 4);
    // 4 bytes of type and 13 of data. Width sits at offset 4, height at 8 and five single bytes at
    // 12 to 16; resize() does not set the new bytes, so each one has to be written.
    ihdr.resize(17);
    qToBigEndian<quint32>(width, ihdr.data() + 4);
    qToBigEndian<quint32>(height, ihdr.data() + 8);
    ihdr[12] = 8;  // bits per channel
    ihdr[13] = 2;  // RGB
    ihdr[14] = ihdr[15] = ihdr[16] = 0;
    // The IDAT data is just two bytes, so reading the size works while decoding the pixels cannot.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk(ihdr) +
           png_chunk(QByteArray("IDAT\x78\x9c", 6)) + png_chunk("IEND");
}

// A PNG of one colour, made without an image in memory: each row after the first repeats the one
// above ("Up" filter, all zeros), which compresses at once.
QByteArray uniform_png(QSize pixels, const QColor& color, int dpi) {
    // Compressed data flows from `deflate` into `data`. `data` is declared first so that it is
    // destroyed last and the pointer to it stays valid.
    Pl_Buffer data("png data");
    Pl_Flate deflate("png deflate", &data, Pl_Flate::a_deflate);
    // A PNG row is one filter byte followed by three bytes per pixel: 36001 bytes for a width of
    // 12000.
    QByteArray first_row(1 + qsizetype(pixels.width()) * 3, Qt::Uninitialized);
    first_row[0] = 0;  // no filter
    for (int x = 0; x < pixels.width(); ++x) {
        first_row[1 + 3 * x] = char(color.red());
        first_row[2 + 3 * x] = char(color.green());
        first_row[3 + 3 * x] = char(color.blue());
    }
    // With the "Up" filter each byte is a difference from the byte above, so zeros repeat the row
    // before.
    QByteArray other_rows(first_row.size(), '\0');
    other_rows[0] = 2;  // "Up"
    // Rows are compressed one at a time, so only two rows and the small compressed result are in
    // memory.
    for (int y = 0; y < pixels.height(); ++y) {
        const QByteArray& row = y == 0 ? first_row : other_rows;
        deflate.write(reinterpret_cast<const unsigned char*>(row.constData()), size_t(row.size()));
    }
    // Must come before the buffer is read below: it flushes the last compressed bytes and marks
    // the Pl_Buffer as ready.
    deflate.finish();

    QByteArray ihdr("IHDR", 4);
    ihdr.resize(17);
    qToBigEndian<quint32>(quint32(pixels.width()), ihdr.data() + 4);
    qToBigEndian<quint32>(quint32(pixels.height()), ihdr.data() + 8);
    ihdr[12] = 8;  // bits per channel
    ihdr[13] = 2;  // RGB
    ihdr[14] = ihdr[15] = ihdr[16] = 0;
    QByteArray phys("pHYs", 4);
    phys.resize(13);
    // PNG stores whole dots per metre, so the value is rounded: 600 dpi is 23622.05 and becomes
    // 23622, 72 dpi is 2834.6 and becomes 2835.
    const quint32 dots_per_metre = quint32(qRound(dpi / 0.0254));
    qToBigEndian<quint32>(dots_per_metre, phys.data() + 4);
    qToBigEndian<quint32>(dots_per_metre, phys.data() + 8);
    phys[12] = 1;  // metres
    // The order matters: IHDR comes first, pHYs has to stand before the image data, and IEND
    // closes the file.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk(ihdr) + png_chunk(phys) +
           png_chunk(QByteArray("IDAT") + bytes_of(data.getBufferSharedPointer())) +
           png_chunk("IEND");
}

}  // namespace

// Checks the conversion of images to a PDF on two levels. Some tests drive the window through
// ScriptedWindow, with the dialogs' answers queued beforehand; others call prepare_image_pages and
// write_images_pdf directly. The results are read back with poppler for what a page shows and with
// qpdf for the bytes stored. Qt Test runs a slot once for each row its `_data` partner adds, and
// all tests share one temporary folder.
class ImagesToPdfTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void dialogs_and_messages();
    void pages_follow_dialog_order_data();
    void pages_follow_dialog_order();
    void jpeg_bytes_stand_unchanged();
    void png_data_stands_unchanged_data();
    void png_data_stands_unchanged();
    void transparency_composited_onto_white();
    void exif_orientation_applied_data();
    void exif_orientation_applied();
    void big_images_convert_data();
    void big_images_convert();
    void too_large_to_decode_is_refused_before_writing();
    void allocation_limit_only_raised_data();
    void allocation_limit_only_raised();
    void page_size_from_recorded_resolution_data();
    void page_size_from_recorded_resolution();
    void name_without_pdf_extension_still_gets_a_pdf();
    void unreadable_image_writes_nothing();
    void decode_failure_midway_writes_nothing();
    void cancelled_dialogs_write_nothing_data();
    void cancelled_dialogs_write_nothing();
    void corpus_images_data();
    void corpus_images();

private:
    // Lives as long as the test object, so files from earlier tests and rows are still there. A
    // test that needs a clean state removes its output or lists the folder first.
    QTemporaryDir temp_;
    QString file(const QString& name) const { return temp_.filePath(name); }
    // Writes the file and returns its full path, so it can stand directly in a list of inputs.
    QString image_file(const QString& name, const QByteArray& bytes) const {
        write_bytes(file(name), bytes);
        return file(name);
    }
};

void ImagesToPdfTest::initTestCase() {
    QVERIFY(temp_.isValid());
    // Code that looks up its temporary folder through TMPDIR is sent here too, so a temporary file
    // left behind shows in the folder listings some tests compare.
    qputenv("TMPDIR", QFile::encodeName(temp_.path()));
}

void ImagesToPdfTest::dialogs_and_messages() {
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QString input = image_file(QStringLiteral("one.png"), png_without_resolution(image));
    const QString output = file(QStringLiteral("one.pdf"));
    ScriptedWindow w;
    // Each entry answers one file dialog in turn: first the images, then the name to save under.
    w.prompts->files.push_back({input});
    w.prompts->files.push_back({output});
    w.window->images_to_pdf();

    // Exactly three prompts: open, save and the final message. An additional question or warning
    // fails here, before the calls are looked at by index.
    QCOMPARE(w.prompts->calls.size(), 3);
    const PromptCall open = w.prompts->calls[0];
    QCOMPARE(open.kind, QStringLiteral("open_many"));
    QCOMPARE(open.title, QStringLiteral("Select Images"));
    // The dialogs are given no starting folder.
    QCOMPARE(open.folder, QString());
    QCOMPARE(open.filter, QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.tiff)"));
    const PromptCall save = w.prompts->calls[1];
    QCOMPARE(save.kind, QStringLiteral("save"));
    QCOMPARE(save.title, QStringLiteral("Save PDF"));
    QCOMPARE(save.folder, QString());
    QCOMPARE(save.filter, QStringLiteral("PDF Files (*.pdf)"));
    QCOMPARE(save.default_suffix, QStringLiteral("pdf"));  // a name typed without one gets it
    QCOMPARE(w.prompts->calls[2].kind, QStringLiteral("information"));
    QCOMPARE(w.prompts->calls[2].title, QStringLiteral("Success"));
    QCOMPARE(w.prompts->calls[2].label, QStringLiteral("Images converted to PDF!"));
    QCOMPARE(w.status(), QStringLiteral("Saved: ") + output);
    QCOMPARE(pdf_page_count(output), 1);
}

void ImagesToPdfTest::pages_follow_dialog_order_data() {
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("one image") << QList<int>{1};
    // The order 2, 0, 1 is not sorted by name, so sorting the inputs would be noticed.
    QTest::newRow("three images") << QList<int>{2, 0, 1};
}

void ImagesToPdfTest::pages_follow_dialog_order() {
    QFETCH(QList<int>, order);
    const QList<QColor> colors{QColor(200, 0, 0), QColor(0, 160, 0), QColor(0, 0, 180)};
    // Every image has its own size and colour, so either one is enough to tell which image a page
    // holds.
    const QList<QSize> sizes{QSize(30, 20), QSize(40, 50), QSize(60, 12)};
    QStringList inputs;
    for (int i : order) {
        QImage image(sizes[i], QImage::Format_RGB32);
        image.fill(colors[i]);
        inputs << image_file(QStringLiteral("img%1.png").arg(i), png_without_resolution(image));
    }
    const QString output = file(QStringLiteral("ordered.pdf"));
    ScriptedWindow w;
    w.prompts->files.push_back(inputs);
    w.prompts->files.push_back({output});
    w.window->images_to_pdf();

    QCOMPARE(pdf_page_count(output), order.size());
    for (qsizetype page = 0; page < order.size(); ++page) {
        const int i = order[page];
        QCOMPARE(page_size(output, int(page)), QSizeF(sizes[i]));  // 72 dpi: one pixel, one point
        const QImage shown = render_pdf_page(output, int(page), 72);
        // The middle pixel is far from the edges, where rendering could blend the image with the
        // page.
        QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), colors[i]);
    }
}

void ImagesToPdfTest::jpeg_bytes_stand_unchanged() {
    QImage color = quadrants(64, 48);
    // A gray JPEG has one channel instead of three, and at 33 x 17 its sides are not multiples of
    // the 8-pixel JPEG block.
    QImage gray = quadrants(33, 17).convertToFormat(QImage::Format_Grayscale8);
    const QByteArray color_jpeg = jpeg_with_orientation(color, 0);
    const QByteArray gray_jpeg = encoded(gray, "jpeg", 80);
    QImage png_image(8, 8, QImage::Format_RGB32);
    png_image.fill(Qt::cyan);
    const QString output = file(QStringLiteral("jpegs.pdf"));
    // The PNG stands between the two JPEGs, so one document has to mix both ways of storing an
    // image.
    write_images_pdf(
        output, prepare_image_pages({image_file(QStringLiteral("c.jpg"), color_jpeg),
                                     image_file(QStringLiteral("p.png"), encoded(png_image, "png")),
                                     image_file(QStringLiteral("g.jpeg"), gray_jpeg)}));

    const QList<PdfImage> images = image_streams(output);
    QCOMPARE(images.size(), 3);
    QCOMPARE(images[0].filter, QByteArray("/DCTDecode"));
    // The stream must equal the whole JPEG file byte for byte; decoding and encoding again would
    // show here.
    QVERIFY(images[0].raw == color_jpeg);
    QCOMPARE(images[1].filter, QByteArray("/FlateDecode"));  // lossless, never a JPEG
    QCOMPARE(images[2].filter, QByteArray("/DCTDecode"));
    QVERIFY(images[2].raw == gray_jpeg);
}

void ImagesToPdfTest::png_data_stands_unchanged_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("unchanged");
    QTest::newRow("RGB") << int(QImage::Format_RGB32) << true;
    QTest::newRow("gray") << int(QImage::Format_Grayscale8) << true;
    // For these rows the stream must differ from the file's own data: a copied palette or 16-bit
    // stream is a failure, not a bonus.
    QTest::newRow("palette: decoded") << int(QImage::Format_Indexed8) << false;
    QTest::newRow("16-bit: decoded") << int(QImage::Format_RGBX64) << false;
}

void ImagesToPdfTest::png_data_stands_unchanged() {
    QFETCH(int, format);
    QFETCH(bool, unchanged);
    QImage image(45, 31, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // The factors keep each channel in range without wrapping: at most 44 * 5 = 220, 30 * 8 =
        // 240 and 90 + 44 = 134.
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 5, y * 8, 90 + x));
    }
    // Done before encoding and kept as the reference, so colours lost in the change to a palette
    // do not count as an error of the conversion.
    image = image.convertToFormat(QImage::Format(format));
    const QByteArray png = encoded(image, "png");
    const QString output = file(QStringLiteral("png_data.pdf"));
    write_images_pdf(output, prepare_image_pages({image_file(QStringLiteral("data.png"), png)}));

    // value(0) gives an empty PdfImage if there is no image, so the test fails at the filter check
    // and does not index past the end.
    const PdfImage stored = image_streams(output).value(0);
    QCOMPARE(stored.filter, QByteArray("/FlateDecode"));
    QCOMPARE(stored.raw == png_image_data(png), unchanged);
    const double difference = mean_difference(render_at_image_resolution(output, 0, image.size()),
                                              flatten_onto_white(image));
    QVERIFY2(difference < 1, qPrintable(QString::number(difference)));
}

void ImagesToPdfTest::transparency_composited_onto_white() {
    QImage image(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The alpha formula runs through the whole range: 0 at (0, 0), 15 * 13 + 12 * 5 = 255
            // at (15, 12), and partly transparent values between.
            image.setPixel(x, y,
                           qRgba(x * 7 % 256, y * 11 % 256, (x * y) % 256, (x * 13 + y * 5) % 256));
        }
    }
    const QString output = file(QStringLiteral("alpha.pdf"));
    write_images_pdf(output, prepare_image_pages({image_file(QStringLiteral("alpha.png"),
                                                             png_without_resolution(image))}));

    QByteArray expected_rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const double alpha = qAlpha(pixel) / 255.0;
            for (const int channel : {qRed(pixel), qGreen(pixel), qBlue(pixel)}) {
                // Blends over white and rounds once. At (1, 0) red is 7 and alpha 13/255, so 7 *
                // 13 / 255 + 242 = 242.36 becomes 242.
                expected_rows += char(qRound(channel * alpha + 255 * (1 - alpha)));
            }
        }
    }
    // An exact match of 37 * 23 * 3 = 2553 bytes: rows without padding or filter bytes, and no
    // tolerance for another way of rounding.
    QVERIFY(image_streams(output).value(0).decoded == expected_rows);

    // The check above covers the stored bytes; this one makes sure a viewer draws those same
    // values, pixel for pixel.
    const QImage shown = render_at_image_resolution(output, 0, image.size());
    QCOMPARE(shown.size(), image.size());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const double alpha = qAlpha(pixel) / 255.0;
            const auto over_white = [alpha](int channel) {
                return qRound(channel * alpha + 255 * (1 - alpha));
            };
            const QRgb expected =
                qRgb(over_white(qRed(pixel)), over_white(qGreen(pixel)), over_white(qBlue(pixel)));
            QCOMPARE(shown.pixel(x, y), expected);
        }
    }
}

void ImagesToPdfTest::exif_orientation_applied_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("orientation");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        QTest::addRow("jpeg, orientation %d", orientation) << QByteArray("jpeg") << orientation;
    }
    // Decoded images are stored as their file holds them and turned when drawn, as JPEGs are.
    for (int orientation : {3, 6, 8}) {
        QTest::addRow("tiff, orientation %d", orientation) << QByteArray("tiff") << orientation;
    }
}

void ImagesToPdfTest::exif_orientation_applied() {
    QFETCH(QByteArray, format);
    QFETCH(int, orientation);
    QByteArray bytes;
    if (format == "jpeg") {
        bytes = jpeg_with_orientation(quadrants(40, 20), orientation);
    } else {
        // The EXIF orientation numbers as Qt's transformations. Only the pure rotations are here,
        // matching the TIFF rows of the data function.
        static const QHash<int, QImageIOHandler::Transformations> TIFF_ORIENTATION{
            {3, QImageIOHandler::TransformationRotate180},
            {6, QImageIOHandler::TransformationRotate90},
            {8, QImageIOHandler::TransformationRotate270}};
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        // The rotation is handed to the writer as a property of the file; `stored` itself stays 40
        // x 20.
        writer.setTransformation(TIFF_ORIENTATION.value(orientation));
        QImage stored = quadrants(40, 20);
        stored.setDotsPerMeterX(2835);
        stored.setDotsPerMeterY(2835);
        QVERIFY(writer.write(stored));
    }
    const QString input = image_file(QStringLiteral("turned.") + format, bytes);
    const QString output = file(QStringLiteral("turned.pdf"));
    write_images_pdf(output, prepare_image_pages({input}));

    // Qt's own reader, told to apply the orientation, provides the expected upright picture.
    QImageReader reader(input);
    reader.setAutoTransform(true);
    const QImage upright = reader.read();
    // Orientations 5 to 8 include a quarter turn, which swaps width and height: 40 x 20 becomes 20
    // x 40.
    QCOMPARE(upright.size(), orientation >= 5 ? QSize(20, 40) : QSize(40, 20));
    QCOMPARE(page_size(output, 0), QSizeF(upright.size()));
    const PdfImage stored = image_streams(output).value(0);
    if (format == "jpeg") {
        QVERIFY(stored.raw == bytes);  // turned when drawn, not re-encoded
    } else {
        QCOMPARE(stored.filter, QByteArray("/FlateDecode"));
        QCOMPARE(stored.decoded.size(), 40 * 20 * 3);  // the stored, unturned rows
    }
    const double difference =
        mean_difference(render_at_image_resolution(output, 0, upright.size()), upright);
    // A wrong turn or mirroring puts whole quadrants in the wrong colour: a missed left-right flip
    // alone gives a mean of about 160.
    QVERIFY2(difference < 1, qPrintable(QString::number(difference)));
}

void ImagesToPdfTest::big_images_convert_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<int>("dpi");
    // Each is more than Qt's image reader decodes by default (128 MB, about 33.5 megapixels).
    QTest::newRow("8000 x 6000 JPEG photo") << QByteArray("jpeg") << QSize(8000, 6000) << 72;
    // Only just above the default limit: 4961 * 7016 * 4 bytes is 132.8 MB.
    QTest::newRow("A4 scan at 600 dpi, PNG") << QByteArray("png") << QSize(4961, 7016) << 600;
    QTest::newRow("12000 x 9000 PNG") << QByteArray("png") << QSize(12000, 9000) << 72;
}

void ImagesToPdfTest::big_images_convert() {
    QFETCH(QByteArray, format);
    QFETCH(QSize, pixels);
    QFETCH(int, dpi);
    const QColor color(40, 120, 200);
    // One colour: quick to encode, decode and compress, however many pixels.
    QByteArray bytes;
    if (format == "png") {
        // The PNG is built row by row. The JPEG below needs a full QImage, which is possible
        // because the limit applies to reading images, not to creating them.
        bytes = uniform_png(pixels, color, dpi);
    } else {
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(color);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        bytes = encoded(image, format.constData());
    }
    const QString input = image_file(QStringLiteral("big.") + format, bytes);
    const QString output = file(QStringLiteral("big.pdf"));
    // The rows share this name, so a PDF from the row before could otherwise be taken for this
    // row's result.
    QFile::remove(output);
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.prompts->files.push_back({output});
    w.window->images_to_pdf();
    // Checked before the status so that, on failure, the report shows the error message itself.
    QCOMPARE(w.prompts->messages(QStringLiteral("critical")), QStringList());
    QCOMPARE(w.status(), QStringLiteral("Saved: ") + output);

    const QSizeF page = page_size(output, 0);
    // Pixels * 72 / dpi: the A4 scan should give 595.32 x 841.92 points.
    const QSizeF expected = QSizeF(pixels) * 72.0 / dpi;
    // PNG records whole dots per metre: the resolution within two parts in 10,000.
    QVERIFY2(qAbs(page.width() / expected.width() - 1) < 2e-4 &&
                 qAbs(page.height() / expected.height() - 1) < 2e-4,
             qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
    // Declared outside only_image so that it stays open while `image` is read below.
    QPDF document;
    QPDFObjectHandle image = only_image(document, output);
    QVERIFY(image.isStream());
    QCOMPARE(image.getDict().getKey("/Width").getIntValue(), pixels.width());
    QCOMPARE(image.getDict().getKey("/Height").getIntValue(), pixels.height());
    if (format == "jpeg") {
        QCOMPARE(image.getDict().getKey("/Filter").unparse(), std::string("/DCTDecode"));
        QVERIFY(bytes_of(image.getRawStreamData()) == read_bytes(input));
    } else {
        const char pixel[] = {char(color.red()), char(color.green()), char(color.blue())};
        UniformRows rows(QByteArray(pixel, 3));
        // The largest row decodes to 12000 * 9000 * 3 = 324 million bytes; piping them through the
        // checker avoids holding them all.
        QVERIFY(image.pipeStreamData(&rows, 0, qpdf_dl_generalized));
        QCOMPARE(rows.count(), qint64(pixels.width()) * pixels.height() * 3);
        QVERIFY(!rows.wrong());
    }
}

void ImagesToPdfTest::too_large_to_decode_is_refused_before_writing() {
    // 30000 x 30000 pixels would take 3.4 GB decoded; the header alone tells it.
    const QString huge = image_file(QStringLiteral("huge.png"), png_header_only(30000, 30000));
    // An older file stands at the output path, to show that a refused conversion leaves it as it
    // was.
    const QString output = image_file(QStringLiteral("kept_huge.pdf"), QByteArray("older file"));
    // Taken after both files are written, so any new name in the later listing comes from the
    // conversion.
    const QStringList before = QDir(temp_.path()).entryList(QDir::Files);
    ScriptedWindow w;
    w.prompts->files.push_back({huge});
    w.prompts->files.push_back({output});
    w.window->images_to_pdf();
    // At four bytes per pixel the image needs 3,600,000,000 bytes, or 3433.2 MB of 1,048,576 bytes
    // each, which the message gives as 3434, rounded up.
    QCOMPARE(w.prompts->messages(QStringLiteral("critical")),
             QStringList{QStringLiteral("Cannot open %1: at 30000 x 30000 pixels the image is too "
                                        "large to convert (it would take 3434 MB, at most 2048 MB)")
                             .arg(huge)});
    QCOMPARE(read_bytes(output), QByteArray("older file"));
    QCOMPARE(QDir(temp_.path()).entryList(QDir::Files), before);
}

void ImagesToPdfTest::allocation_limit_only_raised_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("Qt's default is raised") << 128 << MAX_DECODED_IMAGE_MB;
    QTest::newRow("a higher limit stays") << 2 * MAX_DECODED_IMAGE_MB << 2 * MAX_DECODED_IMAGE_MB;
    // To Qt a limit of 0 means no limit, so raising it to the maximum would in fact lower it.
    QTest::newRow("no limit stays") << 0 << 0;
}

void ImagesToPdfTest::allocation_limit_only_raised() {
    QFETCH(int, before);
    QFETCH(int, after);
    // The limit belongs to the whole process, so it has to be put back for the tests that follow.
    const int original = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(before);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString output = file(QStringLiteral("limit.pdf"));
    write_images_pdf(output, prepare_image_pages(
                                 {image_file(QStringLiteral("limit.png"), encoded(image, "png")),
                                  image_file(QStringLiteral("limit.bmp"), encoded(image, "bmp"))}));
    const int seen = QImageReader::allocationLimit();
    // Restored before the comparisons, because a failing QCOMPARE returns from the function at
    // once.
    QImageReader::setAllocationLimit(original);
    QCOMPARE(seen, after);
    QCOMPARE(pdf_page_count(output), 2);
}

void ImagesToPdfTest::page_size_from_recorded_resolution_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("dots_per_metre");
    QTest::addColumn<QSizeF>("page");

    const double inches = 72.0 / 0.0254;  // points per metre
    // PNG and BMP record dots per metre, so the expected size uses that rounded number: 300 /
    // 11811 * 2834.65 is about 72 points.
    QTest::newRow("png 300 dpi") << QByteArray("png") << 11811 << QSizeF(300, 120) / 11811 * inches;
    // JPEG records whole dots per inch, so 5906 per metre (150.01 dpi) is expected to count as
    // exactly 150: 144 x 57.6 points.
    QTest::newRow("jpeg 150 dpi") << QByteArray("jpeg") << 5906 << QSizeF(300, 120) * 72 / 150;
    QTest::newRow("bmp 200 dpi") << QByteArray("bmp") << 7874 << QSizeF(300, 120) / 7874 * inches;
    QTest::newRow("tiff 300 dpi") << QByteArray("tiff") << 11811 << QSizeF(300, 120) * 72 / 300;
    QTest::newRow("png none: 72 dpi") << QByteArray("png-bare") << 0 << QSizeF(300, 120);
    QTest::newRow("gif none: 72 dpi") << QByteArray("gif") << 0 << QSizeF(300, 120);
    // At 40 dots per metre the page would be about 21260 x 8504 points. The longer side is held to
    // 14400, the usual PDF limit, and the shorter one shrinks with it, keeping the ratio of 5 to
    // 2.
    QTest::newRow("too large for a page") << QByteArray("png") << 40 << QSizeF(14400, 5760);
}

void ImagesToPdfTest::page_size_from_recorded_resolution() {
    QFETCH(QByteArray, format);
    QFETCH(int, dots_per_metre);
    QFETCH(QSizeF, page);
    // GIF support is a plugin that an installation of Qt may lack; only this row is skipped then.
    if (format == "gif" && !QImageReader::supportedImageFormats().contains("gif")) QSKIP("no GIF");

    QImage image = quadrants(300, 120);
    if (dots_per_metre > 0) {
        image.setDotsPerMeterX(dots_per_metre);
        image.setDotsPerMeterY(dots_per_metre);
    }
    QByteArray bytes;
    if (format == "png-bare") {
        bytes = png_without_resolution(image);
    } else if (format != "gif") {
        bytes = encoded(image, format.constData());
    } else {
        // Qt reads GIF but cannot write it: a minimal one, 300 x 120, one colour.
        bytes = QByteArray::fromHex(
            "474946383961"
            "2c017800"
            "800000"
            "ff0000000000"
            "2c00000000"
            "2c017800"
            "00"
            "02"
            "02"
            "4401"
            "00"
            "3b");
    }
    const QString output = file(QStringLiteral("sized.pdf"));
    // The extension .img names no image format, so the type has to be recognised from the content.
    write_images_pdf(output, prepare_image_pages({image_file(QStringLiteral("sized.img"), bytes)}));
    const QSizeF size = page_size(output, 0);
    QVERIFY2(qAbs(size.width() - page.width()) < 0.01 && qAbs(size.height() - page.height()) < 0.01,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
}

void ImagesToPdfTest::name_without_pdf_extension_still_gets_a_pdf() {
    const QString input =
        image_file(QStringLiteral("photo.jpg"), jpeg_with_orientation(quadrants(20, 20), 0));
    // The scripted dialog hands back the name as typed, without adding a suffix, so this shows
    // what the window does with such a name.
    const QString output = file(QStringLiteral("album"));
    ScriptedWindow w;
    w.prompts->files.push_back({input});
    w.prompts->files.push_back({output});
    w.window->images_to_pdf();
    QCOMPARE(w.status(), QStringLiteral("Saved: ") + output);
    QVERIFY(read_bytes(output).startsWith("%PDF-"));
    QCOMPARE(pdf_page_count(output), 1);
    // The chosen name is used exactly; no second file with an added extension appears beside it.
    QVERIFY(!QFileInfo::exists(output + QStringLiteral(".pdf")));
}

void ImagesToPdfTest::unreadable_image_writes_nothing() {
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString good = image_file(QStringLiteral("good.png"), encoded(image, "png"));
    const QString bad = image_file(QStringLiteral("bad.png"), QByteArray("not an image at all"));
    const QString output = image_file(QStringLiteral("kept.pdf"), QByteArray("older file"));
    ScriptedWindow w;
    // The sound image comes first, so the conversion has already accepted one page when it meets
    // the bad one.
    w.prompts->files.push_back({good, bad});
    w.prompts->files.push_back({output});
    w.window->images_to_pdf();

    QCOMPARE(w.prompts->messages(QStringLiteral("critical")),
             QStringList{QStringLiteral("Cannot open %1: Unsupported image format").arg(bad)});
    // The status bar still shows its starting text: a failure does not announce a saved file.
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    QCOMPARE(read_bytes(output), QByteArray("older file"));
}

void ImagesToPdfTest::decode_failure_midway_writes_nothing() {
    // The second image's header is sound, so the check passes; its data is damaged, which only
    // decoding finds, while the PDF is being written.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray damaged = png_without_resolution(image);
    const qsizetype idat = damaged.indexOf("IDAT");
    QVERIFY(idat > 0);
    // The data starts at idat + 4. Its first two bytes, the zlib header, are left alone and the
    // next ten are inverted, which is certain to change every one of them.
    for (qsizetype at = idat + 6; at < idat + 16; ++at) damaged[at] = char(~damaged[at]);
    const QString first = image_file(QStringLiteral("first.png"), encoded(image, "png"));
    const QString bad = image_file(QStringLiteral("damaged.png"), damaged);
    // A sound image after the damaged one makes the failure fall in the middle of the work.
    const QString last = image_file(QStringLiteral("last.png"), encoded(image, "png"));
    const QString output = image_file(QStringLiteral("kept_midway.pdf"), QByteArray("older file"));
    // Confirms the premise of the test: the size can still be read, so the damage is not visible
    // from the header.
    QVERIFY(QImageReader(bad).size().isValid());
    const QStringList before = QDir(temp_.path()).entryList(QDir::Files);
    ScriptedWindow w;
    w.prompts->files.push_back({first, bad, last});
    w.prompts->files.push_back({output});
    w.window->images_to_pdf();

    const QStringList errors = w.prompts->messages(QStringLiteral("critical"));
    QCOMPARE(errors.size(), 1);
    // Only the start of the message is fixed; the reason that follows is left open.
    QVERIFY2(errors[0].startsWith(QStringLiteral("Cannot open %1: ").arg(bad)),
             qPrintable(errors[0]));
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    QCOMPARE(read_bytes(output), QByteArray("older file"));
    QCOMPARE(QDir(temp_.path()).entryList(QDir::Files), before);  // no partial file either
}

void ImagesToPdfTest::cancelled_dialogs_write_nothing_data() {
    QTest::addColumn<bool>("cancel_images");
    QTest::newRow("images dialog") << true;
    QTest::newRow("save dialog") << false;
}

void ImagesToPdfTest::cancelled_dialogs_write_nothing() {
    QFETCH(bool, cancel_images);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString input = image_file(QStringLiteral("cancel.png"), encoded(image, "png"));
    const QStringList before = QDir(temp_.path()).entryList(QDir::Files);
    ScriptedWindow w;
    // An empty list is how the scripted dialog reports that the user cancelled.
    w.prompts->files.push_back(cancel_images ? QStringList() : QStringList{input});
    w.prompts->files.push_back({});
    w.window->images_to_pdf();
    // Cancelling the first dialog must end the action without asking for a file name. Cancelling
    // the second must not bring up a message, so the count stays at two.
    QCOMPARE(w.prompts->calls.size(), cancel_images ? 1 : 2);
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    QCOMPARE(QDir(temp_.path()).entryList(QDir::Files), before);
}

void ImagesToPdfTest::corpus_images_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("converts");
    const QString folder = corpus_folder(QStringLiteral("images"));
    // The corpus is optional; a skip in the data function skips the whole test.
    if (folder.isEmpty()) QSKIP("corpus not present");
    // Files that must be refused with an error; every other file has to convert.
    const QStringList broken{QStringLiteral("xcrn0g04.png"), QStringLiteral("monkey12.jpg")};
    // Looks exactly one level down: files directly in the corpus folder, or in deeper folders, are
    // not picked up.
    for (const QString& sub : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QFileInfo& info :
             QDir(folder + QLatin1Char('/') + sub).entryInfoList(QDir::Files)) {
            QTest::newRow(qPrintable(info.fileName()))
                << info.filePath() << !broken.contains(info.fileName());
        }
    }
}

void ImagesToPdfTest::corpus_images() {
    QFETCH(QString, path);
    QFETCH(bool, converts);
    const QString output = file(QStringLiteral("corpus.pdf"));
    // All rows write to the same name. Without this, the check below that a failed conversion
    // leaves no output would find the PDF of an earlier row.
    QFile::remove(output);
    ScriptedWindow w;
    w.prompts->files.push_back({path});
    w.prompts->files.push_back({output});
    w.window->images_to_pdf();
    if (!converts) {
        const QStringList errors = w.prompts->messages(QStringLiteral("critical"));
        QCOMPARE(errors.size(), 1);
        // The message has to name the file, so that the user knows which of several images failed.
        QVERIFY(errors[0].startsWith(QStringLiteral("Cannot open ") + path + QStringLiteral(": ")));
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    QCOMPARE(w.prompts->messages(QStringLiteral("critical")), QStringList());
    QCOMPARE(pdf_page_count(output), 1);

    // The page shows what the image library decodes, upright and on white.
    QImageReader reader(path);
    // Orientation recorded in the file is applied here as well, since the page is expected to show
    // the image upright.
    reader.setAutoTransform(true);
    const QImage expected = flatten_onto_white(reader.read());
    // Rendering at the size of the decoded image lines both up pixel by pixel; a page of the wrong
    // shape would shift the content and raise the difference.
    const QImage shown = render_at_image_resolution(output, 0, expected.size());
    const double difference = mean_difference(shown, expected);
    QVERIFY2(difference < 1, qPrintable(QString::number(difference)));
}

// Provides main(), which creates the application object and runs the slots in the order they are
// declared. The .moc file is included below because a class with Q_OBJECT defined in a .cpp file
// needs its generated code in the same translation unit.
QTEST_MAIN(ImagesToPdfTest)
#include "test_images_to_pdf.moc"
