// SPDX-License-Identifier: GPL-3.0-or-later
// Find, find next (F3) with its one wrap, and the Replace dialog.
#include "app/main_window.h"

#include "support/scripted_window.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <functional>

using vellumark::testing::ScriptedWindow;

namespace {

void place_cursor(QTextEdit& editor, int position) {
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(position);
    editor.setTextCursor(cursor);
}

QPair<int, int> selection(const QTextEdit& editor) {
    const QTextCursor cursor = editor.textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

QAction* find_next_action(vellumark::PDFEditorApp& window) {
    for (QAction* action : window.actions()) {
        if (action->shortcut() == QKeySequence(Qt::Key_F3)) return action;
    }
    return nullptr;
}

QLineEdit* field_at(QDialog& dialog, int row) {
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid || !grid->itemAtPosition(row, 1)) return nullptr;
    return qobject_cast<QLineEdit*>(grid->itemAtPosition(row, 1)->widget());
}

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
    std::optional<QString> find;
    QString replacement;
    QStringList presses;
    QString* ending = nullptr;
    QString* preset = nullptr;

    int operator()(QDialog& dialog) const {
        QLineEdit* find_field = field_at(dialog, 0);
        QLineEdit* replace_field = field_at(dialog, 1);
        if (!find_field || !replace_field) return -1;
        if (preset) *preset = find_field->text();
        if (find) find_field->setText(*find);
        replace_field->setText(replacement);
        QSignalSpy finished(&dialog, &QDialog::finished);
        for (const QString& press : presses) {
            QPushButton* pressed = button(dialog, press);
            if (!pressed) return -1;
            pressed->click();
        }
        if (ending) {
            *ending = finished.isEmpty()                     ? QStringLiteral("open")
                      : dialog.result() == QDialog::Accepted ? QStringLiteral("accepted")
                                                             : QStringLiteral("rejected");
        }
        return dialog.result();
    }
};

}  // namespace

class TestFindReplace : public QObject {
    Q_OBJECT

private slots:
    void find_asks_stores_and_selects_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("term");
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
        QCOMPARE(window->status_label->text(), QStringLiteral("Found: '%1'").arg(term));
    }

    void find_without_a_term_does_nothing_data() {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::newRow("cancelled") << std::optional<QString>();
        QTest::newRow("confirmed empty") << std::optional<QString>(QString());
    }

    void find_without_a_term_does_nothing() {
        QFETCH(std::optional<QString>, answer);
        ScriptedWindow window;
        window.editor().setPlainText(QStringLiteral("text"));
        place_cursor(window.editor(), 2);
        // F3 with no term opens the Find dialog.
        window.prompts->texts.push_back(answer);
        find_next_action(*window.window)->trigger();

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
        window->tabs->addTab(new QWidget, QStringLiteral("Other"));
        window->tabs->setCurrentIndex(1);
        window.editor().setPlainText(QStringLiteral("cat dog Cat dog CAT"));
        place_cursor(window.editor(), 0);
        window->last_search_term = QStringLiteral("cat");
        QAction* action = find_next_action(*window.window);
        QVERIFY(action);
        QCOMPARE(action->parent(), window.window.get());

        const QList<QPair<int, int>> expected = {{0, 3}, {8, 11}, {16, 19}, {0, 3}, {8, 11}};
        const QStringList statuses = {
            QStringLiteral("Found: 'cat'"), QStringLiteral("Found: 'cat'"),
            QStringLiteral("Found: 'cat'"), QStringLiteral("Found: 'cat' (wrapped)"),
            QStringLiteral("Found: 'cat'")};
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.window.get()));
        for (int i = 0; i < expected.size(); ++i) {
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
            grid->getItemPosition(grid->indexOf(box), &row, &column, &rows, &columns);
            facts << QStringLiteral("%1,%2 %3x%4").arg(row).arg(column).arg(rows).arg(columns);
            // In the order the buttons were added.
            for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
                facts << QStringLiteral("%1=%2").arg(b->text()).arg(int(box->buttonRole(b)));
            }
            facts << QString::number(box->standardButtons());
            checked = facts.join(QLatin1Char('|'));
            return 0;
        });
        window->replace_text();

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
        QTest::newRow("one, still plural") << "a single word"
                                           << "single"
                                           << "lone"
                                           << "a lone word"
                                           << "Replaced 1 occurrences";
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
        QCOMPARE(window->last_search_term, QStringLiteral("xyz"));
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
        window.prompts->dialogs.push_back(ReplaceScript{
            std::nullopt, QStringLiteral("blue"), {"Replace", "Replace", "Replace"}, &ending});
        window->replace_text();

        QCOMPARE(window.document().toPlainText(), QStringLiteral("red one, blue two, blue three"));
        QCOMPARE(ending, QStringLiteral("open"));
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
        window.prompts->dialogs.push_back(
            ReplaceScript{QString(), QStringLiteral("x"), {"Replace", "Replace All"}, &ending});
        window->replace_text();

        QCOMPARE(ending, QStringLiteral("open"));
        QCOMPARE(window.document().toPlainText(), QStringLiteral("kept text"));
        QCOMPARE(window->last_search_term, QStringLiteral("kept"));
        QCOMPARE(window->status_label->text(), QStringLiteral("Ready"));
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
        window.prompts->dialogs.push_back(
            ReplaceScript{QStringLiteral("new"), QStringLiteral("new"), {press}});
        window->replace_text();
        QCOMPARE(window->last_search_term, QStringLiteral("new"));

        // The Find dialog and the Replace dialog now start with it, and F3 searches for it.
        QString preset;
        window.prompts->dialogs.push_back(ReplaceScript{std::nullopt, {}, {}, nullptr, &preset});
        window->replace_text();
        QCOMPARE(preset, QStringLiteral("new"));
        window.prompts->texts.push_back(std::nullopt);
        window->find_text();
        QCOMPARE(window.prompts->calls_of(QStringLiteral("text")).first().preset.toString(),
                 QStringLiteral("new"));
        place_cursor(window.editor(), 0);
        find_next_action(*window.window)->trigger();
        QCOMPARE(selection(window.editor()), qMakePair(4, 7));
        QCOMPARE(window->status_label->text(), QStringLiteral("Found: 'new'"));
    }
};

QTEST_MAIN(TestFindReplace)
#include "test_find_replace.moc"
