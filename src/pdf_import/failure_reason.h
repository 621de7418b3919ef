// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <exception>
#include <new>

namespace vellumark {

// The description of a failure caught as a standard exception, for diagnostics and dialogs.
inline QString failure_reason(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error)) return QStringLiteral("Not enough memory");
    return QString::fromUtf8(error.what());
}

}  // namespace vellumark
