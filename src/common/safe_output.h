// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace vellumark {

// An output file that appears at its path only when commit() succeeds. Until then the data goes
// to a temporary file beside the target; destroying the object without commit() discards it and
// leaves any existing file at the path untouched. Both open (the constructor) and commit() throw
// Failure naming the path.
class SafeOutput {
public:
    explicit SafeOutput(const QString& path);
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    QIODevice& device() { return file_; }
    void write(const QByteArray& bytes);
    void commit();

private:
    QString path_;
    QSaveFile file_;
};

// Writes the whole of `bytes` to `path` through a SafeOutput.
void write_file_safely(const QString& path, const QByteArray& bytes);

}  // namespace vellumark
