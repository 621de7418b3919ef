// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include "support/scripted_window.h"
#include "support/test_files.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <unistd.h>

using namespace vellumark;

using vellumark::testing::write_bytes;

// Builds a main window and checks its opening state, its colours and what closing it does to the
// scratch folder. Each test makes its own ScriptedWindow and reads the real widgets through it.
// The palette and closing tests get their rows from the slots ending in _data, which Qt Test pairs
// with them by name. The closing tests prepare the folder on disk, close the window and then look
// at the disk again. The shared temporary folder has to be in TMPDIR before the first window
// exists.
class TestMainWindow : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp_;

private Q_SLOTS:
    // Qt reads TMPDIR whenever it looks up the temporary folder on Unix, so folders made there
    // from now on land in tmp_ and go with it at the end.
    void initTestCase() { qputenv("TMPDIR", QFile::encodeName(tmp_.path())); }

    void opens_with_title_geometry_tabs_and_defaults() {
        testing::ScriptedWindow window;
        QCOMPARE(window->windowTitle(), QStringLiteral("Vellumark -  PDF Editor - Untitled"));
        QCOMPARE(window->geometry(), QRect(100, 100, 1200, 800));
        // Nothing in the layout may force the window beyond the size it opens with.
        QVERIFY2(window->minimumSizeHint().width() <= 1200,
                 qPrintable(QString::number(window->minimumSizeHint().width())));
        QVERIFY(window->minimumSizeHint().height() <= 800);
        QStringList titles;
        for (int i = 0; i < window->tabs->count(); ++i) titles << window->tabs->tabText(i);
        QCOMPARE(titles, (QStringList{"Text Editor", "Convert", "Merge/Split", "Security",
                                      "Text Convert"}));
        QCOMPARE(window->tabs->currentIndex(), 0);
        QCOMPARE(window->status_label->text(), QStringLiteral("Ready"));
        QCOMPARE(window->current_text_color, QColor(0, 0, 0));
        QVERIFY(window->last_search_term.isEmpty());
        QCOMPARE(window->last_directory, QDir::homePath());
        // menuWidget() just reports, whereas menuBar() would create an empty bar when there is
        // none and so change what is being checked.
        QVERIFY(window->menuWidget() == nullptr);
        QVERIFY(window->layout_engine() == nullptr);
    }

    void status_line_is_last_below_tabs() {
        testing::ScriptedWindow window;
        auto* layout = window->centralWidget()->layout();
        QCOMPARE(layout->count(), 4);
        auto* header = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
        auto* subtitle = qobject_cast<QLabel*>(layout->itemAt(1)->widget());
        // The casts give null for a widget of another class; stopping here keeps the lines below
        // from using a null label.
        QVERIFY(header && subtitle);
        QCOMPARE(header->text(), QStringLiteral("Vellumark"));
        QCOMPARE(header->font().family(), QStringLiteral("Courier"));
        QCOMPARE(header->font().pointSize(), 24);
        QVERIFY(header->font().bold());
        QCOMPARE(header->alignment(), Qt::AlignCenter);
        QCOMPARE(subtitle->text(), QStringLiteral("Orrindale Software -  PDF Editor"));
        QCOMPARE(subtitle->font().pointSize(), 10);
        QVERIFY(!subtitle->font().bold());
        QCOMPARE(layout->itemAt(2)->widget(), window->tabs);
        QCOMPARE(layout->itemAt(3)->widget(), window->status_label);
    }

    void palette_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("color");
        QTest::newRow("Window") << int(QPalette::Window) << QColor(245, 245, 245);
        QTest::newRow("WindowText") << int(QPalette::WindowText) << QColor(0, 0, 0);
        QTest::newRow("Base") << int(QPalette::Base) << QColor(255, 255, 255);
        QTest::newRow("Button") << int(QPalette::Button) << QColor(230, 230, 230);
        QTest::newRow("ButtonText") << int(QPalette::ButtonText) << QColor(0, 0, 0);
        QTest::newRow("Highlight") << int(QPalette::Highlight) << QColor(0, 120, 215);
        QTest::newRow("HighlightedText") << int(QPalette::HighlightedText) << QColor(255, 255, 255);
    }

    void palette() {
        // The role travels as a plain int in the table and is turned back into a ColorRole for the
        // lookup.
        QFETCH(int, role);
        QFETCH(QColor, color);
        testing::ScriptedWindow window;
        // A palette keeps a separate colour for each group, so a colour set for active windows
        // alone would pass the first round and fail in the next two.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QCOMPARE(window->palette().color(group, QPalette::ColorRole(role)), color);
        }
    }

    void close_removes_scratch_folder_data() {
        QTest::addColumn<QString>("setup");
        QTest::newRow("no folder") << "none";
        QTest::newRow("folder with files") << "files";
        QTest::newRow("undeletable file") << "locked";
    }

    void close_removes_scratch_folder() {
        QFETCH(QString, setup);
        // Root can delete entries from a folder without write permission, so the "locked" row
        // could not produce its leftover.
        if (setup == "locked" && ::geteuid() == 0) QSKIP("permissions do not stop root");
        testing::ScriptedWindow window;
        QString path;
        // With "none" ensure() is not called and path stays empty, which later tells the checks
        // that there is no folder to look for.
        if (setup != "none") {
            path = window->scratch_folder().ensure();
            write_bytes(path + "/page_1_img.png", "x");
            QVERIFY(QDir(path).mkdir("sub"));
            write_bytes(path + "/sub/b.png", "x");
        }
        // Deleting an entry needs write permission on the folder that holds it. Without it sub
        // keeps b.png, and because sub is then not empty it stays too, while page_1_img.png lies
        // in the writable parent and can go.
        if (setup == "locked")
            QFile::setPermissions(path + "/sub", QFile::ReadOwner | QFile::ExeOwner);

        window->text_editor->setPlainText("unsaved work");
        window->show();
        QVERIFY(window->close());  // text set by the program is no unsaved change: no question
        auto& prompts = *window.prompts;
        QVERIFY(prompts.calls.isEmpty());

        if (setup == "locked" && QFileInfo::exists(path)) {
            // Whatever could not be removed stays; the rest is gone.
            QVERIFY(!QFile::exists(path + "/page_1_img.png"));
            // Write permission has to come back first, or the clean-up would fail on sub/b.png
            // just as the window did.
            QFile::setPermissions(path + "/sub",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QDir(path).removeRecursively();
        } else if (!path.isEmpty()) {
            QVERIFY(!QFileInfo::exists(path));
        }
        // The window forgets the path in all three rows, even when part of the folder could not be
        // removed.
        QVERIFY(window->scratch_folder().path().isEmpty());
    }

    void close_leaves_linked_scratch_folder_alone() {
        QTemporaryDir elsewhere;
        write_bytes(elsewhere.filePath("precious.txt"), "x");
        testing::ScriptedWindow window;
        const QString path = window->scratch_folder().ensure();
        // The real folder must go before the link is made, since a link cannot be created at a
        // path that is taken.
        QVERIFY(QDir(path).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), path));
        window->show();
        QVERIFY(window->close());
        // isSymLink() looks at the link itself, so this shows that the link was kept; the next
        // check shows that the folder behind it was not emptied through it.
        QVERIFY(QFileInfo(path).isSymLink());
        QVERIFY(QFile::exists(elsewhere.filePath("precious.txt")));
        // Removes just the link; the folder it points to belongs to elsewhere.
        QFile::remove(path);
    }
};

// Widgets need a QApplication, which this main function creates. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
