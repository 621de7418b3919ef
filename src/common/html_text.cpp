// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/html_text.h"

#include <algorithm>

namespace vellumark {

QString html_to_text(const QString& html) {
    // The matches of "<[^<]+?>", found by hand: the regular-expression engine gives up without a
    // word on a stretch of several million characters (an image inlined as a data URL), which would
    // leave every later tag in place. A match is a "<", the shortest run of one or more
    // characters that are not "<", and a ">".
    QString text;
    text.reserve(html.size());
    const QChar* const begin = html.constData();
    const QChar* const end = begin + html.size();
    const QChar* copied = begin;
    const QChar* at = std::find(begin, end, QLatin1Char('<'));
    while (at != end) {
        const QChar* run = at + 1;
        if (run == end) break;
        if (*run == QLatin1Char('<')) {
            at = run;
            continue;
        }
        const QChar* stop = std::find_if(
            run + 1, end, [](QChar c) { return c == QLatin1Char('>') || c == QLatin1Char('<'); });
        if (stop == end) break;
        if (*stop == QLatin1Char('<')) {
            at = stop;
            continue;
        }
        text.append(copied, at - copied);
        copied = stop + 1;
        at = std::find(copied, end, QLatin1Char('<'));
    }
    text.append(copied, end - copied);
    return text;
}

}  // namespace vellumark
