// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/markdown.h"

#include "common/failure.h"

#include <md4c-html.h>

namespace vellumark {

namespace {

void append_output(const MD_CHAR* text, MD_SIZE size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(text, static_cast<qsizetype>(size));
}

}  // namespace

QString markdown_to_html(const QString& markdown) {
    const QByteArray input = markdown.toUtf8();
    QByteArray output;
    output.reserve(input.size() + input.size() / 4);
    if (md_html(input.constData(), static_cast<MD_SIZE>(input.size()), append_output, &output, 0,
                0) != 0) {
        throw Failure(QStringLiteral("Markdown conversion failed"));
    }
    return QString::fromUtf8(output);
}

}  // namespace vellumark
