// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/scratch_folder.h"

#include "common/failure.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace vellumark {

namespace {

const QString NAME_PREFIX = QStringLiteral("vellumark_temp-");
const QString LOCK_NAME = QStringLiteral(".lock");
constexpr qint64 GRACE_SECONDS = 60;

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
void require_safe(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) refuse(path, system_error(errno));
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
}

bool is_safe(const QString& path) {
    try {
        require_safe(path);
        return true;
    } catch (const Failure&) {
        return false;
    }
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

// The lock is an flock on the folder's lock file: the system lets it go when its process ends
// however that happens, and taking it needs no disk space. Returns the descriptor that holds it,
// or -1 with errno set.
int take_lock(const QString& folder) {
    const int fd = ::open(QFile::encodeName(QDir(folder).filePath(LOCK_NAME)).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    // Names the owner for whoever looks; the lock does not depend on it.
    const QByteArray owner = QByteArray::number(qint64(::getpid())) + '\n';
    if (::write(fd, owner.constData(), size_t(owner.size())) < 0) {
        // A full disk: the lock holds all the same.
    }
    return fd;
}

}  // namespace

ScratchFolder::ScratchFolder() = default;

ScratchFolder::~ScratchFolder() { remove(); }

QString ScratchFolder::ensure() {
    forget_if_gone();
    if (!path_.isEmpty()) {
        require_safe(path_);
        return path_;
    }
    const QString temp = QDir::tempPath();
    if (!QDir().mkpath(temp))
        throw Failure(QStringLiteral("Cannot create the folder %1").arg(temp));
    // mkdtemp makes the folder 0700 under a name nobody could have taken before.
    QByteArray name =
        QFile::encodeName(QDir(temp).filePath(NAME_PREFIX + QStringLiteral("XXXXXX")));
    if (!::mkdtemp(name.data())) {
        throw Failure(QStringLiteral("Cannot create a scratch folder in %1: %2")
                          .arg(temp, system_error(errno)));
    }
    const QString created = QFile::decodeName(name);
    lock_ = take_lock(created);
    if (lock_ < 0) {
        const int error = errno;
        remove_tree(created);
        refuse(created, QStringLiteral("its lock cannot be taken: ") + system_error(error));
    }
    path_ = created;
    return path_;
}

void ScratchFolder::forget_if_gone() {
    struct stat info {};
    // Removed by a cleaner of the temporary directory, say: a new one is made.
    if (!path_.isEmpty() && ::lstat(QFile::encodeName(path_).constData(), &info) != 0 &&
        errno == ENOENT) {
        release_lock();
        path_.clear();
    }
}

void ScratchFolder::release_lock() noexcept {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
}

QString ScratchFolder::reset() {
    forget_if_gone();
    if (path_.isEmpty()) return ensure();
    require_safe(path_);
    const QDir folder(path_);
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (name != LOCK_NAME) remove_tree(folder.filePath(name));
    }
    return path_;
}

void ScratchFolder::remove() noexcept {
    if (path_.isEmpty()) return;
    try {
        const bool safe = is_safe(path_);
        release_lock();  // the lock file goes with the folder
        if (safe) remove_tree(path_);
    } catch (...) {
        // Whatever cannot be removed stays.
    }
    path_.clear();
}

void remove_stale_scratch_folders() {
    try {
        const QDir temp(QDir::tempPath());
        const QFileInfoList entries =
            temp.entryInfoList({NAME_PREFIX + u'*'},
                               QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QFileInfo& entry : entries) {
            const QString path = entry.absoluteFilePath();
            // A folder made this moment may not hold its lock yet.
            if (entry.lastModified().secsTo(now) < GRACE_SECONDS || !is_safe(path)) continue;
            // Held by a running window, the lock is refused; one whose process is gone is not.
            const int lock = take_lock(path);
            if (lock < 0) continue;
            remove_tree(path);
            ::close(lock);
        }
    } catch (...) {
        // Leftovers stay until a later start.
    }
}

}  // namespace vellumark
