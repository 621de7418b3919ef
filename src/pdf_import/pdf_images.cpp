// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/pdf_images.h"

#include "common/document_images.h"
#include "common/failure.h"
#include "pdf_import/image_stream.h"
#include "pdf_import/page_images.h"
#include "pdf_import/rendered_image.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellumark {

namespace {

// Larger images are left out: their decoders would hold gigabytes. Smaller ones that the
// document cannot hold whole are reduced.
constexpr qint64 MOST_IMAGE_PIXELS = MOST_DECODED_IMAGE_PIXELS;

// Reduced photos stay photos: as PNG they would take ten times the room.
constexpr int REDUCED_JPEG_QUALITY = 90;

// PNGs at zlib's level 3, the fastest of its greedy levels: the toolkit's default, 6, takes four
// times as long on photographs with soft masks, for files 8 % smaller. The toolkit maps a
// quality q to the level (100 - q) * 9 / 91.
constexpr int PNG_ZLIB_LEVEL = 3;
constexpr int PNG_QUALITY = 100 - (PNG_ZLIB_LEVEL * 91 + 8) / 9;
static_assert((100 - PNG_QUALITY) * 9 / 91 == PNG_ZLIB_LEVEL);

struct EncodedImage {
    QByteArray bytes;
    QString extension;
    QString left_out;
    std::optional<ImageReduction> reduced = std::nullopt;
};

EncodedImage left_out(const QString& reason) { return {{}, {}, reason}; }

QString text_of(const std::string& bytes) { return QString::fromUtf8(bytes); }

std::optional<long long> integer_of(QPDFObjectHandle object) {
    if (object.isInteger()) return object.getIntValue();
    if (object.isReal()) return std::llround(object.getNumericValue());
    return std::nullopt;
}

bool bool_of(QPDFObjectHandle object, bool fallback) {
    return object.isBool() ? object.getBoolValue() : fallback;
}

// A pair per component; missing or malformed entries keep the identity mapping [0 1].
std::vector<std::pair<double, double>> decode_ranges(QPDFObjectHandle dict, int components,
                                                     double default_max) {
    std::vector<std::pair<double, double>> ranges(static_cast<size_t>(components),
                                                  {0.0, default_max});
    QPDFObjectHandle decode = dict.getKey("/Decode");
    if (!decode.isArray() || decode.getArrayNItems() < 2 * components) return ranges;
    for (int i = 0; i < components; ++i) {
        QPDFObjectHandle low = decode.getArrayItem(2 * i);
        QPDFObjectHandle high = decode.getArrayItem(2 * i + 1);
        if (low.isNumber() && high.isNumber()) {
            ranges[static_cast<size_t>(i)] = {low.getNumericValue(), high.getNumericValue()};
        }
    }
    return ranges;
}

enum class SpaceKind { Gray, Rgb, Cmyk, Indexed };

struct ColourSpace {
    SpaceKind kind = SpaceKind::Gray;
    SpaceKind base = SpaceKind::Gray;  // Indexed: the space of the palette entries
    int hival = 0;
    QByteArray palette;
};

int components_of(SpaceKind kind) {
    switch (kind) {
        case SpaceKind::Gray:
        case SpaceKind::Indexed:
            return 1;
        case SpaceKind::Rgb:
            return 3;
        case SpaceKind::Cmyk:
            return 4;
    }
    return 1;
}

std::optional<SpaceKind> device_space(QPDFObjectHandle space) {
    if (space.isName()) {
        const std::string name = space.getName();
        if (name == "/DeviceGray" || name == "/G") return SpaceKind::Gray;
        if (name == "/DeviceRGB" || name == "/RGB") return SpaceKind::Rgb;
        if (name == "/DeviceCMYK" || name == "/CMYK") return SpaceKind::Cmyk;
        return std::nullopt;
    }
    if (!space.isArray() || space.getArrayNItems() < 1 || !space.getArrayItem(0).isName()) {
        return std::nullopt;
    }
    const std::string family = space.getArrayItem(0).getName();
    if (family == "/CalGray") return SpaceKind::Gray;
    if (family == "/CalRGB") return SpaceKind::Rgb;
    if (family == "/ICCBased" && space.getArrayNItems() >= 2 && space.getArrayItem(1).isStream()) {
        switch (integer_of(space.getArrayItem(1).getDict().getKey("/N")).value_or(0)) {
            case 1:
                return SpaceKind::Gray;
            case 3:
                return SpaceKind::Rgb;
            case 4:
                return SpaceKind::Cmyk;
            default:
                return std::nullopt;
        }
    }
    if (space.getArrayNItems() == 1) return device_space(space.getArrayItem(0));
    return std::nullopt;
}

std::string device_name(SpaceKind kind) {
    switch (kind) {
        case SpaceKind::Rgb:
            return "/DeviceRGB";
        case SpaceKind::Cmyk:
            return "/DeviceCMYK";
        case SpaceKind::Gray:
        case SpaceKind::Indexed:
            break;
    }
    return "/DeviceGray";
}

std::optional<ColourSpace> colour_space(QPDFObjectHandle space) {
    if (const std::optional<SpaceKind> kind = device_space(space)) {
        ColourSpace result;
        result.kind = *kind;
        return result;
    }
    if (!space.isArray() || space.getArrayNItems() < 4 || !space.getArrayItem(0).isName()) {
        return std::nullopt;
    }
    const std::string family = space.getArrayItem(0).getName();
    if (family != "/Indexed" && family != "/I") return std::nullopt;
    const std::optional<SpaceKind> base = device_space(space.getArrayItem(1));
    const std::optional<long long> hival = integer_of(space.getArrayItem(2));
    if (!base || !hival || *hival < 0 || *hival > 255) return std::nullopt;
    QPDFObjectHandle lookup = space.getArrayItem(3);
    std::string table;
    if (lookup.isString()) {
        table = lookup.getStringValue();
    } else if (lookup.isStream()) {
        std::shared_ptr<Buffer> data = lookup.getStreamData(qpdf_dl_all);
        table.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } else {
        return std::nullopt;
    }
    ColourSpace result;
    result.kind = SpaceKind::Indexed;
    result.base = *base;
    result.hival = static_cast<int>(*hival);
    result.palette = QByteArray(table.data(), static_cast<qsizetype>(table.size()));
    // A short table reads as black for the missing entries.
    const qsizetype needed = qsizetype(*hival + 1) * components_of(*base);
    if (result.palette.size() < needed) result.palette.append(needed - result.palette.size(), 0);
    return result;
}

uchar to_byte(double fraction) {
    return static_cast<uchar>(std::lround(std::clamp(fraction, 0.0, 1.0) * 255));
}

void cmyk_to_rgb(const double cmyk[4], uchar rgb[3]) {
    for (int i = 0; i < 3; ++i) {
        rgb[i] = to_byte((1 - std::clamp(cmyk[i], 0.0, 1.0)) * (1 - std::clamp(cmyk[3], 0.0, 1.0)));
    }
}

// Reads samples of 1, 2, 4, 8 or 16 bits, most significant first.
class SampleReader {
public:
    SampleReader(const uchar* row, int bits) : row_(row), bits_(bits) {}
    unsigned next() {
        unsigned value = 0;
        if (bits_ == 16) {
            value = (unsigned(row_[offset_ / 8]) << 8) | row_[offset_ / 8 + 1];
        } else if (bits_ == 8) {
            value = row_[offset_ / 8];
        } else {
            const int shift = 8 - bits_ - static_cast<int>(offset_ % 8);
            value = (row_[offset_ / 8] >> shift) & ((1u << bits_) - 1);
        }
        offset_ += static_cast<size_t>(bits_);
        return value;
    }

private:
    const uchar* row_;
    int bits_;
    size_t offset_ = 0;
};

// An image in a PDF has no resolution of its own. Its file carries 96 dpi rather than the
// screen's, so that the PDF reader process, which has no screen, writes the same files.
QImage at_fixed_resolution(QImage image) {
    constexpr int DOTS_PER_METER = 3780;
    image.setDotsPerMeterX(DOTS_PER_METER);
    image.setDotsPerMeterY(DOTS_PER_METER);
    return image;
}

QByteArray png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!at_fixed_resolution(image).save(&buffer, "PNG", PNG_QUALITY))
        throw Failure(QStringLiteral("cannot encode a PNG image"));
    return bytes;
}

// The image as far as it is decoded here: its JPEG file as it is, or its pixels.
struct Picture {
    QByteArray jpeg;
    QImage pixels;
    QString left_out;  // why there is neither
};

Picture left_out_picture(const QString& reason) { return {{}, {}, reason}; }

// How the samples of an image lie in its decoded data; the colour spaces and sample sizes
// handled here.
struct SampleLayout {
    ColourSpace space;
    int bits = 8;
    qint64 stride = 0;  // bytes per row
};

std::optional<SampleLayout> sample_layout(QPDFObjectHandle dict, QSize size) {
    const bool mask = bool_of(dict.getKey("/ImageMask"), false);
    // A stencil mask paints where its samples are 0: shown black on white.
    const std::optional<ColourSpace> space =
        mask ? std::optional<ColourSpace>(ColourSpace{}) : colour_space(dict.getKey("/ColorSpace"));
    if (!space) return std::nullopt;
    const int bits =
        mask ? 1 : static_cast<int>(integer_of(dict.getKey("/BitsPerComponent")).value_or(0));
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return std::nullopt;
    const qint64 stride = (qint64(size.width()) * components_of(space->kind) * bits + 7) / 8;
    return SampleLayout{*space, bits, stride};
}

// The pixels of samples that qpdf decoded, laid out as `layout` says, of an image whose size the
// caller has checked.
Picture image_from_samples(const std::string& data, const SampleLayout& layout,
                           QPDFObjectHandle dict, QSize size) {
    const qint64 width = size.width();
    const qint64 height = size.height();
    const qint64 stride = layout.stride;
    const ColourSpace& space = layout.space;
    const int bits = layout.bits;
    if (static_cast<qint64>(data.size()) < stride * height) {
        return left_out_picture(QStringLiteral("the image data is shorter than the image"));
    }
    const int components = components_of(space.kind);
    const double max_sample = double((1u << bits) - 1);
    const auto ranges =
        decode_ranges(dict, components, space.kind == SpaceKind::Indexed ? max_sample : 1.0);

    const bool gray = space.kind == SpaceKind::Gray ||
                      (space.kind == SpaceKind::Indexed && space.base == SpaceKind::Gray);
    QImage image(int(width), int(height), gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull()) return left_out_picture(QStringLiteral("not enough memory for the image"));
    const auto* samples = reinterpret_cast<const uchar*>(data.data());
    const int base_components = components_of(space.base);
    for (qint64 y = 0; y < height; ++y) {
        SampleReader reader(samples + y * stride, bits);
        uchar* out = image.scanLine(int(y));
        for (qint64 x = 0; x < width; ++x) {
            double value[4] = {};
            for (int c = 0; c < components; ++c) {
                const auto [low, high] = ranges[static_cast<size_t>(c)];
                value[c] = low + reader.next() * (high - low) / max_sample;
            }
            if (space.kind == SpaceKind::Indexed) {
                const int index = std::clamp(int(std::lround(value[0])), 0, space.hival);
                const auto* entry = reinterpret_cast<const uchar*>(space.palette.constData()) +
                                    index * base_components;
                for (int c = 0; c < base_components; ++c) value[c] = entry[c] / 255.0;
            }
            const SpaceKind kind = space.kind == SpaceKind::Indexed ? space.base : space.kind;
            if (kind == SpaceKind::Gray) {
                *out++ = to_byte(value[0]);
            } else if (kind == SpaceKind::Rgb) {
                for (int c = 0; c < 3; ++c) *out++ = to_byte(value[c]);
            } else {
                cmyk_to_rgb(value, out);
                out += 3;
            }
        }
    }
    return {{}, image, {}};
}

// Qt's own reader takes the file as it is, at a size the document holds whole.
bool shows_as_it_is(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    return size.isValid() && !size.isEmpty() &&
           qint64(size.width()) * size.height() <= MOST_DOCUMENT_IMAGE_PIXELS;
}

// The most bytes a JPEG file of an image of `size` is taken to hold: twice its samples at four
// components, and room for colour profiles and thumbnails. One that holds more is drawn by
// poppler, which reads it as a stream.
qint64 jpeg_bound(QSize size) {
    constexpr qint64 ROOM_FOR_METADATA = 16 * 1024 * 1024;
    return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0) * 4 * 2 +
           ROOM_FOR_METADATA;
}

// A PDF of one page of `size` points that shows `image`, copied from its own PDF, over the
// whole page: drawn at 72 dpi it is the image at `size` pixels. Its soft mask is left out: where
// it matters, it is decoded on its own.
QByteArray single_image_pdf(QPDFObjectHandle image, QSize size) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle copy = pdf.copyForeignObject(image);
    QPDFObjectHandle dict = copy.getDict();
    dict.removeKey("/SMask");
    // Calibrated gray and colour count as their device spaces, as for the images decoded here:
    // poppler would tint a calibrated gray scan with the paper white of its calibration.
    if (const std::optional<SpaceKind> kind = device_space(dict.getKey("/ColorSpace"))) {
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(device_name(*kind)));
    }
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im", copy);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                        QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                        QPDFObjectHandle::newInteger(size.width()),
                        QPDFObjectHandle::newInteger(size.height())}));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(
                                     &pdf, "q " + std::to_string(size.width()) + " 0 0 " +
                                               std::to_string(size.height()) + " 0 0 cm /Im Do Q"));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // The image's data goes over as it is, whatever its compression.
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
    std::shared_ptr<Buffer> bytes = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(bytes->getBuffer()),
                      static_cast<qsizetype>(bytes->getSize()));
}

QByteArray jpeg_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(REDUCED_JPEG_QUALITY);
    if (!writer.write(at_fixed_resolution(image))) {
        throw Failure(QStringLiteral("cannot encode a JPEG image"));
    }
    return bytes;
}

// "{subject} ({filters}) cannot be decoded: {why}", the subject naming the image.
QString cannot_be_decoded(const QString& subject, QPDFObjectHandle dict, const QString& why) {
    const QString filters = filter_list(dict);
    const QString form = filters.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(filters);
    // One arg() call: a "%2" in a name from the PDF must stay text.
    return QStringLiteral("%1%2 cannot be decoded: %3").arg(subject, form, why);
}

// The image as poppler draws it at `fitted` pixels: what the toolkit cannot take as the PDF
// holds it (JPEG 2000, JBIG2, fax, other colour spaces, larger than the document shows).
Picture drawn(QPDFObjectHandle image, const QString& subject, QSize size, QSize fitted) {
    try {
        return {{}, render_image_page(single_image_pdf(image, fitted), fitted, size), {}};
    } catch (const std::exception& error) {
        return left_out_picture(
            cannot_be_decoded(subject, image.getDict(), QString::fromUtf8(error.what())));
    }
}

enum class Wanted { File, Pixels };

// `image` at `fitted` pixels, `size` being its own: qpdf undoes the general-purpose filters, a
// JPEG that the toolkit reads comes as it is (as pixels when they are wanted), samples in the
// colour spaces handled here become pixels, and poppler draws everything else. Data that qpdf
// finds damaged is not handed on: the image is left out with qpdf's reason.
Picture picture_of(QPDFObjectHandle image, const QString& subject, QSize size, QSize fitted,
                   Wanted wanted) {
    QPDFObjectHandle dict = image.getDict();
    const bool sized = !size.isEmpty();
    if (fitted == size) {
        std::optional<ImageStreamData> data;
        std::optional<SampleLayout> layout;
        const ImageCoding coding = image_coding(dict);
        if (coding == ImageCoding::Jpeg) {
            data = decode_general_filters(image, jpeg_bound(size));
        } else if (coding == ImageCoding::Samples && sized) {
            layout = sample_layout(dict, size);
            if (layout) data = decode_general_filters(image, layout->stride * size.height());
        }
        using Outcome = ImageStreamData::Outcome;
        if (data && data->outcome == Outcome::Damaged) {
            return left_out_picture(cannot_be_decoded(
                subject, dict, QStringLiteral("its data is damaged: ") + data->damage));
        }
        if (data && data->outcome == Outcome::Decoded && layout) {
            return image_from_samples(data->bytes, *layout, dict, size);
        }
        if (data && data->outcome == Outcome::Decoded && data->complete) {
            const QByteArray bytes = QByteArray::fromStdString(data->bytes);
            if (shows_as_it_is(bytes)) {
                if (wanted == Wanted::File) return {bytes, {}, {}};
                const QImage pixels = QImage::fromData(bytes, "JPEG");
                if (!pixels.isNull()) return {{}, pixels, {}};
            }
        }
    }
    if (!sized) return left_out_picture(QStringLiteral("the image has no size"));
    return drawn(image, subject, size, fitted);
}

// The size that an image's dictionary gives it: empty when it gives none.
QSize size_of(QPDFObjectHandle dict) {
    const long long width = integer_of(dict.getKey("/Width")).value_or(0);
    const long long height = integer_of(dict.getKey("/Height")).value_or(0);
    if (width <= 0 || height <= 0) return {};
    return {int(width), int(height)};
}

// Why `subject` is too large to be decoded; empty when it is not.
QString too_large(const QString& subject, QPDFObjectHandle dict) {
    const long long width = integer_of(dict.getKey("/Width")).value_or(0);
    const long long height = integer_of(dict.getKey("/Height")).value_or(0);
    if (width <= 0 || height <= 0) return {};
    // Each side first: a product of two huge sides can wrap around to a small number.
    if (width <= MOST_IMAGE_PIXELS && height <= MOST_IMAGE_PIXELS &&
        width * height <= MOST_IMAGE_PIXELS) {
        return {};
    }
    return QStringLiteral("%1 is too large (%2 x %3)")
        .arg(subject, QString::number(width), QString::number(height));
}

// `colour` with `mask` as its alpha channel, the mask sampled to the picture's size by nearest
// neighbour. The file keeps the colour as it is, unmultiplied.
QImage with_alpha(QImage colour, QImage mask) {
    colour.convertTo(QImage::Format_ARGB32);
    mask.convertTo(QImage::Format_Grayscale8);
    if (colour.isNull() || mask.isNull()) return {};
    const int width = colour.width();
    const int height = colour.height();
    for (int y = 0; y < height; ++y) {
        const uchar* alpha = mask.constScanLine(int(qint64(y) * mask.height() / height));
        auto* pixel = reinterpret_cast<QRgb*>(colour.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = alpha[qint64(x) * mask.width() / width];
            pixel[x] = qRgba(qRed(pixel[x]), qGreen(pixel[x]), qBlue(pixel[x]), a);
        }
    }
    return colour;
}

// A soft mask becomes the PNG's alpha channel, as on the layout path, so that the picture does
// not show the colour hidden under its mask. A mask that cannot be decoded leaves the image out.
EncodedImage masked_image(QPDFObjectHandle image, QPDFObjectHandle mask, const QString& subject,
                          QSize size, QSize fitted) {
    const QString mask_subject = QStringLiteral("the soft mask of ") + subject;
    QPDFObjectHandle mask_dict = mask.getDict();
    if (const QString reason = too_large(mask_subject, mask_dict); !reason.isEmpty()) {
        return left_out(reason);
    }
    const QSize mask_size = size_of(mask_dict);
    const Picture colour = picture_of(image, subject, size, fitted, Wanted::Pixels);
    if (!colour.left_out.isEmpty()) return left_out(colour.left_out);
    const Picture alpha =
        picture_of(mask, mask_subject, mask_size, fitted_image_size(mask_size), Wanted::Pixels);
    if (!alpha.left_out.isEmpty()) return left_out(alpha.left_out);
    const QImage combined = with_alpha(colour.pixels, alpha.pixels);
    if (combined.isNull()) return left_out(QStringLiteral("not enough memory for the image"));
    std::optional<ImageReduction> reduced;
    if (fitted != size) reduced = ImageReduction{size, fitted};
    return {png_of(combined), QStringLiteral("png"), {}, reduced};
}

EncodedImage encode_image(QPDFObjectHandle image, const QString& key) {
    QPDFObjectHandle dict = image.getDict();
    const QString subject = QStringLiteral("image ") + key;
    if (const QString reason = too_large(QStringLiteral("the image"), dict); !reason.isEmpty()) {
        return left_out(reason);
    }
    const QSize size = size_of(dict);
    const QSize fitted = fitted_image_size(size);
    QPDFObjectHandle mask = dict.getKey("/SMask");
    if (mask.isStream() && !bool_of(dict.getKey("/ImageMask"), false)) {
        return masked_image(image, mask, subject, size, fitted);
    }
    const Picture picture = picture_of(image, subject, size, fitted, Wanted::File);
    if (!picture.left_out.isEmpty()) return left_out(picture.left_out);
    if (!picture.jpeg.isEmpty()) return {picture.jpeg, QStringLiteral("jpg"), {}};
    if (fitted == size) return {png_of(picture.pixels), QStringLiteral("png"), {}};
    const ImageReduction reduced{size, fitted};
    if (image_coding(dict) == ImageCoding::Jpeg) {
        return {jpeg_of(picture.pixels), QStringLiteral("jpg"), {}, reduced};
    }
    return {png_of(picture.pixels), QStringLiteral("png"), {}, reduced};
}

}  // namespace

// The files made for the image objects drawn so far, kept while they take no more than this:
// producers draw one logo or picture on many pages, and each is decoded and encoded once.
constexpr qint64 MOST_KEPT_IMAGE_BYTES = qint64(64) << 20;

struct PdfImageSource::Impl {
    QString path;
    std::shared_ptr<const QByteArray> bytes;  // what qpdf reads, when not the file
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
    std::map<QPDFObjGen, EncodedImage> kept;
    std::deque<QPDFObjGen> kept_order;  // oldest first
    qint64 kept_bytes = 0;

    // `image`'s file, made once while it is kept. Images left out are not kept: the reason
    // names the image by the key of the page at hand.
    EncodedImage encoded(QPDFObjectHandle image, const QString& key) {
        if (!image.isIndirect()) return encode_image(image, key);
        const QPDFObjGen object = image.getObjGen();
        if (const auto found = kept.find(object); found != kept.end()) return found->second;
        EncodedImage result = encode_image(image, key);
        const qint64 cost = result.bytes.size();
        if (!result.left_out.isEmpty() || cost > MOST_KEPT_IMAGE_BYTES) return result;
        while (!kept_order.empty() && kept_bytes + cost > MOST_KEPT_IMAGE_BYTES) {
            kept_bytes -= kept[kept_order.front()].bytes.size();
            kept.erase(kept_order.front());
            kept_order.pop_front();
        }
        kept.emplace(object, result);
        kept_order.push_back(object);
        kept_bytes += cost;
        return result;
    }
};

PdfImageSource::PdfImageSource(const QString& path, std::shared_ptr<const QByteArray> bytes)
    : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    impl_->bytes = std::move(bytes);
    try {
        // qpdf reports recoverable damage on standard error; what it recovers is what counts.
        impl_->pdf.setSuppressWarnings(true);
        const QByteArray name = QFile::encodeName(path);
        if (impl_->bytes) {
            // Named as the file, so that what qpdf says names it alike.
            impl_->pdf.processMemoryFile(name.constData(), impl_->bytes->constData(),
                                         static_cast<size_t>(impl_->bytes->size()));
        } else {
            impl_->pdf.processFile(name.constData());
        }
        impl_->pages = QPDFPageDocumentHelper(impl_->pdf).getAllPages();
    } catch (const std::exception& error) {
        throw Failure(QStringLiteral("Cannot read the images of %1: %2")
                          .arg(path, QString::fromUtf8(error.what())));
    }
}

PdfImageSource::~PdfImageSource() = default;

void PdfImageSource::for_each_page_image(int index,
                                         const std::function<void(const PageImage&)>& take) {
    if (index < 0 || static_cast<size_t>(index) >= impl_->pages.size()) {
        throw Failure(QStringLiteral("page %1 of %2 is missing").arg(index + 1).arg(impl_->path));
    }
    std::vector<std::pair<QString, QPDFObjectHandle>> images;
    try {
        for (auto& [key, image] :
             drawn_images(impl_->pdf, impl_->pages[static_cast<size_t>(index)])) {
            images.emplace_back(text_of(key).mid(1), image);
        }
    } catch (const std::exception& error) {
        throw Failure(QStringLiteral("Cannot list the images of page %1: %2")
                          .arg(index + 1)
                          .arg(QString::fromUtf8(error.what())));
    }
    for (auto& [key, image] : images) {
        EncodedImage encoded;
        try {
            encoded = impl_->encoded(image, key);
        } catch (const Failure&) {
            throw;
        } catch (const std::exception& error) {
            // One arg() call: a "%2" in a name from the PDF must stay text.
            throw Failure(
                QStringLiteral("Cannot read image %1 of page %2: %3")
                    .arg(key, QString::number(index + 1), QString::fromUtf8(error.what())));
        }
        const QString name = encoded.extension.isEmpty() ? key : key + u'.' + encoded.extension;
        take(PageImage{name, encoded.bytes, encoded.left_out, encoded.reduced});
    }
}

}  // namespace vellumark
