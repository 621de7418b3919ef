// SPDX-License-Identifier: GPL-3.0-or-later
// The scratch folder lives in a directory that every local user can write to.
#include "common/failure.h"
#include "common/scratch_folder.h"
#include "support/test_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace vellumark;
using vellumark::testing::write_bytes;

class TestScratchFolder : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp_;
    QTemporaryDir elsewhere_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
        QCOMPARE(scratch_folder_path(), QDir(tmp_.path()).filePath("vellumark_temp"));
    }

    void cleanup() {
        QFile::remove(scratch_folder_path());  // a link left by a test
        QDir(scratch_folder_path()).removeRecursively();
    }

    void created_private() {
        const QString path = ensure_scratch_folder();
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 0777, 0700u);
    }

    // Others could swap an image the document refers to before it is saved.
    void open_folder_is_made_private_before_use() {
        QVERIFY(QDir().mkpath(scratch_folder_path()));
        write_bytes(scratch_folder_path() + "/a.png", "x");
        for (auto use : {&ensure_scratch_folder, &reset_scratch_folder}) {
            QVERIFY(::chmod(QFile::encodeName(scratch_folder_path()).constData(), 0777) == 0);
            const QString path = use();
            struct stat info {};
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
            QCOMPARE(info.st_mode & 07777, 0700u);
        }
    }

    void reuse_keeps_files() {
        write_bytes(ensure_scratch_folder() + "/a.png", "x");
        QVERIFY(QFile::exists(ensure_scratch_folder() + "/a.png"));
    }

    void reset_empties() {
        const QString path = ensure_scratch_folder();
        QVERIFY(QDir(path).mkdir("sub"));
        write_bytes(path + "/sub/b.png", "x");
        write_bytes(path + "/a.png", "x");
        reset_scratch_folder();
        QVERIFY(QDir(path).exists());
        QVERIFY(QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    void link_is_refused_and_target_survives() {
        write_bytes(elsewhere_.filePath("precious.txt"), "x");
        QVERIFY(QFile::link(elsewhere_.path(), scratch_folder_path()));
        QVERIFY_THROWS_EXCEPTION(Failure, ensure_scratch_folder());
        QVERIFY_THROWS_EXCEPTION(Failure, reset_scratch_folder());
        remove_scratch_folder_quietly();
        QVERIFY(QFileInfo(scratch_folder_path()).isSymLink());
        QVERIFY(QFile::exists(elsewhere_.filePath("precious.txt")));
    }

    void file_at_path_is_refused() {
        write_bytes(scratch_folder_path(), "x");
        QVERIFY_THROWS_EXCEPTION(Failure, ensure_scratch_folder());
        remove_scratch_folder_quietly();
        QVERIFY(QFileInfo(scratch_folder_path()).isFile());
    }

    void link_inside_is_removed_not_followed() {
        write_bytes(elsewhere_.filePath("outside.txt"), "x");
        const QString path = ensure_scratch_folder();
        QVERIFY(QFile::link(elsewhere_.path(), path + "/link"));
        remove_scratch_folder_quietly();
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(QFile::exists(elsewhere_.filePath("outside.txt")));
    }
};

QTEST_GUILESS_MAIN(TestScratchFolder)
#include "test_scratch_folder.moc"
