// SPDX-License-Identifier: GPL-3.0-or-later
#include "textconv/json_text.h"

namespace vellumark {

// Copies the text in runs: `run` marks the first byte not yet copied, and a byte that needs an
// escape flushes the run before it and moves `run` past itself. Nothing checks the UTF-8, so
// malformed input goes out malformed.
void append_json_string(QByteArray& out, std::string_view utf8) {
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Unsigned, because where char is signed a byte of 0x80 or more would compare below 0x20
        // and be escaped.
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out.append(utf8.data() + run, static_cast<qsizetype>(i - run));
        run = i + 1;
        out.push_back('\\');
        switch (byte) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '\b':
                out.push_back('b');
                break;
            case '\f':
                out.push_back('f');
                break;
            case '\n':
                out.push_back('n');
                break;
            case '\r':
                out.push_back('r');
                break;
            case '\t':
                out.push_back('t');
                break;
            default:
                out.append("u00", 3);
                out.push_back(HEX_DIGITS[byte >> 4]);
                out.push_back(HEX_DIGITS[byte & 0xF]);
        }
    }
    out.append(utf8.data() + run, static_cast<qsizetype>(utf8.size() - run));
    out.push_back('"');
}

}  // namespace vellumark
