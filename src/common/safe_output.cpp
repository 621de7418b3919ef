// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/safe_output.h"

#include "common/failure.h"

#include <QFileInfo>

namespace vellumark {

SafeOutput::SafeOutput(const QString& path) : path_(path), file_(path) {
    // A folder standing at the path would otherwise surface only at commit, after all the work.
    if (QFileInfo(path).isDir()) {
        throw Failure(QStringLiteral("Cannot write %1: it is a folder").arg(path));
    }
    if (!file_.open(QIODevice::WriteOnly)) {
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(path, file_.errorString()));
    }
}

void SafeOutput::write(const QByteArray& bytes) {
    if (file_.write(bytes) != bytes.size()) {
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(path_, file_.errorString()));
    }
}

void SafeOutput::commit() {
    if (!file_.commit()) {
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(path_, file_.errorString()));
    }
}

void write_file_safely(const QString& path, const QByteArray& bytes) {
    SafeOutput output(path);
    output.write(bytes);
    output.commit();
}

}  // namespace vellumark
