// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/reader_protocol.h"

#include <QtGlobal>

#include <algorithm>

#include <type_traits>

namespace vellumark {

// Turns jobs, page shares and page values into the words and bytes that pass between two
// processes, and back again. Pages go out field by field without field names, so each write
// function and its read counterpart must keep the same fields, types and order. Optional and
// repeated parts carry a flag, a kind or a count in front. Damage met while reading a page shows
// only in the stream's status, so a caller checks that before using the page. Pages that share an
// image table must be read in the order they were written, because both tables number images as
// they pass.
QString read_job_name(ReadJob job) {
    switch (job) {
        case ReadJob::Layout:
            return QStringLiteral("layout");
        case ReadJob::Plain:
            return QStringLiteral("plain");
        case ReadJob::Png:
            return QStringLiteral("png");
        case ReadJob::Text:
            return QStringLiteral("text");
    }
    // Reached only by a value outside the enum. With no default case above, a compiler that checks
    // switches can point out a job that was added without a name.
    return {};
}

namespace {

const QString SHARE_OPTION = QStringLiteral("--share=");

}  // namespace

QString page_share_argument(PageShare share) {
    return SHARE_OPTION + QStringLiteral("%1/%2").arg(share.index).arg(share.count);
}

// Share {1, 2} travels as "--share=1/2", splits into "1" and "2" and comes back as {1, 2}.
// "--share=2/2" is refused because the last index is count - 1, and "--share=0/0" because the
// count must be at least 1. A malformed share and an argument that is no share at all both give
// nullopt.
std::optional<PageShare> page_share(const QString& argument) {
    if (!argument.startsWith(SHARE_OPTION)) return std::nullopt;
    const QStringList parts = argument.mid(SHARE_OPTION.size()).split(u'/');
    if (parts.size() != 2) return std::nullopt;
    bool index_ok = false;
    bool count_ok = false;
    const PageShare share{parts[0].toInt(&index_ok), parts[1].toInt(&count_ok)};
    if (!index_ok || !count_ok || share.count < 1 || share.index < 0 ||
        share.index >= share.count) {
        return std::nullopt;
    }
    return share;
}

int reader_page_cpu_seconds() {
    // The lambda runs on the first call only, so a later change of the variable has no effect in
    // this process. Unset, "abc", "0" and "-5" all give 60.
    static const int seconds = [] {
        bool ok = false;
        const int chosen = qEnvironmentVariableIntValue("VELLUMARK_READER_PAGE_SECONDS", &ok);
        return ok && chosen > 0 ? chosen : 60;
    }();
    return seconds;
}

namespace {

// std::optional as a flag and, when set, its value.
template <typename T>
void write_optional(QDataStream& out, const std::optional<T>& value) {
    out << value.has_value();
    if (value) out << *value;
}

template <typename T>
void read_optional(QDataStream& in, std::optional<T>& value) {
    bool present = false;
    in >> present;
    // Cleared before the flag is looked at, so that a target which already held a value comes out
    // empty when none was sent.
    value.reset();
    if (!present) return;
    T item{};
    in >> item;
    value = std::move(item);
}

void write_reduction(QDataStream& out, const std::optional<ImageReduction>& reduced) {
    out << reduced.has_value();
    if (reduced) out << reduced->from << reduced->to;
}

void read_reduction(QDataStream& in, std::optional<ImageReduction>& reduced) {
    bool present = false;
    in >> present;
    reduced.reset();
    if (!present) return;
    ImageReduction value;
    in >> value.from >> value.to;
    reduced = value;
}

// Whole numbers and fractions stay apart: 1 and 1.0 mean different colours.
void write_component(QDataStream& out, const ColorComponent& component) {
    if (const auto* whole = std::get_if<long long>(&component)) {
        out << quint8(0) << qint64(*whole);
    } else {
        out << quint8(1) << std::get<double>(component);
    }
}

// Kind 0 is a whole number; every other kind is read as a fraction. On a stream that has run out
// QDataStream yields zeros, so the result is a whole 0 and the loop in read_color ends on the
// status.
ColorComponent read_component(QDataStream& in) {
    quint8 kind = 0;
    in >> kind;
    if (kind == 0) {
        qint64 whole = 0;
        in >> whole;
        return static_cast<long long>(whole);
    }
    double fraction = 0;
    in >> fraction;
    return fraction;
}

void write_color(QDataStream& out, const std::optional<SpanColor>& color) {
    if (!color) {
        out << quint8(0);
    } else if (const auto* packed = std::get_if<long long>(&*color)) {
        out << quint8(1) << qint64(*packed);
    } else {
        // An empty list goes out as kind 2 with count 0, which keeps it apart from no colour at
        // all, kind 0.
        const auto& components = std::get<std::vector<ColorComponent>>(*color);
        out << quint8(2) << quint32(components.size());
        for (const ColorComponent& component : components) write_component(out, component);
    }
}

void read_color(QDataStream& in, std::optional<SpanColor>& color) {
    quint8 kind = 0;
    in >> kind;
    color.reset();
    if (kind == 1) {
        qint64 packed = 0;
        in >> packed;
        color = static_cast<long long>(packed);
    } else if (kind == 2) {
        quint32 count = 0;
        in >> count;
        std::vector<ColorComponent> components;
        // The list grows only as components arrive. If the count says 4,000,000,000 but bytes for
        // three remain, the fourth read fails and the loop ends there.
        for (quint32 k = 0; k < count && in.status() == QDataStream::Ok; ++k) {
            components.push_back(read_component(in));
        }
        color = std::move(components);
    }
}

// Counts come from the other process; a damaged stream must not make a huge reservation.
bool read_count(QDataStream& in, quint32& count) {
    in >> count;
    return in.status() == QDataStream::Ok;
}

// The bytes of an image block, or the number of the same bytes in the table.
enum class ImageData : quint8 { Bytes, Kept };

// A picture drawn three times goes as Bytes, Kept, Kept. The table gains an entry here under the
// same condition as in read_image, a non-empty image sent as Bytes; changing that on one side
// alone would shift the numbers on the other.
void write_image(QDataStream& out, const QByteArray& image, KeptImages& sent) {
    if (const std::optional<quint64> number = sent.find(image)) {
        out << quint8(ImageData::Kept) << *number;
        return;
    }
    if (!image.isEmpty()) sent.keep(image);
    out << quint8(ImageData::Bytes) << image;
}

void read_image(QDataStream& in, QByteArray& image, KeptImages& received) {
    quint8 kind = 0;
    in >> kind;
    if (kind == quint8(ImageData::Bytes)) {
        in >> image;
        // An image cut short by the end of the stream must not enter the table.
        if (in.status() == QDataStream::Ok && !image.isEmpty()) received.keep(image);
        return;
    }
    quint64 number = 0;
    in >> number;
    const QByteArray* kept = received.at(number);
    if (kind != quint8(ImageData::Kept) || !kept) {
        // A number without an entry has no bytes behind it. Marking the stream ends the page loops
        // and tells the caller; an error already set stays, since setStatus does not replace one.
        in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    // QByteArray shares its data implicitly, so repeated pictures do not multiply the bytes in
    // memory.
    image = *kept;
}

}  // namespace

void write_page(QDataStream& out, const StructuredPage& page, KeptImages& sent) {
    // Counts are cast to 32 bits so that the stream does not depend on the width of size().
    out << page.width << page.height << quint32(page.blocks.size());
    for (const StructuredBlock& block : page.blocks) {
        out << qint32(block.type) << block.bbox.has_value();
        if (block.bbox) {
            for (double edge : *block.bbox) out << edge;
        }
        out << quint32(block.lines.size());
        for (const StructuredLine& line : block.lines) {
            out << quint32(line.spans.size());
            for (const StructuredSpan& span : line.spans) {
                out << span.text << span.font;
                write_optional(out, span.size);
                write_color(out, span.color);
                write_optional(out, span.flags);
            }
        }
        write_image(out, block.image, sent);
        write_optional(out, block.ext);
        write_reduction(out, block.reduced);
    }
}

void read_page(QDataStream& in, StructuredPage& page, KeptImages& received) {
    // Starts from an empty page, whatever the caller passed in. After a failed read it may hold
    // the blocks read so far, the last one incomplete.
    page = {};
    quint32 blocks = 0;
    in >> page.width >> page.height;
    if (!read_count(in, blocks)) return;
    for (quint32 b = 0; b < blocks && in.status() == QDataStream::Ok; ++b) {
        StructuredBlock block;
        qint32 type = 0;
        bool has_box = false;
        in >> type >> has_box;
        block.type = type;
        if (has_box) {
            std::array<double, 4> box{};
            for (double& edge : box) in >> edge;
            block.bbox = box;
        }
        quint32 lines = 0;
        if (!read_count(in, lines)) return;
        for (quint32 l = 0; l < lines && in.status() == QDataStream::Ok; ++l) {
            StructuredLine line;
            quint32 spans = 0;
            if (!read_count(in, spans)) return;
            for (quint32 s = 0; s < spans && in.status() == QDataStream::Ok; ++s) {
                StructuredSpan span;
                in >> span.text >> span.font;
                read_optional(in, span.size);
                read_color(in, span.color);
                read_optional(in, span.flags);
                line.spans.push_back(std::move(span));
            }
            block.lines.push_back(std::move(line));
        }
        read_image(in, block.image, received);
        read_optional(in, block.ext);
        read_reduction(in, block.reduced);
        page.blocks.push_back(std::move(block));
    }
}

QDataStream& operator<<(QDataStream& out, const StructuredPage& page) {
    KeptImages sent;
    write_page(out, page, sent);
    return out;
}

// Pairs with the operator above, whose table also starts empty. A page written with a table shared
// between pages needs read_page instead, as its numbers may refer to images of earlier pages.
QDataStream& operator>>(QDataStream& in, StructuredPage& page) {
    KeptImages received;
    read_page(in, page, received);
    return in;
}

void write_page(QDataStream& out, const PlainPage& page, KeptImages& sent) {
    out << page.text << page.image_failure << quint32(page.images.size());
    for (const PageImage& image : page.images) {
        out << image.name << image.left_out;
        // The reduction comes before the bytes here, but last in a layout block; the matching
        // read_page follows each order.
        write_reduction(out, image.reduced);
        write_image(out, image.bytes, sent);
    }
}

void read_page(QDataStream& in, PlainPage& page, KeptImages& received) {
    page = {};
    quint32 images = 0;
    in >> page.text >> page.image_failure;
    if (!read_count(in, images)) return;
    for (quint32 k = 0; k < images && in.status() == QDataStream::Ok; ++k) {
        PageImage image;
        in >> image.name >> image.left_out;
        read_reduction(in, image.reduced);
        read_image(in, image.bytes, received);
        page.images << std::move(image);
    }
}

QDataStream& operator<<(QDataStream& out, const PlainPage& page) {
    KeptImages sent;
    write_page(out, page, sent);
    return out;
}

QDataStream& operator>>(QDataStream& in, PlainPage& page) {
    KeptImages received;
    read_page(in, page, received);
    return in;
}

}  // namespace vellumark
