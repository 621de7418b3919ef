// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/text_sources.h"

#include "common/markdown.h"

#include <QRegularExpression>

namespace vellumark {

QStringList text_lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

QString strip_markup(const QString& html) {
    static const QRegularExpression TAG(QStringLiteral("<[^<]+?>"));
    QString text = html;
    text.remove(TAG);
    return text;
}

QStringList markdown_lines(const QString& markdown) {
    return text_lines(strip_markup(markdown_to_html(markdown)));
}

}  // namespace vellumark
