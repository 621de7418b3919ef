// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/layout_import.h"

#include "common/diagnostics.h"
#include "common/failure.h"
#include "common/safe_output.h"
#include "pdf_import/failure_reason.h"
#include "pdf_import/image_reduction.h"
#include "pdf_import/import_constants.h"
#include "pdf_import/layout_engine.h"
#include "pdf_import/page_number_filter.h"
#include "pdf_import/span_style.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextBlockFormat>
#include <QTextImageFormat>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vellumark {

namespace {

// Blank paragraphs for the gap above a block, from the first span's line height.
int gap_breaks(double gap, double line_height) {
    // Written as a negation so that a NaN gap gives 0 too, as does a block that overlaps the one
    // above. With a line height of 14.4, a gap of 7 gives 0, 20 gives 1, 40 gives 2, and 100 gives
    // 5 rather than 6. The cap is applied before the cast, so a huge gap cannot overflow the int.
    if (!(gap > SMALLEST_GAP_LINES * line_height)) return 0;
    if (gap < SINGLE_BREAK_GAP_LINES * line_height) return 1;
    return static_cast<int>(std::min(std::floor(gap / line_height), double(MOST_GAP_BREAKS)));
}

double first_line_height(const StructuredBlock& block) {
    // A block without a first span gets 12 as it is, while a span without a size gets 12 * 1.2 =
    // 14.4.
    if (block.lines.empty() || block.lines.front().spans.empty()) return DEFAULT_LINE_HEIGHT;
    const StructuredSpan& first = block.lines.front().spans.front();
    const double size = first.size.value_or(DEFAULT_LINE_HEIGHT);
    // A size of 0 would leave no line height to measure gaps by: count it as the default.
    const double height = size * LINE_HEIGHT_PER_POINT;
    return height > 0 && std::isfinite(height) ? height : DEFAULT_LINE_HEIGHT;
}

// What trimming would leave empty, without making the trimmed copy.
bool blank(const QString& text) {
    // Empty text counts as blank too.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Serves the page-number test alone; the document gets the spans' own text. The space after each
// span means that "1" and "2" in two spans read "1 2", not "12".
QString clean_text(const StructuredBlock& block) {
    QStringList line_texts;
    for (const StructuredLine& line : block.lines) {
        QString text;
        for (const StructuredSpan& span : line.spans) text += span.text + u' ';
        text = text.trimmed();
        if (!text.isEmpty()) line_texts << text;
    }
    return line_texts.join(u' ').trimmed();
}

// On a page 600 wide, a block from 50 to 550 is centred, although its right edge also lies within
// 60 of the page's: the centre test comes first. One from 400 to 550 has its centre at 475 and
// goes right.
Qt::Alignment text_alignment(const std::array<double, 4>& box, double page_width) {
    const double x_center = (box[0] + box[2]) / 2;
    if (std::abs(x_center - page_width / 2) < CENTRE_TOLERANCE * page_width) {
        return Qt::AlignCenter;
    }
    if (page_width - box[2] < RIGHT_EDGE_TOLERANCE * page_width) return Qt::AlignRight;
    return Qt::AlignLeft;
}

Qt::Alignment image_alignment(const std::optional<std::array<double, 4>>& box, double page_width) {
    // An image can do without a usable box, unlike a text block, whose missing box ends the
    // import.
    if (!box || !std::all_of(box->begin(), box->end(), [](double v) { return std::isfinite(v); })) {
        return Qt::AlignCenter;
    }
    const double center = ((*box)[0] + (*box)[2]) / 2;
    if (std::abs(center - page_width / 2) > CENTRE_TOLERANCE * page_width) {
        return center < page_width / 2 ? Qt::AlignLeft : Qt::AlignRight;
    }
    return Qt::AlignCenter;
}

QTextBlockFormat aligned(Qt::Alignment alignment) {
    QTextBlockFormat format;
    format.setAlignment(alignment);
    return format;
}

// The extension becomes part of a file name: letters and digits only.
QString usable_extension(const StructuredBlock& block) {
    if (!block.ext || block.ext->isEmpty()) return DEFAULT_IMAGE_EXTENSION;
    for (const QChar c : *block.ext) {
        // The limit of 128 is needed because isLetterOrNumber() accepts letters of every script.
        // Separators and dots fail the test, so the name stays a plain file name inside the
        // scratch folder.
        if (!(c.isLetterOrNumber() && c.unicode() < 128)) {
            throw Failure(QStringLiteral("unusable image extension \"%1\"").arg(*block.ext));
        }
    }
    return *block.ext;
}

}  // namespace

LayoutBuilder::LayoutBuilder(const QString& temp_dir, QTextCursor& cursor)
    : temp_dir_(temp_dir),
      cursor_(cursor),
      image_files_(DocumentPictures::of(*cursor.document())) {}

void LayoutBuilder::add_page(const StructuredPage& page, int page_number) {
    // Coordinates start anew on each page; 0 also tells add_text_block() that there is no block
    // above to measure a gap from.
    prev_block_bottom_ = 0;
    for (const StructuredBlock& block : page.blocks) {
        if (block.type == TEXT_BLOCK) {
            add_text_block(page, block, page_number);
        } else if (block.type == IMAGE_BLOCK) {
            add_image_block(page, block, page_number);
        }
    }
}

void LayoutBuilder::add_text_block(const StructuredPage& page, const StructuredBlock& block,
                                   int page_number) {
    // Nothing here catches this Failure: it leaves import_layout(), while a bad image costs only
    // itself.
    if (!block.bbox) {
        throw Failure(QStringLiteral("page %1: a text block has no bounding box").arg(page_number));
    }
    const auto& box = *block.bbox;
    const double y_center = (box[1] + box[3]) / 2;

    if (prev_block_bottom_ > 0) {
        const int breaks = gap_breaks(box[1] - prev_block_bottom_, first_line_height(block));
        for (int i = 0; i < breaks; ++i) cursor_.insertBlock();
    }
    // Before the page-number test: a dropped number still measures the next gap.
    prev_block_bottom_ = box[3];

    // On a page 800 high, the bands are the centres above 80 and below 720 in value: under 80 or
    // over 720. A number elsewhere on the page stays as body text.
    const bool in_band = y_center < HEADER_FOOTER_BAND * page.height ||
                         y_center > (1 - HEADER_FOOTER_BAND) * page.height;
    if (in_band && is_page_number(clean_text(block))) return;

    const QTextBlockFormat block_format = aligned(text_alignment(box, page.width));
    for (const StructuredLine& line : block.lines) {
        // Each line of the PDF becomes a paragraph of its own, even when all its spans are blank
        // and add nothing to it.
        cursor_.insertBlock(block_format);
        for (const StructuredSpan& span : line.spans) {
            if (blank(span.text)) continue;
            // Set before the insertion, since insertText() uses the cursor's current character
            // format.
            cursor_.setCharFormat(formats_.format(span));
            cursor_.insertText(span.text);
        }
    }
}

void LayoutBuilder::add_image_block(const StructuredPage& page, const StructuredBlock& block,
                                    int page_number) {
    try {
        // The checks and the file write come before the cursor is touched, so an image that fails
        // in them leaves no empty paragraph behind.
        const QString extension = usable_extension(block);
        if (block.image.isEmpty()) {
            throw Failure(
                QStringLiteral("page %1: an image block holds no image data").arg(page_number));
        }
        const QString path = QDir(temp_dir_).filePath(image_file_name(page_number, extension));
        image_files_.write(path, block.image);

        cursor_.insertBlock(aligned(image_alignment(block.bbox, page.width)));
        QTextImageFormat image;
        // The format holds just the path, so the file must be in place under that name by now.
        image.setName(path);
        cursor_.insertImage(image);
        if (block.reduced) report_image_reduction(page_number, *block.reduced);
    } catch (const WriteFailure&) {
        // A full scratch disk would lose every image that follows: the import stops.
        throw;
    } catch (const std::exception& error) {
        // The other failures end here: the image is left out and the page goes on with its next
        // block.
        print_diagnostic(QStringLiteral("Image error: ") + failure_reason(error));
    }
}

QString LayoutBuilder::image_file_name(int page_number, const QString& extension) {
    // Taking at least the last number plus one keeps names apart within one millisecond, or when
    // the clock is set back: after 1000, a clock still at 1000 gives 1001. The loop then steps
    // past names already present in the folder.
    qint64 millis = std::max(QDateTime::currentMSecsSinceEpoch(), last_image_millis_ + 1);
    QString name;
    for (;; ++millis) {
        name = QStringLiteral("page_%1_img_%2.%3").arg(page_number).arg(millis).arg(extension);
        if (!QFileInfo::exists(QDir(temp_dir_).filePath(name))) break;
    }
    // Stores the number finally used, which may be ahead of the clock.
    last_image_millis_ = millis;
    return name;
}

void import_layout(LayoutEngine& engine, const QString& path, const QString& temp_dir,
                   QTextCursor& cursor) {
    std::unique_ptr<LayoutDocument> document = engine.open(path);
    const int pages = document->page_count();
    // A damaged file may open as an empty document; the plain import may still read it.
    if (pages <= 0) throw Failure(QStringLiteral("found no pages in %1").arg(path));
    // One builder serves all pages, so its record of written images and its last image number
    // carry over from page to page.
    LayoutBuilder builder(temp_dir, cursor);
    // The engine counts pages from 0, file names and messages from 1. If a page throws, the pages
    // before it are already in the document and are not taken back here.
    for (int index = 0; index < pages; ++index) builder.add_page(document->page(index), index + 1);
}

}  // namespace vellumark
