// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vellumark {

// A typed page range; page numbers count from 1. `end` may lie beyond the document.
struct PageRange {
    qint64 start = 1;
    qint64 end = 1;
};

// Parses "{start}-{end}": exactly one "-" between two numbers of the digits 0 to 9, white space
// around each number ignored. A start of 0 is refused, since pages count from 1; an end below
// the start is accepted and selects nothing. Numbers too large to hold stand for "beyond every
// page". Throws Failure describing the expected form.
PageRange parse_page_range(const QString& text);

// The 0-based indices [first, last] of the pages a range selects in a document of
// `page_count` pages: start to min(end, page_count). first > last when it selects none.
struct PageSpan {
    int first = 0;
    int last = -1;
};
PageSpan selected_pages(const PageRange& range, int page_count);

}  // namespace vellumark
