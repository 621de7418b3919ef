// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/prompts.h"

#include <memory>

namespace vellumark {

// The wait cursor over the whole program while it lives (QGuiApplication::setOverrideCursor),
// restored however the scope ends. Every failure boundary holds one around its handler's core.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Whether a BusyCursor lives: a handler's core is running, though perhaps showing a dialog.
bool core_running();

// The normal cursor while it lives, also inside a BusyCursor; the wait cursor comes back after.
class BusyCursorPause {
public:
    BusyCursorPause();
    ~BusyCursorPause();
    BusyCursorPause(const BusyCursorPause&) = delete;
    BusyCursorPause& operator=(const BusyCursorPause&) = delete;

private:
    int paused_;
};

// The window's prompts: `prompts`, with every dialog shown under the normal cursor, since some
// open while a core runs (a question, a success dialog). The reader's progress display belongs
// to the core and keeps the wait cursor.
std::unique_ptr<Prompts> with_normal_cursor_in_dialogs(std::unique_ptr<Prompts> prompts);

}  // namespace vellumark
