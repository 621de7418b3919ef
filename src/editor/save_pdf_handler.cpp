// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the editor's document as a PDF, and closing it.
#include "app/main_window.h"

#include "app/app_constants.h"
#include "common/boundary.h"
#include "common/paths.h"
#include "editor/pdf_export.h"

#include <QFileInfo>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>

namespace vellumark {

// Saves the editor's document as a PDF and keeps unsaved text from being dropped when the document
// is closed. Closing first goes through settle_unsaved_changes, which may call the save; the
// boolean results tell each caller whether to go on. The document's modified flag links the two: a
// completed save clears it, so closing right afterwards asks nothing.
bool PDFEditorApp::save_text_as_pdf() {
    if (text_editor->document()->isEmpty()) {
        prompts().warning(this, QStringLiteral("No content to save!"));
        return false;
    }
    const QString path =
        prompts().save_file_name(this, QStringLiteral("Save PDF"), last_directory,
                                 QStringLiteral("PDF Files (*.pdf)"), PDF_DEFAULT_SUFFIX);
    if (path.isEmpty()) return false;
    last_directory = QFileInfo(path).path();

    return run_guarded(prompts(), this, QStringLiteral("Failed to save PDF: "), [&] {
        print_document_as_pdf(*text_editor->document(), path);
        // Reached only when printing did not throw, so after a failed export the document still
        // counts as changed and closing asks again.
        text_editor->document()->setModified(false);
        status_label->setText(QStringLiteral("Saved: %1").arg(path));
        prompts().success(this, QStringLiteral("PDF saved successfully!"));
        setWindowTitle(TITLE_PREFIX + file_name_of(path));
    });
}

// Returns true when the editor's content may be discarded.
bool PDFEditorApp::settle_unsaved_changes() {
    const QTextDocument& document = *text_editor->document();
    // An empty document holds nothing to lose, and "Save" could only answer "No content to save!".
    if (!document.isModified() || document.isEmpty()) return true;
    const auto answer = prompts().question(
        this, QStringLiteral("Unsaved Changes"),
        QStringLiteral("The document has changes that are not saved.\n\nSave them as PDF first?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // Backing out of the file dialog returns false here as well, so the close is called off and
    // the text stays.
    if (answer == QMessageBox::Save) return save_text_as_pdf();
    return answer == QMessageBox::Discard;  // Cancel, or the box closed otherwise
}

void PDFEditorApp::close_pdf() {
    if (!settle_unsaved_changes()) return;
    text_editor->clear();
    setWindowTitle(UNTITLED_TITLE);
    status_label->setText(QStringLiteral("Closed PDF"));
}

}  // namespace vellumark
