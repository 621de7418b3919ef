// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vellumark {

// Lets SIGTERM and SIGINT (session logout, `kill`, Ctrl+C in a terminal) close every top-level
// window from the event loop, as a click on their close buttons would: open dialogs are
// cancelled, the main window's close handling runs and the event loop returns 0. The first such
// signal also restores the default action of both, so that a repeated one ends a program that is
// busy in a long operation at once. Call once, with the QApplication in place, just before the
// event loop runs: a signal that arrives earlier keeps its default action. Returns false, leaving
// the default actions, when the handlers cannot be set up.
bool close_windows_on_termination_signals();

// True once such a signal has come to the event loop: the program is ending, and closing a
// window must ask nothing, since no one may be there to answer (a logout).
bool termination_signal_received();

}  // namespace vellumark
