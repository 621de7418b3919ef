// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QTemporaryFile>

namespace vellumark::testing {

// Sends the process's standard output into a file while it lives, to read the diagnostic lines
// that an operation prints. Not nestable.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Ends the capture (once) and returns the lines printed meanwhile.
    QStringList lines();

private:
    void stop();

    QTemporaryFile file_;
    int saved_ = -1;
    QStringList lines_;
};

}  // namespace vellumark::testing
