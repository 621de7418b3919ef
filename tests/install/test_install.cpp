// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_import/engine_loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <csignal>

#include <sys/inotify.h>
#include <unistd.h>
#include <utime.h>

namespace vellumark {

namespace {

constexpr int PROCESS_TIMEOUT_MS = 120000;
const QString METAINFO_ID = QStringLiteral("org.orrindale.vellumark");

QString from_build(const char* text) { return QString::fromUtf8(text); }

// The [Desktop Entry] value of `key`, or a null string.
QString desktop_entry_value(const QString& path, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    bool in_entry = false;
    const QString prefix = key + QLatin1Char('=');
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) in_entry = line == QLatin1String("[Desktop Entry]");
        if (in_entry && line.startsWith(prefix)) return line.mid(prefix.size());
    }
    return {};
}

// Whether the process has handlers for SIGTERM and SIGINT, which the program sets up only once its
// main window is shown, right before the event loop runs.
bool catches_termination_signals(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    const quint64 wanted = (quint64{1} << (SIGTERM - 1)) | (quint64{1} << (SIGINT - 1));
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:")) continue;
        bool ok = false;
        const quint64 caught = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (caught & wanted) == wanted;
    }
    return false;
}

// The files named like the engine module that are mapped into the process.
QStringList mapped_engine_modules(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    QStringList modules;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0) continue;
        const QString path = QFile::decodeName(line.mid(slash));
        if (QFileInfo(path).fileName() == engine_module_file_name() && !modules.contains(path)) {
            modules << path;
        }
    }
    return modules;
}

// Names of the files opened in one folder while it is watched.
class OpenedFiles {
public:
    explicit OpenedFiles(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) {
            watching_ = inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN) >= 0;
        }
    }
    ~OpenedFiles() {
        if (fd_ >= 0) close(fd_);
    }
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    bool watching() const { return watching_; }

    QStringList names() {
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) names_ << QFile::decodeName(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names_;
    }

private:
    int fd_;
    bool watching_ = false;
    QStringList names_;
};

}  // namespace

class InstallTest : public QObject {
    Q_OBJECT

    QTemporaryDir destdir_;

    // Where a file installed to the absolute `path` lands below the DESTDIR.
    QString staged(const QString& path) const { return destdir_.path() + path; }
    QString staged_desktop_entry() const {
        return staged(from_build(VELLUMARK_FULL_DATADIR) +
                      QStringLiteral("/applications/vellumark.desktop"));
    }

private slots:
    void initTestCase() {
        QVERIFY(destdir_.isValid());
        QProcess install;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), destdir_.path());
        install.setProcessEnvironment(environment);
        install.start(from_build(VELLUMARK_CMAKE_COMMAND),
                      {QStringLiteral("--install"), from_build(VELLUMARK_BINARY_DIR)});
        QVERIFY(install.waitForFinished(PROCESS_TIMEOUT_MS));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAllStandardError().constData());
    }

    // What a software centre reads from the installed tree: the metainfo with its desktop entry.
    void installed_tree_validates() {
        QProcess validate;
        validate.start(from_build(VELLUMARK_APPSTREAMCLI),
                       {QStringLiteral("validate-tree"), QStringLiteral("--no-net"),
                        QStringLiteral("--pedantic"), staged(from_build(VELLUMARK_PREFIX))});
        QVERIFY(validate.waitForFinished(PROCESS_TIMEOUT_MS));
        const QByteArray report = validate.readAllStandardOutput();
        QVERIFY2(validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0,
                 report.constData());
    }

    // The metainfo's newest release, the program it provides and the icon of the desktop entry.
    void desktop_integration_names_installed_files() {
        const QString data = staged(from_build(VELLUMARK_FULL_DATADIR));
        const QString metainfo_path =
            data + QStringLiteral("/metainfo/") + METAINFO_ID + QStringLiteral(".metainfo.xml");
        QFile metainfo(metainfo_path);
        QVERIFY2(metainfo.open(QIODevice::ReadOnly), qPrintable(metainfo_path));

        QString id;
        QString binary;
        QString newest_release;
        QXmlStreamReader xml(&metainfo);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            const QStringView name = xml.name();
            if (name == u"id") {
                id = xml.readElementText();
            } else if (name == u"binary") {
                binary = xml.readElementText();
            } else if (name == u"release" && newest_release.isNull()) {
                newest_release = xml.attributes().value(QStringLiteral("version")).toString();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(id, METAINFO_ID);
        QCOMPARE(newest_release, from_build(VELLUMARK_VERSION));
        QVERIFY(QFileInfo(staged(from_build(VELLUMARK_FULL_BINDIR)) + QLatin1Char('/') + binary)
                    .isExecutable());

        const QString icon = desktop_entry_value(staged_desktop_entry(), QStringLiteral("Icon"));
        QVERIFY(!icon.isEmpty());
        QVERIFY(QFileInfo(data + QStringLiteral("/icons/hicolor/scalable/apps/") + icon +
                          QStringLiteral(".svg"))
                    .isFile());
    }

    // The PDF reader lies beside the engine module, in the build tree and installed, and links no
    // widgets: what it reads cannot reach the window's code.
    void reader_is_installed_beside_the_engine_without_widgets_data() {
        QTest::addColumn<QString>("reader");
        QTest::newRow("build tree") << from_build(VELLUMARK_BUILT_READER);
        QTest::newRow("installed") << staged(from_build(VELLUMARK_FULL_LIBDIR)) +
                                          QStringLiteral("/vellumark/vellumark-reader");
    }

    void reader_is_installed_beside_the_engine_without_widgets() {
        QFETCH(QString, reader);
        QVERIFY2(QFileInfo(reader).isExecutable(), qPrintable(reader));
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {reader});
        QVERIFY(ldd.waitForFinished(PROCESS_TIMEOUT_MS));
        const QByteArray libraries = ldd.readAllStandardOutput();
        QVERIFY2(libraries.contains("libQt6Core"), libraries.constData());
        QVERIFY2(!libraries.contains("libQt6Widgets"), libraries.constData());
    }

    // Pages are rendered and read by the reader alone: poppler, loaded by the program, would only
    // make every start slower.
    void program_leaves_poppler_to_the_reader_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("build tree") << from_build(VELLUMARK_BUILT_PROGRAM);
        QTest::newRow("installed")
            << staged(from_build(VELLUMARK_FULL_BINDIR)) + QStringLiteral("/vellumark");
    }

    void program_leaves_poppler_to_the_reader() {
        QFETCH(QString, program);
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {program});
        QVERIFY(ldd.waitForFinished(PROCESS_TIMEOUT_MS));
        const QByteArray libraries = ldd.readAllStandardOutput();
        QVERIFY2(libraries.contains("libQt6Widgets"), libraries.constData());
        QVERIFY2(!libraries.contains("libpoppler"), libraries.constData());
    }

    void program_finds_its_files_and_ends_on_signal_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<int>("signal_number");
        QTest::newRow("build tree, SIGTERM") << false << SIGTERM;
        QTest::newRow("installed, menu entry, SIGTERM") << true << SIGTERM;
        QTest::newRow("installed, menu entry, SIGINT") << true << SIGINT;
    }

    // Starts the program offscreen and waits for its main window; the engine module and the
    // splash picture must come from the tree it runs in, and a termination signal must close the
    // window (which removes the scratch folder) and end the process with status 0.
    void program_finds_its_files_and_ends_on_signal() {
        QFETCH(bool, installed);
        QFETCH(int, signal_number);

        const QString built_engine = from_build(VELLUMARK_BUILT_ENGINE);
        QString program;
        QString data_folder;
        QString engine;
        if (installed) {
            // The menu entry's command, as the desktop runs it without a file: found on PATH, with
            // no options, and the field code of the file (%f) dropped.
            const QStringList exec =
                desktop_entry_value(staged_desktop_entry(), QStringLiteral("Exec"))
                    .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QVERIFY(!exec.isEmpty());
            QCOMPARE(exec.mid(1), QStringList{QStringLiteral("%f")});
            program = QStandardPaths::findExecutable(exec.first(),
                                                     {staged(from_build(VELLUMARK_FULL_BINDIR))});
            data_folder = staged(from_build(VELLUMARK_FULL_DATADIR)) + QStringLiteral("/vellumark");
            if (!built_engine.isEmpty()) {
                engine = staged(from_build(VELLUMARK_FULL_LIBDIR)) + QStringLiteral("/vellumark/") +
                         engine_module_file_name();
            }
        } else {
            program = from_build(VELLUMARK_BUILT_PROGRAM);
            data_folder = QFileInfo(program).absolutePath();
            engine = built_engine;
        }
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        QVERIFY(QFileInfo(data_folder + QStringLiteral("/splash.png")).isFile());
        if (!engine.isEmpty()) QVERIFY2(QFileInfo(engine).isFile(), qPrintable(engine));

        // A private temporary directory, so that closing the window removes only this run's
        // scratch folder.
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        // A scratch folder left by a window that was killed long ago: removed at the start.
        const QString scratch = temporary.filePath(QStringLiteral("vellumark_temp-Kd8f2x"));
        QVERIFY(QDir().mkdir(scratch, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QFile leftover(scratch + QStringLiteral("/page_1_img_1.png"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        const struct utimbuf long_ago { 1'000'000'000, 1'000'000'000 };
        QVERIFY(::utime(QFile::encodeName(scratch).constData(), &long_ago) == 0);

        OpenedFiles opened(data_folder);
        QVERIFY(opened.watching());

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        process.setProcessEnvironment(environment);
        process.start(program, {});
        QVERIFY2(process.waitForStarted(PROCESS_TIMEOUT_MS), qPrintable(process.errorString()));
        const qint64 pid = process.processId();

        QTRY_VERIFY_WITH_TIMEOUT(
            process.state() != QProcess::Running || catches_termination_signals(pid),
            PROCESS_TIMEOUT_MS);
        QVERIFY2(process.state() == QProcess::Running, process.readAllStandardError().constData());

        const QStringList modules = mapped_engine_modules(pid);
        if (engine.isEmpty()) {
            QCOMPARE(modules, QStringList());
        } else {
            QCOMPARE(modules, QStringList{QFileInfo(engine).canonicalFilePath()});
        }
        QVERIFY(opened.names().contains(QStringLiteral("splash.png")));

        QCOMPARE(kill(static_cast<pid_t>(pid), signal_number), 0);
        QVERIFY(process.waitForFinished(PROCESS_TIMEOUT_MS));
        // What the program printed (a sanitizer's report among it) says why it did not end well.
        const QByteArray errors = process.readAllStandardError();
        QVERIFY2(process.exitStatus() == QProcess::NormalExit, errors.constData());
        QVERIFY2(process.exitCode() == 0, qPrintable(QStringLiteral("exit status %1: %2")
                                                         .arg(process.exitCode())
                                                         .arg(QString::fromLocal8Bit(errors))));
        QCOMPARE(
            QDir(temporary.path()).entryList({QStringLiteral("vellumark_temp*")}, QDir::AllEntries),
            QStringList());
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
    }
};

}  // namespace vellumark

QTEST_GUILESS_MAIN(vellumark::InstallTest)
#include "test_install.moc"
