// SPDX-License-Identifier: GPL-3.0-or-later
// Word, plain-text and Markdown files written line by line as PDF beside the input.
#include "app/main_window.h"

#include "common/boundary.h"
#include "common/overwrite_question.h"
#include "common/text_file.h"
#include "convert/convert_constants.h"
#include "convert/docx.h"
#include "convert/line_layout.h"
#include "convert/output_names.h"
#include "convert/text_sources.h"

#include <QLabel>

namespace vellumark {

// Runs three conversions to PDF that share one course: ask for the input, derive the output path,
// ask may_write_outputs, then read, lay out and report inside run_guarded. An empty path or a
// refusal returns before anything is read or written. Inside the guarded part the order matters:
// an exception from reading or layout skips the status text and the success message, so both
// appear only after lay_out_lines has returned. The conversions differ in how they obtain their
// lines and in the layout they pass.
void PDFEditorApp::word_to_pdf() {
    const QString path = prompts().open_file_name(this, SELECT_WORD_CAPTION, {}, WORD_FILTER);
    if (path.isEmpty()) return;
    const QString output = output_path_for(path, DOCX_EXTENSION, PDF_EXTENSION);
    if (!may_write_outputs(prompts(), this, {output})) return;
    run_guarded(prompts(), this, {}, [&] {
        // Each paragraph is one entry, so an empty paragraph stays as a blank line, which this
        // layout gives its full step.
        QStringList lines;
        for (const DocxParagraph& paragraph : read_docx(path)) lines << paragraph.text;
        lay_out_lines(output, lines, WORD_LINE_LAYOUT);
        status_label->setText(SAVED_STATUS.arg(output));
        prompts().success(this, WORD_CONVERTED);
    });
}

void PDFEditorApp::txt_to_pdf() {
    const QString path = prompts().open_file_name(this, SELECT_TXT_CAPTION, {}, TXT_FILTER);
    if (path.isEmpty()) return;
    const QString output = output_path_for(path, TXT_EXTENSION, PDF_EXTENSION);
    if (!may_write_outputs(prompts(), this, {output})) return;
    run_guarded(prompts(), this, {}, [&] {
        const QString text = read_text_file(path);
        lay_out_lines(output, text_lines(text), TEXT_LINE_LAYOUT);
        status_label->setText(SAVED_STATUS.arg(output));
        prompts().success(this, TXT_CONVERTED);
    });
}

// The Markdown layout skips blank lines, so those left where markup was removed take no room on
// the page.
void PDFEditorApp::md_to_pdf() {
    const QString path =
        prompts().open_file_name(this, SELECT_MARKDOWN_CAPTION, {}, MARKDOWN_FILTER);
    if (path.isEmpty()) return;
    const QString output = output_path_for(path, MD_EXTENSION, PDF_EXTENSION);
    if (!may_write_outputs(prompts(), this, {output})) return;
    run_guarded(prompts(), this, {}, [&] {
        const QStringList lines = markdown_lines(read_text_file(path));
        lay_out_lines(output, lines, MARKDOWN_LINE_LAYOUT);
        status_label->setText(SAVED_STATUS.arg(output));
        prompts().success(this, MARKDOWN_CONVERTED);
    });
}

}  // namespace vellumark
