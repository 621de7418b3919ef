// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/scratch_folder.h"

#include "common/failure.h"

#include <QDir>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace vellumark {

namespace {

enum class State { Missing, Safe };

QString system_error(int error_number) {
    return QString::fromLocal8Bit(std::strerror(error_number));
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

[[noreturn]] void refuse(const QString& path, const QString& problem) {
    throw Failure(QStringLiteral("Cannot use the scratch folder %1: %2").arg(path, problem));
}

// Throws when something other than a real directory of ours stands at the path; one that others
// may enter is made private before use, so that nobody can swap an image the document refers to.
State inspect(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        if (errno == ENOENT) return State::Missing;
        refuse(path, system_error(errno));
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        refuse(path, QStringLiteral("it is not a real directory"));
    }
    if (info.st_uid != ::geteuid()) refuse(path, QStringLiteral("it belongs to another user"));
    if ((info.st_mode & 07777) != 0700) {
        // Through a descriptor of the directory itself: a link put in its place meanwhile is
        // refused rather than followed.
        const Descriptor dir{
            ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        if (dir.fd < 0 || ::fchmod(dir.fd, 0700) != 0) refuse(path, system_error(errno));
    }
    return State::Safe;
}

int remove_entry(const char* path, const struct stat*, int type, struct FTW*) {
    // FTW_PHYS reports links as FTW_SL: the link itself goes, its target stays.
    if (type == FTW_DP) {
        ::rmdir(path);
    } else {
        ::unlink(path);
    }
    return 0;  // go on past failures; whatever cannot be removed stays
}

void remove_tree(const QString& path) {
    ::nftw(QFile::encodeName(path).constData(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void create_private(const QString& path) {
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent)) {
        throw Failure(QStringLiteral("Cannot create the folder %1").arg(parent));
    }
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        throw Failure(QStringLiteral("Cannot create the scratch folder %1: %2")
                          .arg(path, system_error(errno)));
    }
    // Whoever won a race to create it, it must be ours and real.
    inspect(path);
}

}  // namespace

QString scratch_folder_path() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("vellumark_temp"));
}

QString ensure_scratch_folder() {
    const QString path = scratch_folder_path();
    if (inspect(path) == State::Missing) create_private(path);
    return path;
}

QString reset_scratch_folder() {
    const QString path = scratch_folder_path();
    // What cannot be removed stays; the import goes on with the folder as it is.
    if (inspect(path) == State::Safe) remove_tree(path);
    create_private(path);
    return path;
}

void remove_scratch_folder_quietly() {
    const QString path = scratch_folder_path();
    try {
        if (inspect(path) == State::Safe) remove_tree(path);
    } catch (const Failure&) {
        // Not ours to remove.
    }
}

}  // namespace vellumark
