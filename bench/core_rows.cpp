// SPDX-License-Identifier: GPL-3.0-or-later
// The rows whose handler's work is plain core functions: each calls them as the handler does,
// in the handler's order, without the window. The dialogs' answers are the arguments, and the
// overwrite questions are left out (bench/run writes into empty places).
#include "rows.h"

#include "common/paths.h"
#include "common/text_file.h"
#include "convert/images_pdf.h"
#include "convert/line_layout.h"
#include "convert/page_png.h"
#include "convert/text_sources.h"
#include "pdf_import/reader_process.h"
#include "textconv/text_conversions.h"

namespace vellumark::bench {

namespace {

int text_pdf(const QStringList& args, bool markdown) {
    if (args.size() != 2) return 2;
    const QString text = read_text_file(args[0]);
    const QStringList lines = markdown ? markdown_lines(text) : text_lines(text);
    lay_out_lines(args[1], lines, markdown ? MARKDOWN_LINE_LAYOUT : TEXT_LINE_LAYOUT);
    report("lines", lines.size());
    return 0;
}

int text_convert(const QStringList& args, const QString& from, const QString& to) {
    if (args.size() != 2) return 2;
    write_converted_file(from, to, args[0], args[1]);
    return 0;
}

}  // namespace

// PDFEditorApp::pdf_to_images: PDF FOLDER
int pdf_to_png_row(const QStringList& args) {
    if (args.size() != 2) return 2;
    const QString& path = args[0];
    const QString& folder = args[1];
    require_output_folder(folder);
    NoDisplay progress;
    PdfReaderProcess reader(ReadJob::Png, path, progress);
    const int pages = reader.page_count();
    const QStringList outputs =
        page_file_paths(folder, file_stem(path), pages, QStringLiteral("png"));
    QList<QByteArray> pngs;
    for (int index = 0; index < pages; ++index) pngs << decoded<QByteArray>(reader.next_page());
    reader.finish();
    save_page_images(outputs, pngs);
    report("pages", pages);
    return 0;
}

// PDFEditorApp::images_to_pdf: OUTPUT IMAGE...
int images_to_pdf_row(const QStringList& args) {
    if (args.size() < 2) return 2;
    write_images_pdf(args[0], prepare_image_pages(args.mid(1)));
    report("images", args.size() - 1);
    return 0;
}

// PDFEditorApp::txt_to_pdf and md_to_pdf: INPUT OUTPUT
int txt_to_pdf_row(const QStringList& args) { return text_pdf(args, false); }
int md_to_pdf_row(const QStringList& args) { return text_pdf(args, true); }

// PDFEditorApp::convert_text_file with the tab's two formats: INPUT OUTPUT
int csv_to_json_row(const QStringList& args) { return text_convert(args, FORMAT_CSV, FORMAT_JSON); }
int json_to_csv_row(const QStringList& args) { return text_convert(args, FORMAT_JSON, FORMAT_CSV); }
int html_to_text_row(const QStringList& args) {
    return text_convert(args, FORMAT_HTML, FORMAT_TXT);
}

}  // namespace vellumark::bench
