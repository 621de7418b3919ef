// SPDX-License-Identifier: GPL-3.0-or-later
// The Text Convert path as the tab drives it: the first byte picks the pair of formats, the rest
// is the file, read as strict UTF-8 and converted.
#include "common/failure.h"
#include "common/text_file.h"
#include "fuzz_support.h"
#include "textconv/text_conversions.h"

namespace vellumark::fuzz {

void fuzz_one(const QByteArray& input) {
    if (input.isEmpty()) return;
    const qsizetype count = TEXT_FORMATS.size();
    const auto pick = static_cast<unsigned char>(input[0]);
    const QString& from = TEXT_FORMATS[pick % count];
    const QString& to = TEXT_FORMATS[(pick / count) % count];
    const QString origin = QStringLiteral("input");
    try {
        const QString text = decode_text(input.mid(1), origin);
        const QByteArray converted = convert_text(from, to, text, origin);
        const bool changes =
            (from == FORMAT_MD && to == FORMAT_HTML) || (from == FORMAT_HTML && to == FORMAT_TXT) ||
            (from == FORMAT_CSV && to == FORMAT_JSON) || (from == FORMAT_JSON && to == FORMAT_CSV);
        if (!changes) require(converted == text.toUtf8(), "a copying pair changed the text");
    } catch (const Failure&) {
    }
}

}  // namespace vellumark::fuzz
