// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/output_capture.h"

#include "support/test_files.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace vellumark::testing {

namespace {

// Captures at the level of file descriptors, so that text from C stdio and from iostreams lands in
// the same temporary file. The constructor keeps duplicates of the descriptors and points the
// originals at the file; finish() restores them, then reads and deletes the file. Buffers are
// flushed before each switch, so text written earlier goes where it was meant to.
void flush_all() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

}  // namespace

OutputCapture::OutputCapture(Streams streams) {
    flush_all();
    path_ = QFile::encodeName(QDir::temp().filePath(QStringLiteral("capture-XXXXXX")));
    // mkstemp() replaces the X characters in place, so path_ holds the real name from here on.
    file_ = ::mkstemp(path_.data());
    if (file_ < 0) throw std::runtime_error("cannot capture output");
    saved_out_ = ::dup(STDOUT_FILENO);
    ::dup2(file_, STDOUT_FILENO);
    if (streams == Streams::OutputAndErrors) {
        saved_err_ = ::dup(STDERR_FILENO);
        ::dup2(file_, STDERR_FILENO);
    }
}

OutputCapture::~OutputCapture() { finish(); }

QByteArray OutputCapture::finish() {
    // A file_ of -1 marks a finished capture: a later call, the destructor's included, changes
    // nothing.
    if (file_ < 0) return captured_;
    flush_all();
    ::dup2(saved_out_, STDOUT_FILENO);
    ::close(saved_out_);
    if (saved_err_ >= 0) {
        ::dup2(saved_err_, STDERR_FILENO);
        ::close(saved_err_);
    }
    ::close(file_);
    file_ = -1;
    captured_ = read_bytes(QFile::decodeName(path_));
    ::unlink(path_.constData());
    return captured_;
}

QStringList OutputCapture::lines() {
    return QString::fromUtf8(finish()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace vellumark::testing
