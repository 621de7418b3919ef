// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct zip;

namespace vellumark {

// A zip archive read from memory (libzip). Entry names are matched without regard to case, as
// the parts of an Office package are. Failures throw Failure naming `origin`.
class ZipReader {
public:
    ZipReader(const QByteArray& bytes, const QString& origin);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool contains(const QString& name) const;
    // Parts of real documents stay far below this; a zip bomb does not.
    static constexpr qint64 MAX_PART_BYTES = qint64(256) << 20;

    // The uncompressed bytes of an entry. Throws Failure when it is missing, damaged or would
    // unpack to more than `max_bytes`.
    QByteArray read(const QString& name, qint64 max_bytes = MAX_PART_BYTES) const;

private:
    QByteArray bytes_;  // libzip reads from this buffer for the archive's lifetime
    QString origin_;
    struct zip* zip_ = nullptr;
};

struct ZipEntry {
    QString name;
    QByteArray data;
};

// A new zip archive holding `entries` in order, deflated. Throws Failure.
QByteArray build_zip(const QList<ZipEntry>& entries);

}  // namespace vellumark
