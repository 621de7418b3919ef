// SPDX-License-Identifier: GPL-3.0-or-later
// The scratch folders live in a directory that every local user can write to, one per window.
#include "common/failure.h"
#include "common/scratch_folder.h"
#include "support/test_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using namespace vellumark;
using vellumark::testing::write_bytes;

namespace {

// Checks how ScratchFolder creates, empties and removes its folder, and which leftovers
// remove_stale_scratch_folders deletes. initTestCase points TMPDIR at tmp_ before any scratch
// folder is made, and cleanup empties tmp_ after each test or row. Links lead to elsewhere_, whose
// files have to survive every removal. For the stale cases leftover, leave_dead_lock and make_old
// build folders that differ in lock, age and owner.
mode_t mode_of(const QString& path) {
    struct stat info {};
    // With lstat a link is judged by itself and not by its target. A failure gives 0, which cannot
    // match the expected 0700.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

QStringList entries(const QString& folder) {
    // Hidden is needed to see .lock, and System to see links that lead nowhere, which QDir
    // otherwise leaves out.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

// A folder as a window that was killed leaves it: its lock was held by a process that is gone.
void make_old(const QString& path) {
    // Seconds since 1970, which falls in 2001, for both access and modification time.
    const struct utimbuf long_ago { 1'000'000'000, 1'000'000'000 };
    QVERIFY(::utime(QFile::encodeName(path).constData(), &long_ago) == 0);
}

void leave_dead_lock(const QString& folder) {
    // The lock is taken in a child process because the kernel drops it when that process ends,
    // leaving a .lock file that nobody holds. The child leaves through _exit, which skips the exit
    // handlers copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(QFile::encodeName(QDir(folder).filePath(QStringLiteral(".lock"))),
                              O_RDWR | O_CREAT, 0600);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    // Waiting makes sure the child and its lock are gone before the test goes on; status 0 shows
    // that it really held the lock.
    QVERIFY(child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0);
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral(".lock"))));
}

}  // namespace

class TestScratchFolder : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    // Made while TMPDIR still has its former value, so it lies outside tmp_ and cleanup does not
    // touch it.
    QTemporaryDir elsewhere_;

    QString leftover(const QString& suffix) const {
        const QString path = QDir(tmp_.path()).filePath(QStringLiteral("vellumark_temp-") + suffix);
        // 0x7000 is read, write and execute for the owner in Qt's flags, the same as mode 0700.
        if (!QDir().mkdir(path) || !QFile::setPermissions(path, QFile::Permissions(0x7000))) {
            qFatal("cannot make %s", qPrintable(path));
        }
        write_bytes(QDir(path).filePath(QStringLiteral("page_1_img.png")), "x");
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
    }

    void cleanup() {
        for (const QString& name : entries(tmp_.path())) {
            const QString path = QDir(tmp_.path()).filePath(name);
            // The order matters: remove deletes a link itself, so removeRecursively is left for
            // real folders and does not reach through a link into elsewhere_.
            if (!QFile::remove(path)) QDir(path).removeRecursively();
        }
    }

    void made_on_first_use_private_and_unpredictable() {
        ScratchFolder first;
        ScratchFolder second;
        // Constructing the object must not touch the disk; the folder appears with the first
        // ensure.
        QVERIFY(first.path().isEmpty());
        QVERIFY(entries(tmp_.path()).isEmpty());
        const QString path = first.ensure();
        QCOMPARE(first.ensure(), path);
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(tmp_.path()).absoluteFilePath());
        static const QRegularExpression NAME(QStringLiteral("^vellumark_temp-.{6}$"));
        QVERIFY2(NAME.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
        QCOMPARE(mode_of(path), mode_t(0700));
        QVERIFY(second.ensure() != path);
    }

    void reset_empties_only_its_own_folder() {
        ScratchFolder mine;
        ScratchFolder other;
        const QString path = mine.ensure();
        write_bytes(other.ensure() + "/theirs.png", "x");
        QVERIFY(QDir(path).mkpath("sub/deeper"));
        write_bytes(path + "/sub/b.png", "x");
        write_bytes(path + "/.hidden", "x");
        write_bytes(elsewhere_.filePath("outside.txt"), "x");
        QVERIFY(QFile::link(elsewhere_.path(), path + "/link"));
        QCOMPARE(mine.reset(), path);
        // Everything else goes, nested and hidden entries included, but the lock file has to be
        // there since the folder is still in use.
        QCOMPARE(entries(path), QStringList{QStringLiteral(".lock")});
        QVERIFY(QFile::exists(other.path() + "/theirs.png"));
        QVERIFY(QFile::exists(elsewhere_.filePath("outside.txt")));
    }

    void removed_with_everything_in_it_but_what_links_lead_to() {
        ScratchFolder scratch;
        const QString path = scratch.ensure();
        write_bytes(elsewhere_.filePath("outside.txt"), "x");
        QVERIFY(QFile::link(elsewhere_.path(), path + "/link"));
        scratch.remove();
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(scratch.path().isEmpty());
        QVERIFY(QFile::exists(elsewhere_.filePath("outside.txt")));
        {
            ScratchFolder dropped;
            const QString dropped_path = dropped.ensure();
            // The object can be used again after remove. Its new folder is the one that must
            // outlive the block.
            scratch.ensure();
            QVERIFY(QFileInfo::exists(dropped_path));
        }
        QCOMPARE(entries(tmp_.path()).size(), 1);  // the destructor removed its own only
    }

    void a_link_put_in_its_place_is_refused_and_left_alone() {
        ScratchFolder scratch;
        const QString path = scratch.ensure();
        QVERIFY(QDir(path).removeRecursively());
        write_bytes(elsewhere_.filePath("precious.txt"), "x");
        QVERIFY(QFile::link(elsewhere_.path(), path));
        QVERIFY_THROWS_EXCEPTION(Failure, scratch.ensure());
        QVERIFY_THROWS_EXCEPTION(Failure, scratch.reset());
        // Unlike ensure and reset, remove does not throw here, but it must not delete the link or
        // follow it.
        scratch.remove();
        QVERIFY(QFileInfo(path).isSymLink());
        QVERIFY(QFile::exists(elsewhere_.filePath("precious.txt")));
    }

    // Others could swap an image the document refers to before it is saved.
    void an_open_folder_is_made_private_before_use() {
        ScratchFolder scratch;
        const QString path = scratch.ensure();
        // Both methods hand out the path, so each has to restore mode 0700 on a folder that was
        // opened to everyone.
        for (auto use : {&ScratchFolder::ensure, &ScratchFolder::reset}) {
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
            QCOMPARE((scratch.*use)(), path);
            QCOMPARE(mode_of(path), mode_t(0700));
        }
    }

    void a_folder_removed_by_others_is_made_anew() {
        ScratchFolder scratch;
        QVERIFY(QDir(scratch.ensure()).removeRecursively());
        const QString path = scratch.reset();
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(entries(path), QStringList{QStringLiteral(".lock")});
    }

    void stale_folders_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("lock of a process that is gone") << "dead lock" << true;
        QTest::newRow("lock of a running window") << "live lock" << false;
        QTest::newRow("no lock") << "no lock" << true;
        // It has no lock, like the row before, but it is new: its window may still be about to
        // lock it. Age alone separates the two.
        QTest::newRow("just made, not yet locked") << "just made" << false;
        QTest::newRow("another user's") << "foreign" << false;
        QTest::newRow("a link") << "link" << false;
    }

    void stale_folders() {
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        // Declared outside the branches so that its lock is still held during the sweep. In the
        // other rows it makes no folder.
        ScratchFolder running;
        QString path;
        if (kind == QLatin1String("live lock")) {
            path = running.ensure();
            write_bytes(path + "/page_1_img.png", "x");
        } else if (kind == QLatin1String("link")) {
            write_bytes(elsewhere_.filePath("kept.txt"), "x");
            path = QDir(tmp_.path()).filePath(QStringLiteral("vellumark_temp-linked"));
            QVERIFY(QFile::link(elsewhere_.path(), path));
        } else {
            path = leftover(QStringLiteral("abc123"));
            if (kind == QLatin1String("dead lock") || kind == QLatin1String("foreign")) {
                leave_dead_lock(path);
            }
            if (kind == QLatin1String("foreign")) {
                if (::geteuid() != 0) QSKIP("making another user's folder needs root");
                // Set up like the dead lock row apart from the owner, so the owner alone must keep
                // the folder.
                QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
            }
        }
        // Comes last because adding files to a folder renews its modification time. The link is
        // left out since utime would follow it and change elsewhere_ instead.
        if (kind != QLatin1String("just made") && kind != QLatin1String("link")) make_old(path);
        remove_stale_scratch_folders();
        QCOMPARE(!QFileInfo::exists(path), removed);
        if (kind == QLatin1String("link")) QVERIFY(QFile::exists(elsewhere_.filePath("kept.txt")));
        if (kind == QLatin1String("live lock")) QCOMPARE(running.ensure(), path);
    }
};

QTEST_GUILESS_MAIN(TestScratchFolder)
#include "test_scratch_folder.moc"
