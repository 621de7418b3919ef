// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/busy_cursor.h"

#include "pdf_import/reader_process.h"

#include <QCursor>
#include <QGuiApplication>

namespace vellumark {

namespace {

// Only the GUI thread runs cores and shows cursors.
// The wait cursors of living BusyCursors that are on the toolkit's stack of override cursors.
// Nothing else in the program sets an override cursor, so these are the top of that stack.
int shown_wait_cursors = 0;
// The living BusyCursors, paused or not.
int living_busy_cursors = 0;

}  // namespace

// Pushes one wait cursor per object, so BusyCursors may nest: the normal cursor returns only when
// the outermost one has ended.
BusyCursor::BusyCursor() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++shown_wait_cursors;
    ++living_busy_cursors;
}

// Pops one entry and expects it to be a wait cursor. A BusyCursorPause begun inside this object
// must have ended first; otherwise its cursor is already off the stack and shown_wait_cursors
// would drop below zero.
BusyCursor::~BusyCursor() {
    QGuiApplication::restoreOverrideCursor();
    --shown_wait_cursors;
    --living_busy_cursors;
}

// Counts living objects, not shown cursors, because a pause sets the shown count to 0 while the
// core is still running.
bool core_running() { return living_busy_cursors > 0; }

// Takes all wait cursors off the stack and remembers how many: inside two nested BusyCursors
// paused_ is 2. A pause within a pause finds 0 and changes nothing.
BusyCursorPause::BusyCursorPause() : paused_(shown_wait_cursors) {
    for (int i = 0; i < paused_; ++i) QGuiApplication::restoreOverrideCursor();
    shown_wait_cursors = 0;
}

// Puts back as many cursors as were taken, so that each paused BusyCursor has its own entry to
// pop. The count is assigned, not added to, which holds only if a BusyCursor begun during the
// pause has ended by now.
BusyCursorPause::~BusyCursorPause() {
    for (int i = 0; i < paused_; ++i) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    shown_wait_cursors = paused_;
}

namespace {

// Wraps another Prompts and forwards the arguments and answers unchanged. A dialog call holds a
// BusyCursorPause as a local, so the normal cursor lasts until the inner call returns, and the
// wait cursor comes back even if that call throws. With no core running the pause has nothing to
// take off.
class NormalCursorInDialogs final : public Prompts {
public:
    // Takes ownership; `prompts` must not be null, since the methods use it unchecked.
    explicit NormalCursorInDialogs(std::unique_ptr<Prompts> prompts)
        : prompts_(std::move(prompts)) {}

    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) override {
        const BusyCursorPause pause;
        return prompts_->open_file_name(parent, caption, dir, filter);
    }
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) override {
        const BusyCursorPause pause;
        return prompts_->open_file_names(parent, caption, dir, filter);
    }
    QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter, const QString& default_suffix) override {
        const BusyCursorPause pause;
        return prompts_->save_file_name(parent, caption, dir, filter, default_suffix);
    }
    QString existing_directory(QWidget* parent, const QString& caption,
                               const QString& dir) override {
        const BusyCursorPause pause;
        return prompts_->existing_directory(parent, caption, dir);
    }
    std::optional<QString> text(QWidget* parent, const QString& title, const QString& label,
                                const QString& preset) override {
        const BusyCursorPause pause;
        return prompts_->text(parent, title, label, preset);
    }
    std::optional<int> integer(QWidget* parent, const QString& title, const QString& label,
                               int value, int minimum, int maximum) override {
        const BusyCursorPause pause;
        return prompts_->integer(parent, title, label, value, minimum, maximum);
    }
    QColor color(const QColor& initial, QWidget* parent, const QString& title) override {
        const BusyCursorPause pause;
        return prompts_->color(initial, parent, title);
    }
    void message(MessageKind kind, QWidget* parent, const QString& title,
                 const QString& text) override {
        const BusyCursorPause pause;
        prompts_->message(kind, parent, title, text);
    }
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override {
        const BusyCursorPause pause;
        return prompts_->question(parent, title, text, buttons, default_button);
    }
    QAction* exec_menu(QMenu& menu, const QPoint& global_pos) override {
        const BusyCursorPause pause;
        return prompts_->exec_menu(menu, global_pos);
    }
    int exec_dialog(QDialog& dialog) override {
        const BusyCursorPause pause;
        return prompts_->exec_dialog(dialog);
    }
    // No pause here: the returned display outlives this call, while a local pause would end with
    // it.
    std::unique_ptr<ReadProgress> read_progress(QWidget* parent) override {
        return prompts_->read_progress(parent);
    }

private:
    std::unique_ptr<Prompts> prompts_;
};

}  // namespace

// PDFEditorApp's constructor passes its prompts through here, so handlers that ask through
// prompts() need no pause of their own.
std::unique_ptr<Prompts> with_normal_cursor_in_dialogs(std::unique_ptr<Prompts> prompts) {
    return std::make_unique<NormalCursorInDialogs>(std::move(prompts));
}

}  // namespace vellumark
