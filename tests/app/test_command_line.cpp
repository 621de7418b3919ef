// SPDX-License-Identifier: GPL-3.0-or-later
// The program's arguments: --help, --version, mistakes, and a PDF to open at start, read by the
// parser and by the built program itself.
#include "app/command_line.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace vellumark;

namespace {

// An upper limit of two minutes for slow machines; the waits return as soon as their condition
// holds.
constexpr int PROCESS_TIMEOUT_MS = 120000;
// The macro comes from the build and must expand to a string literal, because QStringLiteral
// accepts nothing else.
const QString PROGRAM = QStringLiteral(VELLUMARK_BUILT_PROGRAM);
// Compared character for character with the program's output, both at the end of the error line
// and as the first line of the help, so a change of the usage text has to be made here as well.
const QString USAGE = QStringLiteral("Usage: vellumark [--help] [--version] [FILE.pdf]");

// A one-page PDF with a line of text and a picture, which every import writes to the scratch
// folder: the mark that the file was loaded.
void write_page_pdf(const QString& path) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    painter.drawText(QPointF(72, 72), QStringLiteral("Opened from the command line"));
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(QColor(20, 120, 200));
    // The target is as large as the picture, 60 by 40, so at 72 dots per inch one pixel covers one
    // point.
    painter.drawImage(QRectF(72, 120, 60, 40), picture);
    // Ending the painter here finishes the page and reports whether that worked. A failure is
    // recorded in the test, though QVERIFY leaves just this helper.
    QVERIFY(painter.end());
}

// The files in the scratch folders below `temporary`.
QStringList scratch_files(const QString& temporary) {
    // Returns bare file names without their folder, and an empty list while no scratch folder
    // exists. That makes it fit for polling while the program is still starting.
    QStringList files;
    const QDir folder(temporary);
    for (const QString& scratch :
         folder.entryList({QStringLiteral("vellumark_temp*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        files << QDir(folder.filePath(scratch)).entryList(QDir::Files);
    }
    return files;
}

// The environment of a terminal without a display: nothing but the arguments may be answered.
QProcessEnvironment without_display() {
    // QT_QPA_PLATFORM goes as well as the display variables: a test run that sets it to
    // "offscreen" would pass it on, and a program that wrongly started its GUI first would then
    // still work.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}

}  // namespace

// The parse test calls the parser in this process, where each result field can be compared. The
// others start the built program and judge it by its exit status, its two output streams and the
// files it writes.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");  // after the program's name
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("file");  // relative to the working folder
        QTest::addColumn<QString>("problem");
        QTest::addColumn<bool>("toolkit_options");
        using A = CommandLine::Action;
        // Fills the first two columns and returns the row, so that the caller streams the other
        // three in the order the columns were added: file, problem, toolkit_options.
        const auto row = [](const char* name, const QStringList& arguments,
                            A action) -> QTestData& {
            return QTest::newRow(name) << arguments << int(action);
        };
        row("nothing", {}, A::Run) << QString() << QString() << false;
        row("a file", {"report.pdf"}, A::Run) << "report.pdf" << QString() << false;
        row("a file in a folder", {"docs/a b.pdf"}, A::Run) << "docs/a b.pdf" << QString() << false;
        // After "--" nothing is an option, so "-v.pdf" is a file name and does not ask for the
        // version.
        row("a file named like an option, after --", {"--", "-v.pdf"}, A::Run)
            << "-v.pdf" << QString() << false;
        row("--help", {"--help"}, A::Help) << QString() << QString() << false;
        row("-h", {"-h"}, A::Help) << QString() << QString() << false;
        // Help wins over a file, wherever it stands, and the file is then not reported in the
        // result.
        row("--help with a file", {"report.pdf", "--help"}, A::Help)
            << QString() << QString() << false;
        row("--version", {"--version"}, A::Version) << QString() << QString() << false;
        row("-v", {"-v"}, A::Version) << QString() << QString() << false;
        row("two files", {"a.pdf", "b.pdf"}, A::Usage)
            << QString() << "Only one file can be opened." << false;
        row("an empty file name", {""}, A::Usage)
            << QString() << "The file name is empty." << false;
        row("an unknown option", {"--frob", "a.pdf"}, A::Usage)
            << QString() << "Unknown option 'frob'." << false;
        // A single dash introduces one whole name: "-hv" is the unknown option "hv", not -h and -v
        // together, although both of those exist.
        row("unknown single-dash options", {"-x", "-hv"}, A::Usage)
            << QString() << "Unknown options: x, hv." << false;
        row("a value for --help", {"--help=all"}, A::Usage)
            << QString() << "Unexpected value after '--help'." << false;
        // The value "offscreen" belongs to -platform and is not counted as a file; otherwise this
        // row would be the two-files mistake. The flag is true because the unknown names are all
        // the toolkit's.
        row("the toolkit's options", {"-platform", "offscreen", "-style=fusion", "a.pdf"}, A::Usage)
            << QString() << "Unknown options: platform, style." << true;
        // One option that is nobody's clears the flag, and the message then names that one alone,
        // leaving out -style.
        row("the toolkit's option and an unknown one", {"-style", "fusion", "--frob"}, A::Usage)
            << QString() << "Unknown option 'frob'." << false;
    }

    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, file);
        QFETCH(QString, problem);
        QFETCH(bool, toolkit_options);
        // The parser expects the program's name first, as in argv, and the rows leave it out.
        const CommandLine command = parse_command_line(QStringList{"vellumark"} + arguments);
        QCOMPARE(int(command.action), action);
        // A file is expected as an absolute path based on the current folder. The empty case is
        // kept apart because absoluteFilePath of an empty name would give the folder itself.
        QCOMPARE(command.file, file.isEmpty() ? QString() : QDir::current().absoluteFilePath(file));
        QCOMPARE(command.problem, problem);
        QCOMPARE(command.toolkit_options, toolkit_options);
    }

    void mistakes_end_with_one_usage_line_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        QTest::newRow("two files")
            << QStringList{"a.pdf", "b.pdf"} << "Only one file can be opened.";
        QTest::newRow("an unknown option") << QStringList{"--frob"} << "Unknown option 'frob'.";
        QTest::newRow("an unknown option among the toolkit's")
            << QStringList{"-platform", "offscreen", "-q"} << "Unknown option 'q'.";
    }

    // Answered without a display, as command-line programs answer: status 2, and one line on
    // standard error.
    void mistakes_end_with_one_usage_line() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        QProcess process;
        process.setProcessEnvironment(without_display());
        process.start(PROGRAM, arguments);
        // Also false when the program could not be started, so a wrong path fails here.
        QVERIFY(process.waitForFinished(PROCESS_TIMEOUT_MS));
        // Comes before the exit code, which has a meaning only after a normal exit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        // The whole stream is compared, so any additional warning fails the test. For "--frob" the
        // line is "vellumark: Unknown option 'frob'. " followed by the usage text and a newline.
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
                 QStringLiteral("vellumark: %1 %2\n").arg(problem, USAGE));
    }

    void help_and_version_need_no_display() {
        QProcess version;
        version.setProcessEnvironment(without_display());
        version.start(PROGRAM, {QStringLiteral("--version")});
        QVERIFY(version.waitForFinished(PROCESS_TIMEOUT_MS));
        QCOMPARE(version.exitCode(), 0);
        // The macro must be a string literal, as it is joined with its neighbours at compile time.
        // Exact equality leaves no room for other output.
        QCOMPARE(version.readAllStandardOutput(), QByteArray("vellumark " VELLUMARK_VERSION "\n"));
        QCOMPARE(version.readAllStandardError(), QByteArray());

        QProcess help;
        help.setProcessEnvironment(without_display());
        help.start(PROGRAM, {QStringLiteral("-h")});
        QVERIFY(help.waitForFinished(PROCESS_TIMEOUT_MS));
        QCOMPARE(help.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(help.readAllStandardOutput()).split('\n');
        // Equality, not a prefix: the usage text must be alone on the first line.
        QCOMPARE(lines.first(), USAGE);
        for (const char* option : {"FILE.pdf", "--help", "--version", "-platform"}) {
            // "-platform" does not occur in the usage text, so it must be found on a later line.
            // The option's name is the message if it is missing.
            QVERIFY2(lines.filter(QString::fromLatin1(option)).size() >= 1, option);
        }
        QCOMPARE(help.readAllStandardError(), QByteArray());
    }

    void opens_the_file_given_data() {
        QTest::addColumn<bool>("with_engine");
        QTest::addColumn<QStringList>("toolkit_options");
        // This row exists in each build; the two below need a build with the engine, since they
        // expect the file name that its import gives.
        QTest::newRow("without the engine module") << false << QStringList();
#ifdef VELLUMARK_HAVE_MUPDF
        QTest::newRow("with the engine module") << true << QStringList();
        QTest::newRow("with the engine module, after the toolkit's options")
            << true << QStringList{"-platform", "offscreen", "-style", "fusion"};
#endif
    }

    // The built program started with a PDF loads it once its window is up: the picture on its
    // page reaches the scratch folder, named as the engine's import or the plain one names it. A
    // copy of the program in a folder of its own finds no engine module beside it.
    void opens_the_file_given() {
        QFETCH(bool, with_engine);
        QFETCH(QStringList, toolkit_options);
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        QString program = PROGRAM;
        if (!with_engine) {
            program = temporary.filePath(QStringLiteral("bin/vellumark"));
            QVERIFY(QDir().mkpath(temporary.filePath(QStringLiteral("bin"))));
            // QFile::copy takes the permissions along, so the copy can be executed. Its folder has
            // to exist first, as copy does not create it.
            QVERIFY(QFile::copy(PROGRAM, program));
        }
        const QString folder = temporary.filePath(QStringLiteral("documents"));
        QVERIFY(QDir().mkpath(folder));
        write_page_pdf(QDir(folder).filePath(QStringLiteral("page.pdf")));
        // Handed to the program as TMPDIR below. A folder of its own keeps scratch files of other
        // running programs out of the count.
        const QString tmp = temporary.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TMPDIR"), tmp);
        process.setProcessEnvironment(environment);
        // A path relative to the program's working folder, as a shell passes it.
        process.setWorkingDirectory(folder);
        // The toolkit's options come first and must be gone before the file is looked for, or
        // "offscreen" and "fusion" would count as files.
        process.start(program, toolkit_options + QStringList{QStringLiteral("page.pdf")});
        QVERIFY2(process.waitForStarted(PROCESS_TIMEOUT_MS), qPrintable(process.errorString()));

        // Ends on the first scratch file or on the program's exit, whichever comes first, so an
        // early crash is reported at once and not after the full timeout. The next check tells the
        // two apart.
        QTRY_VERIFY_WITH_TIMEOUT(
            process.state() != QProcess::Running || !scratch_files(tmp).isEmpty(),
            PROCESS_TIMEOUT_MS);
        QVERIFY2(process.state() == QProcess::Running, process.readAllStandardError().constData());
        const QStringList files = scratch_files(tmp);
        QCOMPARE(files.size(), 1);
        // Matches a name such as "page_1_img_7.png". The comparison below works both ways: with
        // the engine the name must match, and without it a match is a failure, as it would mean
        // that the engine was found after all.
        const QRegularExpression engine_name(QStringLiteral("^page_1_img_\\d+\\.\\w+$"));
        QVERIFY2(engine_name.match(files.first()).hasMatch() == with_engine,
                 qPrintable(files.first()));
        QVERIFY2(files.first().startsWith(QStringLiteral("page_1_")), qPrintable(files.first()));

        // By default SIGTERM kills a process, which QProcess reports as a crash. The normal exit
        // with code 0 required below therefore proves that the program handles the signal and
        // shuts down by itself.
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
        QVERIFY(process.waitForFinished(PROCESS_TIMEOUT_MS));
        const QByteArray errors = process.readAllStandardError();
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 errors.constData());
        // No diagnostic: the import ran without a failure.
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
    }
};

// An application object is needed in this process too, because the test draws its PDF with fonts.
QTEST_MAIN(TestCommandLine)
#include "test_command_line.moc"
