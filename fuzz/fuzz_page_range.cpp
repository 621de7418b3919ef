// SPDX-License-Identifier: GPL-3.0-or-later
// The page-range parser on arbitrary text, and the pages a parsed range selects.
#include "common/failure.h"
#include "fuzz_support.h"
#include "pages/page_range.h"

#include <QStringList>

namespace vellumark::fuzz {

namespace {

// The accepted form, checked independently: one "-" between two runs of ASCII digits, with
// white space around each, and a start other than zero.
bool has_range_form(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char('-'));
    if (pieces.size() != 2) return false;
    for (const QString& piece : pieces) {
        const QString digits = piece.trimmed();
        if (digits.isEmpty()) return false;
        for (const QChar c : digits) {
            if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9'))) return false;
        }
    }
    const QString start = pieces[0].trimmed();
    return start.count(QLatin1Char('0')) != start.size();
}

}  // namespace

void fuzz_one(const QByteArray& input) {
    const QString text = QString::fromUtf8(input);
    PageRange range;
    try {
        range = parse_page_range(text);
    } catch (const Failure&) {
        require(!has_range_form(text), "a well-formed range refused");
        return;
    }
    require(has_range_form(text), "a malformed range accepted");
    require(range.start >= 1 && range.end >= 0, "numbers out of their range");
    for (const int page_count : {0, 1, 2, 7, 1000, 2147483647}) {
        const PageSpan span = selected_pages(range, page_count);
        if (span.first > span.last) continue;
        require(span.first == range.start - 1, "span starts elsewhere than the range");
        require(span.first >= 0 && span.last < page_count, "span outside the document");
        require(span.last <= range.end - 1, "span beyond the range's end");
    }
}

}  // namespace vellumark::fuzz
