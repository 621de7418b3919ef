// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vellumark {

// `html` with every match of the regular expression "<[^<]+?>" removed, found from left to
// right without overlapping; nothing else changes.
QString html_to_text(const QString& html);

// `text` with each character reference replaced by the characters it stands for, in one pass
// from left to right (so "&amp;lt;" gives "&lt;"): HTML's named references, with their ";", and
// the numeric "&#" digits ";" and "&#x" hex digits ";". As in HTML, a number for no character
// (0, a surrogate, beyond U+10FFFF) gives U+FFFD and one from 0x80 to 0x9F the character that
// Windows-1252 has there. An "&" that starts no such reference (an unknown name, a missing
// ";") stays as it is.
QString decode_character_references(const QString& text);

}  // namespace vellumark
