// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTextCursor>
#include <QTextEdit>

class QMimeData;

namespace vellumark {

// A dropped file that the editor takes as a file rather than as text.
struct DroppedFile {
    enum class Kind { None, Pdf, Image };
    Kind kind = Kind::None;
    QString path;
};

// Kind::Pdf or Kind::Image when `data` holds exactly one local file whose extension the "Load
// PDF" or the "Insert Image" dialog offers (in any case); Kind::None for anything else.
DroppedFile dropped_file(const QMimeData& data);

// The editor widget. A dropped PDF or image file is handed to the window through the signals;
// every other drop stays the text editor's own.
class EditorView : public QTextEdit {
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;

signals:
    // Emitted once the drop has ended, so that the dialogs the window opens then do not keep the
    // program the file came from waiting. `at`: a cursor at the point of the drop.
    void pdf_dropped(const QString& path);
    void image_dropped(const QString& path, const QTextCursor& at);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace vellumark
