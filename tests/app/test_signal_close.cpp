// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/signal_close.h"

#include "app/main_window.h"
#include "support/scripted_window.h"
#include "support/test_files.h"

#include <QCloseEvent>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <csignal>

namespace vellumark {

namespace {

class ClosingWidget : public QWidget {
public:
    int close_events = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++close_events;
        event->accept();
    }
};

bool has_default_action(int signal_number) {
    struct sigaction action {};
    sigaction(signal_number, nullptr, &action);
    return action.sa_handler == SIG_DFL;
}

}  // namespace

class SignalCloseTest : public QObject {
    Q_OBJECT

private slots:
    // One signal per process: the first one gives the signals their default action back.
    void termination_signal_closes_every_window_once() {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        testing::use_as_temp_folder(temp.path());

        ClosingWidget window;
        window.show();
        QDialog dialog(&window);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // Two main windows with changes that are not saved: one idle, one whose user has just
        // asked to close it and sees the question when the signal comes.
        testing::ScriptedWindow idle;
        testing::ScriptedWindow asking;
        for (testing::ScriptedWindow* main : {&idle, &asking}) {
            main->window->show();
            QTest::keyClicks(&main->editor(), QStringLiteral("typed, never saved"));
            QVERIFY(main->document().isModified());
        }
        bool idle_closed_meanwhile = false;
        asking.prompts->while_open = [&](const testing::PromptCall&) {
            QCOMPARE(std::raise(SIGTERM), 0);
            idle_closed_meanwhile = QTest::qWaitFor([&] { return !idle->isVisible(); });
        };
        asking.prompts->answers.push_back(QMessageBox::Cancel);  // the box the signal closed

        QVERIFY(close_windows_on_termination_signals());
        QVERIFY(!has_default_action(SIGTERM));
        QVERIFY(!has_default_action(SIGINT));

        QVERIFY(!termination_signal_received());
        QVERIFY(asking->close());
        QVERIFY(termination_signal_received());
        QVERIFY(idle_closed_meanwhile);
        QVERIFY(idle.prompts->calls.isEmpty());
        QCOMPARE(testing::kinds(*asking.prompts), QStringList{QStringLiteral("question")});
        QVERIFY(!asking->isVisible());

        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(window.close_events, 1);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        // A second request must not wait for the event loop again.
        QVERIFY(has_default_action(SIGTERM));
        QVERIFY(has_default_action(SIGINT));
    }
};

}  // namespace vellumark

QTEST_MAIN(vellumark::SignalCloseTest)
#include "test_signal_close.moc"
