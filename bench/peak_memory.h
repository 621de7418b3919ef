// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>

namespace vellumark::bench {

// The resident high-water mark of this process in bytes, or -1 where /proc does not tell it.
inline long long peak_rss_bytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    long long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib < 0 ? -1 : kib * 1024;
}

}  // namespace vellumark::bench
