// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert_test_support.h"

#include <QGroupBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

// Checks the Convert tab of the main window: its place, its three groups of buttons, and the
// dialogs each button opens. The tab and its buttons are looked up by their visible text, so a
// changed label makes the lookup return null. ScriptedWindow supplies the window together with
// scripted prompts, which record the dialogs that a click asks for and allow their kind and title
// to be compared with the expected list.
QWidget* convert_page(PDFEditorApp& window) {
    for (int i = 0; i < window.tabs->count(); ++i) {
        if (window.tabs->tabText(i) == QLatin1String("Convert")) return window.tabs->widget(i);
    }
    return nullptr;
}

QPushButton* button_named(QWidget* page, const QString& text) {
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

}  // namespace

class ConvertTabTest : public QObject {
    Q_OBJECT

private slots:
    void tab_is_second_with_three_groups();
    void buttons_run_their_handlers_data();
    void buttons_run_their_handlers();
};

void ConvertTabTest::tab_is_second_with_three_groups() {
    ScriptedWindow w;
    QCOMPARE(w.window->tabs->tabText(1), QStringLiteral("Convert"));
    QWidget* page = convert_page(*w.window);
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    QVERIFY(layout);
    // Three groups and the stretch after them.
    QCOMPARE(layout->count(), 4);
    QVERIFY(layout->itemAt(3)->spacerItem());  // the stretch keeps the groups at the top

    // Titles and button texts in layout order. The loops compare by position, so moving a group or
    // a button fails the test just as a changed text does.
    const QList<QPair<QString, QStringList>> expected{
        {QString::fromUtf8("Image \u2194 PDF"),
         {QString::fromUtf8("Images \u2192 PDF"),
          QString::fromUtf8("PDF \u2192 Images (PNG/JPG)")}},
        {QString::fromUtf8("Word \u2194 PDF"),
         {QString::fromUtf8("Word \u2192 PDF"), QString::fromUtf8("PDF \u2192 Word")}},
        {QString::fromUtf8("Text \u2192 PDF"),
         {QString::fromUtf8("TXT \u2192 PDF"), QString::fromUtf8("Markdown \u2192 PDF")}},
    };
    for (int i = 0; i < 3; ++i) {
        auto* group = qobject_cast<QGroupBox*>(layout->itemAt(i)->widget());
        QVERIFY(group);
        QCOMPARE(group->title(), expected[i].first);
        auto* group_layout = qobject_cast<QVBoxLayout*>(group->layout());
        QVERIFY(group_layout);
        QCOMPARE(group_layout->count(), 2);
        for (int b = 0; b < 2; ++b) {
            auto* button = qobject_cast<QPushButton*>(group_layout->itemAt(b)->widget());
            // The cast gives null for any other kind of widget, so this also proves that the entry
            // is a push button.
            QVERIFY(button);
            QCOMPARE(button->text(), expected[i].second[b]);
        }
    }
}

void ConvertTabTest::buttons_run_their_handlers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("calls");  // kind:title of each dialog the click opens

    // Here the missing input goes unnoticed until after the second dialog, so no error dialog is
    // expected.
    QTest::newRow("images to pdf") << QString::fromUtf8("Images \u2192 PDF")
                                   << QStringList{"open_many:Select Images", "save:Save PDF"};
    QTest::newRow("pdf to images")
        << QString::fromUtf8("PDF \u2192 Images (PNG/JPG)")
        << QStringList{"open:Select PDF", "folder:Select Output Directory"};
    // The conversion fails on the missing file before it asks where to save, so the error takes
    // the place of a save dialog.
    QTest::newRow("word to pdf") << QString::fromUtf8("Word \u2192 PDF")
                                 << QStringList{"open:Select Word File", "critical:Error"};
    QTest::newRow("pdf to word") << QString::fromUtf8("PDF \u2192 Word")
                                 << QStringList{"open:Select PDF", "critical:Error"};
    QTest::newRow("txt to pdf") << QString::fromUtf8("TXT \u2192 PDF")
                                << QStringList{"open:Select TXT File", "critical:Error"};
    QTest::newRow("markdown to pdf") << QString::fromUtf8("Markdown \u2192 PDF")
                                     << QStringList{"open:Select Markdown File", "critical:Error"};
}

void ConvertTabTest::buttons_run_their_handlers() {
    QFETCH(QString, button);
    QFETCH(QStringList, calls);
    ScriptedWindow w;
    // A file that does not exist: the one-dialog conversions end in their error dialog, the
    // others go on to their second dialog, which is cancelled.
    w.prompts->files.push_back({QStringLiteral("/nonexistent/input.file")});
    QPushButton* pushed = button_named(convert_page(*w.window), button);
    QVERIFY(pushed);
    // click runs the connected handler before it returns, so all the calls are recorded by the
    // next line.
    pushed->click();

    QStringList seen;
    for (const PromptCall& call : w.prompts->calls)
        seen << call.kind + QLatin1Char(':') + call.title;
    // Compares the whole list, so an extra dialog or a different order fails too.
    QCOMPARE(seen, calls);
    // Neither a failed conversion nor a cancelled one may leave another message in the status.
    QCOMPARE(w.status(), QStringLiteral("Ready"));
}

// Creates the QApplication that the widgets need before the slots run.
QTEST_MAIN(ConvertTabTest)
#include "test_convert_tab.moc"
