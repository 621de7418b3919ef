// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/safe_output.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <string_view>

namespace vellumark {

// A PDF written front to back, object by object, through a SafeOutput: the file appears at its
// path only once finish() has written the cross-reference table and trailer and committed it.
// Objects are numbered by reserve() in any order and written once each; streams are deflated.
// The constructor throws Failure when the path cannot be written, write_stream() when memory
// runs out, finish() WriteFailure when the data did not reach the disk.
class PdfFile {
public:
    explicit PdfFile(const QString& path);

    int reserve();  // the next free object number
    void write_object(int number, std::string_view body);
    // A stream whose data is compressed with zlib; `entries` are further dictionary entries.
    void write_stream(int number, std::string_view data, std::string_view entries = {});
    // Writes the cross-reference table and a trailer naming `catalog` as the root, and commits.
    void finish(int catalog);

private:
    void put(std::string_view bytes);

    QString path_;
    SafeOutput output_;
    QList<qint64> offsets_{0};  // by object number; 0 is the free list's head
    qint64 written_ = 0;
    QByteArray buffer_;  // collects small writes, sent on when large
    QByteArray deflated_;
};

// Appends `value` to `out` in PDF's number syntax: as few digits as it needs, at most six after
// the point.
void append_number(QByteArray& out, double value);

}  // namespace vellumark
