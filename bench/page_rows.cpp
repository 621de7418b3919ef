// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the Merge/Split and Security tabs: each calls the page layer as the handler does, in
// the handler's order, without the window. The dialogs' answers are the arguments, and the
// overwrite questions are left out (bench/run writes into empty places).
#include "rows.h"

#include "common/paths.h"
#include "pages/output_names.h"
#include "pages/page_operations.h"
#include "pages/page_range.h"
#include "pages/pdf_document.h"

namespace vellumark::bench {

// PDFEditorApp::merge_pdfs: OUTPUT PDF...
int merge_row(const QStringList& args) {
    if (args.size() < 2) return 2;
    merge_pdf_files(args.mid(1), args[0]);
    report("sources", args.size() - 1);
    return 0;
}

// PDFEditorApp::split_pdf_all: PDF FOLDER
int split_row(const QStringList& args) {
    if (args.size() != 2) return 2;
    const auto document = PdfDocument::open(args[0]);
    require_output_folder(args[1]);
    const int count = document->page_count();
    split_pdf_pages(document, split_page_paths(args[1], args[0], count));
    report("pages", count);
    return 0;
}

// PDFEditorApp::split_pdf_range: PDF RANGE OUTPUT
int page_range_row(const QStringList& args) {
    if (args.size() != 3) return 2;
    const auto document = PdfDocument::open(args[0]);
    document->page_count();  // shown in the range dialog
    write_page_range(document, parse_page_range(args[1]), args[2]);
    return 0;
}

// PDFEditorApp::protect_pdf and unlock_pdf: PDF PASSWORD OUTPUT
int protect_row(const QStringList& args) {
    if (args.size() != 3) return 2;
    protect_pdf_file(args[0], args[2], args[1]);
    return 0;
}
int unlock_row(const QStringList& args) {
    if (args.size() != 3) return 2;
    unlock_pdf_file(args[0], args[2], args[1]);
    return 0;
}

}  // namespace vellumark::bench
