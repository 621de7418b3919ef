// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/open_files.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>

namespace vellumark {

namespace {

// Files kept free for what else the program opens while a task holds its budget.
constexpr long long RESERVED_FILES = 64;
// What is assumed open when the system does not tell.
constexpr long long ASSUMED_OPEN_FILES = 64;

// The number of open file descriptors, or -1 where /proc does not list them.
long long open_file_count() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    long long count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(folder);
    return count - 1;  // the listing's own
}

}  // namespace

void raise_open_file_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

int open_file_budget() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    const long long soft =
        limit.rlim_cur == RLIM_INFINITY ? LLONG_MAX / 2 : static_cast<long long>(limit.rlim_cur);
    const long long open = open_file_count();
    const long long free = soft - (open >= 0 ? open : ASSUMED_OPEN_FILES) - RESERVED_FILES;
    return static_cast<int>(std::clamp<long long>(free, 2, INT_MAX));
}

}  // namespace vellumark
