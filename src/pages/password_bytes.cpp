// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/password_bytes.h"

#include <QList>

#include <qpdf/QUtil.hh>

#include <algorithm>

namespace vellumark {

namespace {

// RFC 3454 table B.1: mapped to nothing.
bool mapped_to_nothing(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x1806 || (c >= 0x180B && c <= 0x180D) ||
           (c >= 0x200B && c <= 0x200D) || c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) ||
           c == 0xFEFF;
}

// RFC 3454 table C.1.2: non-ASCII spaces (U+200B is taken by B.1 above).
bool non_ascii_space(char32_t c) {
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

void add_once(std::vector<std::string>& list, const std::string& candidate) {
    // A linear search keeps the order of first insertion, which a sorted set would lose; the list
    // is short.
    if (std::find(list.begin(), list.end(), candidate) == list.end()) list.push_back(candidate);
}

}  // namespace

QString sasl_prepared(const QString& text) {
    QString mapped;
    mapped.reserve(text.size());
    // Whole code points, not UTF-16 units, so a character outside the basic plane reaches the
    // tables as one value instead of two surrogates.
    const QList<uint> code_points = text.toUcs4();
    for (const uint point : code_points) {
        const auto c = static_cast<char32_t>(point);
        if (mapped_to_nothing(c)) continue;
        if (non_ascii_space(c)) {
            mapped += QLatin1Char(' ');
        } else {
            mapped += QString::fromUcs4(&c, 1);
        }
    }
    // Normalising comes last, over the mapped text: a letter and a combining accent parted by a
    // soft hyphen can then compose.
    return mapped.normalized(QString::NormalizationForm_KC);
}

std::vector<std::string> password_candidates(const QString& typed) {
    std::vector<std::string> candidates;
    const std::string utf8 = typed.toStdString();
    // Order matters, as PdfDocument::open tries the candidates in turn and stops at the first that
    // opens the file. A plain ASCII password is unchanged by preparation, so the second call adds
    // nothing.
    add_once(candidates, utf8);
    add_once(candidates, sasl_prepared(typed).toStdString());
    for (const std::string& repaired : QUtil::possible_repaired_encodings(utf8)) {
        add_once(candidates, repaired);
    }
    return candidates;
}

}  // namespace vellumark
