// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/signal_close.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace vellumark {

namespace {

constexpr int TERMINATION_SIGNALS[] = {SIGTERM, SIGINT};

// Written by the signal handler, read by the event loop: the handler itself may only make
// async-signal-safe calls.
int wake_pipe[2] = {-1, -1};

// Set on the event loop, just before it closes the windows.
bool signal_received = false;

bool set_action(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool all_set = true;
    for (const int signal_number : TERMINATION_SIGNALS) {
        if (sigaction(signal_number, &action, nullptr) != 0) all_set = false;
    }
    return all_set;
}

void on_termination_signal(int) {
    const int saved_errno = errno;
    set_action(SIG_DFL);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

void close_all_windows(QSocketNotifier* notifier) {
    char buffer[16];
    while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
    notifier->setEnabled(false);
    signal_received = true;
    QApplication::closeAllWindows();
}

}  // namespace

bool close_windows_on_termination_signals() {
    if (wake_pipe[0] >= 0) return true;
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    auto* notifier =
        new QSocketNotifier(wake_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier] { close_all_windows(notifier); });
    return set_action(on_termination_signal);
}

bool termination_signal_received() { return signal_received; }

}  // namespace vellumark
