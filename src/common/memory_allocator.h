// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vellumark {

// Sets up the C library's allocator for how this program uses memory; called once at start,
// before the toolkit. qpdf makes and frees a great many small objects for every PDF it reads:
// glibc keeps such freed blocks in "fast bins" and, whenever a large block is freed, merges
// all of them back (malloc_consolidate), which cost a fifth of a merge's time. Without fast
// bins the small blocks still go through the per-thread cache. Does nothing elsewhere.
void tune_memory_allocator();

}  // namespace vellumark
