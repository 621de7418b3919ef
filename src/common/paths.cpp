// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/paths.h"

#include "common/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace vellumark {

// Works out names and folders from paths: stems and numbered page files for outputs, and the
// places of the program's data and engine modules. The list of page files is built from the
// single-page function, so both give the same names. The program's own folders are found from the
// executable's, which needs the application object to exist first.
QString file_name_of(const QString& path) { return QFileInfo(path).fileName(); }

QString file_stem(const QString& path) {
    const QString name = file_name_of(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return name;
    const QString before = name.left(dot);
    // A name such as ".pdf" or "..pdf" has nothing but dots before its last one and is kept whole;
    // "a.tar.gz" gives "a.tar".
    for (const QChar c : before) {
        if (c != QLatin1Char('.')) return before;
    }
    return name;
}

QString page_file_path(const QString& folder, const QString& stem, int page_number,
                       const QString& extension) {
    return QDir(folder).filePath(
        QStringLiteral("%1_page_%2.%3").arg(stem, QString::number(page_number), extension));
}

QStringList page_file_paths(const QString& folder, const QString& stem, int page_count,
                            const QString& extension) {
    QStringList paths;
    paths.reserve(page_count);
    for (int n = 1; n <= page_count; ++n) paths << page_file_path(folder, stem, n, extension);
    return paths;
}

void require_output_folder(const QString& folder) {
    const QFileInfo info(folder);
    QString problem;
    if (!info.exists()) {
        problem = QStringLiteral("no such folder");
    } else if (!info.isDir()) {
        problem = QStringLiteral("it is not a folder");
    } else if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
        // Creating a file takes both write and search permission on the folder; errno holds the
        // reason access() refused.
        problem = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        return;
    }
    throw Failure(QStringLiteral("Cannot write to %1: %2").arg(folder, problem));
}

namespace {

QString installed_folder(const char* relative) {
    const QDir bin(QCoreApplication::applicationDirPath());
    // cleanPath resolves ".." by text alone, without following links.
    return QDir::cleanPath(bin.absoluteFilePath(QString::fromUtf8(relative)));
}

}  // namespace

QString program_data_folder() {
    const QString installed = installed_folder(VELLUMARK_DATA_REL);
    if (QFileInfo(installed).isDir()) return installed;
    return QCoreApplication::applicationDirPath();
}

QStringList engine_module_folders() {
    QStringList folders;
    const QString installed = installed_folder(VELLUMARK_MODULE_REL);
    if (QFileInfo(installed).isDir()) folders << installed;
    // Added in either case, so the list holds at least one folder.
    folders << QCoreApplication::applicationDirPath();
    return folders;
}

}  // namespace vellumark
