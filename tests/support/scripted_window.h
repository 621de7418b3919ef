// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/main_window.h"
#include "support/scripted_prompts.h"

#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>

#include <memory>

namespace vellumark::testing {

// A main window without the layout engine whose dialogs are answered by `prompts`.
struct ScriptedWindow {
    ScriptedPrompts* prompts = nullptr;
    std::unique_ptr<PDFEditorApp> window;

    ScriptedWindow() {
        auto owned = std::make_unique<ScriptedPrompts>();
        prompts = owned.get();
        window = std::make_unique<PDFEditorApp>(QStringList(), std::move(owned));
    }

    PDFEditorApp* operator->() const { return window.get(); }
    QTextEdit& editor() const { return *window->text_editor; }
    QTextDocument& document() const { return *window->text_editor->document(); }
    QString status() const { return window->status_label->text(); }
};

}  // namespace vellumark::testing
