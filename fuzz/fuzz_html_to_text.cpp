// SPDX-License-Identifier: GPL-3.0-or-later
// The tag removal of HTML to text and of Markdown to PDF against the regular expression it
// stands for: every match of "<[^<]+?>" removed. (The expression itself gives up on a match of
// millions of characters, far beyond the lengths fuzzed here.)
#include "common/html_text.h"
#include "fuzz_support.h"

#include <QRegularExpression>

namespace vellumark::fuzz {

void fuzz_one(const QByteArray& input) {
    static const QRegularExpression TAG(QStringLiteral("<[^<]+?>"));
    const QString html = QString::fromUtf8(input);
    QString expected = html;
    expected.remove(TAG);
    require(html_to_text(html) == expected, "html_to_text differs from the expression");
}

}  // namespace vellumark::fuzz
