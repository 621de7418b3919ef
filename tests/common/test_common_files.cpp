// SPDX-License-Identifier: GPL-3.0-or-later
// Text reading and safe writing: the rules every output and every text input of the program follow.
#include "common/failure.h"
#include "common/paths.h"
#include "common/pdf_text.h"
#include "common/safe_output.h"
#include "common/text_file.h"
#include "convert/pdf_pages.h"
#include "pages/pdf_document.h"
#include "support/test_files.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

using namespace vellumark;
using namespace vellumark::testing;

// Runs the text readers, safe writers, PDF openers, folder check and stem function against real
// files and compares content, folder listings and failure texts. Qt Test pairs a slot with the
// slot of the same name plus `_data`, which fills a table once, and then runs the test once per
// row with QFETCH picking up the values by column name. Tests that touch files build their own
// QTemporaryDir, so no state passes between rows or tests. Expected failures are caught as
// exceptions, and afterwards the disk is inspected for what the failed step left behind.
class TestCommonFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodes_text_data();
    void decodes_text();
    void rejects_invalid_utf8_data();
    void rejects_invalid_utf8();
    void writes_utf8_without_bom();
    void failed_write_keeps_existing_file_data();
    void failed_write_keeps_existing_file();
    void uncommitted_output_leaves_nothing();
    void batch_commits_in_order_up_to_a_failure_data();
    void batch_commits_in_order_up_to_a_failure();
    void replaces_writable_file_in_read_only_folder_data();
    void replaces_writable_file_in_read_only_folder();
    void pdf_inputs_name_their_problem_data();
    void pdf_inputs_name_their_problem();
    void output_folder_is_checked_data();
    void output_folder_is_checked();
    void file_stem_data();
    void file_stem();
};

void TestCommonFiles::decodes_text_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\nb\n");
    QTest::newRow("lone cr") << QByteArray("a\rb\r\rc") << QStringLiteral("a\nb\n\nc");
    // The first CR is a break of its own and the second pairs with the LF, so three characters
    // give two line feeds, not three.
    QTest::newRow("cr before lf pair") << QByteArray("a\r\r\nb") << QStringLiteral("a\n\nb");
    // The three bytes decode to the single character U+FEFF, which must stay in front of the text.
    QTest::newRow("bom kept") << QByteArray("\xEF\xBB\xBFhi") << QStringLiteral("\uFEFFhi");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("non-ascii") << QByteArray("\xC3\xA6\xF0\x9F\x98\x80")
                               << QString::fromUtf8("\xC3\xA6\xF0\x9F\x98\x80");
    QTest::newRow("line breaks at both ends") << QByteArray("\r\na\r") << QStringLiteral("\na\n");
    // Six line-break characters become four line feeds: CR LF and CR before the euro sign, CR and
    // CR LF after it. The multi-byte characters beside them must come through whole.
    QTest::newRow("non-ascii between line breaks")
        << QByteArray("\xC3\xA6\r\n\r\xE2\x82\xAC\r\r\nz")
        << QString::fromUtf8("\xC3\xA6\n\n\xE2\x82\xAC\n\nz");
}

void TestCommonFiles::decodes_text() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.txt"));
    write_bytes(path, bytes);
    QCOMPARE(read_text_file(path), text);
    // The UTF-8 reading gives the same text without going through UTF-16.
    QCOMPARE(read_utf8_text_file(path), text.toUtf8());
}

void TestCommonFiles::rejects_invalid_utf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    // E9 opens a three-byte sequence, and the data ends right after it.
    QTest::newRow("latin-1") << QByteArray("caf\xE9");
    // E2 needs two continuation bytes and gets only 82.
    QTest::newRow("truncated sequence") << QByteArray("ab\xE2\x82");
    // C0 AF would spell "/" (U+002F) in two bytes, and UTF-8 allows only the shortest form.
    QTest::newRow("overlong") << QByteArray("\xC0\xAF");
    // These bytes would decode to U+D800, a UTF-16 surrogate, which is no character by itself.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80");
    // These bytes would decode to U+110000, one past the last code point.
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
    // The bad byte comes after a break that has to be rewritten, so validation must reach past
    // that point too.
    QTest::newRow("bad byte after a carriage return") << QByteArray("a\r\xFF");
}

void TestCommonFiles::rejects_invalid_utf8() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.txt"));
    write_bytes(path, bytes);
    try {
        read_text_file(path);
        QFAIL("invalid UTF-8 was accepted");
    } catch (const Failure& failure) {
        QVERIFY(failure.description().contains(path));
    }
    // This reader's message is compared in full, while for the first one it is enough that the
    // path appears.
    try {
        read_utf8_text_file(path);
        QFAIL("invalid UTF-8 was accepted as UTF-8 text");
    } catch (const Failure& failure) {
        QCOMPARE(failure.description(), QStringLiteral("%1 is not valid UTF-8 text").arg(path));
    }
}

void TestCommonFiles::writes_utf8_without_bom() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    write_text_file(path, QStringLiteral("\u00e6\nb"));
    // Comparing all the bytes also shows that nothing precedes C3 A6 and that the line feed stays
    // one byte.
    QCOMPARE(read_bytes(path), QByteArray("\xC3\xA6\nb"));
}

void TestCommonFiles::failed_write_keeps_existing_file_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("missing folder") << QStringLiteral("no/such/folder/out.txt");
    QTest::newRow("folder at path") << QStringLiteral("a_folder");
}

void TestCommonFiles::failed_write_keeps_existing_file() {
    QFETCH(QString, target);
    QTemporaryDir dir;
    // Both rows get this folder, but only the second one uses it as the target, where a file
    // cannot take its place.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a_folder")));
    const QString path = dir.filePath(target);
    QVERIFY_THROWS_EXCEPTION(Failure, write_text_file(path, QStringLiteral("x")));
    // QDir::Files leaves `a_folder` out of the count, so zero means that the failed write left no
    // output and no visible temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

void TestCommonFiles::uncommitted_output_leaves_nothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.txt"));
    write_bytes(path, "original");
    {
        // The inner block ends the output's life before the checks, so they see the folder after
        // its destructor has run.
        SafeOutput output(path);
        output.write("partial");
        // Abandoned without commit, as when the work behind it fails.
    }
    QCOMPARE(read_bytes(path), QByteArray("original"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
}

void TestCommonFiles::batch_commits_in_order_up_to_a_failure_data() {
    QTest::addColumn<int>("failing");  // the output whose folder goes before the commit; -1: none
    // No index equals -1, so every output has an old file and every one is expected to be
    // published.
    QTest::newRow("none fails") << -1;
    QTest::newRow("the first fails") << 0;
    QTest::newRow("one in the middle fails") << 2;
    QTest::newRow("the last fails") << 4;
}

// Outputs wait complete and unpublished until the batch commits them; a failure publishes those
// before it and discards the rest, leaving earlier files of the same names as they were.
void TestCommonFiles::batch_commits_in_order_up_to_a_failure() {
    QFETCH(int, failing);
    QTemporaryDir dir;
    const int count = 5;
    QStringList paths;
    for (int n = 0; n < count; ++n) {
        // Each output has a folder of its own, so removing one folder makes exactly one commit
        // fail.
        const QString folder = dir.filePath(QStringLiteral("f%1").arg(n));
        QVERIFY(QDir().mkdir(folder));
        paths << QDir(folder).filePath(QStringLiteral("out.txt"));
        // The failing output gets no earlier file, because its folder must be empty for rmdir to
        // remove it later.
        if (n != failing) write_bytes(paths.last(), "old");
    }
    SafeOutputBatch batch;
    for (int n = 0; n < count; ++n) {
        auto output = std::make_unique<SafeOutput>(paths[n]);
        output->write(QByteArray::number(n));
        batch.add(std::move(output));
        // Checked after each add: writing and queueing must not show at the target. For the
        // failing index the file does not exist, and read_bytes is expected to give an empty
        // array.
        QCOMPARE(read_bytes(paths[n]), n == failing ? QByteArray() : QByteArray("old"));
    }
    if (failing >= 0) {
        // rmdir refuses a folder with any entry, so this also requires that the waiting output has
        // no named file in there.
        QVERIFY(QDir().rmdir(QFileInfo(paths[failing]).path()));
        QVERIFY_THROWS_EXCEPTION(WriteFailure, batch.commit());
    } else {
        batch.commit();
    }
    for (int n = 0; n < count; ++n) {
        if (n == failing) {
            QVERIFY(!QFileInfo::exists(paths[n]));
        } else {
            // With `failing` 2, outputs 0 and 1 hold "0" and "1", output 2 does not exist, and 3
            // and 4 still hold "old".
            const QByteArray expected =
                failing < 0 || n < failing ? QByteArray::number(n) : QByteArray("old");
            QCOMPARE(read_bytes(paths[n]), expected);
            // Hidden files are listed as well, so a leftover temporary file whose name starts with
            // a dot would be noticed.
            QCOMPARE(QDir(QFileInfo(paths[n]).path()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{QStringLiteral("out.txt")});
        }
    }
}

namespace {

// Runs `step` as a user without root's right to write anywhere (in a child process when this one
// is root) and returns whether it succeeded.
bool as_ordinary_user(const std::function<bool()>& step) {
    if (::geteuid() != 0) return step();
    // The child works on a copy of the memory: its file changes last, but its only answer is the
    // exit status. It leaves through _exit, which runs no destructors, so the caller's
    // QTemporaryDir is not deleted under the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, since after setuid the process no longer has the right to change
        // it. If either call fails, `step` is not run, so it never runs with root's rights here.
        const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(dropped && step() ? 0 : 1);
    }
    int status = 0;
    // A failed fork, a failed wait and a child ended by a signal all count as false.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

void TestCommonFiles::replaces_writable_file_in_read_only_folder_data() {
    QTest::addColumn<bool>("file_writable");
    QTest::newRow("writable file: written in place") << true;
    QTest::newRow("read-only file: refused, kept") << false;
}

// A folder that takes no temporary file beside the target cannot have the file replaced
// atomically; a file the user may write is then written in place.
void TestCommonFiles::replaces_writable_file_in_read_only_folder() {
    QFETCH(bool, file_writable);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("notes.txt"));
    write_bytes(path, "old");
    // QFile's permissions take one hex digit each for owner, current user, group and others. The
    // last digit matters when the test runs as root, because the step then runs as a user who does
    // not own the file.
    QVERIFY(QFile::setPermissions(
        path, file_writable ? QFile::Permissions(0x6666) : QFile::Permissions(0x4444)));
    // Read and enter without write: the file can be reached, but nothing can be created, renamed
    // or removed beside it. This has to follow write_bytes, which creates the file there.
    QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x5555)));
    // QTemporaryDir makes its folder for the owner alone, so others need the right to enter it
    // before they can reach `locked`.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::Permissions(0x7755)));
    // Success where the file may be written, a refusal where it may not.
    const bool as_expected = as_ordinary_user([&] {
        // Both paths return true for the expected outcome: with a read-only file, success gives
        // false and a Failure gives true.
        try {
            write_file_safely(path, "new");
            return file_writable;
        } catch (const Failure&) {
            return !file_writable;
        }
    });
    QVERIFY(as_expected);
    QCOMPARE(read_bytes(path), file_writable ? QByteArray("new") : QByteArray("old"));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});
    // Without write permission on the folder, an ordinary user's QTemporaryDir could not delete
    // the file in it when it is destroyed.
    QFile::setPermissions(folder, QFile::Permissions(0x7700));
}

void TestCommonFiles::pdf_inputs_name_their_problem_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("problem");
    // Three readers times three inputs make nine rows, which hold all readers to the same wording.
    for (const char* reader : {"pages", "text", "rendering"}) {
        QTest::addRow("%s: folder", reader) << reader << "folder.pdf"
                                            << "it is a folder";
        QTest::addRow("%s: empty", reader) << reader << "empty.pdf"
                                           << "the file is empty";
        QTest::addRow("%s: missing", reader) << reader << "missing.pdf"
                                             << "no such file";
    }
}

void TestCommonFiles::pdf_inputs_name_their_problem() {
    QFETCH(QString, reader);
    QFETCH(QString, input);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.pdf")));
    write_bytes(dir.filePath(QStringLiteral("empty.pdf")), {});
    const QString path = dir.filePath(input);
    QString reason;
    try {
        if (reader == QLatin1String("pages")) PdfDocument::open(path);
        // The braces matter: with parentheses this would declare a new variable called `path`
        // instead of opening the document.
        if (reader == QLatin1String("text")) PdfTextDocument{path};
        if (reader == QLatin1String("rendering")) render_pages_as_png(path);
    } catch (const Failure& failure) {
        reason = failure.description();
    }
    // If the reader throws nothing, `reason` is still empty and the comparison fails, so no
    // separate check for a missing exception is needed.
    QCOMPARE(reason, QStringLiteral("Cannot open %1: %2").arg(path, problem));
}

void TestCommonFiles::output_folder_is_checked_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("problem");
    QTest::newRow("missing") << "gone"
                             << "no such folder";
    QTest::newRow("a file") << "file"
                            << "it is not a folder";
    // An empty problem stands for a folder that must be accepted without an exception.
    QTest::newRow("usable") << "usable"
                            << "";
}

void TestCommonFiles::output_folder_is_checked() {
    QFETCH(QString, folder);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("usable")));
    write_bytes(dir.filePath(QStringLiteral("file")), "x");
    const QString path = dir.filePath(folder);
    QString reason;
    try {
        require_output_folder(path);
    } catch (const Failure& failure) {
        reason = failure.description();
    }
    // For the usable folder `reason` must still be empty, so any Failure there fails the test with
    // its text.
    QCOMPARE(reason, problem.isEmpty()
                         ? QString()
                         : QStringLiteral("Cannot write to %1: %2").arg(path, problem));
}

void TestCommonFiles::file_stem_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stem");
    QTest::newRow("plain") << QStringLiteral("/a/report.pdf") << QStringLiteral("report");
    // Only the last suffix is cut off.
    QTest::newRow("two dots") << QStringLiteral("/a/archive.tar.gz")
                              << QStringLiteral("archive.tar");
    QTest::newRow("none") << QStringLiteral("/a/README") << QStringLiteral("README");
    // Cutting at the dot would leave an empty stem, so the whole name is kept.
    QTest::newRow("hidden") << QStringLiteral("/a/.pdf") << QStringLiteral(".pdf");
    // Only dots stand before the last dot here, and they do not count as a stem either, so the
    // name stays whole.
    QTest::newRow("dots only") << QStringLiteral("/a/...pdf") << QStringLiteral("...pdf");
    QTest::newRow("dot in folder") << QStringLiteral("/a.b/file") << QStringLiteral("file");
    QTest::newRow("trailing dot") << QStringLiteral("name.") << QStringLiteral("name");
}

void TestCommonFiles::file_stem() {
    QFETCH(QString, path);
    QFETCH(QString, stem);
    // The qualification is needed because inside this class the plain name finds the test slot,
    // which hides the function under test.
    QCOMPARE(vellumark::file_stem(path), stem);
}

// Starts the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestCommonFiles)
#include "test_common_files.moc"
