// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/busy_cursor.h"
#include "common/failure.h"
#include "common/prompts.h"
#include "pdf_import/reader_process.h"

#include <exception>
#include <new>
#include <utility>

namespace vellumark {

// A handler's one failure boundary: runs `body`; any failure ends in the error dialog with
// "{prefix}{reason}". Returns true when the body ran to its end. A read the user cancelled ends
// it without a dialog. The body runs under the wait cursor, which is gone before the error dialog.
template <typename Body>
bool run_guarded(Prompts& prompts, QWidget* parent, const QString& prefix, Body&& body) {
    QString reason;
    try {
        const BusyCursor busy;
        std::forward<Body>(body)();
        return true;
    } catch (const ReadCancelled&) {
        return false;
    } catch (const Failure& failure) {
        reason = failure.description();
    } catch (const std::bad_alloc&) {
        reason = QStringLiteral("Not enough memory");
    } catch (const std::exception& error) {
        reason = QString::fromUtf8(error.what());
    }
    prompts.error(parent, prefix + reason);
    return false;
}

}  // namespace vellumark
