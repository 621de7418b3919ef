// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRawFont>
#include <QString>

#include <map>

struct hb_face_t;
struct hb_font_t;

namespace vellumark {

class PdfFile;

// One font of a PDF canvas: the glyphs drawn with it, their advances and the text each stands
// for, embedded at the end as a subset (TrueType as CIDFontType2, CFF-flavoured OpenType as
// CIDFontType0) under Identity-H, so that a code in a content stream is the font's glyph index
// and the ToUnicode map keeps the text searchable.
class PdfFont {
public:
    explicit PdfFont(const QRawFont& raw);
    ~PdfFont();
    PdfFont(const PdfFont&) = delete;
    PdfFont& operator=(const PdfFont&) = delete;

    const QRawFont& raw() const { return raw_; }
    bool used() const { return !glyphs_.empty(); }
    // False for a font without outlines (of bitmaps alone), which a PDF cannot embed.
    bool embeddable() const { return embeddable_; }
    // Records a glyph as drawn, with its advance in pixels of the raw font and, when known, its
    // text; a glyph's first text stays.
    void use(quint32 glyph, double advance, const QString& text = {});
    bool knows_text(quint32 glyph) const;
    // Gives the glyphs that shaping `run` with this font yields and that have no text yet the
    // characters of their clusters.
    void learn_texts(const QString& run);

    // Writes the font's objects and returns the number of its Type0 font dictionary; 0 when the
    // font could not be subset. Only for a font that was used.
    int write(PdfFile& file) const;

private:
    struct Glyph {
        double advance = 0;
        QString text;
    };

    hb_face_t* face() const;
    void learn(quint32 glyph, const QString& text);
    void learn_shaped(const QString& run, qsizetype from, qsizetype to);

    QRawFont raw_;
    bool embeddable_;
    mutable hb_face_t* face_ = nullptr;
    hb_font_t* shaper_ = nullptr;
    std::map<quint32, Glyph> glyphs_;
};

}  // namespace vellumark
