// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the editor's document as a PDF, and closing it.
#include "app/main_window.h"

#include "app/app_constants.h"
#include "common/boundary.h"
#include "common/paths.h"
#include "editor/pdf_export.h"

#include <QFileInfo>
#include <QLabel>
#include <QTextEdit>

namespace vellumark {

// Prints the text editor's document to a PDF at a path the user picks, and empties the editor on
// closing. Saving stops early on an empty document or an empty path. Both methods leave the status
// line and the window title matching what the editor now holds.
void PDFEditorApp::save_text_as_pdf() {
    if (text_editor->document()->isEmpty()) {
        prompts().warning(this, QStringLiteral("No content to save!"));
        return;
    }
    const QString path =
        prompts().save_file_name(this, QStringLiteral("Save PDF"), last_directory,
                                 QStringLiteral("PDF Files (*.pdf)"), PDF_DEFAULT_SUFFIX);
    if (path.isEmpty()) return;
    // Kept before the export runs, so the next save dialog is given this folder even if writing
    // fails.
    last_directory = QFileInfo(path).path();

    run_guarded(prompts(), this, QStringLiteral("Failed to save PDF: "), [&] {
        // Throws when the file cannot be written, which skips the status, message and title below.
        print_document_as_pdf(*text_editor->document(), path);
        status_label->setText(QStringLiteral("Saved: %1").arg(path));
        prompts().success(this, QStringLiteral("PDF saved successfully!"));
        setWindowTitle(TITLE_PREFIX + file_name_of(path));
    });
}

void PDFEditorApp::close_pdf() {
    text_editor->clear();
    setWindowTitle(UNTITLED_TITLE);
    status_label->setText(QStringLiteral("Closed PDF"));
}

}  // namespace vellumark
