// SPDX-License-Identifier: GPL-3.0-or-later
#include "stdout_capture.h"

#include <unistd.h>
#include <cstdio>

namespace vellumark::testing {

StdoutCapture::StdoutCapture() {
    // Flushed first, or text buffered before the capture would land in the file.
    std::fflush(stdout);
    if (!file_.open()) return;
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(file_.handle(), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() { stop(); }

void StdoutCapture::stop() {
    // After one stop saved_ is -1, so the destructor following lines() does nothing.
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
    // The duplicated descriptor shares its offset with file_, so printing left it at the end.
    file_.seek(0);
    const QString text = QString::fromUtf8(file_.readAll());
    lines_ = text.split(u'\n', Qt::SkipEmptyParts);
}

QStringList StdoutCapture::lines() {
    stop();
    return lines_;
}

}  // namespace vellumark::testing
