// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <memory>

namespace vellumark {

class PDFEditorApp;

// How long each start-up message stays on the splash; the pause blocks the only thread.
inline constexpr std::chrono::milliseconds SPLASH_MESSAGE_PAUSE{300};

// The program's start after the application exists: the splash with its messages, each held for
// `message_pause`, the removal of stale scratch folders, then the main window, shown, with the
// splash closed once the window is up. Only the bench passes a pause other than
// SPLASH_MESSAGE_PAUSE, to time what start-up costs beside the fixed pauses.
std::unique_ptr<PDFEditorApp> start_up(std::chrono::milliseconds message_pause);

}  // namespace vellumark
