// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/mupdf/mupdf_engine.h"

#include "common/document_images.h"
#include "common/failure.h"
#include "common/input_file.h"
#include "pdf_import/mupdf/logical_order.h"
#include "pdf_import/mupdf/mupdf_reader.h"
#include "pdf_import/mupdf/reading_order.h"

#include <QFile>

#include <memory>
#include <utility>
#include <vector>

namespace vellumark {

namespace {

// Opens PDF files with MuPDF through a C interface and turns each page into the structured model
// that the layout import reads. Opening yields a document object that owns the C handle and closes
// it at its end. Asking it for a page loads that page, copies text, fonts and image bytes out of
// it and drops it, so no result points into MuPDF's memory. On the way, the characters of each
// line are put in reading order and cut into spans, and then the blocks are ordered too. The C
// calls report errors as text in a buffer, which becomes a Failure here.
const QString ENGINE_NAME = QStringLiteral("MuPDF");

// The document shows no image larger than its bound: bigger ones come reduced.
void fit_image_size(int width, int height, int* fitted_width, int* fitted_height) {
    // Handed to vm_load_page as a callback, hence the plain integers and result pointers.
    const QSize fitted = fitted_image_size(QSize(width, height));
    *fitted_width = fitted.width();
    *fitted_height = fitted.height();
}

// Dropping a page needs its document, so the deleter carries the handle; the page must be gone
// before that document is closed.
struct PageDeleter {
    vm_document* document;
    void operator()(vm_page* page) const { vm_drop_page(document, page); }
};

QString font_name(const vm_page& page, int font) {
    // Characters name their font by index into the page's table. An index outside it gives an
    // empty name, and flags of 0 below, instead of a read past the table.
    if (font < 0 || font >= page.font_count) return {};
    return QString::fromUtf8(page.fonts[font].name);
}

int font_flags(const vm_page& page, int font) {
    return font >= 0 && font < page.font_count ? page.fonts[font].flags : 0;
}

void append_code_point(QString& text, int c) {
    // NUL would cut the text short wherever it meets a C string.
    const bool valid = c > 0 && c <= 0x10ffff && !(c >= 0xd800 && c <= 0xdfff);
    // Values outside Unicode and lone surrogates become the replacement character, so the text
    // keeps one character for each one drawn.
    const char32_t code = valid ? char32_t(c) : char32_t(0xfffd);
    // One UTF-16 unit or a pair, appended in place: a string for each character took 4 % of the
    // layout read of the book.
    if (QChar::requiresSurrogates(code)) {
        // For example, U+1D400 is appended as D835 and then DC00.
        text += QChar(QChar::highSurrogate(code));
        text += QChar(QChar::lowSurrogate(code));
    } else {
        text += QChar(char16_t(code));
    }
}

// The line's characters in the order they are read; a new span starts wherever the font, size,
// colour or font flags change in that order.
StructuredLine line_of(const vm_page& page, const vm_line& line) {
    const vm_char* chars = page.chars + line.first_char;
    std::vector<DrawnChar> drawn;
    drawn.reserve(static_cast<size_t>(line.char_count));
    for (int i = 0; i < line.char_count; ++i) {
        // Entry i of `drawn` is chars[i], so the indices that logical_order returns fit both
        // arrays.
        drawn.push_back(DrawnChar{static_cast<char32_t>(chars[i].c), chars[i].from, chars[i].to});
    }
    StructuredLine result;
    const vm_char* previous = nullptr;
    for (const int i : logical_order(drawn)) {
        const vm_char& ch = chars[i];
        // Flags are looked up by font index, so equal indices cover them too. The first character
        // has no predecessor and therefore opens a span, which is why back() below has one to
        // return.
        const bool same = previous && previous->font == ch.font && previous->size == ch.size &&
                          previous->color == ch.color;
        if (!same) {
            StructuredSpan span;
            span.font = font_name(page, ch.font);
            span.size = ch.size;
            span.color = SpanColor(static_cast<long long>(ch.color));
            span.flags = font_flags(page, ch.font);
            result.spans.push_back(std::move(span));
        }
        append_code_point(result.spans.back().text, ch.c);
        previous = &ch;
    }
    return result;
}

StructuredPage structured_page(const vm_page& page) {
    StructuredPage result;
    result.width = page.width;
    result.height = page.height;
    std::vector<BlockBox> boxes;
    for (int b = 0; b < page.block_count; ++b) {
        const vm_block& source = page.blocks[b];
        // Filled in step with result.blocks, so that an index into one is an index into the other.
        boxes.push_back({source.x0, source.y0, source.x1, source.y1});
        StructuredBlock block;
        block.type = source.type;
        block.bbox = std::array<double, 4>{source.x0, source.y0, source.x1, source.y1};
        if (source.type == 0) {
            for (int l = 0; l < source.line_count; ++l) {
                block.lines.push_back(line_of(page, page.lines[source.first_line + l]));
            }
        } else if (source.image) {
            // This constructor copies the bytes, which have to outlive the page. A block without
            // image data keeps an empty array, which the import reports and leaves out.
            block.image = QByteArray(reinterpret_cast<const char*>(source.image),
                                     static_cast<qsizetype>(source.image_size));
            block.ext = QString::fromLatin1(source.ext);
            const QSize from(source.source_width, source.source_height);
            const QSize to(source.image_width, source.image_height);
            // Set only when the size changed, since its presence alone makes the import report a
            // reduction.
            if (to != from) block.reduced = ImageReduction{from, to};
        }
        result.blocks.push_back(std::move(block));
    }
    // The import reads the blocks as they come: column after column, each from the top down.
    std::vector<StructuredBlock> ordered;
    ordered.reserve(result.blocks.size());
    for (const std::size_t index : reading_order(boxes, page.height)) {
        // Relies on each index coming exactly once: a repeated one would yield a block already
        // moved from, a missing one would lose its block.
        ordered.push_back(std::move(result.blocks[index]));
    }
    result.blocks = std::move(ordered);
    return result;
}

// Not copyable, because two owners would close the same handle twice.
class MupdfDocument final : public LayoutDocument {
public:
    MupdfDocument(const QString& path, vm_document* document, int pages)
        : path_(path), document_(document), pages_(pages) {}
    ~MupdfDocument() override { vm_close(document_); }
    MupdfDocument(const MupdfDocument&) = delete;
    MupdfDocument& operator=(const MupdfDocument&) = delete;

    int page_count() const override { return pages_; }

    StructuredPage page(int index) override {
        char error[VM_ERROR_SIZE] = {};
        std::unique_ptr<vm_page, PageDeleter> page(
            vm_load_page(document_, index, fit_image_size, error, sizeof error),
            PageDeleter{document_});
        if (!page) {
            // The index counts from 0 and the message from 1. Path and reason are filled in by one
            // call, so a "%3" within the path is not taken for a placeholder.
            throw Failure(QStringLiteral("Cannot read page %1 of %2: %3")
                              .arg(index + 1)
                              .arg(path_, QString::fromUtf8(error)));
        }
        return structured_page(*page);
    }

private:
    QString path_;
    vm_document* document_;
    int pages_;
};

}  // namespace

QString MupdfEngine::name() const { return ENGINE_NAME; }

std::unique_ptr<LayoutDocument> MupdfEngine::open(const QString& path) {
    require_input_file(path);
    char error[VM_ERROR_SIZE] = {};
    int locked = 0;
    // The encoded name is a temporary that lives just until this call returns.
    vm_document* document =
        vm_open(QFile::encodeName(path).constData(), &locked, error, sizeof error);
    // Tested before the general failure, so that a locked file gets its own message.
    if (!document && locked) throw password_protected_pdf(path);
    if (!document) {
        throw Failure(QStringLiteral("Cannot open %1: %2").arg(path, QString::fromUtf8(error)));
    }
    const int pages = vm_page_count(document, error, sizeof error);
    // A negative count means failure. Zero passes, and import_layout turns it down.
    if (pages < 0) {
        // No object owns the handle yet, so it is closed by hand before the throw. The reason is
        // in the local buffer and outlasts the closing.
        vm_close(document);
        throw Failure(QStringLiteral("Cannot open %1: %2").arg(path, QString::fromUtf8(error)));
    }
    return std::make_unique<MupdfDocument>(path, document, pages);
}

}  // namespace vellumark
