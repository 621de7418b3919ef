// SPDX-License-Identifier: GPL-3.0-or-later
// The "Load PDF" handler: the layout import through the engine when there is one, the plain
// import otherwise or when the layout import fails.
#include "app/main_window.h"

#include "app/app_constants.h"
#include "common/boundary.h"
#include "common/diagnostics.h"
#include "common/paths.h"
#include "common/safe_output.h"
#include "pdf_import/failure_reason.h"
#include "pdf_import/layout_engine.h"
#include "pdf_import/layout_import.h"
#include "pdf_import/plain_import.h"
#include "pdf_import/remote_reads.h"

#include <QFileInfo>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>

#include <exception>

namespace vellumark {

namespace {

// An import builds the document as one edit that keeps no undo history: Undo right after a load
// must not take the document apart insertion by insertion, and one edit lays the document out
// once rather than at every insertion. What the import leaves counts as unchanged.
class ImportEdit {
public:
    explicit ImportEdit(const QTextCursor& cursor) : cursor_(cursor) {
        cursor_.document()->setUndoRedoEnabled(false);
        cursor_.beginEditBlock();
    }
    ~ImportEdit() {
        cursor_.endEditBlock();
        QTextDocument* document = cursor_.document();
        document->setUndoRedoEnabled(true);
        document->clearUndoRedoStacks();
        document->setModified(false);
    }
    ImportEdit(const ImportEdit&) = delete;
    ImportEdit& operator=(const ImportEdit&) = delete;

private:
    QTextCursor cursor_;
};

}  // namespace

void PDFEditorApp::load_pdf_text() {
    if (!settle_unsaved_changes()) return;
    const QString path = prompts().open_file_name(
        this, QStringLiteral("Select PDF"), last_directory, QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty()) return;
    load_pdf_file(path);
}

void PDFEditorApp::open_pdf_file(const QString& path) {
    if (!settle_unsaved_changes()) return;
    load_pdf_file(path);
}

void PDFEditorApp::load_pdf_file(const QString& path) {
    last_directory = QFileInfo(path).path();
    text_editor->clear();
    setWindowTitle(TITLE_PREFIX + file_name_of(path));

    bool cancelled = false;
    const bool loaded = run_guarded(prompts(), this, QStringLiteral("Failed to load PDF: "), [&] {
        const QString temp_dir = scratch_folder_.reset();
        QTextCursor cursor = text_editor->textCursor();
        // Every read is done by the PDF reader; the document is built here.
        const std::unique_ptr<ReadProgress> progress = prompts().read_progress(this);
        try {
            if (LayoutEngine* engine = layout_engine()) {
                QString reason;
                try {
                    {
                        const ImportEdit edit(cursor);
                        ReaderLayoutEngine reader(engine->name(), engine_folders_, *progress);
                        import_layout(reader, path, temp_dir, cursor);
                    }
                    status_label->setText(
                        QStringLiteral("Loaded with %1: %2").arg(engine->name(), path));
                    return;
                } catch (const WriteFailure&) {
                    throw;  // the plain import would write the same images to the same disk
                } catch (const std::exception& error) {
                    reason = failure_reason(error);
                }
                print_diagnostic(QStringLiteral("%1 error: %2").arg(engine->name(), reason));
                // Nothing of the failed attempt may stay; its image files may, unreferenced.
                text_editor->clear();
                cursor = text_editor->textCursor();
            }
            const ImportEdit edit(cursor);
            import_plain_pages(*open_reader_plain_pages(path, *progress), temp_dir, cursor);
            status_label->setText(QStringLiteral("Loaded: %1").arg(path));
        } catch (const ReadCancelled&) {
            cancelled = true;
        }
    });
    if (cancelled) {
        // As if the file had not been chosen: nothing of it stays.
        text_editor->clear();
        text_editor->document()->setModified(false);
        setWindowTitle(UNTITLED_TITLE);
        return;
    }
    // The editor holds no document of that file, at most the pages read before the failure.
    if (!loaded) setWindowTitle(UNTITLED_TITLE);
}

}  // namespace vellumark
