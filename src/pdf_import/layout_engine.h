// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pdf_import/structured_text.h"

#include <QString>
#include <QtPlugin>

#include <memory>

namespace vellumark {

// An open document of a layout engine. Owned by the caller; closes the document when destroyed.
class LayoutDocument {
public:
    virtual ~LayoutDocument() = default;
    virtual int page_count() const = 0;
    // The structured text of page `index` (0-based), image blocks included. Throws Failure.
    virtual StructuredPage page(int index) = 0;
};

// A PDF engine able to report structured text. Implemented by the optional engine module, which
// is loaded at run time; the program works without it.
class LayoutEngine {
public:
    virtual ~LayoutEngine() = default;
    // The engine's name as used in diagnostics ("{engine} error: {reason}").
    virtual QString name() const = 0;
    // Opens a PDF file. Throws Failure naming the file when it cannot be opened.
    virtual std::unique_ptr<LayoutDocument> open(const QString& path) = 0;
};

}  // namespace vellumark

#define VELLUMARK_LAYOUT_ENGINE_IID "org.orrindale.vellumark.LayoutEngine/1"
Q_DECLARE_INTERFACE(vellumark::LayoutEngine, VELLUMARK_LAYOUT_ENGINE_IID)
