// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/memory_allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vellumark {

// Turns off glibc's fastbins, which keep small freed blocks unmerged; without glibc, does nothing.
void tune_memory_allocator() {
#if defined(__GLIBC__)
    ::mallopt(M_MXFAST, 0);
#endif
}

}  // namespace vellumark
