// SPDX-License-Identifier: GPL-3.0-or-later
// The Merge/Split tab: merging listed PDFs, one file per page, and cutting out a page range.
#include "app/main_window.h"

#include "common/boundary.h"
#include "common/overwrite_question.h"
#include "common/paths.h"
#include "pages/output_names.h"
#include "pages/page_operations.h"
#include "pages/page_range.h"
#include "pages/pages_constants.h"
#include "pages/pdf_document.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vellumark {

namespace {

// Builds the Merge/Split tab and carries out its buttons' actions. Merging works on the list the
// user fills and orders, while both splits ask for a source file each time and leave the list
// alone. Each action collects its choices through prompts, where an empty answer ends it quietly,
// and does the file work inside run_guarded. The status line and success message come last in that
// work, so an exception before them skips both.
QPushButton* add_button(QVBoxLayout* layout, const QString& text) {
    auto* button = new QPushButton(text);
    layout->addWidget(button);
    return button;
}

}  // namespace

// Widgets are created without a parent and get their owner when added to a layout or to the tabs,
// so none is deleted here. `tabs` must exist before this is called. Only the list is kept in a
// member, since the button handlers read it later.
void PDFEditorApp::add_merge_split_tab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* merge_group = new QGroupBox(QStringLiteral("Merge PDFs"));
    auto* merge_layout = new QVBoxLayout(merge_group);
    merge_layout->addWidget(new QLabel(QStringLiteral("Selected PDFs:")));
    merge_list = new QListWidget;
    // The order of the entries is the merge order: they can be dragged into another one, and
    // Delete takes the selected ones out, such as a file that cannot be read.
    merge_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Entries can only be moved within the list; together with the move action below, a drag
    // reorders them instead of duplicating them.
    merge_list->setDragDropMode(QAbstractItemView::InternalMove);
    merge_list->setDefaultDropAction(Qt::MoveAction);
    auto* remove_action = new QAction(QStringLiteral("Remove from List"), merge_list);
    remove_action->setShortcut(QKeySequence::Delete);
    // Delete acts only while the list itself has the focus, so the key keeps its usual meaning in
    // the window's other widgets.
    remove_action->setShortcutContext(Qt::WidgetShortcut);
    merge_list->addAction(remove_action);
    connect(remove_action, &QAction::triggered, this, &PDFEditorApp::remove_selected_from_merge);
    merge_layout->addWidget(merge_list);
    connect(add_button(merge_layout, QStringLiteral("Add PDFs")), &QPushButton::clicked, this,
            &PDFEditorApp::add_pdfs_to_merge);
    connect(add_button(merge_layout, QStringLiteral("Merge All PDFs")), &QPushButton::clicked, this,
            &PDFEditorApp::merge_pdfs);
    layout->addWidget(merge_group);

    auto* split_group = new QGroupBox(QStringLiteral("Split PDF"));
    auto* split_layout = new QVBoxLayout(split_group);
    split_layout->addWidget(new QLabel(QStringLiteral("Split by page range or every page")));
    connect(add_button(split_layout, QStringLiteral("Split PDF (Every Page)")),
            &QPushButton::clicked, this, &PDFEditorApp::split_pdf_all);
    connect(add_button(split_layout, QStringLiteral("Split PDF (Page Range)")),
            &QPushButton::clicked, this, &PDFEditorApp::split_pdf_range);
    layout->addWidget(split_group);

    // Takes up the spare height, so the two groups stay together at the top.
    layout->addStretch();
    tabs->addTab(page, QStringLiteral("Merge/Split"));
}

void PDFEditorApp::add_pdfs_to_merge() {
    const QStringList paths =
        prompts().open_file_names(this, QStringLiteral("Select PDFs"), QString(), PDF_FILES_FILTER);
    // Appends to what is already listed. A path that is there already gets a second entry, and so
    // is passed to the merge twice.
    merge_list->addItems(paths);
}

// Deleting an item also takes it out of its list widget. selectedItems returns a separate list of
// pointers, so the removals do not disturb the iteration.
void PDFEditorApp::remove_selected_from_merge() { qDeleteAll(merge_list->selectedItems()); }

void PDFEditorApp::merge_pdfs() {
    if (merge_list->count() == 0) {
        prompts().warning(this, QStringLiteral("No PDFs selected!"));
        return;
    }
    const QString output = prompts().save_file_name(
        this, QStringLiteral("Save Merged PDF"), QString(), PDF_FILES_FILTER, PDF_DEFAULT_SUFFIX);
    if (output.isEmpty()) return;

    QStringList sources;
    // Read from the top row down, so the order shown is the order merged.
    for (int row = 0; row < merge_list->count(); ++row) sources << merge_list->item(row)->text();
    const bool merged = run_guarded(prompts(), this, QString(), [&] {
        merge_pdf_files(sources, output);
        status_label->setText(QStringLiteral("Saved: %1").arg(output));
        prompts().success(this, QStringLiteral("Merged %1 PDFs!").arg(sources.size()));
    });
    // Cleared only once the success dialog is closed, so it shows what was merged.
    if (merged) merge_list->clear();
}

// Writes each page of a chosen PDF to a file of its own in a chosen folder. Source and folder are
// picked before any work, and the overwrite question comes once all output names are known.
void PDFEditorApp::split_pdf_all() {
    const QString source = prompts().open_file_name(this, QStringLiteral("Select PDF to Split"),
                                                    QString(), PDF_FILES_FILTER);
    if (source.isEmpty()) return;
    const QString folder =
        prompts().existing_directory(this, QStringLiteral("Select Output Directory"), QString());
    if (folder.isEmpty()) return;

    run_guarded(prompts(), this, QString(), [&] {
        // The page count names the files, so the source is opened before asking about them.
        const auto document = PdfDocument::open(source);
        // Checked before the user is asked about files in that folder.
        require_output_folder(folder);
        const int count = document->page_count();
        const QStringList outputs = split_page_paths(folder, source, count);
        // This return leaves only the lambda: when the user declines, no page is written and no
        // success is reported.
        if (!may_write_outputs(prompts(), this, outputs, folder)) return;
        // Uses the document opened above, so the pages match the count from which the names were
        // made.
        split_pdf_pages(document, outputs);
        status_label->setText(QStringLiteral("Saved to: %1").arg(folder));
        prompts().success(this, QStringLiteral("Split into %1 pages!").arg(count));
    });
}

// Works in two guarded steps with the range dialog between them: the first opens the source, the
// second parses the range and writes the pages.
void PDFEditorApp::split_pdf_range() {
    const QString source = prompts().open_file_name(this, QStringLiteral("Select PDF to Split"),
                                                    QString(), PDF_FILES_FILTER);
    if (source.isEmpty()) return;

    // The source stays open from here on, so the range dialog can show its page count.
    std::shared_ptr<PdfDocument> document;
    // Declared outside the lambdas because the first step fills these and the later ones use them.
    int page_count = 0;
    const bool opened = run_guarded(prompts(), this, QString(), [&] {
        document = PdfDocument::open(source);
        page_count = document->page_count();
    });
    if (!opened) return;

    const std::optional<QString> text = prompts().text(
        this, QStringLiteral("Page Range"),
        QStringLiteral("Enter page range (e.g., 1-5)\nTotal pages: %1").arg(page_count), QString());
    // A cancelled dialog gives no value and a confirmed blank one an empty string; both end the
    // split without a message.
    if (!text || text->isEmpty()) return;

    run_guarded(prompts(), this, QString(), [&] {
        // Parsed before the save dialog, so text that parse_page_range rejects by throwing never
        // gets as far as choosing an output file.
        const PageRange range = parse_page_range(*text);
        const QString output =
            prompts().save_file_name(this, QStringLiteral("Save Split PDF"), QString(),
                                     PDF_FILES_FILTER, PDF_DEFAULT_SUFFIX);
        if (output.isEmpty()) return;
        write_page_range(document, range, output);
        status_label->setText(QStringLiteral("Saved: %1").arg(output));
        prompts().success(this, QStringLiteral("PDF split successfully!"));
    });
}

}  // namespace vellumark
