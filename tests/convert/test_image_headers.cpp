// SPDX-License-Identifier: GPL-3.0-or-later
// What Images -> PDF reads from image files without decoding them: a JPEG's frame header and
// whether its data is complete, a PNG's layout and whether its compressed rows are sound.
#include "convert/image_metadata.h"
#include "convert/png_stream.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

using namespace vellumark;

namespace {

// JPEG lengths and dimensions are stored most significant byte first: 24 becomes 00 18. The cast
// keeps the low 16 bits, so values must stay below 65536.
QByteArray big_endian16(int value) {
    QByteArray bytes(2, Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(value), bytes.data());
    return bytes;
}

QByteArray big_endian32(quint32 value) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

// Painted as ARGB32, where setPixel takes the colour directly, and converted afterwards. The
// colours change from pixel to pixel, so the encoded JPEG has enough data for cutting it short to
// matter.
QImage gradient(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgba(x * 9 % 256, y * 13 % 256, (x + y) * 5 % 256, 128 + x % 128));
        }
    }
    return image.convertToFormat(format);
}

QByteArray jpeg_of(const QImage& image, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    // Without a working JPEG encoder no row would mean anything, so the whole run is aborted.
    if (!writer.write(image)) qFatal("cannot encode a JPEG");
    return bytes;
}

// The length field counts its own two bytes but not the marker: a body of 12 bytes is recorded as
// 14. The body may thus have at most 65533 bytes.
QByteArray jpeg_segment(quint8 marker, const QByteArray& body) {
    return QByteArray("\xFF") + char(marker) + big_endian16(int(body.size()) + 2) + body;
}

// A JPEG's markers around a stand-in for coded data: enough for what is read of its header.
QByteArray jpeg_markers(quint8 frame_marker, int precision, int components, bool adobe,
                        bool end_marker) {
    // Precision, height, width and component count, in the order of a JPEG frame header. Height
    // comes first, which is why the tests expect a size of 24 x 16.
    QByteArray frame = char(precision) + big_endian16(16) + big_endian16(24) + char(components);
    // Three bytes for each component: its id, its sampling factors and its quantization table.
    // Starting from an empty QByteArray makes + append bytes; the bare characters would be added
    // up as integers.
    for (int c = 1; c <= components; ++c) frame += QByteArray() + char(c) + '\x11' + '\0';
    QByteArray bytes("\xFF\xD8", 2);
    // The Adobe segment's last byte is its colour transform; CMYK in it is stored inverted.
    if (adobe) bytes += jpeg_segment(0xEE, QByteArray("Adobe\0\x64\0\0\0\0\x02", 12));
    // The marker tells the coding method, so the same frame body can stand for baseline,
    // progressive, lossless or arithmetic coding.
    bytes += jpeg_segment(frame_marker, frame);
    bytes += jpeg_segment(0xDA, QByteArray("\x01\x01\x00\x00\x3f\x00", 6));
    bytes += QByteArray("\x12\x34\xFF\x00\x56\xFF\xD0\x78", 8);  // stuffed byte, restart marker
    if (end_marker) bytes += QByteArray("\xFF\xD9", 2);
    return bytes;
}

// `jpeg` with an EXIF segment after its first one holding a whole small JPEG, as a thumbnail.
QByteArray with_thumbnail(const QByteArray& jpeg) {
    const QByteArray thumbnail = jpeg_of(gradient(8, 8, QImage::Format_RGB32));
    // The first segment starts after the two-byte start marker, its own marker takes two more, and
    // its length is at offset 4. A length of 16 therefore puts the insertion point at 20, right
    // behind the segment.
    const qsizetype after_first = 4 + qFromBigEndian<quint16>(jpeg.constData() + 4);
    QByteArray copy = jpeg;
    return copy.insert(after_first, jpeg_segment(0xE1, QByteArray("Exif\0\0", 6) + thumbnail));
}

// The length counts the data alone, while the checksum covers type and data. A chunk without data,
// such as IEND, still has 12 bytes.
QByteArray png_chunk(const QByteArray& type, const QByteArray& data) {
    const QByteArray body = type + data;
    return big_endian32(quint32(data.size())) + body +
           big_endian32(quint32(
               crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

QByteArray zlib_of(const QByteArray& rows) {
    // compressBound gives the largest size the result can have. compress() replaces it with the
    // actual size, to which the buffer is then cut.
    uLongf size = compressBound(uLong(rows.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(rows.constData()), uLong(rows.size())) != Z_OK) {
        qFatal("cannot compress");
    }
    out.resize(qsizetype(size));
    return out;
}

// Filtered rows of `width` x `height` pixels of `channels` bytes: row y has filter y % 5.
QByteArray png_rows(int width, int height, int channels) {
    // A row is one filter byte and width * channels data bytes: 6 RGB pixels make 19 bytes, and 4
    // rows make 76. The fault tests count on these sizes.
    QByteArray rows;
    for (int y = 0; y < height; ++y) {
        rows += char(y % 5);
        for (int x = 0; x < width * channels; ++x) rows += char((x * 7 + y * 3) % 256);
    }
    return rows;
}

// The ingredients of a PNG, which png_of puts together without checking that they fit, so a test
// can change one field and leave the rest. With `data` empty the file has no IDAT chunk.
struct PngParts {
    int width = 6;
    int height = 4;
    int depth = 8;
    int color = 2;  // RGB
    int interlace = 0;
    QByteArray before_data;  // chunks before the image data
    QList<QByteArray> data;  // the IDAT chunks' contents
};

QByteArray png_of(const PngParts& parts) {
    // The IHDR body is 13 bytes: two sizes of four bytes, then depth, colour type, compression
    // method, filter method and interlacing. The two methods are fixed at 0, the values PNG
    // defines.
    QByteArray header = big_endian32(quint32(parts.width)) + big_endian32(quint32(parts.height));
    header +=
        QByteArray() + char(parts.depth) + char(parts.color) + '\0' + '\0' + char(parts.interlace);
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header);
    png += parts.before_data;
    for (const QByteArray& data : parts.data) png += png_chunk("IDAT", data);
    return png + png_chunk("IEND", {});
}

// A sound RGB PNG of 6 x 4 pixels whose data is split into `pieces` chunks.
PngParts sound_png(int pieces = 1, int channels = 3) {
    PngParts parts;
    // Three channels mean RGB and anything else gray, so callers pass 3 or 1.
    parts.color = channels == 3 ? 2 : 0;
    const QByteArray data = zlib_of(png_rows(parts.width, parts.height, channels));
    // Rounded up so that no more than `pieces` chunks result: 50 bytes in 3 pieces give a step of
    // 17 and chunks of 17, 17 and 16 bytes.
    const qsizetype step = (data.size() + pieces - 1) / pieces;
    for (qsizetype at = 0; at < data.size(); at += step) parts.data << data.mid(at, step);
    return parts;
}

}  // namespace

// Each test is driven by the table of its _data slot. The JPEG rows check the header and whether
// the file can be used as it stands; the PNG rows first check which layouts are accepted, then
// which faults are found in accepted data.
class ImageHeadersTest : public QObject {
    Q_OBJECT

private slots:
    void jpeg_frames_data();
    void jpeg_frames();
    void png_streams_data();
    void png_streams();
    void png_faults_data();
    void png_faults();
};

void ImageHeadersTest::jpeg_frames_data() {
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("components");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("plain");  // stored as it stands

    const QByteArray color = jpeg_of(gradient(40, 30, QImage::Format_RGB32));
    QTest::newRow("baseline colour") << color << 3 << QSize(40, 30) << true;
    QTest::newRow("gray") << jpeg_of(gradient(17, 9, QImage::Format_Grayscale8)) << 1
                          << QSize(17, 9) << true;
    const QByteArray progressive = jpeg_of(gradient(64, 48, QImage::Format_RGB32), true);
    // An encoder may ignore the request for progressive output, and the row below would then
    // silently test a baseline file.
    QVERIFY(progressive.contains("\xFF\xC2"));  // the progressive frame marker
    QTest::newRow("progressive") << progressive << 3 << QSize(64, 48) << true;
    // Data behind the end marker does not make the image incomplete.
    QTest::newRow("bytes after the end")
        << color + QByteArray(300, '\0') << 3 << QSize(40, 30) << true;
    QTest::newRow("thumbnail, then whole") << with_thumbnail(color) << 3 << QSize(40, 30) << true;

    // The cut removes the end marker but leaves the header, so components and size are still
    // expected.
    QTest::newRow("truncated") << color.left(color.size() / 2) << 3 << QSize(40, 30) << false;
    // The thumbnail's end marker stands before the scan: it does not end the image.
    const QByteArray thumbnail = with_thumbnail(color);
    QTest::newRow("thumbnail, then truncated")
        << thumbnail.left(thumbnail.size() - 100) << 3 << QSize(40, 30) << false;
    QTest::newRow("markers, complete")
        << jpeg_markers(0xC0, 8, 3, false, true) << 3 << QSize(24, 16) << true;
    QTest::newRow("markers, no end")
        << jpeg_markers(0xC0, 8, 3, false, false) << 3 << QSize(24, 16) << false;
    // This row and the four after it are complete files with readable headers. Their component
    // count, precision or coding method alone keeps them from being plain.
    QTest::newRow("CMYK") << jpeg_markers(0xC0, 8, 4, false, true) << 4 << QSize(24, 16) << false;
    QTest::newRow("Adobe inverted CMYK, progressive")
        << jpeg_markers(0xC2, 8, 4, true, true) << 4 << QSize(24, 16) << false;
    QTest::newRow("12-bit") << jpeg_markers(0xC1, 12, 3, false, true) << 3 << QSize(24, 16)
                            << false;
    QTest::newRow("arithmetic coding")
        << jpeg_markers(0xC9, 8, 3, false, true) << 3 << QSize(24, 16) << false;
    QTest::newRow("lossless") << jpeg_markers(0xC3, 8, 3, false, true) << 3 << QSize(24, 16)
                              << false;
}

void ImageHeadersTest::jpeg_frames() {
    QFETCH(QByteArray, jpeg);
    QFETCH(int, components);
    QFETCH(QSize, size);
    QFETCH(bool, plain);
    const std::optional<JpegFrame> frame = jpeg_frame(jpeg);
    // A frame is required of the rows that are not plain too, since an unsuitable JPEG must still
    // report its size and components.
    QVERIFY(frame.has_value());
    QCOMPARE(frame->components, components);
    QCOMPARE(QSize(frame->width, frame->height), size);
    QCOMPARE(is_plain_jpeg(*frame), plain);
}

void ImageHeadersTest::png_streams_data() {
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<int>("channels");  // 0: decoded instead
    QTest::addColumn<int>("chunks");

    QTest::newRow("RGB") << png_of(sound_png()) << 3 << 1;
    QTest::newRow("gray") << png_of(sound_png(1, 1)) << 1 << 1;
    QTest::newRow("data in three chunks") << png_of(sound_png(3)) << 3 << 3;
    PngParts with_gamma = sound_png();
    // An extra chunk ahead of the data does not rule out using the stream.
    with_gamma.before_data = png_chunk("gAMA", big_endian32(45455));
    QTest::newRow("gamma recorded") << png_of(with_gamma) << 3 << 1;

    // From here on the header or the chunks change while the image data stays that of an RGB
    // image. That suffices, as these files must be turned down by their layout.
    PngParts parts = sound_png();
    parts.color = 6;
    QTest::newRow("alpha") << png_of(parts) << 0 << 0;
    parts = sound_png();
    parts.color = 3;
    parts.before_data = png_chunk("PLTE", QByteArray(9, '\x40'));
    QTest::newRow("palette") << png_of(parts) << 0 << 0;
    parts = sound_png();
    parts.depth = 16;
    QTest::newRow("16-bit") << png_of(parts) << 0 << 0;
    parts = sound_png();
    parts.interlace = 1;
    QTest::newRow("interlaced") << png_of(parts) << 0 << 0;
    parts = sound_png();
    parts.before_data = png_chunk("tRNS", QByteArray(6, '\0'));
    QTest::newRow("transparent colour") << png_of(parts) << 0 << 0;
    parts = sound_png(2);
    QByteArray apart = png_of(parts);
    // Searches for the second chunk's type from behind the first one's, then steps back over the
    // four length bytes. The new chunk thus lands between the two data chunks and not inside one.
    const qsizetype second = apart.indexOf("IDAT", apart.indexOf("IDAT") + 4) - 4;
    apart.insert(second, png_chunk("tEXt", "a\0b"));
    QTest::newRow("data chunks apart") << apart << 0 << 0;
    // IEND takes the last 12 bytes, so cutting 20 also removes the data chunk's checksum and the
    // last 4 bytes of its data.
    QTest::newRow("cut inside a chunk") << png_of(sound_png()).chopped(20) << 0 << 0;
    QTest::newRow("no data") << png_of(PngParts{}) << 0 << 0;
    QTest::newRow("not a PNG") << QByteArray("GIF89a") << 0 << 0;
}

void ImageHeadersTest::png_streams() {
    QFETCH(QByteArray, png);
    QFETCH(int, channels);
    QFETCH(int, chunks);
    const std::optional<PngStream> stream = png_stream(png);
    QCOMPARE(stream.has_value(), channels != 0);
    // The rows that expect no stream are finished here; the checks below need one.
    if (!stream) return;
    QCOMPARE(stream->channels, channels);
    QCOMPARE(QSize(stream->width, stream->height), QSize(6, 4));
    QCOMPARE(stream->chunks.size(), chunks);
    QByteArray data;
    // Spans are positions in the file, and one zlib stream may run across several chunks. Joined
    // in order, they must give the very bytes that were split up.
    for (const PngStream::Span& chunk : stream->chunks) data += png.mid(chunk.offset, chunk.size);
    QCOMPARE(data, zlib_of(png_rows(6, 4, channels)));
    // An empty string means that no fault was found.
    QCOMPARE(png_stream_fault(png, *stream), QString());
}

void ImageHeadersTest::png_faults_data() {
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<QString>("fault");

    const QByteArray rows = png_rows(6, 4, 3);
    PngParts parts = sound_png();
    // The last 4 bytes of a zlib stream are its checksum, so dropping 6 also takes 2 bytes of
    // compressed data.
    parts.data = {zlib_of(rows).chopped(6)};
    QTest::newRow("stream cut short") << png_of(parts) << "ends before its last row";
    // Of the 76 bytes, 58 remain: three full rows of 19 and the last row's filter byte. The
    // compressed stream itself is intact, so the row size has to reveal the fault.
    parts.data = {zlib_of(rows.chopped(18))};
    QTest::newRow("a row missing") << png_of(parts) << "ends before its last row";
    // One more row of 19 bytes than the header's height allows.
    parts.data = {zlib_of(rows + rows.left(19))};
    QTest::newRow("a row too many") << png_of(parts) << "holds more than its 6 x 4 pixels";
    QByteArray bad_filter = rows;
    // Offset 38 is the filter byte of the row with index 2, which the message counts from one as
    // row 3. PNG's filters run from 0 to 4.
    bad_filter[2 * 19] = 5;
    parts.data = {zlib_of(bad_filter)};
    QTest::newRow("unknown filter") << png_of(parts) << "row 3 has no known filter";
    QByteArray checksum = zlib_of(rows);
    // Flips one bit of the stored checksum. The rows still unpack in full, so the fault shows only
    // if the checksum is compared.
    checksum[checksum.size() - 1] = char(checksum.back() ^ 1);
    parts.data = {checksum};
    QTest::newRow("checksum wrong") << png_of(parts) << "its image data is damaged";
    parts.data = {QByteArray("\x78\x9c\x07\x00", 4)};  // a block of the reserved type
    QTest::newRow("not deflate data") << png_of(parts) << "its image data is damaged";
}

void ImageHeadersTest::png_faults() {
    QFETCH(QByteArray, png);
    QFETCH(QString, fault);
    const std::optional<PngStream> stream = png_stream(png);
    // The layout of these files is acceptable, so a stream must be found; the fault comes to light
    // when its data is unpacked.
    QVERIFY(stream.has_value());
    const QString found = png_stream_fault(png, *stream);
    QVERIFY2(found.contains(fault), qPrintable(found));
}

// Runs without a GUI application, which QImage and QImageWriter do not need.
QTEST_GUILESS_MAIN(ImageHeadersTest)
#include "test_image_headers.moc"
