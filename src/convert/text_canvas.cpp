// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/text_canvas.h"

#include "common/failure.h"
#include "convert/pdf_font.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

namespace vellumark {

namespace {

constexpr char16_t DIRECT_END = 0x2060;  // the table of directly drawn characters ends here
constexpr const char* PAGE_ENTRIES = "/Type/Page/MediaBox[0 0 612 792]";  // US Letter

// Characters of scripts that Qt lays out without shaping when the font prefers none, and that
// it neither hides nor moves: their glyph is the font's for the character, at its advance.
bool drawn_directly(char16_t u) {
    // The control characters from U+007F to U+009F fall between this range and the next, and so go
    // to Qt's layout.
    if (u >= 0x20 && u < 0x7f) return true;
    if (u >= 0xa0 && u < 0x300) return u != 0xad;                       // the soft hyphen is hidden
    if (u >= 0x370 && u < 0x530) return u < 0x483 || u > 0x489;         // not Cyrillic's marks
    return (u >= 0x2010 && u < 0x2028) || (u >= 0x2030 && u < 0x205f);  // punctuation
}

// Appends a glyph's two-byte code to a literal string.
void append_code(QByteArray& out, quint32 glyph) {
    // The high byte comes first, and either half may need an escape: glyph 0x0128 has the low byte
    // 0x28, an opening parenthesis, and is written as 01, a backslash and 28.
    for (const char byte : {char(glyph >> 8), char(glyph & 0xff)}) {
        switch (byte) {
            case '(':
            case ')':
            case '\\':
                out.append('\\').append(byte);
                break;
            case '\r':  // an end of line in a string is read as a line feed
                out.append("\\r");
                break;
            case '\n':
                out.append("\\n");
                break;
            default:
                out.append(byte);
        }
    }
}

}  // namespace

// The point size becomes the pixel size, so one unit of layout equals one PDF point. Pixel sizes
// are whole, so 10.5 points become 11. The font must have its size in points.
QFont canvas_scale_font(const QFont& font) {
    QFont scaled = font;
    scaled.setPixelSize(qRound(font.pointSizeF()));
    return scaled;
}

TextCanvas::TextCanvas(const QString& path, const QFont& font)
    : path_(path), file_(path), font_(canvas_scale_font(font)), metrics_(font_) {
    // Reserved first because each page dictionary names the page tree and the resources, which
    // save() can write only at the end.
    catalog_ = file_.reserve();
    page_tree_ = file_.reserve();
    resources_ = file_.reserve();
    const QRawFont primary = QRawFont::fromFont(font_);
    // The primary font must stay at index 0: shape() puts that index in its glyphs and the
    // fallback takes its missing-glyph box from there.
    fonts_.push_back(std::make_unique<PdfFont>(primary));
    missing_advance_ = primary.advancesForGlyphIndexes({0}).value(0).x();

    direct_.resize(DIRECT_END);
    QString characters;
    for (char16_t u = 0; u < DIRECT_END; ++u) {
        if (drawn_directly(u)) characters += QChar(u);
    }
    const QList<quint32> glyphs = primary.glyphIndexesForString(characters);
    const QList<QPointF> advances = primary.advancesForGlyphIndexes(glyphs);
    for (qsizetype i = 0; i < characters.size() && i < glyphs.size(); ++i) {
        // A character the font lacks gets glyph 0 here, which shape() takes as the sign to use the
        // fallback.
        direct_[characters[i].unicode()] = {glyphs[i], advances.value(i).x(), false};
    }
    new_page();
}

TextCanvas::~TextCanvas() = default;

// The index returned is also the font's name in the content streams (/F0, /F1), so fonts are only
// appended, never removed or reordered.
int TextCanvas::font_for(const QRawFont& raw) {
    for (size_t i = 0; i < fonts_.size(); ++i) {
        if (fonts_[i]->raw() == raw) return int(i);
    }
    fonts_.push_back(std::make_unique<PdfFont>(raw));
    return int(fonts_.size() - 1);
}

// The quick path works for the whole text or not at all: one character outside the table discards
// the glyphs gathered so far and lays out the full text with Qt. Surrogates lie above DIRECT_END
// and so take that way too.
TextCanvas::Shaped TextCanvas::shape(const QString& text) {
    Shaped shaped;
    shaped.glyphs.reserve(size_t(text.size()));
    PdfFont& primary = *fonts_.front();
    double x = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= DIRECT_END || direct_[u].glyph == 0) return shape_with_fallback(text);
        Direct& direct = direct_[u];
        // The flag spares a map lookup for every later occurrence; the font needs a glyph, its
        // advance and its text only once.
        if (!direct.used) {
            primary.use(direct.glyph, direct.advance, QString(c));
            direct.used = true;
        }
        shaped.glyphs.push_back({0, direct.glyph, x, 0, direct.advance});
        x += direct.advance;
    }
    shaped.width = x;
    return shaped;
}

// Qt's own choice of fonts and glyphs, so that characters the primary font lacks look as they
// do elsewhere in the program.
TextCanvas::Shaped TextCanvas::shape_with_fallback(const QString& text) {
    Shaped shaped;
    QTextLayout layout(text, font_);
    QTextOption option;
    // Without wrapping, the single line created below takes the whole text.
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    // Qt's y grows downwards from the top of the line, PDF's upwards from the baseline. With an
    // ascent of 12, a glyph at y = 12 gets 0 and a raised one at y = 9 gets 3.
    const double baseline = line.isValid() ? line.ascent() : 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont& raw = run.rawFont();
        const QList<QPointF> positions = run.positions();
        const int font = font_for(raw);
        PdfFont& pdf_font = *fonts_[size_t(font)];
        if (!pdf_font.embeddable()) {
            // A font of bitmaps alone (colour emoji, say) cannot be embedded: its glyphs take
            // their places as the primary font's missing-glyph box.
            fonts_.front()->use(0, missing_advance_);
            for (const QPointF& at : positions)
                shaped.glyphs.push_back({0, 0, at.x(), baseline - at.y(), missing_advance_});
            continue;
        }
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
        bool unknown = false;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const double advance = advances.value(i).x();
            // Must come before learn_texts(), which gives text only to glyphs already recorded.
            pdf_font.use(glyphs[i], advance);
            unknown = unknown || !pdf_font.knows_text(glyphs[i]);
            const QPointF at = positions.value(i);
            shaped.glyphs.push_back({font, glyphs[i], at.x(), baseline - at.y(), advance});
        }
        // Takes the full text, not just this run's part, and is skipped when every glyph already
        // has a text, since it shapes the text again.
        if (unknown) pdf_font.learn_texts(text);
    }
    shaped.width = metrics_.horizontalAdvance(text);
    return shaped;
}

void TextCanvas::draw(const Shaped& text, double x, double y) {
    const std::vector<Glyph>& glyphs = text.glyphs;
    // The inner loop moves i on. It takes at least one glyph, as the first matches its own font
    // and y, so the outer loop always advances.
    for (size_t i = 0; i < glyphs.size();) {
        const Glyph& first = glyphs[i];
        const PdfFont& font = *fonts_[size_t(first.font)];
        const double size = font.raw().pixelSize();
        // The font stays set across text pieces until the page ends; new_page() resets it because
        // each content stream starts without one.
        if (first.font != current_font_) {
            content_.append("/F");
            content_.append(QByteArray::number(first.font));
            content_.append(' ');
            append_number(content_, size);
            content_.append(" Tf\n");
            current_font_ = first.font;
        }
        content_.append("1 0 0 1 ");
        append_number(content_, x + first.x);
        content_.append(' ');
        append_number(content_, y + first.y);
        content_.append(" Tm");
        // One string while the glyphs follow on at their advances, kerned where they do not.
        const qsizetype start = content_.size();
        content_.append('(');
        bool adjusted = false;
        double pen = first.x;
        for (; i < glyphs.size() && glyphs[i].font == first.font && glyphs[i].y == first.y; ++i) {
            const double gap = glyphs[i].x - pen;
            if (std::abs(gap) > 1e-6) {
                content_.append(')');
                // TJ subtracts its numbers, in thousandths of the font size, from the position: a
                // gap of 0.5 at size 10 gives -50, which moves the next glyph right.
                append_number(content_, -gap * 1000 / size);
                content_.append('(');
                adjusted = true;
            }
            append_code(content_, glyphs[i].index);
            // Taken from the glyph's laid-out position rather than summed up, so small gaps left
            // unadjusted do not pile up unnoticed.
            pen = glyphs[i].x + glyphs[i].advance;
        }
        if (adjusted) {
            // Whether an array is needed is known only now, so the bracket goes in before the
            // string already written: (A)-50(B) becomes [(A)-50(B)]TJ.
            content_.insert(start, '[');
            content_.append(")]TJ\n");
        } else {
            content_.append(")Tj\n");
        }
    }
}

void TextCanvas::finish_page() {
    content_.append("ET\n");
    const int contents = file_.reserve();
    file_.write_stream(contents, {content_.constData(), size_t(content_.size())});
    const int page = file_.reserve();
    file_.write_object(page, std::string("<<") + PAGE_ENTRIES + "/Parent " +
                                 std::to_string(page_tree_) + " 0 R/Resources " +
                                 std::to_string(resources_) + " 0 R/Contents " +
                                 std::to_string(contents) + " 0 R>>");
    pages_.push_back(page);
}

void TextCanvas::new_page() {
    // An open page holds at least its "BT" line, so content is empty only at the constructor's
    // call, where there is no page to finish.
    if (!content_.isEmpty()) finish_page();
    content_.clear();
    content_.append("BT\n");
    current_font_ = -1;
}

// The last page is finished first, then the fonts, whose subsets need every glyph drawn, and then
// the objects that refer to them. The canvas is done after this call.
void TextCanvas::save() {
    finish_page();
    std::string fonts;
    for (size_t i = 0; i < fonts_.size(); ++i) {
        // PdfFont::write() needs at least one glyph, and a text drawn wholly by fallback may leave
        // the primary font unused. Names keep the original index, so skipping one does not shift
        // the others.
        if (!fonts_[i]->used()) continue;
        const int number = fonts_[i]->write(file_);
        if (number == 0) {
            // Thrown before finish(), so the output is not committed.
            throw Failure(QStringLiteral("Cannot write %1: the font %2 could not be embedded")
                              .arg(path_, fonts_[i]->raw().familyName()));
        }
        fonts += "/F" + std::to_string(i) + ' ' + std::to_string(number) + " 0 R";
    }
    file_.write_object(resources_, "<</Font<<" + fonts + ">>>>");
    std::string kids;
    for (const int page : pages_) kids += std::to_string(page) + " 0 R ";
    file_.write_object(page_tree_, "<</Type/Pages/Count " + std::to_string(pages_.size()) +
                                       "/Kids[" + kids + "]>>");
    file_.write_object(catalog_, "<</Type/Catalog/Pages " + std::to_string(page_tree_) + " 0 R>>");
    file_.finish(catalog_);
}

}  // namespace vellumark
