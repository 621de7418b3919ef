// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_fixtures.h"

#include "support/output_capture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#ifdef VELLUMARK_HAVE_OPENJPEG
#include <openjpeg.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vellumark::testing {

namespace {

// Writes the PDFs that the import tests read, and opens them in a window. qpdf builds a file
// object by object where names, filters and resources must be exact; QPdfWriter paints it where
// fonts, colours and positions matter. In write_qpdf_fixture, each image becomes a stream, may be
// wrapped in a form, and is entered in the resources while the page content that draws it is put
// together. make_window and load then run the window's handler with a scripted file choice.
constexpr int IMAGE_SIDE = 4;

// Parentheses delimit a PDF string and a backslash escapes, so each gets a backslash in front:
// f(x) becomes f\(x\). The text goes through Latin-1, so characters outside it are lost.
std::string escaped_text(const QString& text) {
    std::string out;
    for (const char c : text.toLatin1().toStdString()) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A name as content streams spell it: "#xx" for every byte outside the regular characters.
std::string content_name(const QString& key) {
    std::string out = "/";
    for (const unsigned char c : key.toUtf8().toStdString()) {
        // Space is 32 and DEL 127, so both fall outside, as do all bytes of a non-ASCII letter: "A
        // b" becomes /A#20b and "é" becomes /#C3#A9. The byte is unsigned, as a negative value
        // would print more than two digits.
        const bool regular =
            c > 32 && c < 127 && std::string("()<>[]{}/%#").find(char(c)) == std::string::npos;
        if (regular) {
            out += char(c);
        } else {
            // Room for '#', two digits and the closing zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "#%02X", c);
            out += hex;
        }
    }
    return out;
}

QPDFObjectHandle integer(long long value) { return QPDFObjectHandle::newInteger(value); }
QPDFObjectHandle name(const std::string& value) { return QPDFObjectHandle::newName(value); }

#ifdef VELLUMARK_HAVE_OPENJPEG
// OpenJPEG writes through callbacks; the JP2 writer goes back to fill in box lengths.
struct MemoryStream {
    std::string data;
    // Where the next write goes. It lies before the end of the data after a seek back and may lie
    // beyond it after a skip.
    size_t position = 0;
};

OPJ_SIZE_T write_to_memory(void* bytes, OPJ_SIZE_T count, void* user) {
    auto* stream = static_cast<MemoryStream*>(user);
    // Grows the data only when the write runs past its end. With 100 bytes held and the position
    // at 20, a write of 4 replaces bytes 20 to 23 and the size stays 100; cutting the data off
    // there would lose the picture after a box length is filled in.
    if (stream->data.size() < stream->position + count)
        stream->data.resize(stream->position + count);
    std::memcpy(stream->data.data() + stream->position, bytes, count);
    stream->position += count;
    return count;
}

OPJ_OFF_T skip_in_memory(OPJ_OFF_T count, void* user) {
    auto* stream = static_cast<MemoryStream*>(user);
    // A negative count still moves back, since unsigned addition wraps around. Skipping past the
    // end adds no data yet: the next write grows the string and fills the gap with zero bytes.
    stream->position += static_cast<size_t>(count);
    return count;
}

OPJ_BOOL seek_in_memory(OPJ_OFF_T position, void* user) {
    static_cast<MemoryStream*>(user)->position = static_cast<size_t>(position);
    return OPJ_TRUE;
}

// A lossless JP2 file of IMAGE_SIDE x IMAGE_SIDE pixels of one colour.
std::string jpeg2000_of(const QColor& color) {
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.numresolution = 1;  // a 4 x 4 picture has no room for more levels
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;  // lossless
    parameters.cp_disto_alloc = 1;
    opj_image_cmptparm_t components[3];
    // The fields not set below must be 0: the samples are unsigned and the components start at the
    // origin.
    std::memset(components, 0, sizeof components);
    for (opj_image_cmptparm_t& component : components) {
        component.dx = component.dy = 1;
        component.w = component.h = IMAGE_SIDE;
        component.prec = 8;
    }
    opj_image_t* image = opj_image_create(3, components, OPJ_CLRSPC_SRGB);
    if (!image) throw std::runtime_error("cannot make a JPEG 2000 image");
    // opj_image_create doesn't derive the image's outer edge from the component sizes, so it is
    // set here.
    image->x1 = image->y1 = IMAGE_SIDE;
    const int values[3] = {color.red(), color.green(), color.blue()};
    for (int c = 0; c < 3; ++c)
        std::fill_n(image->comps[c].data, IMAGE_SIDE * IMAGE_SIDE, values[c]);
    MemoryStream memory;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    // The callbacks get the address of a local, which outlives the stream. No free function is
    // passed, because the string frees itself.
    opj_stream_set_user_data(stream, &memory, nullptr);
    opj_stream_set_write_function(stream, write_to_memory);
    opj_stream_set_skip_function(stream, skip_in_memory);
    opj_stream_set_seek_function(stream, seek_in_memory);
    // The chain stops at the first step that fails. The three C handles have no destructors, so
    // they are released on either outcome before the error is thrown.
    const bool done = opj_setup_encoder(codec, &parameters, image) &&
                      opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                      opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    if (!done) throw std::runtime_error("cannot encode a JPEG 2000 image");
    return memory.data;
}
#endif

// Builds the samples and the dictionary that describes them. Where a filter is named, data already
// holds the encoded bytes, and qpdf is only told how to label them.
QPDFObjectHandle image_stream(QPDF& pdf, const FixtureImage& image) {
    std::string data;
    std::string space = "/DeviceRGB";
    std::string filter;
    int bits = 8;
    const QColor c = image.color;
    switch (image.kind) {
        case FixtureImage::Kind::Gray:
            space = "/DeviceGray";
            data.assign(IMAGE_SIDE * IMAGE_SIDE, char(qGray(c.rgb())));
            break;
        case FixtureImage::Kind::Rgb:
            for (int i = 0; i < IMAGE_SIDE * IMAGE_SIDE; ++i) {
                data += char(c.red());
                data += char(c.green());
                data += char(c.blue());
            }
            break;
        case FixtureImage::Kind::Jpeg:
            data = fixture_jpeg(c).toStdString();
            filter = "/DCTDecode";
            break;
        case FixtureImage::Kind::Jbig2:
            space = "/DeviceGray";
            bits = 1;
            // Plain text under a JBIG2 label: a reader finds a well-formed image object whose data
            // it can't decode.
            data = "not decodable here";
            filter = "/JBIG2Decode";
            break;
        case FixtureImage::Kind::Jpeg2000:
#ifdef VELLUMARK_HAVE_OPENJPEG
            data = jpeg2000_of(c);
            filter = "/JPXDecode";
            break;
#else
            // Stops the fixture instead of writing a file without its picture;
            // can_write_jpeg2000() tells beforehand whether this would happen.
            throw std::runtime_error("built without OpenJPEG: no JPEG 2000 fixtures");
#endif
        case FixtureImage::Kind::HalfMask: {
            // A sample of 0 paints: the left half of each row is 0 bits, the right half 1 bits.
            const int row = image.pixels.width() / 8;
            // One bit per pixel, and each row starts on a new byte. A width of 32 gives four
            // bytes, 00 00 FF FF; a width of 24 gives three, 00 FF FF, with the odd byte on the
            // right. The division by 8 rounds down, so the width has to be a multiple of 8.
            std::string line(static_cast<size_t>(row / 2), '\0');
            line.append(static_cast<size_t>(row - row / 2), '\xff');
            data.reserve(line.size() * static_cast<size_t>(image.pixels.height()));
            for (int y = 0; y < image.pixels.height(); ++y) data += line;
            bits = 1;
            break;
        }
    }
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, data);
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", name("/XObject"));
    dict.replaceKey("/Subtype", name("/Image"));
    // A claimed side of 0 means the real one. Any other value goes into the dictionary alone, so a
    // file can announce a huge picture while it holds a few bytes. Masks take their size from
    // pixels instead.
    const long long side = image.claimed_side ? image.claimed_side : IMAGE_SIDE;
    const bool mask = image.kind == FixtureImage::Kind::HalfMask;
    dict.replaceKey("/Width", integer(mask ? image.pixels.width() : side));
    dict.replaceKey("/Height", integer(mask ? image.pixels.height() : side));
    // A mask has no colours of its own and is painted in the current fill colour, so it must not
    // name a colour space.
    if (mask) {
        dict.replaceKey("/ImageMask", QPDFObjectHandle::newBool(true));
    } else {
        dict.replaceKey("/ColorSpace", name(space));
    }
    dict.replaceKey("/BitsPerComponent", integer(bits));
    if (!filter.empty()) dict.replaceKey("/Filter", name(filter));
    return stream;
}

// Wraps the image in a form that has its own resources. The page lists only the form, so a reader
// has to look inside it to find the image. An image fills a 1 x 1 square, which the matrix scales
// to the 40 x 40 of the BBox.
QPDFObjectHandle form_stream(QPDF& pdf, const std::string& key, QPDFObjectHandle image) {
    QPDFObjectHandle form = QPDFObjectHandle::newStream(
        &pdf, "q 40 0 0 40 0 0 cm " + content_name(QString::fromStdString(key).mid(1)) + " Do Q\n");
    QPDFObjectHandle dict = form.getDict();
    dict.replaceKey("/Type", name("/XObject"));
    dict.replaceKey("/Subtype", name("/Form"));
    dict.replaceKey("/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 40, 40)));
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey(key, image);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    dict.replaceKey("/Resources", resources);
    return form;
}

}  // namespace

bool can_write_jpeg2000() {
#ifdef VELLUMARK_HAVE_OPENJPEG
    return true;
#else
    return false;
#endif
}

QByteArray fixture_jpeg(const QColor& color) {
    // This gives 8 x 8 pixels, one JPEG block. Quality 90 is lossy, so a test should expect a
    // colour close to the given one, not equal to it.
    QImage picture(IMAGE_SIDE * 2, IMAGE_SIDE * 2, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 90);
    return bytes;
}

void write_qpdf_fixture(const QString& path, const std::vector<FixturePage>& pages,
                        bool shared_resources, const QString& font_name) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding >>"));
    font.replaceKey("/BaseFont", name("/" + font_name.toStdString()));
    QPDFObjectHandle shared_xobjects = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle shared = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    QPDFPageDocumentHelper document(pdf);
    // Counts on across the pages, so forms never share a name in the shared dictionary: Fm0, Fm1
    // and so on.
    int form_number = 0;

    for (const FixturePage& page : pages) {
        std::string content;
        if (!page.lines.isEmpty()) {
            // The first baseline is at 720 and T* moves down by the leading of 14, so the third
            // line sits at 692.
            content += "BT /F1 12 Tf 72 720 Td 14 TL\n";
            for (const QString& line : page.lines)
                content += "(" + escaped_text(line) + ") Tj T*\n";
            content += "ET\n";
        }
        // Copies of a handle refer to the same dictionary. With shared resources the entries of
        // all pages gather in one place, and every page lists the images of the others too. An
        // image key used again on a later page would replace the earlier image there.
        QPDFObjectHandle xobjects =
            shared_resources ? shared_xobjects : QPDFObjectHandle::newDictionary();
        int x = 72;
        for (const FixtureImage& image : page.images) {
            QPDFObjectHandle stream = image_stream(pdf, image);
            std::string key = "/" + image.key.toStdString();
            if (image.in_form) {
                key = "/Fm" + std::to_string(form_number++);
                stream = form_stream(pdf, "/" + image.key.toStdString(), stream);
            }
            xobjects.replaceKey(key, stream);
            // An image that isn't drawn stays listed in the resources, but has no operator in the
            // content and takes up no place in the row.
            if (!image.drawn) continue;
            // Drawn images stand at x = 72, 132, 192, each 40 wide. q and Q keep one shift from
            // adding to the next. A form scales its image itself, so a second scaling here would
            // make it 1600 wide.
            content += "q 1 0 0 1 " + std::to_string(x) + " 300 cm " +
                       (image.in_form ? std::string() : "40 0 0 40 0 0 cm ") +
                       content_name(QString::fromStdString(key).mid(1)) + " Do Q\n";
            x += 60;
        }
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        resources.replaceKey("/Font", fonts);
        resources.replaceKey("/XObject", xobjects);
        if (shared_resources) {
            shared.replaceKey("/Font", fonts);
            shared.replaceKey("/XObject", shared_xobjects);
        }
        QPDFObjectHandle page_object = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
        page_object.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        page_object.replaceKey("/Resources", shared_resources ? shared : resources);
        // false appends the page at the end, which keeps the order of the list.
        document.addPage(QPDFPageObjectHelper(page_object), false);
    }

    // QPDFWriter keeps the name it is given until the write ends.
    const QByteArray file_name = QFile::encodeName(path);
    QPDFWriter writer(pdf, file_name.constData());
    writer.write();
}

void write_styled_pdf(const QString& path) {
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point. With no margins, positions count from the
    // top left corner of a 612 x 792 page.
    writer.setResolution(72);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    const qreal width = 612;

    // Qt puts another family in place of one that isn't installed, so checks on the font names
    // need the DejaVu fonts.
    QFont title(QStringLiteral("DejaVu Sans"), 20);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 60, width, 30), Qt::AlignHCenter,
                     QStringLiteral("Quarterly Report"));

    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    painter.drawText(QPointF(72, 140), QStringLiteral("Plain opening words."));

    painter.setPen(QColor(255, 0, 0));
    painter.drawText(QPointF(72, 200), QStringLiteral("Red warning"));

    QFont aside(QStringLiteral("DejaVu Serif"), 12);
    aside.setItalic(true);
    painter.setFont(aside);
    painter.setPen(QColor(0, 0, 255));
    painter.drawText(QPointF(72, 260), QStringLiteral("Blue aside"));

    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    painter.setPen(Qt::black);
    // The rectangle ends at 580, so the text stops 32 points before the page edge.
    painter.drawText(QRectF(0, 320, 580, 20), Qt::AlignRight,
                     QStringLiteral("Signed at the right"));

    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(QColor(0, 160, 0));
    QPainter picture_painter(&picture);
    picture_painter.fillRect(30, 20, 60, 40, QColor(0, 0, 200));
    // The inner painter has to be finished before the picture is drawn on the page.
    picture_painter.end();
    // 246 + 60 is 306, half of the page width, so the picture is centred.
    painter.drawImage(QRectF(246, 400, 120, 80), picture);

    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    // A lone number centred at the foot of the page, where a page number would stand.
    painter.drawText(QRectF(0, 760, width, 16), Qt::AlignHCenter, QStringLiteral("7"));
    // end() completes the document and says whether that worked. Left to the destructor, a failure
    // would go unnoticed.
    if (!painter.end()) throw std::runtime_error("cannot write the styled fixture");
}

void write_transparent_picture_pdf(const QString& path) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // Leaves three bands in each row: pixels 0 to 19 opaque red, 20 to 29 red at about half
    // opacity, and 30 to 39 fully transparent from the fill above.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) picture.setPixelColor(x, y, QColor(255, 0, 0));
        for (int x = 20; x < 30; ++x) picture.setPixelColor(x, y, QColor(255, 0, 0, 128));
    }
    QPainter painter(&writer);
    painter.drawImage(QRectF(286, 300, 40, 20), picture);
    if (!painter.end()) throw std::runtime_error("cannot write the transparent fixture");
}

void write_text_pdf(const QString& path, const QString& family, const QString& text) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    painter.setFont(QFont(family, 14));
    // A point, unlike a rectangle, gives the baseline: the letters stand above y = 100.
    painter.drawText(QPointF(72, 100), text);
    if (!painter.end()) throw std::runtime_error("cannot write the text fixture");
}

void write_described_font_pdf(const QString& path, const QString& font_name, int descriptor_flags,
                              const QString& text) {
    QPDF pdf;
    pdf.emptyPDF();
    // The descriptor refers to no embedded font file, so a reader has only the name, the flags and
    // these measures to judge the font by.
    QPDFObjectHandle descriptor = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /FontDescriptor /FontBBox [-50 -250 1000 900] /ItalicAngle 0 /Ascent 750 "
        "/Descent -250 /CapHeight 700 /StemV 80 >>"));
    descriptor.replaceKey("/FontName", name("/" + font_name.toStdString()));
    descriptor.replaceKey("/Flags", integer(descriptor_flags));
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding >>"));
    // The same name as in the descriptor, so that the two objects agree about the font.
    font.replaceKey("/BaseFont", name("/" + font_name.toStdString()));
    font.replaceKey("/FontDescriptor", descriptor);
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    QPDFObjectHandle page = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    page.replaceKey("/Contents",
                    QPDFObjectHandle::newStream(
                        &pdf, "BT /F1 12 Tf 72 720 Td (" + escaped_text(text) + ") Tj ET\n"));
    page.replaceKey("/Resources", resources);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    const QByteArray file_name = QFile::encodeName(path);
    QPDFWriter writer(pdf, file_name.constData());
    writer.write();
}

void ImportFolders::start_run() {
    QVERIFY(temp_.isValid());
    // On Unix, Qt takes its temporary folder from TMPDIR, so files made there during the run land
    // under temp_. It has to be set before the code under test asks for that folder.
    qputenv("TMPDIR", temp_.path().toLocal8Bit());
}

void ImportFolders::start_case() {
    scratch_ = temp_.filePath(QStringLiteral("scratch"));
    // Clears what the previous case left. Before the first case there is no such folder, and that
    // does no harm, as mkpath makes it next.
    QDir(scratch_).removeRecursively();
    QVERIFY(QDir().mkpath(scratch_));
}

Window make_window(const QStringList& engine_folders) {
    auto prompts = std::make_unique<ScriptedPrompts>();
    Window window;
    // Taken before the move below, which leaves the local pointer null. The window owns the
    // prompts from then on, so this pointer is good only as long as app lives.
    window.prompts = prompts.get();
    window.app = std::make_unique<PDFEditorApp>(engine_folders, std::move(prompts));
    return window;
}

QStringList load(Window& window, const QString& path) {
    // The choice has to be queued before the handler runs, because the handler asks for it at
    // once.
    window.prompts->files.push_back(QStringList{path});
    // Starts right before the handler, so the returned lines are those printed to standard output
    // during this load.
    OutputCapture capture(OutputCapture::Streams::Output);
    window.app->load_pdf_text();
    return capture.lines();
}

}  // namespace vellumark::testing
