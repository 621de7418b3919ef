// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QtGlobal>

namespace vellumark::testing {

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

void use_as_temp_folder(const QString& folder) {
    QVERIFY(QDir().mkpath(folder));
    qputenv("TMPDIR", folder.toUtf8());
}

}  // namespace vellumark::testing
