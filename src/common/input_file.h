// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/failure.h"

#include <QFileInfo>
#include <QString>

namespace vellumark {

// One way to open a PDF, shared by every library that reads one.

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

// The two failures every PDF library reports after require_input_file, written once so that
// poppler, qpdf and the engine module name them alike.
inline Failure unreadable_pdf(const QString& path) {
    return Failure(QStringLiteral("Cannot open %1: not a readable PDF file").arg(path));
}

inline Failure password_protected_pdf(const QString& path) {
    return Failure(QStringLiteral("Cannot open %1: the file is protected by a password").arg(path));
}

}  // namespace vellumark
