// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/safe_output.h"

#include <QFileInfo>

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace vellumark {

SafeOutput::SafeOutput(const QString& path) : path_(path), file_(path) {
    // A folder standing at the path would otherwise surface only at commit, after all the work.
    if (QFileInfo(path).isDir()) refuse(QStringLiteral("it is a folder"));
    // Only taken when the folder refuses a temporary file but the file itself may be written:
    // without it such a file could not be replaced at all.
    file_.setDirectWriteFallback(true);
    if (!file_.open(QIODevice::WriteOnly)) refuse(file_.errorString());
}

void SafeOutput::write(const QByteArray& bytes) noexcept {
    if (!failure_.isEmpty()) return;
    try {
        if (file_.write(bytes) != bytes.size()) failure_ = file_.errorString();
    } catch (...) {
        failure_ = QStringLiteral("Not enough memory");
    }
}

void SafeOutput::check() const {
    if (!failure_.isEmpty()) fail(failure_);
    // An error a writer on device() met and did not report stays on the device.
    if (file_.error() != QFileDevice::NoError) fail(file_.errorString());
}

void SafeOutput::commit() {
    check();
    // QSaveFile::commit() trusts its final flush without checking it, and ignores fsync's
    // answer: a full disk would pass as a success with a cut-off file. Both are checked here.
    if (!file_.flush()) fail(file_.errorString());
    if (::fsync(file_.handle()) != 0) fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!file_.commit()) fail(file_.errorString());
}

void SafeOutput::refuse(const QString& cause) const {
    throw Failure(QStringLiteral("Cannot write %1: %2").arg(path_, cause));
}

void SafeOutput::fail(const QString& cause) const {
    throw WriteFailure(QStringLiteral("Cannot write %1: %2").arg(path_, cause));
}

void write_file_safely(const QString& path, const QByteArray& bytes) {
    SafeOutput output(path);
    output.write(bytes);
    output.commit();
}

}  // namespace vellumark
