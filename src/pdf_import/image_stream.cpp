// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/image_stream.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <QStringList>

#include <algorithm>
#include <new>
#include <set>
#include <vector>

namespace vellumark {

namespace {

// The filters that qpdf_dl_specialized undoes, abbreviations included.
bool is_general_purpose(QPDFObjectHandle filter) {
    static const std::set<std::string> names = {
        "/FlateDecode", "/Fl",  "/LZWDecode",      "/LZW", "/ASCII85Decode",
        "/A85",         "/AHx", "/ASCIIHexDecode", "/RL",  "/RunLengthDecode",
    };
    return filter.isName() && names.count(filter.getName()) > 0;
}

bool is_jpeg(QPDFObjectHandle filter) {
    return filter.isName() && (filter.getName() == "/DCTDecode" || filter.getName() == "/DCT");
}

std::vector<QPDFObjectHandle> filters_of(QPDFObjectHandle dict) {
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isName()) return {filter};
    if (filter.isArray()) return filter.getArrayAsVector();
    return {};
}

size_t general_purpose_count(const std::vector<QPDFObjectHandle>& filters) {
    return static_cast<size_t>(
        std::find_if_not(filters.begin(), filters.end(), is_general_purpose) - filters.begin());
}

// The parameters of filter `index`: an array holds one entry per filter, a lone dictionary
// belongs to the first.
QPDFObjectHandle parameters_of(QPDFObjectHandle dict, size_t index) {
    QPDFObjectHandle parameters = dict.getKey("/DecodeParms");
    if (parameters.isArray()) return parameters.getArrayItem(static_cast<int>(index));
    if (parameters.isDictionary() && index == 0) return parameters;
    return QPDFObjectHandle::newNull();
}

// Keeps the first `bound` bytes and drops the rest, noting that there was more.
class BoundedSink final : public Pipeline {
public:
    BoundedSink(std::string& out, size_t bound)
        : Pipeline("image data", nullptr), out_(out), bound_(bound) {}
    void write(unsigned char const* data, size_t length) override {
        const size_t kept = std::min(length, bound_ - out_.size());
        out_.append(reinterpret_cast<const char*>(data), kept);
        if (kept < length) overflowed_ = true;
    }
    void finish() override {}
    bool overflowed() const { return overflowed_; }

private:
    std::string& out_;
    size_t bound_;
    bool overflowed_ = false;
};

// qpdf's words for why a stream did not decode, without the object number: that is the copy's.
QString damage_of(QPDF& pdf) {
    const std::vector<QPDFExc> warnings = pdf.getWarnings();
    if (warnings.empty()) return QStringLiteral("the data ends early or is damaged");
    std::string detail = warnings.front().getMessageDetail();
    const std::string prefix = "error decoding stream data for object ";
    if (detail.rfind(prefix, 0) == 0) {
        const size_t colon = detail.find(": ", prefix.size());
        if (colon != std::string::npos) detail.erase(0, colon + 2);
    }
    return QString::fromStdString(detail);
}

}  // namespace

ImageCoding image_coding(QPDFObjectHandle dict) {
    const std::vector<QPDFObjectHandle> filters = filters_of(dict);
    const size_t general = general_purpose_count(filters);
    if (general == filters.size()) return ImageCoding::Samples;
    if (general + 1 == filters.size() && is_jpeg(filters.back())) return ImageCoding::Jpeg;
    return ImageCoding::Other;
}

QString filter_list(QPDFObjectHandle dict) {
    QStringList names;
    for (QPDFObjectHandle filter : filters_of(dict)) {
        names << (filter.isName() ? QString::fromStdString(filter.getName()).mid(1)
                                  : QStringLiteral("?"));
    }
    return names.join(u',');
}

ImageStreamData decode_general_filters(QPDFObjectHandle image, qint64 bound) {
    // A copy of the stream in a document of its own, whose filter list ends where qpdf's
    // decoding is to end; its data is read from the image's own when it is piped.
    QPDF scratch;
    scratch.setSuppressWarnings(true);
    scratch.emptyPDF();
    QPDFObjectHandle copy = scratch.copyForeignObject(image);
    QPDFObjectHandle dict = copy.getDict();
    const std::vector<QPDFObjectHandle> filters = filters_of(dict);
    const size_t general = general_purpose_count(filters);
    std::vector<QPDFObjectHandle> parameters;
    for (size_t i = 0; i < general; ++i) parameters.push_back(parameters_of(dict, i));
    dict.replaceKey("/Filter", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>(
                                   filters.begin(), filters.begin() + qint64(general))));
    dict.replaceKey("/DecodeParms", QPDFObjectHandle::newArray(parameters));

    ImageStreamData result;
    bool can_decode = false;
    // Without a pipeline qpdf only answers whether it knows these filters and parameters.
    copy.pipeStreamData(nullptr, &can_decode, 0, qpdf_dl_specialized, true, false);
    if (!can_decode) return result;
    BoundedSink sink(result.bytes, static_cast<size_t>(std::max<qint64>(bound, 0)));
    try {
        // Data read from the file reports damage as a warning; data that qpdf holds in memory
        // (an inline image's) throws.
        if (copy.pipeStreamData(&sink, nullptr, 0, qpdf_dl_specialized, false, false)) {
            result.outcome = ImageStreamData::Outcome::Decoded;
            result.complete = !sink.overflowed();
            return result;
        }
        result.damage = damage_of(scratch);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        result.damage = QString::fromUtf8(error.what());
    }
    result.outcome = ImageStreamData::Outcome::Damaged;
    result.bytes.clear();
    return result;
}

}  // namespace vellumark
