// SPDX-License-Identifier: GPL-3.0-or-later
// The Text Editor tab and its character and paragraph formatting.
#include "app/main_window.h"

#include "common/document_images.h"
#include "common/document_pictures.h"
#include "editor/editor_view.h"
#include "editor/font_color.h"

#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace vellumark {

namespace {

const QString PLACEHOLDER = QStringLiteral(
    "Load a PDF to edit its text, or start typing to create a new PDF...\n\n"
    "Features: Cut, Copy, Paste, All System Fonts, Font Color, Insert Images, "
    "Find & Replace");

// The buttons act on the editor's text or open a dialog for it; they leave the keyboard focus in
// the editor, so that what is typed after a click goes into the text.
QPushButton* add_button(QHBoxLayout* row, const QString& text) {
    auto* button = new QPushButton(text);
    button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(button);
    return button;
}

void add_separator(QHBoxLayout* row) { row->addWidget(new QLabel(QStringLiteral("|"))); }

QPushButton* add_toggle(QHBoxLayout* row, const QString& text) {
    QPushButton* button = add_button(row, text);
    button->setCheckable(true);
    return button;
}

// A shortcut of the window that clicks `button`, so that the key does exactly what the button
// does; the button's tool tip names it.
QAction* add_shortcut(QWidget* window, QPushButton* button, const QString& keys) {
    auto* action = new QAction(button->text(), window);
    action->setShortcut(QKeySequence(keys));
    window->addAction(action);
    QObject::connect(action, &QAction::triggered, button, &QPushButton::click);
    button->setToolTip(QStringLiteral("%1 (%2)").arg(
        action->text(), action->shortcut().toString(QKeySequence::NativeText)));
    return action;
}

// The entry of the family list that shows `font`: its own family when the list holds that exact
// name, else the family the toolkit draws it in ("Courier" becomes Liberation Mono or Nimbus Mono
// PS on Debian, which has no family of that name); -1 when the list holds neither.
int family_entry(const QComboBox& families, const QFont& font) {
    const Qt::MatchFlags exact = Qt::MatchExactly | Qt::MatchCaseSensitive;
    const int own = families.findText(font.family(), exact);
    return own >= 0 ? own : families.findText(QFontInfo(font).family(), exact);
}

}  // namespace

void PDFEditorApp::add_text_editor_tab() {
    // Before the editor shows its first image: the toolkit's default refuses ordinary photos
    // and page scans, which the editor would show as broken icons.
    raise_image_allocation_limit();

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* toolbar = new QHBoxLayout;
    QPushButton* load_button = add_button(toolbar, QStringLiteral("Load PDF"));
    connect(load_button, &QPushButton::clicked, this, &PDFEditorApp::load_pdf_text);
    QPushButton* save_button = add_button(toolbar, QStringLiteral("Save as PDF"));
    connect(save_button, &QPushButton::clicked, this, &PDFEditorApp::save_text_as_pdf);
    QPushButton* close_button = add_button(toolbar, QStringLiteral("Close PDF"));
    connect(close_button, &QPushButton::clicked, this, &PDFEditorApp::close_pdf);
    add_separator(toolbar);
    QPushButton* cut_button = add_button(toolbar, QStringLiteral("Cut"));
    QPushButton* copy_button = add_button(toolbar, QStringLiteral("Copy"));
    QPushButton* paste_button = add_button(toolbar, QStringLiteral("Paste"));
    QPushButton* select_all_button = add_button(toolbar, QStringLiteral("Select All"));
    add_separator(toolbar);
    QPushButton* undo_button = add_button(toolbar, QStringLiteral("Undo"));
    QPushButton* redo_button = add_button(toolbar, QStringLiteral("Redo"));
    toolbar->addStretch();
    layout->addLayout(toolbar);

    auto* font_bar = new QHBoxLayout;
    font_bar->addWidget(new QLabel(QStringLiteral("Font:")));
    font_family = new QComboBox;
    // Sized to its longest family name, the list would make the window wider than it opens.
    font_family->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    font_family->setMinimumContentsLength(10);
    font_family->addItems(QFontDatabase::families());
    // The family the editor's text is shown in, which a change of the size alone then keeps.
    const int courier = family_entry(*font_family, QFont(QStringLiteral("Courier")));
    if (courier >= 0) font_family->setCurrentIndex(courier);
    connect(font_family, &QComboBox::currentTextChanged, this, &PDFEditorApp::change_font);
    font_bar->addWidget(font_family);

    font_bar->addWidget(new QLabel(QStringLiteral("Size:")));
    font_size = new QSpinBox;
    font_size->setRange(6, 72);
    font_size->setValue(12);
    connect(font_size, &QSpinBox::valueChanged, this, &PDFEditorApp::change_font);
    font_bar->addWidget(font_size);

    btn_bold = add_toggle(font_bar, QStringLiteral("Bold"));
    connect(btn_bold, &QPushButton::clicked, this, &PDFEditorApp::toggle_bold);
    btn_italic = add_toggle(font_bar, QStringLiteral("Italic"));
    connect(btn_italic, &QPushButton::clicked, this, &PDFEditorApp::toggle_italic);
    btn_underline = add_toggle(font_bar, QStringLiteral("Underline"));
    connect(btn_underline, &QPushButton::clicked, this, &PDFEditorApp::toggle_underline);
    add_separator(font_bar);

    const std::pair<QString, Qt::Alignment> alignments[] = {
        {QStringLiteral("Left"), Qt::AlignLeft},
        {QStringLiteral("Center"), Qt::AlignCenter},
        {QStringLiteral("Right"), Qt::AlignRight},
    };
    for (const auto& [text, alignment] : alignments) {
        connect(add_button(font_bar, text), &QPushButton::clicked, this,
                [this, alignment = alignment] { set_alignment(alignment); });
    }
    add_separator(font_bar);

    btn_color = add_button(font_bar, QStringLiteral("Font Color"));
    connect(btn_color, &QPushButton::clicked, this, &PDFEditorApp::choose_font_color);
    btn_color->setStyleSheet(QStringLiteral("background-color: black; color: white;"));
    add_separator(font_bar);
    connect(add_button(font_bar, QStringLiteral("Insert Image")), &QPushButton::clicked, this,
            &PDFEditorApp::insert_image);
    add_separator(font_bar);
    QPushButton* find_button = add_button(font_bar, QStringLiteral("Find"));
    connect(find_button, &QPushButton::clicked, this, &PDFEditorApp::find_text);
    QPushButton* replace_button = add_button(font_bar, QStringLiteral("Replace"));
    connect(replace_button, &QPushButton::clicked, this, &PDFEditorApp::replace_text);
    font_bar->addStretch();
    layout->addLayout(font_bar);

    auto* editor_view = new EditorView;
    text_editor = editor_view;
    text_editor->setAcceptRichText(true);
    text_editor->setFont(QFont(QStringLiteral("Courier"), 12));
    text_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    DocumentPictures::install(*text_editor->document());
    layout->addWidget(text_editor);

    connect(cut_button, &QPushButton::clicked, text_editor, &QTextEdit::cut);
    connect(copy_button, &QPushButton::clicked, text_editor, &QTextEdit::copy);
    connect(paste_button, &QPushButton::clicked, text_editor, &QTextEdit::paste);
    connect(select_all_button, &QPushButton::clicked, text_editor, &QTextEdit::selectAll);
    connect(undo_button, &QPushButton::clicked, text_editor, &QTextEdit::undo);
    connect(redo_button, &QPushButton::clicked, text_editor, &QTextEdit::redo);

    connect(text_editor, &QTextEdit::customContextMenuRequested, this,
            &PDFEditorApp::show_context_menu);
    connect(text_editor, &QTextEdit::currentCharFormatChanged, this,
            &PDFEditorApp::show_format_at_cursor);
    connect(editor_view, &EditorView::pdf_dropped, this, &PDFEditorApp::open_pdf_file);
    connect(editor_view, &EditorView::image_dropped, this,
            [this](const QString& path, const QTextCursor& at) {
                text_editor->setTextCursor(at);
                insert_image_file(path);
            });

    // Shortcuts of the tab's buttons. They work while the tab is shown: keys typed on another tab
    // must not change a document that is not in view.
    const QList<QAction*> shortcuts = {
        add_shortcut(this, load_button, QStringLiteral("Ctrl+O")),
        add_shortcut(this, save_button, QStringLiteral("Ctrl+S")),
        add_shortcut(this, close_button, QStringLiteral("Ctrl+W")),
        add_shortcut(this, btn_bold, QStringLiteral("Ctrl+B")),
        add_shortcut(this, btn_italic, QStringLiteral("Ctrl+I")),
        add_shortcut(this, btn_underline, QStringLiteral("Ctrl+U")),
        add_shortcut(this, find_button, QStringLiteral("Ctrl+F")),
        add_shortcut(this, replace_button, QStringLiteral("Ctrl+H")),
    };
    connect(tabs, &QTabWidget::currentChanged, this, [this, page, shortcuts] {
        for (QAction* action : shortcuts) action->setEnabled(tabs->currentWidget() == page);
    });

    // F3 belongs to the window, so it searches the editor from every tab.
    auto* find_next_action = new QAction(this);
    find_next_action->setShortcut(QKeySequence(QStringLiteral("F3")));
    addAction(find_next_action);
    connect(find_next_action, &QAction::triggered, this, &PDFEditorApp::find_next);

    text_editor->setPlaceholderText(PLACEHOLDER);
    tabs->addTab(page, QStringLiteral("Text Editor"));
}

void PDFEditorApp::show_format_at_cursor(const QTextCharFormat& format) {
    // What the text shows: the format's own properties over the editor's font.
    const QFont font = format.font().resolve(text_editor->document()->defaultFont());
    // Showing a format is no choice of the user: nothing may be applied.
    const QSignalBlocker family_blocker(font_family);
    const QSignalBlocker size_blocker(font_size);
    const int family = family_entry(*font_family, font);
    if (family >= 0) font_family->setCurrentIndex(family);
    if (font.pointSizeF() > 0) font_size->setValue(qRound(font.pointSizeF()));
    btn_bold->setChecked(font.bold());
    btn_italic->setChecked(font.italic());
    btn_underline->setChecked(font.underline());
}

void PDFEditorApp::change_font() {
    QFont font(font_family->currentText(), font_size->value());
    font.setBold(btn_bold->isChecked());
    font.setItalic(btn_italic->isChecked());
    font.setUnderline(btn_underline->isChecked());

    QTextCursor cursor = text_editor->textCursor();
    if (cursor.hasSelection()) {
        // The format of the character before the cursor, new font and all, replaces the whole
        // format of every selected character.
        QTextCharFormat format = cursor.charFormat();
        format.setFont(font);
        cursor.setCharFormat(format);
    } else {
        text_editor->setCurrentFont(font);
        text_editor->setFontPointSize(font_size->value());
    }
}

namespace {

template <typename Setter>
void toggle_style(QTextEdit* editor, bool on, Setter set) {
    QFont font = editor->currentFont();
    (font.*set)(on);
    editor->setCurrentFont(font);
}

}  // namespace

void PDFEditorApp::toggle_bold() {
    toggle_style(text_editor, btn_bold->isChecked(), &QFont::setBold);
}

void PDFEditorApp::toggle_italic() {
    toggle_style(text_editor, btn_italic->isChecked(), &QFont::setItalic);
}

void PDFEditorApp::toggle_underline() {
    toggle_style(text_editor, btn_underline->isChecked(), &QFont::setUnderline);
}

void PDFEditorApp::set_alignment(Qt::Alignment alignment) { text_editor->setAlignment(alignment); }

void PDFEditorApp::choose_font_color() {
    const QColor color =
        prompts().color(current_text_color, this, QStringLiteral("Choose Font Color"));
    if (!color.isValid()) return;
    current_text_color = color;
    text_editor->setTextColor(color);
    btn_color->setStyleSheet(color_button_style(color));
    status_label->setText(color_status_text(color));
}

}  // namespace vellumark
