// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/pdf_font.h"

#include "convert/pdf_file.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <QCryptographicHash>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vellumark {

namespace {

constexpr int BFCHAR_BLOCK = 100;   // entries a CMap block may hold
constexpr qsizetype MAX_TEXT = 64;  // UTF-16 units a glyph's text may hold in a ToUnicode map

// A face's tables, read from Qt's font as HarfBuzz asks for them. Each stays until the face
// goes: the subsetter of HarfBuzz 6 reads some table data after it has let go of the blob.
struct FontTables {
    QRawFont raw;
    std::map<hb_tag_t, QByteArray> tables;
};

hb_blob_t* font_table(hb_face_t*, hb_tag_t tag, void* user) {
    auto* font = static_cast<FontTables*>(user);
    auto at = font->tables.find(tag);
    if (at == font->tables.end()) {
        char name[5];
        hb_tag_to_string(tag, name);
        name[4] = 0;
        at = font->tables.emplace(tag, font->raw.fontTable(name)).first;
    }
    if (at->second.isEmpty()) return nullptr;
    return hb_blob_create(at->second.constData(), unsigned(at->second.size()),
                          HB_MEMORY_MODE_READONLY, nullptr, nullptr);
}

struct HbDeleter {
    void operator()(hb_subset_input_t* p) const { hb_subset_input_destroy(p); }
    void operator()(hb_subset_plan_t* p) const { hb_subset_plan_destroy(p); }
    void operator()(hb_face_t* p) const { hb_face_destroy(p); }
    void operator()(hb_blob_t* p) const { hb_blob_destroy(p); }
    void operator()(hb_buffer_t* p) const { hb_buffer_destroy(p); }
};
template <typename T>
using HbPointer = std::unique_ptr<T, HbDeleter>;

void append_hex4(std::string& out, unsigned value) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(value >> shift) & 0xf];
}

std::string number(double value) {
    QByteArray text;
    append_number(text, value);
    return text.toStdString();
}

qint16 big_endian_16(const QByteArray& table, qsizetype at) {
    if (at + 2 > table.size()) return 0;
    return qint16((uchar(table[at]) << 8) | uchar(table[at + 1]));
}

// The font's PostScript name, reduced to what a PDF name holds without escapes.
std::string postscript_name(hb_face_t* face, const QRawFont& raw) {
    char name[128];
    unsigned length = sizeof name;
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length, name);
    std::string kept;
    const QByteArray fallback = raw.familyName().toLatin1();
    for (const char c : length > 0 ? std::string(name, length) : fallback.toStdString()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            kept += c;
    }
    return kept.empty() ? std::string("Font") : kept;
}

// Six capitals that tell this subset from others of the same font, as PDF's subset names have.
std::string subset_tag(const std::string& name, const std::map<quint32, double>& widths) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArrayView(name.data(), qsizetype(name.size())));
    for (const auto& [glyph, width] : widths) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&glyph), sizeof glyph));
    }
    const QByteArray digest = hash.result();
    std::string tag;
    for (int i = 0; i < 6; ++i) tag += char('A' + uchar(digest[i]) % 26);
    return tag;
}

// The widths a little above the advances, by less than a millionth of a unit: a reader adds
// them up in floating point and would otherwise place a glyph that lies exactly on a pixel's
// edge (x = 90 at 100 dpi, say) just before it.
// Where the run of one script that begins at `from` ends; common and inherited characters
// (spaces, punctuation, combining marks) go with the script before them.
qsizetype script_run_end(const QString& text, qsizetype from) {
    QChar::Script script = QChar::Script_Common;
    for (qsizetype at = from; at < text.size();) {
        const bool pair = text[at].isHighSurrogate() && at + 1 < text.size();
        const char32_t code =
            pair ? QChar::surrogateToUcs4(text[at], text[at + 1]) : text[at].unicode();
        const QChar::Script own = QChar::script(code);
        if (own != QChar::Script_Common && own != QChar::Script_Inherited) {
            if (script != QChar::Script_Common && own != script) return at;
            script = own;
        }
        at += pair ? 2 : 1;
    }
    return text.size();
}

std::string widths_array(const std::map<quint32, double>& widths) {
    std::string array = "[";
    qint64 previous = -2;
    for (const auto& [glyph, width] : widths) {
        if (qint64(glyph) != previous + 1) {
            if (previous >= 0) array += "]";
            array += std::to_string(glyph) + "[";
        } else {
            array += ' ';
        }
        array += number(std::ceil(width * 1e6 + 0.5) / 1e6);
        previous = glyph;
    }
    if (previous >= 0) array += "]";
    return array + "]";
}

}  // namespace

PdfFont::PdfFont(const QRawFont& raw)
    : raw_(raw),
      embeddable_(!raw.fontTable("glyf").isEmpty() || !raw.fontTable("CFF ").isEmpty()) {}

PdfFont::~PdfFont() {
    if (shaper_) hb_font_destroy(shaper_);
    if (face_) hb_face_destroy(face_);
}

hb_face_t* PdfFont::face() const {
    if (!face_) {
        face_ = hb_face_create_for_tables(font_table, new FontTables{raw_, {}}, [](void* tables) {
            delete static_cast<FontTables*>(tables);
        });
    }
    return face_;
}

void PdfFont::use(quint32 glyph, double advance, const QString& text) {
    const auto [at, added] = glyphs_.try_emplace(glyph, Glyph{advance, text});
    if (!added && at->second.text.isEmpty()) at->second.text = text;
}

bool PdfFont::knows_text(quint32 glyph) const {
    const auto at = glyphs_.find(glyph);
    return at != glyphs_.end() && !at->second.text.isEmpty();
}

void PdfFont::learn(quint32 glyph, const QString& text) {
    if (glyph == 0) return;  // the missing-glyph box stands for whatever the font lacks
    const auto at = glyphs_.find(glyph);
    if (at != glyphs_.end() && at->second.text.isEmpty() && text.size() <= MAX_TEXT)
        at->second.text = text;
}

void PdfFont::learn_texts(const QString& run) {
    if (!shaper_) shaper_ = hb_font_create(face());
    // A character's own glyph first, then the glyphs that shaping makes of several.
    for (qsizetype i = 0; i < run.size();) {
        const qsizetype length = run[i].isHighSurrogate() && i + 1 < run.size() ? 2 : 1;
        const QString character = run.mid(i, length);
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(shaper_, character.toUcs4().value(0), &glyph))
            learn(glyph, character);
        i += length;
    }
    // A script at a time, as Qt shapes the text.
    for (qsizetype from = 0; from < run.size();) {
        const qsizetype to = script_run_end(run, from);
        learn_shaped(run, from, to);
        from = to;
    }
}

void PdfFont::learn_shaped(const QString& run, qsizetype from, qsizetype to) {
    const HbPointer<hb_buffer_t> buffer(hb_buffer_create());
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const uint16_t*>(run.utf16()),
                        int(run.size()), unsigned(from), int(to - from));
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(shaper_, buffer.get(), nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    // A cluster runs from its first character to the next cluster's, in the text's order
    // whatever the direction of the glyphs.
    std::map<unsigned, std::vector<hb_codepoint_t>> clusters;
    for (unsigned i = 0; i < count; ++i) clusters[infos[i].cluster].push_back(infos[i].codepoint);
    // The characters of a cluster that none of its glyphs stands for yet go to its first glyph
    // without a text: a conjunct takes the letters it joins, but a letter drawn in it on its
    // own glyph is not read twice.
    for (auto cluster = clusters.begin(); cluster != clusters.end(); ++cluster) {
        const auto next = std::next(cluster);
        const unsigned first = cluster->first;
        QString left =
            run.mid(first, (next == clusters.end() ? unsigned(to) : next->first) - first);
        const Glyph* unknown = nullptr;
        hb_codepoint_t unknown_index = 0;
        for (const hb_codepoint_t index : cluster->second) {
            const auto glyph = glyphs_.find(index);
            if (glyph == glyphs_.end()) continue;
            if (!glyph->second.text.isEmpty()) {
                const qsizetype at = left.indexOf(glyph->second.text);
                if (at >= 0) left.remove(at, glyph->second.text.size());
            } else if (!unknown) {
                unknown = &glyph->second;
                unknown_index = index;
            }
        }
        if (unknown && !left.isEmpty()) learn(unknown_index, left);
    }
}

int PdfFont::write(PdfFile& file) const {
    if (!embeddable_) return 0;
    hb_face_t* source = face();
    const bool cff = !raw_.fontTable("CFF ").isEmpty();

    const HbPointer<hb_subset_input_t> input(hb_subset_input_create_or_fail());
    if (!input) return 0;
    hb_set_t* glyph_set = hb_subset_input_glyph_set(input.get());
    hb_set_add(glyph_set, 0);
    for (const auto& [glyph, use] : glyphs_) hb_set_add(glyph_set, glyph);
    // The PDF selects glyphs by index: a character map and layout rules would only take room.
    hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "kern", "BASE", "JSTF", "vhea", "vmtx", "VORG",
                            "DSIG", "hdmx", "LTSH", "VDMX", "gasp", "name", "post"}) {
        hb_set_add(dropped, hb_tag_from_string(tag, 4));
    }
    // A CFF program is read through its charset, which keeps every glyph at its index only
    // when the indexes stay; TrueType glyphs are renumbered and found through CIDToGIDMap.
    hb_subset_input_set_flags(
        input.get(),
        HB_SUBSET_FLAGS_NO_HINTING | (cff ? HB_SUBSET_FLAGS_RETAIN_GIDS : HB_SUBSET_FLAGS_DEFAULT));
    const HbPointer<hb_subset_plan_t> plan(hb_subset_plan_create_or_fail(source, input.get()));
    if (!plan) return 0;
    const HbPointer<hb_face_t> subset(hb_subset_plan_execute_or_fail(plan.get()));
    if (!subset) return 0;
    const HbPointer<hb_blob_t> program(hb_face_reference_blob(subset.get()));
    unsigned program_size = 0;
    const char* program_data = hb_blob_get_data(program.get(), &program_size);
    if (program_size == 0) return 0;

    const double scale = 1000.0 / raw_.pixelSize();
    std::map<quint32, double> widths;
    for (const auto& [glyph, use] : glyphs_) widths[glyph] = use.advance * scale;
    const std::string name =
        subset_tag(postscript_name(source, raw_), widths) + '+' + postscript_name(source, raw_);

    const int type0 = file.reserve();
    const int cid_font = file.reserve();
    const int descriptor = file.reserve();
    const int font_file = file.reserve();
    const int to_unicode = file.reserve();
    const int cid_to_gid = cff ? 0 : file.reserve();

    file.write_object(type0, "<</Type/Font/Subtype/Type0/BaseFont/" + name +
                                 "/Encoding/Identity-H/DescendantFonts[" +
                                 std::to_string(cid_font) + " 0 R]/ToUnicode " +
                                 std::to_string(to_unicode) + " 0 R>>");
    std::string cid = "<</Type/Font/Subtype/" + std::string(cff ? "CIDFontType0" : "CIDFontType2") +
                      "/BaseFont/" + name +
                      "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
                      "/FontDescriptor " +
                      std::to_string(descriptor) + " 0 R/DW 0/W " + widths_array(widths);
    if (!cff) cid += "/CIDToGIDMap " + std::to_string(cid_to_gid) + " 0 R";
    file.write_object(cid_font, cid + ">>");

    const QByteArray head = raw_.fontTable("head");
    const double unit = 1000.0 / raw_.unitsPerEm();
    const auto box = [&](qsizetype at) { return number(big_endian_16(head, at) * unit); };
    file.write_object(descriptor, "<</Type/FontDescriptor/FontName/" + name + "/Flags 4/FontBBox[" +
                                      box(36) + ' ' + box(38) + ' ' + box(40) + ' ' + box(42) +
                                      "]/ItalicAngle 0/Ascent " + number(raw_.ascent() * scale) +
                                      "/Descent " + number(-raw_.descent() * scale) +
                                      "/CapHeight " + number(raw_.capHeight() * scale) +
                                      "/StemV 80/" + (cff ? "FontFile3 " : "FontFile2 ") +
                                      std::to_string(font_file) + " 0 R>>");
    file.write_stream(font_file, {program_data, program_size},
                      cff ? "/Subtype/OpenType" : "/Length1 " + std::to_string(program_size));

    std::string cmap =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
        "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    std::vector<std::pair<quint32, const QString*>> texts;
    for (const auto& [glyph, use] : glyphs_) {
        if (!use.text.isEmpty()) texts.emplace_back(glyph, &use.text);
    }
    for (size_t from = 0; from < texts.size(); from += BFCHAR_BLOCK) {
        const size_t to = std::min(texts.size(), from + BFCHAR_BLOCK);
        cmap += std::to_string(to - from) + " beginbfchar\n";
        for (size_t i = from; i < to; ++i) {
            cmap += '<';
            append_hex4(cmap, texts[i].first);
            cmap += "><";
            for (const QChar c : *texts[i].second) append_hex4(cmap, c.unicode());
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    file.write_stream(to_unicode, cmap);

    if (!cff) {
        const hb_map_t* renumbered = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
        std::string map(size_t(glyphs_.rbegin()->first + 1) * 2, '\0');
        for (const auto& [glyph, use] : glyphs_) {
            const hb_codepoint_t now = hb_map_get(renumbered, glyph);
            map[glyph * 2] = char(now >> 8);
            map[glyph * 2 + 1] = char(now & 0xff);
        }
        file.write_stream(cid_to_gid, map);
    }
    return type0;
}

}  // namespace vellumark
