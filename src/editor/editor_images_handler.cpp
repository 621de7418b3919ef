// SPDX-License-Identifier: GPL-3.0-or-later
// Images in the editor: inserting a scaled copy, and resizing or deleting through the context
// menu.
#include "app/main_window.h"

#include "common/boundary.h"
#include "common/paths.h"
#include "editor/image_insertion.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QTextEdit>
#include <QTextImageFormat>

#include <memory>

namespace vellumark {

namespace {

// "Images (*.png *.jpg *.jpeg *.bmp *.gif)"
QString image_filter() {
    QStringList patterns;
    for (const QString& suffix : INSERT_IMAGE_SUFFIXES) patterns << QStringLiteral("*.") + suffix;
    return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

}  // namespace

void PDFEditorApp::insert_image() {
    const QString path =
        prompts().open_file_name(this, QStringLiteral("Select Image"), QString(), image_filter());
    if (path.isEmpty()) return;
    insert_image_file(path);
}

// Every step that throws Failure comes before the insertion at the end, so a picture that can't be
// read, scaled or saved leaves the text as it was. The picture goes in at the editor's own cursor;
// the handler for dropped files moves that cursor to the drop point before calling this.
void PDFEditorApp::insert_image_file(const QString& path) {
    run_guarded(prompts(), this, QStringLiteral("Failed to insert image: "), [&] {
        // Only the header: the picture is decoded once its scaled size is known.
        const QSize original = image_file_size(path);
        const int original_width = original.width();
        const int original_height = original.height();

        const std::optional<int> width =
            prompts().integer(this, QStringLiteral("Image Size"),
                              QStringLiteral("Enter image width in pixels\nOriginal: %1x%2")
                                  .arg(original_width)
                                  .arg(original_height),
                              INSERT_WIDTH_DEFAULT, INSERT_WIDTH_MIN, INSERT_WIDTH_MAX);
        // Nothing has been written yet, so cancelling leaves neither a scratch file nor a change
        // in the text.
        if (!width) return;

        // A 1600x1200 picture at width 400 gives 400 / 1600 * 1200 = 300. A file with no readable
        // size arrives as 0x0 and throws here, after the width was asked for.
        const int height = scaled_height(*width, original_width, original_height);
        const QPixmap scaled = read_scaled_image(path, *width, height);

        const QString file_name = file_name_of(path);
        // The millisecond stamp keeps a later insertion of the same picture, perhaps at another
        // width, from overwriting a copy the text still refers to.
        const QString copy_path =
            QDir(scratch_folder_.ensure())
                .filePath(scratch_copy_name(QDateTime::currentMSecsSinceEpoch(), file_name));
        save_image_copy(scaled, copy_path);

        QTextCursor cursor = text_editor->textCursor();
        // The document stores the path, not the pixels, so the copy has to be on disk by now.
        // Selected text is replaced. The format gets no width, which is why resize_image_at_cursor
        // has to cope with 0.
        cursor.insertImage(copy_path);
        status_label->setText(
            QStringLiteral("Image inserted: %1 (%2x%3)")
                .arg(file_name, QString::number(*width), QString::number(height)));
    });
}

void PDFEditorApp::show_context_menu(const QPoint& position) {
    const std::unique_ptr<QMenu> menu(text_editor->createStandardContextMenu());
    const QTextCursor cursor = text_editor->cursorForPosition(position);
    const QPoint global_position = text_editor->viewport()->mapToGlobal(position);

    // The format is that of the character before the cursor, or of the one after it at the start
    // of a block; select_image_character follows the same rule.
    if (!cursor.charFormat().isImageFormat()) {
        prompts().exec_menu(*menu, global_position);
        return;
    }
    menu->addSeparator();
    QAction* resize_action = menu->addAction(QStringLiteral("Resize Image"));
    QAction* delete_action = menu->addAction(QStringLiteral("Delete Image"));
    QAction* chosen = prompts().exec_menu(*menu, global_position);
    if (chosen == resize_action) {
        resize_image_at_cursor(cursor);
    } else if (chosen == delete_action) {
        delete_image_at_cursor(cursor);
    }
}

// The cursor is taken by value because select_image_character moves it onto the image.
void PDFEditorApp::resize_image_at_cursor(QTextCursor cursor) {
    const QTextImageFormat format = cursor.charFormat().toImageFormat();
    int current_width = static_cast<int>(format.width());
    if (current_width == 0) current_width = RESIZE_WIDTH_DEFAULT;
    const QString name = format.name();
    if (name.isEmpty()) return;

    const std::optional<int> width = prompts().integer(
        this, QStringLiteral("Resize Image"), QStringLiteral("Enter new width (px):"),
        current_width, RESIZE_WIDTH_MIN, RESIZE_WIDTH_MAX);
    if (!width) return;

    // Only the name and the new width: any height of the old format would distort the image.
    QTextImageFormat resized;
    resized.setName(name);
    resized.setWidth(*width);
    // The image character alone is replaced; a word selection would take letters standing
    // against the image with it.
    if (!select_image_character(cursor)) return;
    // The selection is exactly one character wide here, and removing it leaves the cursor where
    // the resized image belongs.
    cursor.removeSelectedText();
    cursor.insertImage(resized);
}

void PDFEditorApp::delete_image_at_cursor(QTextCursor cursor) {
    if (select_image_character(cursor)) cursor.removeSelectedText();
}

}  // namespace vellumark
