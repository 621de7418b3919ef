// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/markdown.h"

#include "common/failure.h"

#include <md4c-html.h>

#include <new>

namespace vellumark {

namespace {

// Turns Markdown into HTML through md4c: the converter hands its output over in pieces to a
// callback, which gathers them in one buffer. The same struct carries a failed allocation back
// past the C frames, to be thrown once the converter has returned.
struct HtmlOutput {
    QByteArray html;
    bool out_of_memory = false;
};

// Called from md4c's C frames, which no exception may cross: a failure is kept for later.
void append_output(const MD_CHAR* text, MD_SIZE size, void* userdata) {
    auto* output = static_cast<HtmlOutput*>(userdata);
    if (output->out_of_memory) return;
    try {
        output->html.append(text, static_cast<qsizetype>(size));
    } catch (...) {
        output->out_of_memory = true;
    }
}

}  // namespace

QString markdown_to_html(const QString& markdown) {
    const QByteArray input = markdown.toUtf8();
    HtmlOutput output;
    output.html.reserve(input.size() + input.size() / 4);
    const int result = md_html(input.constData(), static_cast<MD_SIZE>(input.size()), append_output,
                               &output, 0, MD_HTML_FLAG_SKIP_UTF8_BOM);
    // Tested before the result: the callback returns nothing, so md4c can report success although
    // output was lost.
    if (output.out_of_memory) throw std::bad_alloc();
    if (result != 0) throw Failure(QStringLiteral("Markdown conversion failed"));
    return QString::fromUtf8(output.html);
}

}  // namespace vellumark
