// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/failure.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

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
    // Straight into the buffer, without the device's bookkeeping for each call: qpdf's writer
    // hands over a few bytes at a time. Not to be mixed with writes through device().
    void write(const char* data, qint64 length) noexcept;
    void write(const QByteArray& bytes) noexcept { write(bytes.constData(), bytes.size()); }
    // Throws the WriteFailure of any write that failed so far, for writers that give up without
    // saying why; publishes nothing.
    void check() const;
    void commit();
    // Hands everything written so far to the system and starts its way to the disk without
    // waiting for it, for an output that is complete but committed later (SafeOutputBatch).
    // Throws WriteFailure; publishes nothing.
    void start_writeback();

private:
    // A QSaveFile whose data goes through a buffer of its own straight to the file's descriptor.
    // Qt 6.4 reports a short write as "Unknown error", and QSaveFile::commit() neither checks its
    // last flush nor the fsync: a full disk would pass as a success with a cut-off file.
    class CheckedFile final : public QSaveFile {
    public:
        using QSaveFile::QSaveFile;
        QString cause;  // of the first failed write
        bool flush_buffer();
        qint64 append(const char* data, qint64 length) { return writeData(data, length); }
        void release_buffer() { buffer_ = QByteArray(); }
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

// Complete outputs committed together, in the order they were added: each one's data goes to the
// disk while the next ones are made, and committing them one after the other then waits for the
// disk's journal about once for all of them instead of once a file. Commits by itself whenever
// a batch's worth of outputs (or of open files) is waiting. On a failure the outputs before the
// failing one are committed, it and those after it are discarded, and its WriteFailure is thrown;
// destroying the batch discards what waits.
class SafeOutputBatch {
public:
    SafeOutputBatch();
    SafeOutputBatch(const SafeOutputBatch&) = delete;
    SafeOutputBatch& operator=(const SafeOutputBatch&) = delete;

    // Takes an output once all its data has been written; when that data cannot be handed on,
    // commits the waiting ones first.
    void add(std::unique_ptr<SafeOutput> output);
    void commit();

private:
    std::size_t limit_;
    std::vector<std::unique_ptr<SafeOutput>> waiting_;
};

// Writes the whole of `bytes` to `path` through a SafeOutput.
void write_file_safely(const QString& path, const QByteArray& bytes);

// Makes `path` a second name of the file `existing` (a hard link): the same content at once,
// with nothing written. False, and nothing made, where that cannot be: a file at `path`, a file
// system without links, `existing` gone.
bool link_file(const QString& existing, const QString& path);

}  // namespace vellumark
