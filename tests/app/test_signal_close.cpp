// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/signal_close.h"

#include <QCloseEvent>
#include <QDialog>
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
    void termination_signal_closes_every_window_once() {
        ClosingWidget window;
        window.show();
        QDialog dialog(&window);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QVERIFY(close_windows_on_termination_signals());
        QVERIFY(!has_default_action(SIGTERM));
        QVERIFY(!has_default_action(SIGINT));

        QCOMPARE(std::raise(SIGTERM), 0);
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
