// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/editor_view.h"

#include "common/busy_cursor.h"
#include "editor/image_insertion.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace vellumark {

DroppedFile dropped_file(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
    const QString path = urls.first().toLocalFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf")) return {DroppedFile::Kind::Pdf, path};
    if (INSERT_IMAGE_SUFFIXES.contains(suffix)) return {DroppedFile::Kind::Image, path};
    return {};
}

namespace {

// Taken as a copy: a drop that the source sees as a move could make it delete the file.
bool take_as_copy(QDropEvent* event) {
    if (!event->mimeData() || dropped_file(*event->mimeData()).kind == DroppedFile::Kind::None ||
        !(event->possibleActions() & Qt::CopyAction)) {
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

}  // namespace

// While a core runs (an import waits for the PDF reader and keeps the window painting), the
// window system may still deliver drops: a dropped file would start a second operation inside the
// first one, and dropped text would land in the document being built.
void EditorView::dragEnterEvent(QDragEnterEvent* event) {
    if (core_running()) {
        event->ignore();
    } else if (!take_as_copy(event)) {
        QTextEdit::dragEnterEvent(event);
    }
}

void EditorView::dragMoveEvent(QDragMoveEvent* event) {
    if (core_running()) {
        event->ignore();
    } else if (!take_as_copy(event)) {
        QTextEdit::dragMoveEvent(event);
    }
}

void EditorView::dropEvent(QDropEvent* event) {
    if (core_running()) {
        event->ignore();
        return;
    }
    if (!take_as_copy(event)) {
        QTextEdit::dropEvent(event);
        return;
    }
    const DroppedFile file = dropped_file(*event->mimeData());
    const QTextCursor at = cursorForPosition(event->position().toPoint());
    QTimer::singleShot(0, this, [this, file, at] {
        if (file.kind == DroppedFile::Kind::Pdf) {
            emit pdf_dropped(file.path);
        } else {
            emit image_dropped(file.path, at);
        }
    });
}

}  // namespace vellumark
