// SPDX-License-Identifier: GPL-3.0-or-later
// Images joined into one PDF, PDF pages as PNG pictures, and a PDF's text as a Word document.
#include "app/main_window.h"

#include "common/boundary.h"
#include "common/overwrite_question.h"
#include "common/paths.h"
#include "convert/convert_constants.h"
#include "convert/images_pdf.h"
#include "convert/output_names.h"
#include "convert/page_png.h"
#include "convert/pdf_to_docx.h"
#include "pdf_import/reader_process.h"
#include "pdf_import/remote_reads.h"

#include <QLabel>

namespace vellumark {

void PDFEditorApp::images_to_pdf() {
    const QStringList images =
        prompts().open_file_names(this, SELECT_IMAGES_CAPTION, {}, IMAGES_FILTER);
    if (images.isEmpty()) return;
    const QString output =
        prompts().save_file_name(this, SAVE_PDF_CAPTION, {}, PDF_FILTER, PDF_DEFAULT_SUFFIX);
    if (output.isEmpty()) return;
    run_guarded(prompts(), this, {}, [&] {
        const QList<ImagePage> pages = prepare_image_pages(images);
        write_images_pdf(output, pages);
        status_label->setText(SAVED_STATUS.arg(output));
        prompts().success(this, IMAGES_CONVERTED);
    });
}

void PDFEditorApp::pdf_to_images() {
    const QString path = prompts().open_file_name(this, SELECT_PDF_CAPTION, {}, PDF_FILTER);
    if (path.isEmpty()) return;
    const QString folder = prompts().existing_directory(this, SELECT_OUTPUT_FOLDER_CAPTION, {});
    if (folder.isEmpty()) return;
    run_guarded(prompts(), this, {}, [&] {
        // Rendering a long document takes a while; a folder that cannot take its pages is told
        // before, not after.
        require_output_folder(folder);
        // The PDF reader renders. Its page count names the pictures, and any that are there
        // already are asked about before the pictures are taken.
        std::unique_ptr<ReadProgress> progress = prompts().read_progress(this);
        PdfReaderProcess reader(ReadJob::Png, path, *progress);
        const int pages = reader.page_count();
        progress.reset();  // no progress dialog over the question
        const QStringList outputs =
            page_file_paths(folder, file_stem(path), pages, QStringLiteral("png"));
        if (!may_write_outputs(prompts(), this, outputs, folder)) return;
        progress = prompts().read_progress(this);
        reader.set_progress(*progress);
        // Nothing is written until every page is rendered: a cancelled or failed read leaves
        // the folder as it was.
        QList<QByteArray> pngs;
        for (int index = 0; index < pages; ++index) pngs << decoded<QByteArray>(reader.next_page());
        reader.finish();
        progress.reset();
        save_page_images(outputs, pngs);
        status_label->setText(SAVED_TO_STATUS.arg(folder));
        prompts().success(this, PAGES_EXTRACTED.arg(pngs.size()));
    });
}

void PDFEditorApp::pdf_to_word() {
    const QString path = prompts().open_file_name(this, SELECT_PDF_CAPTION, {}, PDF_FILTER);
    if (path.isEmpty()) return;
    const QString output = output_path_for(path, PDF_EXTENSION, DOCX_EXTENSION);
    if (!may_write_outputs(prompts(), this, {output})) return;
    run_guarded(prompts(), this, {}, [&] {
        QStringList texts;
        {
            const std::unique_ptr<ReadProgress> progress = prompts().read_progress(this);
            texts = read_page_texts(path, *progress);
        }
        write_page_texts_as_docx(texts, output);
        status_label->setText(SAVED_STATUS.arg(output));
        prompts().success(this, PDF_CONVERTED_TO_WORD);
    });
}

}  // namespace vellumark
