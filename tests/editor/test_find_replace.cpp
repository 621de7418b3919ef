// SPDX-License-Identifier: GPL-3.0-or-later
// Find, find next (F3) with its one wrap, and the Replace dialog.
#include "app/main_window.h"
#include "editor/text_search.h"

#include "support/scripted_window.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <functional>

using vellumark::testing::ScriptedWindow;

namespace {

// Drives search and replace through a scripted main window and checks the outcome against fixed
// values or against a slower reference. A window test loads text, queues the answers the coming
// prompts will get, calls the command and then reads the selection, the status label, the stored
// search term and the recorded prompts; answers must be queued before the command, since it
// consumes them while it runs. The bulk replacement is also run on bare editors beside a
// find-and-replace loop, on chosen rows and on seeded random documents, and any difference is
// reported as text.
void place_cursor(QTextEdit& editor, int position) {
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(position);
    editor.setTextCursor(cursor);
}

// Gives start and end in document order, whichever way the selection was made. With no selection
// both numbers equal the cursor position, so a test can check an unmoved cursor with a pair such
// as (2, 2).
QPair<int, int> selection(const QTextEdit& editor) {
    const QTextCursor cursor = editor.textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

// Looks the action up by its key, so the tests depend on the F3 shortcut and not on a member name.
// Only actions added to the window itself are seen; with no match the result is null.
QAction* find_next_action(vellumark::PDFEditorApp& window) {
    for (QAction* action : window.actions()) {
        if (action->shortcut() == QKeySequence(Qt::Key_F3)) return action;
    }
    return nullptr;
}

// Relies on the dialog using a grid with its input fields in column 1. A different layout, an
// empty cell or another kind of widget gives null, which ReplaceScript turns into -1.
QLineEdit* field_at(QDialog& dialog, int row) {
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid || !grid->itemAtPosition(row, 1)) return nullptr;
    return qobject_cast<QLineEdit*>(grid->itemAtPosition(row, 1)->widget());
}

// Compares the whole label, so "Replace" does not pick "Replace All". A mnemonic ampersand in a
// label would be part of the text and would have to be in the argument too.
QPushButton* button(QDialog& dialog, const QString& text) {
    auto* box = dialog.findChild<QDialogButtonBox*>();
    if (!box) return nullptr;
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == text) return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

// A Replace dialog answer: fills the fields (a null find text keeps the preset), presses the
// buttons in order and reports how the dialog ended ("open", "accepted", "rejected").
struct ReplaceScript {
    // No value and an empty string differ here: std::nullopt leaves the field as the dialog filled
    // it, while QString() clears it.
    std::optional<QString> find;
    QString replacement;
    QStringList presses;
    // Both pointers are optional outputs to variables of the test. The script writes through them
    // while the dialog runs, so those variables must live until replace_text() has returned.
    QString* ending = nullptr;
    QString* preset = nullptr;

    int operator()(QDialog& dialog) const {
        QLineEdit* find_field = field_at(dialog, 0);
        QLineEdit* replace_field = field_at(dialog, 1);
        if (!find_field || !replace_field) return -1;
        // Read before the field is overwritten below, or the test would get its own text back
        // instead of the one the dialog started with.
        if (preset) *preset = find_field->text();
        if (find) find_field->setText(*find);
        replace_field->setText(replacement);
        // Has to exist before the first click: a click runs its handlers at once, and a spy made
        // later would miss the signal of a dialog that the first press closed.
        QSignalSpy finished(&dialog, &QDialog::finished);
        for (const QString& press : presses) {
            QPushButton* pressed = button(dialog, press);
            if (!pressed) return -1;
            pressed->click();
        }
        // The result code alone cannot tell an open dialog from a cancelled one, as it is 0
        // (Rejected) in both cases. The finished signal settles that first, and the code is looked
        // at only after it was emitted.
        if (ending) {
            *ending = finished.isEmpty()                     ? QStringLiteral("open")
                      : dialog.result() == QDialog::Accepted ? QStringLiteral("accepted")
                                                             : QStringLiteral("rejected");
        }
        return dialog.result();
    }
};

// Replace All as the editor first did it: find the next match from the editor's cursor and
// replace it, one edit at a time, until nothing more is found. The matches and texts of the
// single-edit Replace All are checked against this.
int replace_one_find_at_a_time(QTextEdit& editor, const QString& term, const QString& replacement) {
    // QTextEdit::find searches forward from the editor's own cursor, so the loop covers the whole
    // document only if that cursor is put at the top first.
    QTextCursor start = editor.textCursor();
    start.movePosition(QTextCursor::Start);
    editor.setTextCursor(start);
    int count = 0;
    while (editor.find(term)) {
        QTextCursor match = editor.textCursor();
        // Inserting through this copy replaces the selected match, and the editor's own cursor is
        // carried along to the end of the inserted text. The next search starts there, so a
        // replacement that holds the term is not searched again: "Cat cat" with "cat" to "xCATx"
        // gives "xCATx xCATx" and a count of 2, and the loop ends.
        match.insertText(replacement);
        ++count;
    }
    return count;
}

// Runs both ways on the same content and tells where they differ: in the count, the text, the
// formats or where the editor's cursor ends. Empty when they agree.
QString compare_with_one_find_at_a_time(const std::function<void(QTextEdit&)>& fill,
                                        const QString& term, const QString& replacement) {
    QTextEdit expected_editor;
    QTextEdit editor;
    // The same function fills both editors, so it must build identical content on each call;
    // otherwise the comparison would report differences that have nothing to do with replacing.
    fill(expected_editor);
    fill(editor);
    const int expected_count = replace_one_find_at_a_time(expected_editor, term, replacement);
    const int count = vellumark::replace_all(editor, term, replacement);
    QStringList differences;
    if (count != expected_count) {
        differences << QStringLiteral("count %1, expected %2").arg(count).arg(expected_count);
    }
    // The HTML is compared only when the plain text agrees. Different text would make the HTML
    // differ as well and bury the useful message under two long dumps.
    if (editor.toPlainText() != expected_editor.toPlainText()) {
        differences << QStringLiteral("text %1, expected %2")
                           .arg(editor.toPlainText(), expected_editor.toPlainText());
    } else if (editor.document()->toHtml() != expected_editor.document()->toHtml()) {
        differences << QStringLiteral("formats differ: %1, expected %2")
                           .arg(editor.document()->toHtml(), expected_editor.document()->toHtml());
    }
    // Takes anchor and position rather than start and end, so a leftover selection and its
    // direction count as a difference too.
    const auto ends = [](const QTextEdit& e) {
        return qMakePair(e.textCursor().anchor(), e.textCursor().position());
    };
    if (ends(editor) != ends(expected_editor)) {
        differences << QStringLiteral("cursor %1-%2, expected %3-%4")
                           .arg(ends(editor).first)
                           .arg(ends(editor).second)
                           .arg(ends(expected_editor).first)
                           .arg(ends(expected_editor).second);
    }
    return differences.join(QStringLiteral("; "));
}

// A small random document over letters that fold alike, spaces and no-break spaces, with bold
// and italic runs and paragraph breaks.
void fill_random(QTextEdit& editor, quint32 seed) {
    // The generator is made anew from the seed on each call. That is what lets two editors filled
    // with the same seed hold the same document, and lets a failing document be built again from
    // the seed in the message.
    QRandomGenerator random(seed);
    static const QString letters = QStringLiteral("aAb \u00a0\u00e4\u00c4\n");
    QTextCursor cursor(editor.document());
    // The upper bound is exclusive, so a document gets 1 to 39 characters and is never left empty.
    const int length = random.bounded(1, 40);
    for (int i = 0; i < length; ++i) {
        QTextCharFormat format;
        format.setFontWeight(random.bounded(3) == 0 ? QFont::Bold : QFont::Normal);
        format.setFontItalic(random.bounded(4) == 0);
        // Each character goes in with a format of its own, about one in three bold and one in four
        // italic, so a short match often spans several format runs. A drawn "\n" starts a new
        // paragraph instead of adding a visible character.
        cursor.insertText(QString(letters[random.bounded(int(letters.size()))]), format);
    }
}

// Draws a length from min to max, both included; the + 1 makes up for the exclusive upper bound.
// With min 0 the result may be empty, which serves for replacements that delete, while a search
// term is drawn with min 1.
QString random_text(QRandomGenerator& random, const QString& letters, int min, int max) {
    QString text;
    const int length = random.bounded(min, max + 1);
    for (int i = 0; i < length; ++i) text += letters[random.bounded(int(letters.size()))];
    return text;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the slot of the same name. A column's name and type must match the QFETCH that reads it. Tests
// that need a window make their own, so no text, stored term or queued answer carries over from
// one row to the next.
class TestFindReplace : public QObject {
    Q_OBJECT

private slots:
    void find_asks_stores_and_selects_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("term");
        // The position where the match begins. The expected end is worked out from the length of
        // the term: "hello" in "Say HELLO there" starts at 4 and must be selected up to 9.
        QTest::addColumn<int>("start");
        QTest::newRow("same case") << "one two three"
                                   << "two" << 4;
        QTest::newRow("lower case term, capitals in text") << "Say HELLO there"
                                                           << "hello" << 4;
        QTest::newRow("inside a word") << "unbelievable"
                                       << "lie" << 4;
    }

    void find_asks_stores_and_selects() {
        QFETCH(QString, text);
        QFETCH(QString, term);
        QFETCH(int, start);
        ScriptedWindow window;
        // A stored term that differs from the one about to be entered shows two things apart: the
        // prompt starts with the old term, and the new one takes its place afterwards.
        window->last_search_term = QStringLiteral("previous");
        window.editor().setPlainText(text);
        window.prompts->texts.push_back(term);
        window->find_text();

        const auto asks = window.prompts->calls_of(QStringLiteral("text"));
        QCOMPARE(asks.size(), 1);
        QCOMPARE(asks[0].title, QStringLiteral("Find"));
        QCOMPARE(asks[0].label, QStringLiteral("Enter text to find:"));
        QCOMPARE(asks[0].preset.toString(), QStringLiteral("previous"));
        QCOMPARE(window->last_search_term, term);
        QCOMPARE(selection(window.editor()), qMakePair(start, start + int(term.size())));
        // The status repeats the term as it was entered, not as the document spells it: a match on
        // "HELLO" is reported as 'hello'.
        QCOMPARE(window->status_label->text(), QStringLiteral("Found: '%1'").arg(term));
    }

    void find_without_a_term_does_nothing_data() {
        // No value stands for a cancelled prompt and an empty string for one confirmed without
        // text. Both must leave the window as it was.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::newRow("cancelled") << std::optional<QString>();
        QTest::newRow("confirmed empty") << std::optional<QString>(QString());
    }

    void find_without_a_term_does_nothing() {
        QFETCH(std::optional<QString>, answer);
        ScriptedWindow window;
        window.editor().setPlainText(QStringLiteral("text"));
        // A position other than 0, so that a cursor sent back to the top would be noticed.
        place_cursor(window.editor(), 2);
        // F3 with no term opens the Find dialog.
        window.prompts->texts.push_back(answer);
        find_next_action(*window.window)->trigger();

        // Counts prompts of every kind, so it also shows that no "not found" box follows the Find
        // prompt.
        QCOMPARE(window.prompts->calls.size(), 1);
        QCOMPARE(window.prompts->calls[0].title, QStringLiteral("Find"));
        QCOMPARE(window->last_search_term, QString());
        QCOMPARE(selection(window.editor()), qMakePair(2, 2));
        QCOMPARE(window->status_label->text(), QStringLiteral("Ready"));
    }

    void find_next_wraps_once() {
        ScriptedWindow window;
        window.editor().setPlainText(QStringLiteral("Alpha beta gamma beta"));
        place_cursor(window.editor(), 15);  // after the only "Alpha"
        window->last_search_term = QStringLiteral("alpha");
        // The search from 15, inside "gamma", meets only "beta" before the end. It then starts
        // once more from the top and finds "Alpha" at 0 to 5, which is why the status carries
        // "(wrapped)".
        window->find_next();

        QCOMPARE(selection(window.editor()), qMakePair(0, 5));
        QCOMPARE(window->status_label->text(), QStringLiteral("Found: 'alpha' (wrapped)"));
        QVERIFY(window.prompts->calls.isEmpty());
    }

    void missing_term_shows_the_box_and_leaves_the_cursor_at_the_start() {
        ScriptedWindow window;
        window.editor().setPlainText(QStringLiteral("nothing to see here"));
        QTextCursor cursor = window.editor().textCursor();
        cursor.setPosition(8);
        // Selects 8 to 11, so the test begins with a real selection. After the failed search both
        // the selection and the old position must be gone, with the cursor at 0.
        cursor.setPosition(11, QTextCursor::KeepAnchor);
        window.editor().setTextCursor(cursor);
        window.prompts->texts.push_back(QStringLiteral("absent"));
        window->find_text();

        const auto infos = window.prompts->calls_of(QStringLiteral("information"));
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos[0].title, QStringLiteral("Find"));
        QCOMPARE(infos[0].label, QStringLiteral("Text 'absent' not found"));
        QCOMPARE(selection(window.editor()), qMakePair(0, 0));
        QVERIFY(!window.editor().textCursor().hasSelection());
        QCOMPARE(window->status_label->text(), QStringLiteral("Ready"));
    }

    void f3_walks_every_occurrence_then_wraps_from_any_tab() {
        ScriptedWindow window;
        // Puts another tab in front, to show that F3 works on the editor even when its tab is not
        // the current one.
        window->tabs->addTab(new QWidget, QStringLiteral("Other"));
        window->tabs->setCurrentIndex(1);
        window.editor().setPlainText(QStringLiteral("cat dog Cat dog CAT"));
        place_cursor(window.editor(), 0);
        window->last_search_term = QStringLiteral("cat");
        QAction* action = find_next_action(*window.window);
        QVERIFY(action);
        QCOMPARE(action->parent(), window.window.get());

        // The three matches in "cat dog Cat dog CAT" come in turn. The fourth press finds nothing
        // after 19 and wraps to 0 to 3; the fifth goes on from there as a normal search, so its
        // status has no "(wrapped)" again.
        const QList<QPair<int, int>> expected = {{0, 3}, {8, 11}, {16, 19}, {0, 3}, {8, 11}};
        const QStringList statuses = {
            QStringLiteral("Found: 'cat'"), QStringLiteral("Found: 'cat'"),
            QStringLiteral("Found: 'cat'"), QStringLiteral("Found: 'cat' (wrapped)"),
            QStringLiteral("Found: 'cat'")};
        window->show();
        // Shortcuts are matched only in the active window, so a key sent before activation would
        // not trigger the action.
        QVERIFY(QTest::qWaitForWindowActive(window.window.get()));
        for (int i = 0; i < expected.size(); ++i) {
            // A real key press on the widget of the other tab, rather than trigger(), so the reach
            // of the shortcut is tested together with the action.
            QTest::keyClick(window->tabs->currentWidget(), Qt::Key_F3);
            QCOMPARE(selection(window.editor()), expected[i]);
            QCOMPARE(window->status_label->text(), statuses[i]);
        }
        QCOMPARE(window->tabs->currentIndex(), 1);
        QVERIFY(window.prompts->calls.isEmpty());
    }

    void replace_dialog_layout() {
        ScriptedWindow window;
        window->last_search_term = QStringLiteral("preset");
        QString checked;
        // Gathers what it sees into one string and leaves the comparing to the test body. The
        // check macros normally leave the function with a plain return, which does not fit a
        // lambda that returns int. If the grid is missing, the string stays empty and the
        // comparison below fails.
        window.prompts->dialogs.push_back([&](QDialog& dialog) {
            auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
            if (!grid) return -1;
            const auto label_at = [&](int row) {
                auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
                return label ? label->text() : QString();
            };
            QStringList facts;
            facts << dialog.windowTitle()
                  << (dialog.parent() == window.window.get() ? "parent" : "") << label_at(0)
                  << field_at(dialog, 0)->text() << label_at(1) << field_at(dialog, 1)->text();
            auto* box = qobject_cast<QDialogButtonBox*>(grid->itemAtPosition(2, 0)->widget());
            int row = 0, column = 0, rows = 0, columns = 0;
            // The spans are asked for because looking up a cell tells only that the box covers it.
            // The expected "2,0 1x2" means row 2, column 0, one row high and two columns wide.
            grid->getItemPosition(grid->indexOf(box), &row, &column, &rows, &columns);
            facts << QStringLiteral("%1,%2 %3x%4").arg(row).arg(column).arg(rows).arg(columns);
            // In the order the buttons were added.
            for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
                facts << QStringLiteral("%1=%2").arg(b->text()).arg(int(box->buttonRole(b)));
            }
            // Contains Cancel alone: the two replace buttons are added with their own text and a
            // role, so they are not standard buttons.
            facts << QString::number(box->standardButtons());
            checked = facts.join(QLatin1Char('|'));
            return 0;
        });
        window->replace_text();

        // The facts in the order they were gathered. The two bars after "Replace with:" enclose
        // the replacement field, which must start empty.
        QCOMPARE(checked, QStringLiteral("Replace|parent|Find:|preset|Replace with:||2,0 1x2|"
                                         "Replace=%1|Replace All=%1|Cancel=%2|%3")
                              .arg(int(QDialogButtonBox::ActionRole))
                              .arg(int(QDialogButtonBox::RejectRole))
                              .arg(int(QDialogButtonBox::Cancel)));
        QCOMPARE(window.prompts->calls_of(QStringLiteral("dialog")).first().title,
                 QStringLiteral("Replace"));
    }

    void replace_all_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("status");
        QTest::newRow("three, any case") << "Cat cat CAT."
                                         << "cat"
                                         << "dog"
                                         << "dog dog dog."
                                         << "Replaced 3 occurrences";
        // The wording is the same for every count, so a single replacement reads "1 occurrences"
        // too.
        QTest::newRow("one, still plural") << "a single word"
                                           << "single"
                                           << "lone"
                                           << "a lone word"
                                           << "Replaced 1 occurrences";
        // Three matches in the original text give three replacements. Searching the inserted
        // "abab" again would find new matches in it and raise the count.
        QTest::newRow("replacement holds the find text twice") << "ab xab ab"
                                                               << "ab"
                                                               << "abab"
                                                               << "abab xabab abab"
                                                               << "Replaced 3 occurrences";
        QTest::newRow("empty replacement deletes") << "a-b-c-d"
                                                   << "-"
                                                   << ""
                                                   << "abcd"
                                                   << "Replaced 3 occurrences";
    }

    void replace_all() {
        QFETCH(QString, text);
        QFETCH(QString, find);
        QFETCH(QString, replacement);
        QFETCH(QString, result);
        QFETCH(QString, status);
        ScriptedWindow window;
        window.editor().setPlainText(text);
        place_cursor(window.editor(), text.size());  // Replace All starts from the top anyway
        QString ending;
        // The script is queued first because replace_text() runs the dialog and returns only when
        // the script is done; by then the ending has been filled in.
        window.prompts->dialogs.push_back(
            ReplaceScript{find, replacement, {QStringLiteral("Replace All")}, &ending});
        window->replace_text();

        QCOMPARE(window.document().toPlainText(), result);
        QCOMPARE(window->status_label->text(), status);
        QCOMPARE(ending, QStringLiteral("accepted"));
        QCOMPARE(window->last_search_term, find);
        QVERIFY(window.prompts->calls_of(QStringLiteral("information")).isEmpty());
    }

    void replace_all_without_match_reports_and_closes() {
        ScriptedWindow window;
        window.editor().setPlainText(QStringLiteral("plain text"));
        QString ending;
        window.prompts->dialogs.push_back(
            ReplaceScript{QStringLiteral("xyz"), QStringLiteral("q"), {"Replace All"}, &ending});
        window->replace_text();

        const auto infos = window.prompts->calls_of(QStringLiteral("information"));
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos[0].title, QStringLiteral("Replace"));
        QCOMPARE(infos[0].label, QStringLiteral("'xyz' not found"));
        QCOMPARE(ending, QStringLiteral("accepted"));
        QCOMPARE(window->status_label->text(), QStringLiteral("Ready"));
        // The term is stored even though the search failed, so the next Find starts with it.
        QCOMPARE(window->last_search_term, QStringLiteral("xyz"));
    }

    void replace_all_is_one_undo_step_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replacement");
        QTest::newRow("plain paragraphs") << "<p>cat and Cat</p><p>no match</p><p>CAT</p>"
                                          << "cat"
                                          << "dog";
        // In the italic word the match lies across a format change, and the others sit in list
        // items and table cells. Undo has to bring back those structures and formats as well as
        // the letters.
        QTest::newRow("formats, a list and a table")
            << "<p><b>bold cat</b> <i>italic ca</i>t</p><ul><li>cat one</li><li>cat two</li>"
               "</ul><table><tr><td>cat</td><td>x cat</td></tr></table>"
            << "cat"
            << "lion";
        QTest::newRow("replacement that splits paragraphs") << "<p>one, two, three</p>"
                                                            << ", "
                                                            << "\n";
        // Here the matches also stand at the very start and end of a paragraph: "-d-" loses both
        // its outer characters and becomes "d".
        QTest::newRow("empty replacement") << "<p>a-b-c</p><p>-d-</p>"
                                           << "-"
                                           << "";
    }

    void replace_all_is_one_undo_step() {
        QFETCH(QString, html);
        QFETCH(QString, find);
        QFETCH(QString, replacement);
        ScriptedWindow window;
        QTextDocument& document = window.document();
        // Loading HTML resets the undo history. The steps counted below are therefore just the
        // typed text and Replace All.
        document.setHtml(html);
        const QString loaded = document.toHtml();
        // An edit of its own before Replace All: the one undo of Replace All must leave it.
        QTextCursor(&document).insertText(QStringLiteral("typed "));
        const QString typed = document.toHtml();
        window.prompts->dialogs.push_back(ReplaceScript{find, replacement, {"Replace All"}});
        window->replace_text();
        const QString replaced = document.toHtml();
        // Makes sure something was replaced. Without a change, the undo checks that follow would
        // prove nothing.
        QVERIFY(replaced != typed);
        QVERIFY(window->status_label->text().startsWith(QStringLiteral("Replaced ")));

        // One undo must take back every replacement together. If each match were a step of its
        // own, this would stop with only the last one restored.
        document.undo();
        QCOMPARE(document.toHtml(), typed);
        document.undo();
        QCOMPARE(document.toHtml(), loaded);
        // Two undos have used up the history, so Replace All added exactly one step and no empty
        // one beside it.
        QVERIFY(!document.isUndoAvailable());
        document.redo();
        document.redo();
        QCOMPARE(document.toHtml(), replaced);
        QVERIFY(!document.isRedoAvailable());
    }

    void replace_all_without_match_leaves_no_undo_step() {
        ScriptedWindow window;
        window.editor().setPlainText(QStringLiteral("plain text"));
        window.prompts->dialogs.push_back(
            ReplaceScript{QStringLiteral("xyz"), {}, {"Replace All"}});
        window->replace_text();
        // Opening an edit without changing anything could still leave a trace. With no match there
        // must be nothing to undo, and the document must not count as modified.
        QVERIFY(!window.document().isUndoAvailable());
        QVERIFY(!window.document().isModified());
    }

    void replace_all_leaves_every_paragraph_laid_out() {
        ScriptedWindow window;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.window.get()));
        // Two matches per sentence and 12 sentences give 24 matches, and three such paragraphs
        // give the 72 expected in the status. The length also makes the text wrap over several
        // lines.
        const QString paragraph =
            QStringLiteral("a cat sat on the mat by another cat. ").repeated(12);
        window.editor().setPlainText(paragraph + QLatin1Char('\n') + paragraph +
                                     QStringLiteral("\nno match here\n") + paragraph);
        window.prompts->dialogs.push_back(
            ReplaceScript{QStringLiteral("cat"), QStringLiteral("tiger"), {"Replace All"}});
        window->replace_text();
        QCOMPARE(window->status_label->text(), QStringLiteral("Replaced 72 occurrences"));

        // Every paragraph has lines again, and they cover its new text exactly.
        for (QTextBlock block = window.document().begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            // A paragraph whose layout was cleared by the edit and not built again has no lines
            // and would be drawn empty.
            QVERIFY(layout->lineCount() > 0);
            int covered = 0;
            for (int i = 0; i < layout->lineCount(); ++i) covered += layout->lineAt(i).textLength();
            // The length of a block counts its paragraph separator, which belongs to no line,
            // hence the - 1. Each long paragraph grows from 444 to 492 characters (24 matches, 2
            // more characters each), so lines left from the old text would not add up.
            QCOMPARE(covered, block.length() - 1);
        }
    }

    // Replace All in one edit reaches exactly the matches, texts, formats and final cursor of
    // finding and replacing one match after another.
    void replace_all_matches_one_find_at_a_time_data() {
        QTest::addColumn<QString>("content");
        // Chooses the loader: true for setHtml, false for setPlainText, where tags would show as
        // ordinary text.
        QTest::addColumn<bool>("html");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replacement");
        const QString long_paragraph =
            QStringLiteral("Lorem ipsum dolor sit amet, consectetur. ").repeated(30);
        // Matches do not overlap: "aaaaa" is taken as "aa", "aa" and a lone "a", which gives "bba"
        // and a count of 2.
        QTest::newRow("overlapping occurrences") << "aaaaa" << false << "aa"
                                                 << "b";
        QTest::newRow("replacement holds the term in other case") << "Cat cat" << false << "cat"
                                                                  << "xCATx";
        // After a deletion the next match begins where the last one did. Positions worked out in
        // the original text must be corrected for what has already gone, or neighbours would be
        // skipped.
        QTest::newRow("adjacent matches deleted") << "aaaa b aa" << false << "a"
                                                  << "";
        QTest::newRow("letters beyond ASCII ignore case")
            << "\u00c4pfel \u00e4PFEL \u0391\u03b2" << false << "\u00e4pfel"
            << "Birnen";
        QTest::newRow("Greek ignores case") << "\u03a3\u03c3\u03c2" << false << "\u03c3"
                                            << "s";
        QTest::newRow("sharp s is not ss") << "Stra\u00dfe STRASSE" << false << "strasse"
                                           << "road";
        QTest::newRow("a no-break space is a space") << "a\u00a0b a b" << false << "a b"
                                                     << "c";
        QTest::newRow("a term with a no-break space finds nothing")
            << "a\u00a0b a b" << false << "a\u00a0b"
            << "c";
        QTest::newRow("never across paragraphs") << "end\nstart end" << false << "d\ns"
                                                 << "x";
        QTest::newRow("never across a paragraph separator")
            << "end\u2029start" << false << "d\u2029s"
            << "x";
        // A <br> stays inside its paragraph as the character U+2028, so unlike a paragraph break
        // it can be part of a match. The text becomes "on-wo on-wo" with its breaks gone.
        QTest::newRow("across a line break inside a paragraph")
            << "one<br>two one<br>two" << true << "e\u2028t"
            << "-";
        // "ca" and "t" lie in neighbouring cells and must not be joined into a match.
        QTest::newRow("table cells") << "<table><tr><td>cat</td><td>ca</td><td>t</td></tr>"
                                        "</table><p>cat</p>"
                                     << true << "cat"
                                     << "dog";
        // An image takes up one character in the text, U+FFFC, so a term can hold it, and
        // replacing the match removes the image.
        QTest::newRow("an image inside the term")
            << "a<img src=\"missing.png\">b and a<img src=\"missing.png\">b" << true << "a\ufffcb"
            << "z";
        QTest::newRow("a term ending with an image")
            << "x<img src=\"missing.png\"> x" << true << "x\ufffc"
            << "y";
        // Both words change format within the match. The replacement takes the format of the final
        // "t": italic in the first word, bold no longer, and underlined in the second.
        QTest::newRow("formats of the last character")
            << "<b>ca</b><i>t</i> c<u>at</u>" << true << "cat"
            << "dog";
        // Each replacement splits the paragraph, so later matches move into a new block and their
        // offsets inside it change.
        QTest::newRow("replacement with a paragraph break") << "one cat two cat" << false << "cat"
                                                            << "dog\nfish";
        QTest::newRow("replacement with CR LF") << "a;b;c" << false << ";"
                                                << "\r\n";
        QTest::newRow("replacement with a paragraph separator") << "a;b;c" << false << ";"
                                                                << "\u2029";
        QTest::newRow("long paragraph, long term") << long_paragraph << false << "DOLOR SIT"
                                                   << "x";
        // These letters take two UTF-16 units each, so case can be ignored only when a surrogate
        // pair is compared as one character.
        QTest::newRow("letters beyond the basic plane ignore case")
            << QString::fromUcs4(U"\U00010400\U00010428 x \U00010428") << false
            << QString::fromUcs4(U"\U00010428") << "y";
        QTest::newRow("emoji") << QString::fromUcs4(U"\U0001F600 a \U0001F600\U0001F600") << false
                               << QString::fromUcs4(U"\U0001F600") << "b";
        // After the first replacement the unit before the next one is a high surrogate, which
        // changes how the lone low surrogate compares.
        const QString low_then_a = QString(QChar(0xdc00)) + QLatin1Char('a');
        QTest::newRow("lone surrogates")
            << low_then_a + low_then_a << false << low_then_a << QString(QChar(0xd801));
    }

    void replace_all_matches_one_find_at_a_time() {
        QFETCH(QString, content);
        QFETCH(bool, html);
        QFETCH(QString, find);
        QFETCH(QString, replacement);
        // The lambda is called once for each of the two editors and depends only on the row, so
        // both begin with the same content and cursor.
        const QString differences = compare_with_one_find_at_a_time(
            [&](QTextEdit& editor) {
                if (html) {
                    editor.setHtml(content);
                } else {
                    editor.setPlainText(content);
                }
                // Replace All starts at the top wherever the cursor is.
                QTextCursor cursor = editor.textCursor();
                cursor.movePosition(QTextCursor::End);
                editor.setTextCursor(cursor);
            },
            find, replacement);
        QVERIFY2(differences.isEmpty(), qPrintable(differences));
    }

    void replace_all_matches_one_find_at_a_time_on_random_documents() {
        // A fixed start value makes each run test the same 400 cases, so a failure can be
        // repeated.
        QRandomGenerator random(12);
        for (int round = 0; round < 400; ++round) {
            // The document gets a seed of its own instead of sharing this generator. It is filled
            // twice, and drawing straight from the shared generator would give two different
            // documents.
            const quint32 seed = random.generate();
            const QString find = random_text(random, QStringLiteral("aAb \u00a0\u00e4"), 1, 3);
            // May be empty, for deletions, or hold "\n", for splits. The term above is never empty
            // and has no line break.
            const QString replacement = random_text(random, QStringLiteral("aAb\u00e4\n"), 0, 3);
            const QString differences = compare_with_one_find_at_a_time(
                [&](QTextEdit& editor) { fill_random(editor, seed); }, find, replacement);
            QVERIFY2(differences.isEmpty(),
                     qPrintable(QStringLiteral("seed %1, find '%2', replacement '%3': %4")
                                    .arg(seed)
                                    .arg(find, replacement, differences)));
        }
    }

    void replace_goes_one_at_a_time_from_the_cursor() {
        ScriptedWindow window;
        window.editor().setPlainText(QStringLiteral("red one, red two, red three"));
        place_cursor(window.editor(), 0);
        // Find selects the first "red"; Replace then takes the next ones, never the selected one.
        window.prompts->texts.push_back(QStringLiteral("red"));
        window->find_text();
        QCOMPARE(selection(window.editor()), qMakePair(0, 3));

        QString ending;
        // No find text is given, so the field keeps "red", stored by the Find just before. The
        // search starts at 3, behind the selected match: the first press changes the "red" at 9,
        // the second the last one, and the third finds nothing.
        window.prompts->dialogs.push_back(ReplaceScript{
            std::nullopt, QStringLiteral("blue"), {"Replace", "Replace", "Replace"}, &ending});
        window->replace_text();

        QCOMPARE(window.document().toPlainText(), QStringLiteral("red one, blue two, blue three"));
        QCOMPARE(ending, QStringLiteral("open"));
        // Still the message of the second press, because a search without a match does not write
        // to the status label.
        QCOMPARE(window->status_label->text(), QStringLiteral("Replaced one occurrence"));
        const auto infos = window.prompts->calls_of(QStringLiteral("information"));
        QCOMPARE(infos.size(), 1);  // the third press: no wrap to the first "red"
        QCOMPARE(infos[0].title, QStringLiteral("Replace"));
        QCOMPARE(infos[0].label, QStringLiteral("'red' not found"));
    }

    void empty_find_field_does_nothing() {
        ScriptedWindow window;
        window->last_search_term = QStringLiteral("kept");
        window.editor().setPlainText(QStringLiteral("kept text"));
        QString ending;
        // QString() is a value here, so the script clears the preset "kept". With std::nullopt the
        // field would keep it, and the presses would really replace text.
        window.prompts->dialogs.push_back(
            ReplaceScript{QString(), QStringLiteral("x"), {"Replace", "Replace All"}, &ending});
        window->replace_text();

        QCOMPARE(ending, QStringLiteral("open"));
        QCOMPARE(window.document().toPlainText(), QStringLiteral("kept text"));
        QCOMPARE(window->last_search_term, QStringLiteral("kept"));
        QCOMPARE(window->status_label->text(), QStringLiteral("Ready"));
        // The one recorded call is the Replace dialog itself: an empty field brings up no "not
        // found" box.
        QCOMPARE(window.prompts->calls.size(), 1);
    }

    void cancel_closes_the_dialog() {
        ScriptedWindow window;
        window.editor().setPlainText(QStringLiteral("abc"));
        QString ending;
        window.prompts->dialogs.push_back(
            ReplaceScript{QStringLiteral("b"), QStringLiteral("x"), {"Cancel"}, &ending});
        window->replace_text();
        QCOMPARE(ending, QStringLiteral("rejected"));
        QCOMPARE(window.document().toPlainText(), QStringLiteral("abc"));
        // The "b" typed into the field is dropped on cancel; only the replace buttons store the
        // term.
        QCOMPARE(window->last_search_term, QString());
    }

    void the_find_field_becomes_the_search_term_data() {
        QTest::addColumn<QString>("press");
        QTest::newRow("Replace") << QStringLiteral("Replace");
        QTest::newRow("Replace All") << QStringLiteral("Replace All");
    }

    void the_find_field_becomes_the_search_term() {
        QFETCH(QString, press);
        ScriptedWindow window;
        window->last_search_term = QStringLiteral("old");
        window.editor().setPlainText(QStringLiteral("old new NEW old"));
        place_cursor(window.editor(), 0);
        // Find text and replacement have the same letters and length, so whichever button is
        // pressed the words keep their places and the position checked at the end holds for both
        // rows.
        window.prompts->dialogs.push_back(
            ReplaceScript{QStringLiteral("new"), QStringLiteral("new"), {press}});
        window->replace_text();
        QCOMPARE(window->last_search_term, QStringLiteral("new"));

        // The Find dialog and the Replace dialog now start with it, and F3 searches for it.
        QString preset;
        // Presses nothing and changes no find text; it only reads what the dialog starts with.
        window.prompts->dialogs.push_back(ReplaceScript{std::nullopt, {}, {}, nullptr, &preset});
        window->replace_text();
        QCOMPARE(preset, QStringLiteral("new"));
        // Cancels the Find prompt, so the stored term is still the one from the Replace dialog
        // when F3 uses it below.
        window.prompts->texts.push_back(std::nullopt);
        window->find_text();
        QCOMPARE(window.prompts->calls_of(QStringLiteral("text")).first().preset.toString(),
                 QStringLiteral("new"));
        // The replacing moved the cursor. From the top, the first match is the "new" at 4 to 7,
        // reached without a wrap.
        place_cursor(window.editor(), 0);
        find_next_action(*window.window)->trigger();
        QCOMPARE(selection(window.editor()), qMakePair(4, 7));
        QCOMPARE(window->status_label->text(), QStringLiteral("Found: 'new'"));
    }
};

// Supplies main() with the application object that widgets need. The class is declared in a source
// file, so the output of moc for it has to be included below, after the class.
QTEST_MAIN(TestFindReplace)
#include "test_find_replace.moc"
