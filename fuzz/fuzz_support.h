// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the libFuzzer targets. Each target defines fuzz_one; fuzz_main.cpp holds
// libFuzzer's entry point, which hands it every input.
#pragma once

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace vellumark::fuzz {

// Runs one input through the code under test. Only Failure may leave it as an expected outcome.
void fuzz_one(const QByteArray& input);

// Aborts with `what` when `holds` is false, so that libFuzzer records the input.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF),
// written from the Unicode table of well-formed byte sequences as an independent oracle.
inline bool is_strict_utf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* const end = p + bytes.size();
    const auto in = [](unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; };
    while (p != end) {
        const unsigned char b = *p;
        const auto left = end - p;
        if (b < 0x80) {
            ++p;
        } else if (in(b, 0xC2, 0xDF)) {
            if (left < 2 || !in(p[1], 0x80, 0xBF)) return false;
            p += 2;
        } else if (in(b, 0xE0, 0xEF)) {
            const unsigned lo = b == 0xE0 ? 0xA0 : 0x80;
            const unsigned hi = b == 0xED ? 0x9F : 0xBF;
            if (left < 3 || !in(p[1], lo, hi) || !in(p[2], 0x80, 0xBF)) return false;
            p += 3;
        } else if (in(b, 0xF0, 0xF4)) {
            const unsigned lo = b == 0xF0 ? 0x90 : 0x80;
            const unsigned hi = b == 0xF4 ? 0x8F : 0xBF;
            if (left < 4 || !in(p[1], lo, hi) || !in(p[2], 0x80, 0xBF) || !in(p[3], 0x80, 0xBF)) {
                return false;
            }
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace vellumark::fuzz
