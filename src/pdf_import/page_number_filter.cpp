// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/page_number_filter.h"

#include <QRegularExpression>

#include <array>

namespace vellumark {

namespace {

QRegularExpression anchored(const QString& pattern, bool ignore_case) {
    // Without this option \d and \s match ASCII characters only, so a number in Arabic-Indic
    // digits would not pass.
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (ignore_case) options |= QRegularExpression::CaseInsensitiveOption;
    // \A...\z rather than ^...$: "$" would also accept a text ending in a line feed.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern), options);
}

}  // namespace

bool is_page_number(const QString& text) {
    // Built on the first call and kept for later ones. The words take exactly one space between
    // them, so "Page  3" with two fails, while the dashed form takes any white space or none:
    // "-3-" passes.
    static const std::array<QRegularExpression, 5> PAGE_NUMBER_PATTERNS = {
        anchored(QStringLiteral("\\d+"), false),
        anchored(QStringLiteral("Page \\d+"), true),
        anchored(QStringLiteral("Page \\d+ of \\d+"), true),
        anchored(QStringLiteral("\\d+ of \\d+"), true),
        anchored(QStringLiteral("-\\s*\\d+\\s*-"), false),
    };
    // Each pattern must cover the whole text, so their order does not affect the result: "Page 3
    // of 10" fails the second and passes the third.
    for (const QRegularExpression& pattern : PAGE_NUMBER_PATTERNS) {
        if (pattern.match(text).hasMatch()) return true;
    }
    return false;
}

}  // namespace vellumark
