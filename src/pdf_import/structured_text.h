// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/document_images.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace vellumark {

// One page's structured text as the layout engine reports it. Coordinates are points, x to the
// right from the page's left edge, y downwards from its top edge. Fields that an engine may leave
// out are optional, so that every rule of the layout import can be driven without a PDF.

// One colour component. Whole numbers and fractions are told apart: 1 means 1 of 255, 1.0 means
// full intensity.
using ColorComponent = std::variant<long long, double>;

// Either 0xRRGGBB packed in one integer, or a sequence of components (fractions 0..1 or 0..255).
using SpanColor = std::variant<long long, std::vector<ColorComponent>>;

struct StructuredSpan {
    QString text;
    QString font;
    std::optional<double> size;
    std::optional<SpanColor> color;
    std::optional<int> flags;  // 2 = italic, 16 = bold
};

struct StructuredLine {
    std::vector<StructuredSpan> spans;
};

struct StructuredBlock {
    int type = 0;                               // 0 = text, 1 = image, anything else is passed over
    std::optional<std::array<double, 4>> bbox;  // x0, y0, x1, y1
    std::vector<StructuredLine> lines;          // text blocks
    QByteArray image;                           // image blocks: encoded file data
    std::optional<QString> ext;                 // image blocks: extension without the dot
    // Image blocks whose image is larger than MOST_DOCUMENT_IMAGE_PIXELS: the image's size in
    // the PDF and the smaller size `image` holds it at.
    std::optional<ImageReduction> reduced;
};

struct StructuredPage {
    double width = 0;
    double height = 0;
    // Sorted by position: top of the page first within each column, columns left to right.
    std::vector<StructuredBlock> blocks;
};

}  // namespace vellumark
