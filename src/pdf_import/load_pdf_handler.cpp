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

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>

#include <exception>

namespace vellumark {

namespace {

// How long the editor may go without laying out what an import has added, in milliseconds.
constexpr qint64 LAYOUT_SLICE_MS = 100;

// One import's edit of the document, without undo history: Undo right after a load must not
// take the document apart insertion by insertion, and what the import leaves counts as
// unchanged. The editor lays out an edit once it ends. Between pages, once a slice of time has
// passed, the edit ends and begins anew: the editor lays out the pages built so far while the
// reader reads on, rather than the whole document after the last page, and never a single
// insertion on its own. The reads report their progress here, between pages; it is passed on.
class ImportEdit final : public ReadProgress {
public:
    ImportEdit(const QTextCursor& cursor, ReadProgress& shown) : cursor_(cursor), shown_(shown) {
        cursor_.document()->setUndoRedoEnabled(false);
        cursor_.beginEditBlock();
        slice_.start();
    }
    ~ImportEdit() override {
        cursor_.endEditBlock();
        QTextDocument* document = cursor_.document();
        document->setUndoRedoEnabled(true);
        document->clearUndoRedoStacks();
        document->setModified(false);
    }
    ImportEdit(const ImportEdit&) = delete;
    ImportEdit& operator=(const ImportEdit&) = delete;

    bool update(int done, int total) override {
        if (slice_.hasExpired(LAYOUT_SLICE_MS)) {
            cursor_.endEditBlock();
            cursor_.beginEditBlock();
            slice_.start();
        }
        return shown_.update(done, total);
    }

private:
    QTextCursor cursor_;
    ReadProgress& shown_;
    QElapsedTimer slice_;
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
                        ImportEdit edit(cursor, *progress);
                        ReaderLayoutEngine reader(engine->name(), engine_folders_, edit);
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
            ImportEdit edit(cursor, *progress);
            import_plain_pages(*open_reader_plain_pages(path, edit), temp_dir, cursor);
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
