// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vellumark {

// Writes one diagnostic line to standard output and flushes it. Never throws.
void print_diagnostic(const QString& line);

}  // namespace vellumark
