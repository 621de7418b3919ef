// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QStringList>

namespace vellumark::testing {

// Sends this process's standard output, and with `Streams::OutputAndErrors` its standard error
// too, into a file while it lives, to read what an operation prints. Not nestable.
class OutputCapture {
public:
    enum class Streams { Output, OutputAndErrors };

    explicit OutputCapture(Streams streams = Streams::OutputAndErrors);
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Ends the capture (once) and returns what was written meanwhile.
    QByteArray finish();
    // The same, as its non-empty lines.
    QStringList lines();

private:
    int saved_out_ = -1;
    int saved_err_ = -1;
    int file_ = -1;
    QByteArray path_;
    QByteArray captured_;
};

}  // namespace vellumark::testing
