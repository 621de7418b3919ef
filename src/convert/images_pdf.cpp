// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/images_pdf.h"

#include "common/failure.h"
#include "common/safe_output.h"
#include "common/safe_output_pipeline.h"
#include "common/text_file.h"
#include "convert/image_metadata.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPointF>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <memory>

namespace vellumark {

namespace {

constexpr double POINTS_PER_INCH = 72;

bool turns_sideways(QImageIOHandler::Transformations orientation) {
    return orientation.testFlag(QImageIOHandler::TransformationRotate90);
}

// The page for `stored` pixels at `dpi`, turned as `orientation` turns the image, within the
// largest page size.
QSizeF page_size_for(QSize stored, QSizeF dpi, QImageIOHandler::Transformations orientation) {
    QSizeF size(stored.width() * POINTS_PER_INCH / dpi.width(),
                stored.height() * POINTS_PER_INCH / dpi.height());
    if (turns_sideways(orientation)) size.transpose();
    const double longest = std::max(size.width(), size.height());
    if (longest > MAX_PAGE_SIDE) size *= MAX_PAGE_SIDE / longest;
    return size;
}

// Contiguous rows of three bytes a pixel, as a PDF image stream holds them.
QByteArray rgb_rows(const QImage& rgb) {
    const qsizetype row_bytes = qsizetype(rgb.width()) * 3;
    QByteArray data(row_bytes * rgb.height(), Qt::Uninitialized);
    for (int y = 0; y < rgb.height(); ++y) {
        std::copy_n(rgb.constScanLine(y), row_bytes, data.data() + row_bytes * y);
    }
    return data;
}

QByteArray zlib_stream(const QByteArray& data) {
    // qCompress puts the length in four bytes in front of a plain zlib stream.
    return qCompress(data, 6).mid(4);
}

// Where the image space's unit square lands on the page so that the stored image appears with
// `orientation` applied (mirror and flip first, then a quarter turn clockwise, as Qt applies it).
QPointF place(QPointF unit, QImageIOHandler::Transformations orientation, QSizeF page) {
    double u = unit.x();
    double v = 1 - unit.y();  // image rows run downwards from the top
    if (orientation.testFlag(QImageIOHandler::TransformationMirror)) u = 1 - u;
    if (orientation.testFlag(QImageIOHandler::TransformationFlip)) v = 1 - v;
    if (turns_sideways(orientation)) {
        const double turned_u = 1 - v;
        v = u;
        u = turned_u;
    }
    return QPointF(u * page.width(), (1 - v) * page.height());
}

QString number(double value) { return QString::number(value, 'f', 4); }

std::string page_content(const ImagePage& page) {
    const QPointF origin = place({0, 0}, page.orientation, page.page_size);
    const QPointF x_axis = place({1, 0}, page.orientation, page.page_size) - origin;
    const QPointF y_axis = place({0, 1}, page.orientation, page.page_size) - origin;
    return QStringLiteral("q %1 %2 %3 %4 %5 %6 cm /Im0 Do Q\n")
        .arg(number(x_axis.x()), number(x_axis.y()), number(y_axis.x()), number(y_axis.y()),
             number(origin.x()), number(origin.y()))
        .toStdString();
}

// Hands qpdf an image's bytes without copying them.
class BytesProvider final : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit BytesProvider(QByteArray bytes) : bytes_(std::move(bytes)) {}
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
        pipeline->write(reinterpret_cast<const unsigned char*>(bytes_.constData()),
                        static_cast<size_t>(bytes_.size()));
        pipeline->finish();
    }

private:
    QByteArray bytes_;
};

QPDFObjectHandle image_object(QPDF& pdf, const ImagePage& page) {
    QPDFObjectHandle image = pdf.newStream();
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.pixels.width()));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.pixels.height()));
    dict.replaceKey("/ColorSpace",
                    QPDFObjectHandle::newName(page.gray ? "/DeviceGray" : "/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    image.replaceStreamData(std::make_shared<BytesProvider>(page.stream),
                            QPDFObjectHandle::newName(page.dct ? "/DCTDecode" : "/FlateDecode"),
                            QPDFObjectHandle::newNull());
    return image;
}

QPDFObjectHandle page_object(QPDF& pdf, const ImagePage& page) {
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", image_object(pdf, page));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);

    QPDFObjectHandle object = QPDFObjectHandle::newDictionary();
    object.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    object.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                       0, 0, page.page_size.width(), page.page_size.height())));
    object.replaceKey("/Resources", resources);
    object.replaceKey("/Contents", pdf.newStream(page_content(page)));
    return pdf.makeIndirectObject(object);
}

}  // namespace

QImage flatten_onto_white(const QImage& image) {
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB888);
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage rgb(argb.size(), QImage::Format_RGB888);
    rgb.setDotsPerMeterX(image.dotsPerMeterX());
    rgb.setDotsPerMeterY(image.dotsPerMeterY());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* out = rgb.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            const int alpha = qAlpha(in[x]);
            const auto over_white = [alpha](int channel) {
                return static_cast<uchar>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
            };
            out[3 * x] = over_white(qRed(in[x]));
            out[3 * x + 1] = over_white(qGreen(in[x]));
            out[3 * x + 2] = over_white(qBlue(in[x]));
        }
    }
    return rgb;
}

ImagePage prepare_image_page(const QString& path) {
    const QByteArray bytes = read_file_bytes(path);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImageIOHandler::Transformations orientation = reader.transformation();
    const QImage image = reader.read();
    if (image.isNull()) {
        throw Failure(QStringLiteral("Cannot open %1: %2").arg(path, reader.errorString()));
    }

    const QSizeF dpi =
        recorded_resolution(bytes).value_or(QSizeF(DEFAULT_IMAGE_DPI, DEFAULT_IMAGE_DPI));
    const QSize stored = turns_sideways(orientation) ? image.size().transposed() : image.size();

    ImagePage page;
    page.page_size = page_size_for(stored, dpi, orientation);
    const std::optional<JpegFrame> frame = jpeg_frame(bytes);
    if (frame && is_plain_jpeg(*frame) && QSize(frame->width, frame->height) == stored) {
        page.stream = bytes;
        page.dct = true;
        page.gray = frame->components == 1;
        page.pixels = stored;
        page.orientation = orientation;
    } else {
        const QImage rgb = flatten_onto_white(image);
        page.stream = zlib_stream(rgb_rows(rgb));
        page.pixels = rgb.size();
    }
    return page;
}

QList<ImagePage> prepare_image_pages(const QStringList& paths) {
    QList<ImagePage> pages;
    pages.reserve(paths.size());
    for (const QString& path : paths) pages << prepare_image_page(path);
    return pages;
}

void write_images_pdf(const QString& path, const QList<ImagePage>& pages) {
    SafeOutput output(path);
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper document(pdf);
        for (const ImagePage& page : pages) {
            document.addPage(QPDFPageObjectHelper(page_object(pdf, page)), false);
        }
        SafeOutputPipeline pipeline(output);
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&pipeline);
        writer.setDeterministicID(true);
        writer.write();
    } catch (const Failure&) {
        throw;
    } catch (const std::exception& error) {
        throw Failure(
            QStringLiteral("Cannot write %1: %2").arg(path, QString::fromUtf8(error.what())));
    }
    output.commit();
}

}  // namespace vellumark
