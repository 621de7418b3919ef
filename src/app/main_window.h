// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/prompts.h"
#include "common/scratch_folder.h"

#include <QColor>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTextCursor>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTextCharFormat;
class QTextEdit;

namespace vellumark {

class LayoutEngine;

// The one main window. It owns all state that outlives an operation; every operation is one of
// its member functions, defined in the folder of its subsystem. Each handler asks through
// `prompts()`, calls plain core functions and reports through `status_label` and a dialog.
class PDFEditorApp : public QMainWindow {
    Q_OBJECT

public:
    // `engine_folders`: where to look for the layout engine module (none found: no engine).
    // `prompts`: the dialogs to use; the real Qt dialogs when null.
    explicit PDFEditorApp(const QStringList& engine_folders = default_engine_folders(),
                          std::unique_ptr<Prompts> prompts = nullptr);
    ~PDFEditorApp() override;

    static QStringList default_engine_folders();

    Prompts& prompts() { return *prompts_; }
    // The folder of the image files this window's document refers to; no other window's.
    ScratchFolder& scratch_folder() { return scratch_folder_; }
    LayoutEngine* layout_engine() const { return layout_engine_; }

    // Part of the window's state, readable by tests.
    QColor current_text_color;
    QString last_search_term;
    QString last_directory;

    QTabWidget* tabs = nullptr;
    QLabel* status_label = nullptr;

    // Text Editor tab
    QTextEdit* text_editor = nullptr;
    QComboBox* font_family = nullptr;
    QSpinBox* font_size = nullptr;
    QPushButton* btn_bold = nullptr;
    QPushButton* btn_italic = nullptr;
    QPushButton* btn_underline = nullptr;
    QPushButton* btn_color = nullptr;

    // Merge/Split, Security and Text Convert tabs
    QListWidget* merge_list = nullptr;
    QLineEdit* password_input = nullptr;
    QLineEdit* unlock_password_input = nullptr;
    QComboBox* from_format = nullptr;
    QComboBox* to_format = nullptr;

    void set_light_theme();
    void init_ui();

    // Text Editor: formatting
    void add_text_editor_tab();
    void change_font();
    // Shows the format at the cursor in the font bar (family, size, the three styles), applying
    // nothing.
    void show_format_at_cursor(const QTextCharFormat& format);
    void toggle_bold();
    void toggle_italic();
    void toggle_underline();
    void set_alignment(Qt::Alignment alignment);
    void choose_font_color();

    // Text Editor: images
    void insert_image();
    // "Insert Image" for a file chosen elsewhere (dropped on the editor): from the width question
    // on, at the editor's cursor.
    void insert_image_file(const QString& path);
    void show_context_menu(const QPoint& position);
    void resize_image_at_cursor(QTextCursor cursor);
    void delete_image_at_cursor(QTextCursor cursor);

    // Text Editor: find and replace
    void find_text();
    void find_next();
    void replace_text();

    // Text Editor: saving and closing
    // Returns true when the document was written (and so no longer counts as changed).
    bool save_text_as_pdf();
    void close_pdf();
    // Before the document is discarded (closing the window, Close PDF, Load PDF): when it has
    // changes that are not saved, asks whether to save them first and does so when told.
    // Returns whether the caller may go on and discard it.
    bool settle_unsaved_changes();

    // PDF import
    void load_pdf_text();
    // The import of "Load PDF" without its dialog and without its question about unsaved changes.
    void load_pdf_file(const QString& path);
    // A PDF opened from outside the window (the command line, a drop on the editor): asks about
    // unsaved changes as "Load PDF" does, then loads it.
    void open_pdf_file(const QString& path);

    // Convert tab
    void add_convert_tab();
    void word_to_pdf();
    void txt_to_pdf();
    void md_to_pdf();
    void images_to_pdf();
    void pdf_to_images();
    void pdf_to_word();

    // Merge/Split tab
    void add_merge_split_tab();
    void add_pdfs_to_merge();
    void remove_selected_from_merge();
    void merge_pdfs();
    void split_pdf_all();
    void split_pdf_range();

    // Security tab
    void add_security_tab();
    void protect_pdf();
    void unlock_pdf();

    // Text Convert tab
    void add_text_convert_tab();
    void convert_text_file();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Prompts> prompts_;
    LayoutEngine* layout_engine_ = nullptr;
    // Where the engine was looked for: the PDF reader loads it from the same folders.
    QStringList engine_folders_;
    ScratchFolder scratch_folder_;
};

}  // namespace vellumark
