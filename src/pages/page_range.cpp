// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/page_range.h"

#include "common/failure.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace vellumark {

namespace {

// Turns typed text into a page range, then fits that range to a document. Parsing checks form
// alone and needs no page count; selected_pages applies the count later and moves to 0-based
// indices.
const QString RANGE_FORM = QStringLiteral("enter two page numbers joined by \"-\", such as 1-5");

[[noreturn]] void refuse(const QString& why) {
    throw Failure(QStringLiteral("Invalid page range: %1").arg(why));
}

qint64 page_number(const QString& piece) {
    const QString digits = piece.trimmed();
    if (digits.isEmpty()) refuse(RANGE_FORM);
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) refuse(RANGE_FORM);
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // With digits alone left, conversion can fail just by overflow, so the largest value stands
    // in.
    return ok ? value : std::numeric_limits<qint64>::max();
}

}  // namespace

PageRange parse_page_range(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char('-'));
    if (pieces.size() != 2) refuse(RANGE_FORM);
    PageRange range{page_number(pieces[0]), page_number(pieces[1])};
    if (range.start == 0) refuse(QStringLiteral("pages are counted from 1"));
    return range;
}

PageSpan selected_pages(const PageRange& range, int page_count) {
    const qint64 last = std::min<qint64>(range.end, page_count);
    // Returning before the casts keeps a huge start out of int. With 10 pages, 3-99 gives {2, 9}
    // and 12-15 gives the empty {0, -1}.
    if (range.start > last) return {};
    return {static_cast<int>(range.start - 1), static_cast<int>(last - 1)};
}

}  // namespace vellumark
