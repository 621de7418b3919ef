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
// is kept with its cause, later writes are dropped, and commit() raises it. commit() publishes
// the file only after every write, the last flush and an fsync succeeded. The constructor throws
// Failure, check() and commit() WriteFailure, naming the path and the cause.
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
    // A QSaveFile whose data goes through a buffer of its own straight to the file's descriptor.
    // Qt 6.4 reports a short write as "Unknown error", and QSaveFile::commit() neither checks its
    // last flush nor the fsync: a full disk would pass as a success with a cut-off file.
    class CheckedFile final : public QSaveFile {
    public:
        using QSaveFile::QSaveFile;
        QString cause;  // of the first failed write
        bool flush_buffer();
        qint64 size() const override { return QSaveFile::size() + buffer_.size(); }
        bool seek(qint64 offset) override { return flush_buffer() && QSaveFile::seek(offset); }

    protected:
        qint64 writeData(const char* data, qint64 length) override;

    private:
        bool write_through(const char* data, qint64 length);
        QByteArray buffer_;
    };

    [[noreturn]] void refuse(const QString& cause) const;  // this file cannot be written
    [[noreturn]] void fail(const QString& cause) const;    // its data did not reach the disk

    QString path_;
    CheckedFile file_;
};

// Writes the whole of `bytes` to `path` through a SafeOutput.
void write_file_safely(const QString& path, const QByteArray& bytes);

// Gives `path` the content of the file `original`, which holds `bytes` and is not written to
// again: as another name of that file, which appears whole or not at all and costs no data,
// or, where the file system refuses the link (`path` exists, among other reasons), by
// write_file_safely.
void link_or_write_file_safely(const QString& original, const QString& path,
                               const QByteArray& bytes);

}  // namespace vellumark
