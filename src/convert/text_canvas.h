// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "convert/pdf_file.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>
#include <QString>

#include <memory>
#include <vector>

namespace vellumark {

class PdfFont;

// `font` as the canvas measures and draws it: one pixel is one point.
QFont canvas_scale_font(const QFont& font);

// A PDF of US Letter pages on which text is drawn in one font, with the system's fallback fonts
// for the characters it lacks, each embedded as a subset. Measures as QFontMetricsF does for
// canvas_scale_font(font). The file appears at its path only when save() succeeds; the
// constructor throws Failure when the path cannot be written, save() Failure or WriteFailure.
class TextCanvas {
public:
    struct Glyph {
        int font;       // of the canvas's fonts
        quint32 index;  // in that font
        double x;       // from the text's start
        double y;       // above its baseline
        double advance;
    };
    // A text as it is drawn.
    struct Shaped {
        std::vector<Glyph> glyphs;
        double width = 0;
    };

    TextCanvas(const QString& path, const QFont& font);
    ~TextCanvas();
    TextCanvas(const TextCanvas&) = delete;
    TextCanvas& operator=(const TextCanvas&) = delete;

    // `text` holds no tab or other control character.
    Shaped shape(const QString& text);
    // Draws with the baseline starting at (x, y), in points from the page's lower-left corner.
    void draw(const Shaped& text, double x, double y);
    void draw(const QString& text, double x, double y) { draw(shape(text), x, y); }
    void new_page();
    // Finishes the page under way and writes the file.
    void save();

private:
    struct Direct {  // a character the primary font draws without shaping
        quint32 glyph = 0;
        double advance = 0;
        bool used = false;
    };

    Shaped shape_with_fallback(const QString& text);
    int font_for(const QRawFont& raw);
    void finish_page();

    QString path_;
    PdfFile file_;
    QFont font_;
    QFontMetricsF metrics_;
    std::vector<std::unique_ptr<PdfFont>> fonts_;  // the primary font first
    std::vector<Direct> direct_;                   // by UTF-16 code unit
    double missing_advance_ = 0;                   // of the primary font's missing-glyph box
    std::vector<int> pages_;
    QByteArray content_;  // of the page under way
    int current_font_ = -1;
    int catalog_, page_tree_, resources_;
};

}  // namespace vellumark
