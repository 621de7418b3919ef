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
    // The uncompressed bytes of an entry. Throws Failure when it is missing or damaged.
    QByteArray read(const QString& name) const;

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
