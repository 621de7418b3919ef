// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/failure.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace vellumark {

// An output's data did not reach the disk (a full disk, a quota, an I/O error). Import steps that
// go on past a damaged image stop for it: every later file would meet the same disk.
class WriteFailure : public Failure {
public:
    using Failure::Failure;
};

// An output file that appears at its path only when commit() succeeds. Until then the data goes
// to a temporary file beside the target; destroying the object without commit() discards it and
// leaves any existing file at the path untouched. Where the folder cannot take a temporary file
// but the existing file may be written, the file is written in place instead.
//
// Writes never throw, so that they may come from inside a library's callbacks: the first failure
// is kept, later writes are dropped, and commit() raises it. commit() publishes the file only
// after every write, the flush and an fsync succeeded. The constructor throws Failure, check()
// and commit() WriteFailure, naming the path and the cause.
class SafeOutput {
public:
    explicit SafeOutput(const QString& path);
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // For writers that take a device (QPdfWriter, QImageWriter); its write errors reach commit().
    QIODevice& device() { return file_; }
    void write(const QByteArray& bytes) noexcept;
    // Throws the WriteFailure of any write that failed so far, for writers that give up without
    // saying why; publishes nothing.
    void check() const;
    void commit();

private:
    [[noreturn]] void refuse(const QString& cause) const;  // this file cannot be written
    [[noreturn]] void fail(const QString& cause) const;    // its data did not reach the disk

    QString path_;
    QSaveFile file_;
    QString failure_;  // the first write failure's cause
};

// Writes the whole of `bytes` to `path` through a SafeOutput.
void write_file_safely(const QString& path, const QByteArray& bytes);

}  // namespace vellumark
