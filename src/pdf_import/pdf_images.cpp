// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/pdf_images.h"

#include "common/failure.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vellumark {

namespace {

// Larger images would take hundreds of megabytes as pixels; they are left out.
constexpr qint64 MOST_IMAGE_PIXELS = 64LL * 1024 * 1024;

struct EncodedImage {
    QByteArray bytes;
    QString extension;
    QString left_out;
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

std::vector<std::string> filter_names(QPDFObjectHandle dict) {
    QPDFObjectHandle filter = dict.getKey("/Filter");
    std::vector<std::string> names;
    if (filter.isName()) {
        names.push_back(filter.getName());
    } else if (filter.isArray()) {
        for (QPDFObjectHandle item : filter.getArrayAsVector()) {
            names.push_back(item.isName() ? item.getName() : std::string("?"));
        }
    }
    return names;
}

// The first decode-parameter dictionary (a filter array may pair it with an array of them).
QPDFObjectHandle decode_parms(QPDFObjectHandle dict) {
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    if (parms.isArray() && parms.getArrayNItems() > 0) parms = parms.getArrayItem(0);
    return parms.isDictionary() ? parms : QPDFObjectHandle::newDictionary();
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

QByteArray png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw Failure(QStringLiteral("cannot encode a PNG image"));
    return bytes;
}

EncodedImage png_from_samples(const std::string& data, QPDFObjectHandle dict) {
    const long long width = integer_of(dict.getKey("/Width")).value_or(0);
    const long long height = integer_of(dict.getKey("/Height")).value_or(0);
    if (width <= 0 || height <= 0) return left_out(QStringLiteral("the image has no size"));
    // Each side first: a product of two huge sides can wrap around to a small number.
    if (width > MOST_IMAGE_PIXELS || height > MOST_IMAGE_PIXELS ||
        width * height > MOST_IMAGE_PIXELS) {
        return left_out(QStringLiteral("the image is too large (%1 x %2)").arg(width).arg(height));
    }
    const bool mask = bool_of(dict.getKey("/ImageMask"), false);
    // A stencil mask paints where its samples are 0: shown black on white.
    const std::optional<ColourSpace> space =
        mask ? std::optional<ColourSpace>(ColourSpace{}) : colour_space(dict.getKey("/ColorSpace"));
    if (!space) return left_out(QStringLiteral("the image's colour space is not supported"));
    const int bits =
        mask ? 1 : static_cast<int>(integer_of(dict.getKey("/BitsPerComponent")).value_or(0));
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
        return left_out(QStringLiteral("%1 bits per component are not supported").arg(bits));
    }
    const int components = components_of(space->kind);
    const qint64 stride = (width * components * bits + 7) / 8;
    if (static_cast<qint64>(data.size()) < stride * height) {
        return left_out(QStringLiteral("the image data is shorter than the image"));
    }
    const double max_sample = double((1u << bits) - 1);
    const auto ranges =
        decode_ranges(dict, components, space->kind == SpaceKind::Indexed ? max_sample : 1.0);

    const bool gray = space->kind == SpaceKind::Gray ||
                      (space->kind == SpaceKind::Indexed && space->base == SpaceKind::Gray);
    QImage image(int(width), int(height), gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull()) return left_out(QStringLiteral("not enough memory for the image"));
    const auto* samples = reinterpret_cast<const uchar*>(data.data());
    const int base_components = components_of(space->base);
    for (long long y = 0; y < height; ++y) {
        SampleReader reader(samples + y * stride, bits);
        uchar* out = image.scanLine(int(y));
        for (long long x = 0; x < width; ++x) {
            double value[4] = {};
            for (int c = 0; c < components; ++c) {
                const auto [low, high] = ranges[static_cast<size_t>(c)];
                value[c] = low + reader.next() * (high - low) / max_sample;
            }
            if (space->kind == SpaceKind::Indexed) {
                const int index = std::clamp(int(std::lround(value[0])), 0, space->hival);
                const auto* entry = reinterpret_cast<const uchar*>(space->palette.constData()) +
                                    index * base_components;
                for (int c = 0; c < base_components; ++c) value[c] = entry[c] / 255.0;
            }
            const SpaceKind kind = space->kind == SpaceKind::Indexed ? space->base : space->kind;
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
    return {png_of(image), QStringLiteral("png"), {}};
}

// JPEG 2000 data is either a JP2 file or a bare code stream.
EncodedImage jpeg2000_file(const std::string& data) {
    static const char JP2_SIGNATURE[] = "\x00\x00\x00\x0cjP  ";
    QByteArray bytes(data.data(), static_cast<qsizetype>(data.size()));
    if (bytes.startsWith(QByteArray(JP2_SIGNATURE, 8))) return {bytes, QStringLiteral("jp2"), {}};
    if (bytes.startsWith(QByteArray("\xff\x4f\xff\x51", 4)))
        return {bytes, QStringLiteral("j2k"), {}};
    return left_out(QStringLiteral("the JPEG 2000 data is not a JPEG 2000 file"));
}

// CCITT fax data becomes a one-strip TIFF, the standard file form of that compression.
EncodedImage tiff_from_fax(const std::string& data, QPDFObjectHandle dict) {
    QPDFObjectHandle parms = decode_parms(dict);
    const long long k = integer_of(parms.getKey("/K")).value_or(0);
    const long long width = integer_of(dict.getKey("/Width"))
                                .value_or(integer_of(parms.getKey("/Columns")).value_or(1728));
    long long height = integer_of(dict.getKey("/Height")).value_or(0);
    if (height <= 0) height = integer_of(parms.getKey("/Rows")).value_or(0);
    if (width <= 0 || height <= 0 || width > 0xffffff || height > 0xffffff) {
        return left_out(QStringLiteral("the fax image has no usable size"));
    }
    const bool black_is_1 = bool_of(parms.getKey("/BlackIs1"), false);
    const auto ranges = decode_ranges(dict, 1, 1.0);
    const bool inverted_decode = ranges[0].first > ranges[0].second;
    // TIFF decoders put black runs out as 1 bits; WhiteIsZero shows them as the PDF does.
    const quint16 photometric = (black_is_1 != inverted_decode) ? 1 : 0;
    const bool group4 = k < 0;
    quint32 options = 0;
    if (!group4 && k > 0) options |= 1;  // two-dimensional coding
    if (!group4 && bool_of(parms.getKey("/EncodedByteAlign"), false)) options |= 4;

    struct Entry {
        quint16 tag;
        quint16 type;  // 3 SHORT, 4 LONG
        quint32 value;
    };
    const quint32 entry_count = 10;
    const quint32 data_offset = 8 + 2 + entry_count * 12 + 4;
    const Entry entries[entry_count] = {
        {256, 4, quint32(width)},
        {257, 4, quint32(height)},
        {258, 3, 1},
        {259, 3, quint32(group4 ? 4 : 3)},
        {262, 3, photometric},
        {273, 4, data_offset},
        {277, 3, 1},
        {278, 4, quint32(height)},
        {279, 4, quint32(data.size())},
        {quint16(group4 ? 293 : 292), 4, options},
    };
    QByteArray tiff;
    auto put16 = [&tiff](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        tiff.append(b, 2);
    };
    auto put32 = [&tiff](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        tiff.append(b, 4);
    };
    tiff.append("II", 2);
    put16(42);
    put32(8);
    put16(quint16(entry_count));
    for (const Entry& entry : entries) {
        put16(entry.tag);
        put16(entry.type);
        put32(1);
        if (entry.type == 3) {
            put16(quint16(entry.value));
            put16(0);
        } else {
            put32(entry.value);
        }
    }
    put32(0);
    tiff.append(data.data(), static_cast<qsizetype>(data.size()));
    return {tiff, QStringLiteral("tif"), {}};
}

std::string raw_data(QPDFObjectHandle image) {
    std::shared_ptr<Buffer> data = image.getRawStreamData();
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

EncodedImage encode_image(QPDFObjectHandle image, const QString& key) {
    QPDFObjectHandle dict = image.getDict();
    const std::vector<std::string> filters = filter_names(dict);
    if (filters.size() == 1 && (filters[0] == "/DCTDecode" || filters[0] == "/DCT")) {
        const std::string data = raw_data(image);
        return {QByteArray(data.data(), static_cast<qsizetype>(data.size())),
                QStringLiteral("jpg"),
                {}};
    }
    std::string data;
    Pl_String sink("image", nullptr, data);
    bool attempted = false;
    const bool decoded = image.pipeStreamData(&sink, &attempted, 0, qpdf_dl_all, true, false);
    if (attempted && !decoded) {
        throw Failure(QStringLiteral("cannot decode the data of image %1").arg(key));
    }
    if (attempted) return png_from_samples(data, dict);
    // qpdf keeps these compressions; their data is a standard file of its own kind.
    if (filters.size() == 1 && filters[0] == "/JPXDecode") return jpeg2000_file(data);
    if (filters.size() == 1 && (filters[0] == "/CCITTFaxDecode" || filters[0] == "/CCF")) {
        return tiff_from_fax(data, dict);
    }
    QStringList names;
    for (const std::string& name : filters) names << text_of(name).mid(1);
    return left_out(
        QStringLiteral("image %1 is compressed with %2, which has no standard file form")
            .arg(key, names.join(QStringLiteral(", "))));
}

}  // namespace

struct PdfImageSource::Impl {
    QString path;
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
};

PdfImageSource::PdfImageSource(const QString& path) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    try {
        // qpdf reports recoverable damage on standard error; what it recovers is what counts.
        impl_->pdf.setSuppressWarnings(true);
        impl_->pdf.processFile(QFile::encodeName(path).constData());
        QPDFPageDocumentHelper pages(impl_->pdf);
        // Resources inherited from the page tree become the page's own, so that pruning the
        // unused ones of one page leaves the other pages' resources alone.
        pages.pushInheritedAttributesToPage();
        impl_->pages = pages.getAllPages();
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
        QPDFPageObjectHelper& page = impl_->pages[static_cast<size_t>(index)];
        page.removeUnreferencedResources();
        std::set<QPDFObjGen> seen;
        page.forEachXObject(
            true,
            [&](QPDFObjectHandle& object, QPDFObjectHandle&, const std::string& key) {
                if (object.isIndirect() && !seen.insert(object.getObjGen()).second) return;
                images.emplace_back(text_of(key).mid(1), object);
            },
            [](QPDFObjectHandle object) { return object.isImage(false); });
    } catch (const std::exception& error) {
        throw Failure(QStringLiteral("Cannot list the images of page %1: %2")
                          .arg(index + 1)
                          .arg(QString::fromUtf8(error.what())));
    }
    for (auto& [key, image] : images) {
        EncodedImage encoded;
        try {
            encoded = encode_image(image, key);
        } catch (const Failure&) {
            throw;
        } catch (const std::exception& error) {
            // One arg() call: a "%2" in a name from the PDF must stay text.
            throw Failure(
                QStringLiteral("Cannot read image %1 of page %2: %3")
                    .arg(key, QString::number(index + 1), QString::fromUtf8(error.what())));
        }
        const QString name = encoded.extension.isEmpty() ? key : key + u'.' + encoded.extension;
        take(PageImage{name, encoded.bytes, encoded.left_out});
    }
}

}  // namespace vellumark
