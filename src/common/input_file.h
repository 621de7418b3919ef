// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/failure.h"

#include <QFileInfo>
#include <QString>

namespace vellumark {

// Throws Failure "Cannot open {path}: {problem}" unless `path` is a file with something in it, so
// that a folder or an empty file is named as such rather than as a damaged PDF. Header-only: the
// engine module uses it without the core library.
inline void require_input_file(const QString& path) {
    const QFileInfo info(path);
    QString problem;
    if (info.isDir()) {
        problem = QStringLiteral("it is a folder");
    } else if (!info.exists()) {
        problem = QStringLiteral("no such file");
    } else if (!info.isFile()) {
        problem = QStringLiteral("not a file");
    } else if (info.size() == 0) {
        problem = QStringLiteral("the file is empty");
    } else {
        return;
    }
    throw Failure(QStringLiteral("Cannot open %1: %2").arg(path, problem));
}

}  // namespace vellumark
