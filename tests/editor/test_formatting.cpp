// SPDX-License-Identifier: GPL-3.0-or-later
// The Text Editor tab's controls and its character and paragraph formatting.
#include "app/main_window.h"

#include "support/scripted_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

using namespace vellumark;

namespace {

// Texts of the widgets of one row, left to right; "<stretch>" for a stretch.
QStringList row_texts(QLayout* row) {
    QStringList texts;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        // The widget is null for a spacer, and qobject_cast passes null through, so these tests
        // need no guard. Buttons and labels must be tried before the general widget branch, which
        // would report their class names instead of their texts.
        if (auto* button = qobject_cast<QAbstractButton*>(item->widget())) {
            texts << button->text();
        } else if (auto* label = qobject_cast<QLabel*>(item->widget())) {
            texts << label->text();
        } else if (item->widget()) {
            texts << QString::fromLatin1(item->widget()->metaObject()->className());
        } else if (item->spacerItem()) {
            texts << QStringLiteral("<stretch>");
        }
    }
    return texts;
}

// Selects the characters [from, to) of the editor.
void select(QTextEdit* editor, int from, int to) {
    // textCursor() gives a copy, so a cursor is built here and handed to the editor at the end.
    // The anchor is at from and the moving end at to: select(editor, 1, 4) leaves the cursor at 4,
    // where the controls read the format of character 3. Equal arguments give a cursor without a
    // selection.
    QTextCursor cursor(editor->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
}

// Gives the format of the character at a zero-based index. charFormat looks at the character
// before the cursor, so index 0 needs the cursor at 1. The index must name an existing character:
// setPosition refuses a place beyond the end and leaves this cursor at 0.
QTextCharFormat format_at(QTextEdit* editor, int position) {
    QTextCursor cursor(editor->document());
    cursor.setPosition(position + 1);  // the format of the character before the position
    return cursor.charFormat();
}

void insert(QTextEdit* editor, const QString& text, const QTextCharFormat& format) {
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
}

// The family the editor shows for text in `family`: that one when installed, else the toolkit's
// substitute.
QString shown_family(const QString& family) {
    // QFont keeps the family name it was asked for, while QFontInfo names the family the system
    // really matched, so the substitute has to come from QFontInfo.
    return QFontDatabase::families().contains(family) ? family : QFontInfo(QFont(family)).family();
}

// The font the character at `position` is shown in: its own format over the editor's font.
QFont shown_font(QTextEdit* editor, int position) {
    // The font of a character format marks just the properties that were set, and resolve fills in
    // the others. For "plain", whose format is empty, the result is the document's default font as
    // a whole.
    return format_at(editor, position).font().resolve(editor->document()->defaultFont());
}

QTextCharFormat segment_format(const QString& family, int size, bool bold, bool italic,
                               bool underline) {
    QTextCharFormat format;
    format.setFontFamilies({family});
    format.setFontPointSize(size);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(italic);
    format.setFontUnderline(underline);
    return format;
}

// "Serif" in DejaVu Serif 18 bold, "Sans" in DejaVu Sans 9 italic and underlined, "plain" in the
// editor's own font, "Nowhere" in a family no system has, 14: characters 0-4, 5-8, 9-13, 14-20.
void write_segments(QTextEdit* editor) {
    // The lengths 5, 4, 5 and 7 put the segment borders at 5, 9 and 14 and the end at 21. The data
    // tables of the tests that use this text count on these positions, so changing a word moves
    // their expectations.
    insert(editor, "Serif", segment_format("DejaVu Serif", 18, true, false, false));
    insert(editor, "Sans", segment_format("DejaVu Sans", 9, false, true, true));
    insert(editor, "plain", QTextCharFormat());
    insert(editor, "Nowhere", segment_format("No Such Family", 14, false, false, false));
    // Inserting marks the document as changed. Clearing the mark lets a test see whether showing a
    // format has touched the text; the undo steps stay.
    editor->document()->setModified(false);
}

}  // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data fills the table of
// rows for its namesake without the suffix. Each test builds its own window, so none depends on
// text or prompts left by another.
class TestFormatting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tab_layout();
    void editor_settings();
    void font_family_preset();
    void choose_color_data();
    void choose_color();
    void color_dialog_preset_and_cancel();
    void change_font_on_selection_spreads_first_format();
    void change_font_without_selection_changes_no_text();
    void toggle_takes_font_at_cursor();
    void alignment();
    void real_color_dialog();
    void controls_follow_the_cursor_data();
    void controls_follow_the_cursor();
    void size_change_keeps_the_family_data();
    void size_change_keeps_the_family();
};

void TestFormatting::tab_layout() {
    testing::ScriptedWindow f;
    QWidget* page = f.window->tabs->widget(0);
    QCOMPARE(f.window->tabs->tabText(0), QStringLiteral("Text Editor"));
    auto* layout = page->layout();
    QCOMPARE(layout->count(), 3);
    QCOMPARE(row_texts(layout->itemAt(0)->layout()),
             (QStringList{"Load PDF", "Save as PDF", "Close PDF", "|", "Cut", "Copy", "Paste",
                          "Select All", "|", "Undo", "Redo", "<stretch>"}));
    QCOMPARE(row_texts(layout->itemAt(1)->layout()),
             (QStringList{"Font:", "QComboBox", "Size:", "QSpinBox", "Bold", "Italic", "Underline",
                          "|", "Left", "Center", "Right", "|", "Font Color", "|", "Insert Image",
                          "|", "Find", "Replace", "<stretch>"}));
    QCOMPARE(layout->itemAt(2)->widget(), f.window->text_editor);
    for (auto* button : {f.window->btn_bold, f.window->btn_italic, f.window->btn_underline}) {
        QVERIFY(button->isCheckable());
        QVERIFY(!button->isChecked());
    }
    QCOMPARE(f.window->btn_color->styleSheet(),
             QStringLiteral("background-color: black; color: white;"));
    QCOMPARE(f.window->font_size->minimum(), 6);
    QCOMPARE(f.window->font_size->maximum(), 72);
    QCOMPARE(f.window->font_size->value(), 12);
    f.window->font_size->setValue(100);
    QCOMPARE(f.window->font_size->value(), 72);
    f.window->font_size->setValue(1);
    QCOMPARE(f.window->font_size->value(), 6);

    // F3 belongs to the window, not to the editor tab.
    const auto actions = f.window->actions();
    QVERIFY(std::any_of(actions.begin(), actions.end(), [](QAction* action) {
        return action->shortcut() == QKeySequence(Qt::Key_F3);
    }));
}

void TestFormatting::editor_settings() {
    testing::ScriptedWindow f;
    QTextEdit* editor = f.window->text_editor;
    QVERIFY(editor->acceptRichText());
    // family() returns the requested name, so this holds on a system without Courier too.
    // font_family_preset covers the family the text is really shown in.
    QCOMPARE(editor->font().family(), QStringLiteral("Courier"));
    QCOMPARE(editor->font().pointSize(), 12);
    QVERIFY(!editor->font().bold());
    QCOMPARE(editor->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(editor->placeholderText(),
             QStringLiteral("Load a PDF to edit its text, or start typing to create a new "
                            "PDF...\n\nFeatures: Cut, Copy, Paste, All System Fonts, Font Color, "
                            "Insert Images, Find & Replace"));
    QVERIFY(editor->document()->isEmpty());
}

void TestFormatting::font_family_preset() {
    testing::ScriptedWindow f;
    const QStringList families = QFontDatabase::families();
    QComboBox* combo = f.window->font_family;
    QCOMPARE(combo->count(), families.size());
    // "Courier" when the system has a family of that exact name, else the family the editor's
    // "Courier" text is shown in.
    const QString shown = families.contains(QStringLiteral("Courier"))
                              ? QStringLiteral("Courier")
                              : QFontInfo(QFont(QStringLiteral("Courier"))).family();
    QCOMPARE(combo->currentText(), shown);
    QCOMPARE(QFontInfo(f.window->text_editor->font()).family(), shown);
    // Building the tab applied no formatting.
    QVERIFY(f.window->text_editor->document()->isEmpty());
    // Setting a combo box in code can emit its change signal, and formatting applied from there
    // would show up as an undo step.
    QVERIFY(!f.window->text_editor->document()->isUndoAvailable());
}

void TestFormatting::choose_color_data() {
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("status");
    // The text colour turns from white to black at brightness 128, with 128 itself on the black
    // side. In the next row red drops by one: with a red weight of about 0.3 the brightness is
    // 127.7, so rounding it to the nearest whole number would give 128 and black text.
    QTest::newRow("brightness exactly 128")
        << QColor(128, 128, 128) << "background-color: rgb(128, 128, 128); color: black;"
        << "Font color: RGB(128, 128, 128)";
    QTest::newRow("just below 128")
        << QColor(127, 128, 128) << "background-color: rgb(127, 128, 128); color: white;"
        << "Font color: RGB(127, 128, 128)";
    QTest::newRow("red") << QColor(255, 0, 0) << "background-color: rgb(255, 0, 0); color: white;"
                         << "Font color: RGB(255, 0, 0)";
    QTest::newRow("yellow") << QColor(255, 255, 0)
                            << "background-color: rgb(255, 255, 0); color: black;"
                            << "Font color: RGB(255, 255, 0)";
}

void TestFormatting::choose_color() {
    QFETCH(QColor, color);
    QFETCH(QString, style);
    QFETCH(QString, status);
    testing::ScriptedWindow f;
    f.window->text_editor->setPlainText("abc");
    select(f.window->text_editor, 0, 2);
    f.prompts->colors.push_back(color);
    f.window->btn_color->click();

    QCOMPARE(f.window->btn_color->styleSheet(), style);
    QCOMPARE(f.window->status_label->text(), status);
    QCOMPARE(f.window->current_text_color, color);
    QCOMPARE(format_at(f.window->text_editor, 1).foreground().color(), color);
    // Unformatted text has no foreground brush, and the colour of an empty brush reads as black.
    // No row uses black, so the comparison tells the two apart.
    QVERIFY(format_at(f.window->text_editor, 2).foreground().color() != color);
}

void TestFormatting::color_dialog_preset_and_cancel() {
    testing::ScriptedWindow f;
    // An invalid QColor is what a cancelled colour dialog returns, so the second answer plays the
    // cancel.
    f.prompts->colors = {QColor(10, 20, 30), QColor()};
    f.window->choose_font_color();
    const QString style = f.window->btn_color->styleSheet();
    f.window->status_label->setText("before");
    f.window->choose_font_color();  // cancelled

    const auto calls = f.prompts->calls_of("color");
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].title, QStringLiteral("Choose Font Color"));
    QCOMPARE(calls[0].preset.value<QColor>(), QColor(0, 0, 0));
    QCOMPARE(calls[1].preset.value<QColor>(), QColor(10, 20, 30));
    QCOMPARE(f.window->current_text_color, QColor(10, 20, 30));
    QCOMPARE(f.window->btn_color->styleSheet(), style);
    QCOMPARE(f.window->status_label->text(), QStringLiteral("before"));
}

void TestFormatting::change_font_on_selection_spreads_first_format() {
    testing::ScriptedWindow f;
    QTextEdit* editor = f.window->text_editor;
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    red.setFontWeight(QFont::Bold);
    QTextCharFormat black;
    black.setForeground(QColor(0, 0, 0));
    black.setFontItalic(true);
    // The text reads "RRBB": indices 0 and 1 are red and bold, 2 and 3 black and italic. Selecting
    // 1 to 4 takes in one R and both Bs.
    insert(editor, "RR", red);
    insert(editor, "BB", black);

    // The first character stays outside the selection and keeps its own format.
    select(editor, 1, 4);
    // The buttons show the format at the cursor, the last "B": italic, not bold.
    QVERIFY(!f.window->btn_bold->isChecked());
    QVERIFY(f.window->btn_italic->isChecked());
    // One size change applies size, weight and slant together, taken from the controls. Since the
    // cursor sits after the last B, they read italic and not bold, and the selected R at index 1
    // loses its bold along with its red.
    f.window->font_size->setValue(20);  // Bold not toggled: bold goes

    for (int i = 1; i < 4; ++i) {
        const QTextCharFormat format = format_at(editor, i);
        QCOMPARE(format.fontPointSize(), 20.0);
        QVERIFY(format.fontWeight() != QFont::Bold);
        QVERIFY(format.fontItalic());
        // The format of the character before the cursor (the last "B": black) spreads.
        QCOMPARE(format.foreground().color(), QColor(0, 0, 0));
    }
    QCOMPARE(format_at(editor, 0).foreground().color(), QColor(255, 0, 0));
    QCOMPARE(format_at(editor, 0).fontWeight(), int(QFont::Bold));

    f.window->btn_bold->setChecked(true);
    f.window->font_size->setValue(22);
    QCOMPARE(format_at(editor, 2).fontWeight(), int(QFont::Bold));
}

void TestFormatting::change_font_without_selection_changes_no_text() {
    testing::ScriptedWindow f;
    QTextEdit* editor = f.window->text_editor;
    editor->setPlainText("old");
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    editor->setTextCursor(cursor);
    const QString before = editor->document()->toHtml();
    f.window->btn_italic->setChecked(true);
    f.window->font_size->setValue(30);
    QCOMPARE(editor->document()->toHtml(), before);

    // Without a selection the chosen font waits in the editor for the next keystroke. The text
    // becomes "oldnew", where index 4 is the "e" and index 0 the untouched "o".
    QTest::keyClicks(editor, "new");
    const QTextCharFormat typed = format_at(editor, 4);
    QCOMPARE(typed.fontPointSize(), 30.0);
    QVERIFY(typed.fontItalic());
    QCOMPARE(typed.fontFamilies().toStringList().value(0), f.window->font_family->currentText());
    QVERIFY(format_at(editor, 0).fontPointSize() != 30.0);
}

void TestFormatting::toggle_takes_font_at_cursor() {
    testing::ScriptedWindow f;
    QTextEdit* editor = f.window->text_editor;
    QTextCharFormat small;
    small.setFontPointSize(8);
    small.setFontFamilies({QStringLiteral("DejaVu Serif")});
    QTextCharFormat large;
    large.setFontPointSize(30);
    large.setFontFamilies({QStringLiteral("DejaVu Sans")});
    insert(editor, "aa", small);
    insert(editor, "bb", large);
    select(editor, 0, 4);  // cursor after the last "b": the large font

    // click() toggles the button and emits clicked, as a user's press does. The whole font at the
    // cursor goes over the selection, so the two small serif characters become 30 points in DejaVu
    // Sans as well.
    f.window->btn_bold->click();
    QVERIFY(f.window->btn_bold->isChecked());
    for (int i = 0; i < 4; ++i) {
        const QTextCharFormat format = format_at(editor, i);
        QCOMPARE(format.fontWeight(), int(QFont::Bold));
        QCOMPARE(format.fontPointSize(), 30.0);
        QCOMPARE(format.fontFamilies().toStringList().value(0), QStringLiteral("DejaVu Sans"));
    }
    f.window->btn_bold->click();
    QVERIFY(format_at(editor, 0).fontWeight() != QFont::Bold);

    f.window->btn_underline->click();
    QVERIFY(format_at(editor, 1).fontUnderline());
    f.window->btn_italic->click();
    QVERIFY(format_at(editor, 1).fontItalic());
}

void TestFormatting::alignment() {
    testing::ScriptedWindow f;
    QTextEdit* editor = f.window->text_editor;
    editor->setPlainText("one\ntwo\nthree");
    // "one" takes positions 0 to 2, "two" 4 to 6 and "three" 8 to 12, with a separator between
    // them. The range covers neither word in full, yet alignment belongs to the paragraph and
    // applies to both.
    select(editor, 5, 9);  // touches "two" and "three"
    f.window->set_alignment(Qt::AlignRight);
    QTextBlock block = editor->document()->begin();
    QCOMPARE(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeading);
    QCOMPARE(block.next().blockFormat().alignment(), Qt::AlignRight);
    QCOMPARE(block.next().next().blockFormat().alignment(), Qt::AlignRight);
    f.window->set_alignment(Qt::AlignCenter);
    QCOMPARE(block.next().blockFormat().alignment(), Qt::AlignCenter);
}

void TestFormatting::real_color_dialog() {
    // The default prompts show the real dialog: answer it as a user would.
    PDFEditorApp window(QStringList{});
    window.show();
    bool seen = false;
    // The timer must be set before the click, because the modal dialog keeps click() from
    // returning until it is closed. The timer fires in the dialog's own event loop, when the
    // dialog is already the active modal widget. The captured references stay valid, since this
    // function is still waiting in click().
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Title and preset are read before the colour is changed. The result goes into a flag
        // checked outside, since a failing check in here would leave the lambda with the dialog
        // still open.
        seen = dialog->windowTitle() == QStringLiteral("Choose Font Color") &&
               dialog->currentColor() == QColor(0, 0, 0);
        dialog->setCurrentColor(QColor(0, 128, 0));
        dialog->accept();
    });
    window.btn_color->click();
    QVERIFY(seen);
    QCOMPARE(window.current_text_color, QColor(0, 128, 0));
    QCOMPARE(window.status_label->text(), QStringLiteral("Font color: RGB(0, 128, 0)"));
}

void TestFormatting::controls_follow_the_cursor_data() {
    QTest::addColumn<int>("right");     // presses of Right from the start
    QTest::addColumn<int>("selected");  // then presses of Shift+Right
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    // After n presses of Right the cursor stands behind character n - 1: 3 gives character 2 in
    // "Serif", 7 gives 6 in "Sans", 12 gives 11 in "plain" and 18 gives 17 in "Nowhere".
    QTest::newRow("in the serif text") << 3 << 0 << "DejaVu Serif" << 18 << true << false << false;
    QTest::newRow("in the sans text") << 7 << 0 << "DejaVu Sans" << 9 << false << true << true;
    QTest::newRow("in text of the editor's font")
        << 12 << 0 << shown_family("Courier") << 12 << false << false << false;
    QTest::newRow("in text of a family not installed")
        << 18 << 0 << shown_family("No Such Family") << 14 << false << false << false;
    // Two presses and five more with Shift select from 2 to 7, from "Serif" into "Sans". The
    // controls show the format at the moving end, not at the anchor.
    QTest::newRow("a selection ending in the sans text")
        << 2 << 5 << "DejaVu Sans" << 9 << false << true << true;
}

void TestFormatting::controls_follow_the_cursor() {
    QFETCH(int, right);
    QFETCH(int, selected);
    QFETCH(QString, family);
    QFETCH(int, size);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    testing::ScriptedWindow f;
    QTextEdit* editor = f.window->text_editor;
    write_segments(editor);
    const QString written = editor->document()->toHtml();
    const int undo_steps = editor->document()->availableUndoSteps();
    // The controls start from another format than the one about to be shown.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);

    for (int i = 0; i < right; ++i) QTest::keyClick(editor, Qt::Key_Right);
    for (int i = 0; i < selected; ++i) QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);

    QCOMPARE(f.window->font_family->currentText(), family);
    QCOMPARE(f.window->font_size->value(), size);
    QCOMPARE(f.window->btn_bold->isChecked(), bold);
    QCOMPARE(f.window->btn_italic->isChecked(), italic);
    QCOMPARE(f.window->btn_underline->isChecked(), underline);
    // Showing the format applied nothing.
    QCOMPARE(editor->document()->toHtml(), written);
    // Setting controls in code emits their change signals too. If one reached the formatting code,
    // it could leave an undo step or a changed mark even where the HTML came out alike.
    QCOMPARE(editor->document()->availableUndoSteps(), undo_steps);
    QVERIFY(!editor->document()->isModified());
}

void TestFormatting::size_change_keeps_the_family_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("serif text selected") << 0 << 5;
    QTest::newRow("sans text selected") << 5 << 9;
    QTest::newRow("text of the editor's font selected") << 9 << 14;
    QTest::newRow("no selection, in the serif text") << 3 << 3;
}

// The text keeps the family it is shown in, and with no selection the text typed next takes it.
void TestFormatting::size_change_keeps_the_family() {
    QFETCH(int, from);
    QFETCH(int, to);
    testing::ScriptedWindow f;
    QTextEdit* editor = f.window->text_editor;
    write_segments(editor);
    // Read before the size change, as the family to be kept. For 0 and 5 the index is 4, the last
    // selected character; for 3 and 3 it is 3, still inside "Serif".
    const QString family = QFontInfo(shown_font(editor, std::max(from, to - 1))).family();
    select(editor, from, to);

    f.window->font_size->setValue(30);

    if (from == to) {
        // The typed "x" lands at from, here index 3. Raising to to 4 makes the loop below check
        // that one character.
        QTest::keyClicks(editor, "x");
        QCOMPARE(editor->toPlainText().mid(from, 1), QStringLiteral("x"));
        to = from + 1;
    }
    for (int i = from; i < to; ++i) {
        const QFont font = shown_font(editor, i);
        // Resolved families are compared, not names: the size change may write the substitute's
        // name where the text had asked for Courier, and both are shown alike.
        QCOMPARE(QFontInfo(font).family(), family);
        QCOMPARE(font.pointSize(), 30);
    }
}

QTEST_MAIN(TestFormatting)
#include "test_formatting.moc"
