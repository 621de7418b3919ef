// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include "app/app_constants.h"
#include "app/signal_close.h"
#include "common/busy_cursor.h"
#include "common/paths.h"
#include "pdf_import/engine_loader.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QPalette>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vellumark {

// Builds the main window, gives it a light palette and decides whether it may close. The
// constructor wraps the prompts, loads the layout engine and sets the starting state before
// init_ui() creates the widgets and has each tab added. The Quit action and the window's close
// button both end in closeEvent(), which asks about unsaved changes unless a termination signal
// has come, and removes the scratch folder only once the close goes ahead.
PDFEditorApp::PDFEditorApp(const QStringList& engine_folders, std::unique_ptr<Prompts> prompts)
    : prompts_(with_normal_cursor_in_dialogs(prompts ? std::move(prompts)
                                                     : std::make_unique<QtPrompts>())),
      layout_engine_(load_layout_engine(engine_folders)),
      engine_folders_(engine_folders) {
    setWindowTitle(UNTITLED_TITLE);
    setGeometry(100, 100, 1200, 800);
    set_light_theme();
    current_text_color = QColor(0, 0, 0);
    last_search_term.clear();
    last_directory = QDir::homePath();
    init_ui();
}

// The layout engine is held as a plain pointer, so it is not deleted with the window.
PDFEditorApp::~PDFEditorApp() = default;

QStringList PDFEditorApp::default_engine_folders() { return engine_module_folders(); }

// Roles not set here are left for the toolkit to resolve, and child widgets inherit the palette
// from the window.
void PDFEditorApp::set_light_theme() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(245, 245, 245));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    palette.setColor(QPalette::Button, QColor(230, 230, 230));
    palette.setColor(QPalette::ButtonText, QColor(0, 0, 0));
    palette.setColor(QPalette::Highlight, QColor(0, 120, 215));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    setPalette(palette);
}

void PDFEditorApp::init_ui() {
    // Widgets and actions made in this function get a parent that deletes them, so the plain
    // pointers are never freed by hand.
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* main_layout = new QVBoxLayout(central);

    auto* header = new QLabel(APP_NAME, central);
    QFont header_font(QStringLiteral("Courier"), 24);
    header_font.setBold(true);
    header->setFont(header_font);
    header->setAlignment(Qt::AlignCenter);
    main_layout->addWidget(header);

    auto* subtitle = new QLabel(QStringLiteral("Orrindale Software -  PDF Editor"), central);
    subtitle->setFont(QFont(QStringLiteral("Courier"), 10));
    subtitle->setAlignment(Qt::AlignCenter);
    main_layout->addWidget(subtitle);

    tabs = new QTabWidget(central);
    main_layout->addWidget(tabs);

    add_text_editor_tab();
    add_convert_tab();
    add_merge_split_tab();
    add_security_tab();
    add_text_convert_tab();

    status_label = new QLabel(QStringLiteral("Ready"), central);
    main_layout->addWidget(status_label);

    // Through closeEvent, so that unsaved changes are asked about as at any other close.
    auto* quit = new QAction(QStringLiteral("Quit"), this);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // The action is in no menu; adding it to the window is what makes its shortcut work.
    addAction(quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

void PDFEditorApp::closeEvent(QCloseEvent* event) {
    // A termination signal closes without asking, also when it comes while the question or the
    // save dialog is open: the program is ending, whatever the answer was.
    if (!termination_signal_received() && !settle_unsaved_changes() &&
        !termination_signal_received()) {
        event->ignore();
        return;
    }
    // Not earlier: the document refers to image files in this folder, and a refused close or a
    // save during the question still needs them.
    scratch_folder_.remove();
    event->accept();
}

}  // namespace vellumark
