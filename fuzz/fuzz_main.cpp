// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer's entry point, shared by every target.
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy, so that a read past the end of the input is a read past a heap block ASan guards.
    vellumark::fuzz::fuzz_one(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
