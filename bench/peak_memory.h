// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/resource.h>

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

// The largest resident high-water mark of the child processes that have ended and been waited
// for, in bytes (Linux counts it in KiB); 0 when there were none.
inline long long children_peak_rss_bytes() {
    rusage usage{};
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return -1;
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

}  // namespace vellumark::bench
