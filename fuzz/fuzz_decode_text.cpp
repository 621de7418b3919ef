// SPDX-License-Identifier: GPL-3.0-or-later
// decode_text on arbitrary bytes: it must accept exactly the well-formed UTF-8 texts and give
// back their characters with CR LF and lone CR turned into LF, a leading byte-order mark kept.
// checked_utf8_text, which does the same without UTF-16, must agree with it on every input.
#include "common/failure.h"
#include "common/text_file.h"
#include "fuzz_support.h"

namespace vellumark::fuzz {

void fuzz_one(const QByteArray& input) {
    const bool valid = is_strict_utf8(input);
    QByteArray utf8;
    bool utf8_accepted = true;
    try {
        utf8 = checked_utf8_text(input, QStringLiteral("input"));
    } catch (const Failure&) {
        utf8_accepted = false;
    }
    require(utf8_accepted == valid, "checked_utf8_text disagrees with the UTF-8 oracle");

    QString text;
    try {
        text = decode_text(input, QStringLiteral("input"));
    } catch (const Failure&) {
        require(!valid, "well-formed UTF-8 refused");
        return;
    }
    require(valid, "malformed UTF-8 accepted");
    QByteArray expected = input;
    expected.replace("\r\n", "\n").replace('\r', '\n');
    require(text.toUtf8() == expected, "characters changed beyond the line breaks");
    require(utf8 == expected, "checked_utf8_text changed characters beyond the line breaks");
}

}  // namespace vellumark::fuzz
