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

#include <QtMath>

#include <algorithm>
#include <memory>
#include <optional>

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

// Formats whose reader tells from the header alone the size that decoding yields. A file of any
// other format is decoded once more, in the check, to learn its size: slower, never a wrong page.
const QList<QByteArray> HEADER_SIZE_FORMATS{"png", "jpeg", "bmp", "tiff"};

// Qt's image reader refuses to decode more than its allocation limit (128 MB by default, about
// 33 megapixels). The limit is one for the whole program; it is only ever raised here, never
// lowered below what another part of the program asked for.
void allow_large_images() {
    const int limit = QImageReader::allocationLimit();
    if (limit != 0 && limit < MAX_DECODED_IMAGE_MB) {
        QImageReader::setAllocationLimit(MAX_DECODED_IMAGE_MB);
    }
}

// Refuses, before anything is decoded, an image that the reader would refuse for its size.
void require_decodable(const QString& path, QSize size, QImage::Format format) {
    allow_large_images();
    const int limit = QImageReader::allocationLimit();
    // A format the header does not tell is decoded at four bytes a pixel or less.
    const qsizetype depth =
        format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qsizetype row_bytes = (qsizetype(size.width()) * depth + 31) / 32 * 4;
    const double megabytes = double(row_bytes) * size.height() / (1024.0 * 1024.0);
    if (limit != 0 && megabytes > limit) {
        throw Failure(QStringLiteral("Cannot open %1: at %2 x %3 pixels the image is too large "
                                     "to convert (it would take %4 MB, at most %5 MB)")
                          .arg(path)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(qCeil(megabytes))
                          .arg(limit));
    }
}

// The stored image, not turned by its orientation (the page turns it). Throws Failure.
QImage decode(const QString& path, const QByteArray& bytes) {
    allow_large_images();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) {
        throw Failure(QStringLiteral("Cannot open %1: %2").arg(path, reader.errorString()));
    }
    return image;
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

// The first failure met while the pages are written. qpdf's writer asks for each image's data in
// turn; a failure is kept here rather than thrown through the writer, and the images after it
// are not decoded.
struct WriteState {
    std::optional<Failure> failure;
};

// Hands qpdf a plain JPEG's bytes, or a plain PNG's compressed rows, as they are.
class EncodedBytes final : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit EncodedBytes(const ImagePage& page) : page_(page) {}
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
        const auto write = [&](qsizetype offset, qsizetype size) {
            pipeline->write(reinterpret_cast<const unsigned char*>(page_.file.constData()) + offset,
                            static_cast<size_t>(size));
        };
        if (page_.data == ImagePage::Data::png) {
            for (const PngStream::Span& chunk : page_.png.chunks) write(chunk.offset, chunk.size);
        } else {
            write(0, page_.file.size());
        }
        pipeline->finish();
    }

private:
    const ImagePage& page_;
};

// Decodes an image when qpdf asks for its data and hands over its rows as 8-bit RGB, a strip at
// a time, for qpdf to compress; the decoded image is gone when the next one is decoded.
class DecodedRows final : public QPDFObjectHandle::StreamDataProvider {
public:
    DecodedRows(const ImagePage& page, WriteState& state) : page_(page), state_(state) {}
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
        if (!state_.failure) {
            try {
                write_rows(*pipeline);
            } catch (const Failure& failure) {
                state_.failure = failure;
            } catch (const std::bad_alloc&) {
                state_.failure =
                    Failure(QStringLiteral("Cannot open %1: not enough memory to decode it")
                                .arg(page_.path));
            }
        }
        pipeline->finish();
    }

private:
    void write_rows(Pipeline& pipeline) const {
        const QImage image = decode(page_.path, page_.file);
        if (image.size() != page_.pixels) {
            throw Failure(QStringLiteral("Cannot open %1: it decodes to %2 x %3 pixels, not the "
                                         "%4 x %5 its header gives")
                              .arg(page_.path)
                              .arg(image.width())
                              .arg(image.height())
                              .arg(page_.pixels.width())
                              .arg(page_.pixels.height()));
        }
        constexpr int STRIP_ROWS = 64;
        const QList<QRgb> colors = image.colorTable();
        const size_t row_bytes = size_t(image.width()) * 3;
        for (int y = 0; y < image.height(); y += STRIP_ROWS) {
            const int rows = std::min(STRIP_ROWS, image.height() - y);
            // A view of the strip's rows, converted on its own.
            QImage strip(image.constScanLine(y), image.width(), rows, image.bytesPerLine(),
                         image.format());
            if (!colors.isEmpty()) strip.setColorTable(colors);
            const QImage rgb = flatten_onto_white(strip);
            for (int row = 0; row < rows; ++row) pipeline.write(rgb.constScanLine(row), row_bytes);
        }
    }

    const ImagePage& page_;
    WriteState& state_;
};

QPDFObjectHandle image_object(QPDF& pdf, const ImagePage& page, WriteState& state) {
    QPDFObjectHandle image = pdf.newStream();
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.pixels.width()));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.pixels.height()));
    dict.replaceKey("/ColorSpace",
                    QPDFObjectHandle::newName(page.gray ? "/DeviceGray" : "/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    if (page.data == ImagePage::Data::jpeg) {
        image.replaceStreamData(std::make_shared<EncodedBytes>(page),
                                QPDFObjectHandle::newName("/DCTDecode"),
                                QPDFObjectHandle::newNull());
        // Written as it stands, in one pass: qpdf would otherwise try to filter it first.
        image.setFilterOnWrite(false);
    } else if (page.data == ImagePage::Data::png) {
        QPDFObjectHandle predictor = QPDFObjectHandle::newDictionary();
        predictor.replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));  // PNG, per row
        predictor.replaceKey("/Colors", QPDFObjectHandle::newInteger(page.png.channels));
        predictor.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        predictor.replaceKey("/Columns", QPDFObjectHandle::newInteger(page.pixels.width()));
        image.replaceStreamData(std::make_shared<EncodedBytes>(page),
                                QPDFObjectHandle::newName("/FlateDecode"), predictor);
        image.setFilterOnWrite(false);
    } else {
        // Unfiltered rows: qpdf's writer Flate-compresses them as it writes.
        image.replaceStreamData(std::make_shared<DecodedRows>(page, state),
                                QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }
    return image;
}

QPDFObjectHandle page_object(QPDF& pdf, const ImagePage& page, WriteState& state) {
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", image_object(pdf, page, state));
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
    ImagePage page;
    page.path = path;
    page.file = read_file_bytes(path);
    QBuffer buffer(&page.file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Header reads only: orientation, format and size.
    page.orientation = reader.transformation();
    QSize stored;
    if (HEADER_SIZE_FORMATS.contains(reader.format())) stored = reader.size();

    const std::optional<JpegFrame> frame = jpeg_frame(page.file);
    const std::optional<PngStream> png = frame ? std::nullopt : png_stream(page.file);
    if (frame && is_plain_jpeg(*frame) && stored == QSize(frame->width, frame->height)) {
        page.data = ImagePage::Data::jpeg;
        page.gray = frame->components == 1;
    } else if (stored.isValid()) {
        require_decodable(path, stored, reader.imageFormat());
        if (png && stored == QSize(png->width, png->height)) {
            const QString fault = png_stream_fault(page.file, *png);
            if (!fault.isEmpty())
                throw Failure(QStringLiteral("Cannot open %1: %2").arg(path, fault));
            page.data = ImagePage::Data::png;
            page.png = *png;
            page.gray = png->channels == 1;
        }
    } else {
        // The header does not tell (or the file is no image): decoding it is the check.
        stored = decode(path, page.file).size();
    }
    page.pixels = stored;
    const QSizeF dpi =
        recorded_resolution(page.file).value_or(QSizeF(DEFAULT_IMAGE_DPI, DEFAULT_IMAGE_DPI));
    page.page_size = page_size_for(stored, dpi, page.orientation);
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
    WriteState state;
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper document(pdf);
        for (const ImagePage& page : pages) {
            document.addPage(QPDFPageObjectHelper(page_object(pdf, page, state)), false);
        }
        SafeOutputPipeline pipeline(output);
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&pipeline);
        writer.write();
    } catch (const Failure&) {
        throw;
    } catch (const std::exception& error) {
        throw Failure(
            QStringLiteral("Cannot write %1: %2").arg(path, QString::fromUtf8(error.what())));
    }
    // Not committed: the output is discarded and an existing file at `path` stays.
    if (state.failure) throw *state.failure;
    output.commit();
}

}  // namespace vellumark
