// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/safe_output.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace vellumark {

namespace {

constexpr qint64 BUFFER_SIZE = 256 * 1024;

QString system_error() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

bool SafeOutput::CheckedFile::write_through(const char* data, qint64 length) {
    while (length > 0) {
        const ssize_t written = ::write(handle(), data, static_cast<size_t>(length));
        if (written < 0) {
            if (errno == EINTR) continue;
            cause = system_error();
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

bool SafeOutput::CheckedFile::flush_buffer() {
    if (!cause.isEmpty()) return false;
    const bool written = write_through(buffer_.constData(), buffer_.size());
    buffer_.truncate(0);  // keeps its capacity for the next writes
    return written;
}

qint64 SafeOutput::CheckedFile::writeData(const char* data, qint64 length) {
    if (!cause.isEmpty()) return -1;
    if (buffer_.size() + length > BUFFER_SIZE) {
        if (!flush_buffer()) return -1;
        if (length >= BUFFER_SIZE) return write_through(data, length) ? length : -1;
    }
    // Image encoders call this from C libraries' frames (libpng, libjpeg): nothing may be thrown.
    try {
        if (buffer_.capacity() < BUFFER_SIZE) buffer_.reserve(BUFFER_SIZE);
        buffer_.append(data, length);
    } catch (...) {
        cause = QStringLiteral("Not enough memory");
        return -1;
    }
    return length;
}

SafeOutput::SafeOutput(const QString& path) : path_(path), file_(path) {
    // A folder standing at the path would otherwise surface only at commit, after all the work.
    if (QFileInfo(path).isDir()) refuse(QStringLiteral("it is a folder"));
    // Only taken when the folder refuses a temporary file but the file itself may be written:
    // without it such a file could not be replaced at all.
    file_.setDirectWriteFallback(true);
    if (!file_.open(QIODevice::WriteOnly)) refuse(file_.errorString());
}

void SafeOutput::write(const QByteArray& bytes) noexcept {
    try {
        if (file_.write(bytes) != bytes.size() && file_.cause.isEmpty()) {
            file_.cause = file_.errorString();
        }
    } catch (...) {
        if (file_.cause.isEmpty()) file_.cause = QStringLiteral("Not enough memory");
    }
}

void SafeOutput::check() const {
    if (!file_.cause.isEmpty()) fail(file_.cause);
}

void SafeOutput::commit() {
    check();
    if (!file_.flush_buffer()) fail(file_.cause);
    if (::fsync(file_.handle()) != 0) fail(system_error());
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

void link_or_write_file_safely(const QString& original, const QString& path,
                               const QByteArray& bytes) {
    if (::link(QFile::encodeName(original).constData(), QFile::encodeName(path).constData()) == 0) {
        return;
    }
    write_file_safely(path, bytes);
}

}  // namespace vellumark
