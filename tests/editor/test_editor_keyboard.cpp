// SPDX-License-Identifier: GPL-3.0-or-later
// The editor tab from the keyboard: the window's shortcuts for its buttons, and buttons that leave
// the keyboard focus in the editor.
#include "app/main_window.h"

#include "support/scripted_window.h"
#include "support/test_files.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// Shows the window with the keyboard focus in the editor, as a click into the text leaves it.
void activate(ScriptedWindow& window) {
    // Each step needs the one before it. Qt gives no widget the application's focus until the
    // window is active, so the wait comes before setFocus(). A failed check here ends only this
    // helper, and the calling test runs on.
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.window.get()));
    window.editor().setFocus();
    QCOMPARE(QApplication::focusWidget(), &window.editor());
}

// Keys as the window system delivers them: to the window, which hands them to its shortcuts or
// to the widget with the keyboard focus.
void press(ScriptedWindow& window, const QKeySequence& keys) {
    // windowHandle() is null until the window has been shown, so activate() has to run before any
    // key is sent.
    QTest::keySequence(window->windowHandle(), keys);
}

// Sends one key click per character, so an empty string sends nothing. toLatin1() yields 0 for a
// character outside Latin-1, so the text should stay within plain ASCII.
void type(ScriptedWindow& window, const QString& text) {
    for (const QChar c : text) QTest::keyClick(window->windowHandle(), c.toLatin1());
}

// Searches the whole widget tree under tab 0, the editor tab, and returns the first button whose
// label matches exactly, or null.
QPushButton* editor_button(ScriptedWindow& window, const QString& text) {
    for (auto* button : window->tabs->widget(0)->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

// actions() lists only the actions added to the window itself, so one that belongs to a child
// widget is not found and the result is null.
QAction* window_action(ScriptedWindow& window, const QKeySequence& keys) {
    for (QAction* action : window->actions()) {
        if (action->shortcut() == keys) return action;
    }
    return nullptr;
}

// charFormat() describes the character before the cursor, so position 1 asks about the first
// character and position n about the nth.
QTextCharFormat format_before(QTextEdit& editor, int position) {
    QTextCursor cursor(editor.document());
    cursor.setPosition(position);
    return cursor.charFormat();
}

}  // namespace

// Qt Test runs initTestCase() once and then the other private slots, pairing a slot with the one
// of the same name plus "_data" and running it once per row. Each run builds its own
// ScriptedWindow, so toggles, text and recorded prompts do not carry over; only the temporary
// folder is shared.
class TestEditorKeyboard : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;

private slots:
    void initTestCase() {
        // The folder handed out lies inside temp_, a member, so it stays in place until the test
        // object is destroyed.
        QVERIFY(temp_.isValid());
        use_as_temp_folder(temp_.filePath(QStringLiteral("tmp")));
    }

    void shortcuts_are_window_actions_named_in_tool_tips_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("keys");
        QTest::newRow("Load PDF") << "Load PDF"
                                  << "Ctrl+O";
        QTest::newRow("Save as PDF") << "Save as PDF"
                                     << "Ctrl+S";
        QTest::newRow("Close PDF") << "Close PDF"
                                   << "Ctrl+W";
        QTest::newRow("Bold") << "Bold"
                              << "Ctrl+B";
        QTest::newRow("Italic") << "Italic"
                                << "Ctrl+I";
        QTest::newRow("Underline") << "Underline"
                                   << "Ctrl+U";
        QTest::newRow("Find") << "Find"
                              << "Ctrl+F";
        QTest::newRow("Replace") << "Replace"
                                 << "Ctrl+H";
    }

    // Checks one row from both ends: the action found by its keys must carry the button's label,
    // and the button found by that label must name the keys. For "Bold" and "Ctrl+B" the tool tip
    // has to read "Bold (Ctrl+B)".
    void shortcuts_are_window_actions_named_in_tool_tips() {
        QFETCH(QString, button);
        QFETCH(QString, keys);
        ScriptedWindow window;
        QAction* action = window_action(window, QKeySequence(keys));
        QVERIFY(action);
        QCOMPARE(action->parent(), window.window.get());
        QCOMPARE(action->text(), button);
        QPushButton* shown = editor_button(window, button);
        QVERIFY(shown);
        QCOMPARE(shown->toolTip(), QStringLiteral("%1 (%2)").arg(button, keys));
    }

    void shortcuts_run_the_buttons_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("typed");   // before the shortcut
        QTest::addColumn<QString>("dialog");  // kind and title of the dialog shown; "" for none
        QTest::addColumn<QString>("status");
        QTest::newRow("Ctrl+O: Load PDF") << "Ctrl+O"
                                          << ""
                                          << "open Select PDF"
                                          << "Ready";
        // The one row that types first, so here the final text comparison also shows that existing
        // words survive the shortcut.
        QTest::newRow("Ctrl+S: Save as PDF") << "Ctrl+S"
                                             << "words"
                                             << "save Save PDF"
                                             << "Ready";
        // No dialog is expected, so the changed status is the evidence that the shortcut ran.
        QTest::newRow("Ctrl+W: Close PDF") << "Ctrl+W"
                                           << ""
                                           << ""
                                           << "Closed PDF";
        QTest::newRow("Ctrl+F: Find") << "Ctrl+F"
                                      << ""
                                      << "text Find"
                                      << "Ready";
        QTest::newRow("Ctrl+H: Replace") << "Ctrl+H"
                                         << ""
                                         << "dialog Replace"
                                         << "Ready";
        // Nothing has been searched for in this fresh window, so F3 is expected to ask for the
        // text first.
        QTest::newRow("F3 as before: Find first") << "F3"
                                                  << ""
                                                  << "text Find"
                                                  << "Ready";
    }

    void shortcuts_run_the_buttons() {
        QFETCH(QString, keys);
        QFETCH(QString, typed);
        QFETCH(QString, dialog);
        QFETCH(QString, status);
        ScriptedWindow window;
        activate(window);
        type(window, typed);
        // Confirms that the keys reach the editor before the shortcut is tried; otherwise the same
        // comparison at the end would prove little.
        QCOMPARE(window.editor().toPlainText(), typed);

        press(window, QKeySequence(keys));
        QStringList shown;
        // Joins kind and title as the rows spell them: "open" and "Select PDF" become "open Select
        // PDF".
        for (const PromptCall& call : window.prompts->calls) shown << call.kind + ' ' + call.title;
        // An empty column means an empty list, not a list holding one empty string. Comparing
        // whole lists also catches a second, unexpected dialog.
        QCOMPARE(shown, dialog.isEmpty() ? QStringList() : QStringList{dialog});
        QCOMPARE(window.status(), status);
        // The key went to the shortcut, not into the text.
        QCOMPARE(window.editor().toPlainText(), typed);
    }

    void style_shortcuts_toggle_the_buttons_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("button");
        QTest::newRow("Ctrl+B") << "Ctrl+B"
                                << "Bold";
        QTest::newRow("Ctrl+I") << "Ctrl+I"
                                << "Italic";
        QTest::newRow("Ctrl+U") << "Ctrl+U"
                                << "Underline";
    }

    void style_shortcuts_toggle_the_buttons() {
        QFETCH(QString, keys);
        QFETCH(QString, button);
        ScriptedWindow window;
        activate(window);
        QPushButton* toggle = editor_button(window, button);
        // Picks the property that belongs to the row's button. Underline is the fallback, so a row
        // for a further style needs its own branch here.
        const auto styled = [&](const QTextCharFormat& format) {
            return button == "Bold"     ? format.fontWeight() == QFont::Bold
                   : button == "Italic" ? format.fontItalic()
                                        : format.fontUnderline();
        };

        press(window, QKeySequence(keys));
        QVERIFY(toggle->isChecked());
        type(window, "on");
        // The second press has to switch the style off for what is typed next, without touching
        // the "on" already there.
        press(window, QKeySequence(keys));
        QVERIFY(!toggle->isChecked());
        type(window, "off");

        QTextEdit& editor = window.editor();
        QCOMPARE(editor.toPlainText(), QStringLiteral("onoff"));
        // In "onoff" positions 1 and 2 are the letters of "on", and 3 and 5 are the first and last
        // of "off", so the style must end exactly between 2 and 3.
        QVERIFY(styled(format_before(editor, 1)));
        QVERIFY(styled(format_before(editor, 2)));
        QVERIFY(!styled(format_before(editor, 3)));
        QVERIFY(!styled(format_before(editor, 5)));
    }

    // After a click on Bold the keys still go into the text: Space does not switch Bold off.
    void buttons_leave_the_focus_in_the_editor() {
        ScriptedWindow window;
        for (auto* button : window->tabs->widget(0)->findChildren<QPushButton*>()) {
            QVERIFY2(button->focusPolicy() == Qt::NoFocus, qPrintable(button->text()));
        }
        activate(window);
        // A simulated mouse click follows the button's focus policy, whereas click() would never
        // move the focus and so could not show the difference.
        QTest::mouseClick(window->btn_bold, Qt::LeftButton);
        QVERIFY(window->btn_bold->isChecked());
        QCOMPARE(QApplication::focusWidget(), &window.editor());
        // The leading space is the point: a focused button would take it as a press and uncheck
        // itself, and the text would lack it.
        type(window, " x");
        QVERIFY(window->btn_bold->isChecked());
        QCOMPARE(window.editor().toPlainText(), QStringLiteral(" x"));
        QCOMPARE(format_before(window.editor(), 2).fontWeight(), int(QFont::Bold));
    }

    // Keys typed on another tab must not change the document out of view; F3 and Ctrl+Q belong
    // to every tab.
    void editor_shortcuts_rest_on_other_tabs() {
        ScriptedWindow window;
        activate(window);
        window->tabs->setCurrentIndex(3);
        window->password_input->setFocus();
        // These are the same eight shortcuts as in the tool tip table; a new editor shortcut
        // belongs in both places.
        for (const char* keys :
             {"Ctrl+B", "Ctrl+I", "Ctrl+U", "Ctrl+O", "Ctrl+S", "Ctrl+W", "Ctrl+F", "Ctrl+H"}) {
            press(window, QKeySequence(QString::fromLatin1(keys)));
        }
        QVERIFY(!window->btn_bold->isChecked());
        QVERIFY(!window->btn_italic->isChecked());
        QVERIFY(!window->btn_underline->isChecked());
        // An empty list rules out the four shortcuts that open a dialog. Ctrl+W opens none, so the
        // status line covers it: it would read "Closed PDF".
        QCOMPARE(kinds(*window.prompts), QStringList());
        QCOMPARE(window.status(), QStringLiteral("Ready"));

        press(window, QKeySequence(Qt::Key_F3));
        QCOMPARE(kinds(*window.prompts), QStringList{"text"});

        // Back on the editor tab the same key works again, which shows that the tab held it back
        // and that the shortcut was not lost for good.
        window->tabs->setCurrentIndex(0);
        press(window, QKeySequence(QStringLiteral("Ctrl+B")));
        QVERIFY(window->btn_bold->isChecked());

        window->tabs->setCurrentIndex(2);
        // This comes last because it closes the window, and no further keys could be sent to it.
        press(window, QKeySequence(QStringLiteral("Ctrl+Q")));
        QVERIFY(!window->isVisible());
    }
};

// Supplies main() with a QApplication. The moc include below is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(TestEditorKeyboard)
#include "test_editor_keyboard.moc"
