// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/diagnostics.h"

#include <cstdio>

namespace vellumark {

// Sends the line as UTF-8 by byte count, then a newline, and ignores write errors.
void print_diagnostic(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace vellumark
