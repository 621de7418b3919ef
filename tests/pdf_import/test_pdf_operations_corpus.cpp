// SPDX-License-Identifier: GPL-3.0-or-later
// Every PDF operation of the program over every corpus PDF, each (file, operation) in a process
// of its own under a time limit, driven through the window's handler with its dialogs answered.
// Each must end in its success dialog or in its error dialog and leave exactly its outputs beside
// the file: no temporary files, nothing after a failure but the complete page files that split
// and PNG keep from before it. Every PDF written must pass qpdf's check, and no word may be lost:
// the merge holds the source's words twice, the split pages and the unlocked copies once.
#include "corpus_sweep.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <numeric>
#include <optional>

using namespace vellumark;

namespace {

// Far above what any file needs (the 352-page book as PNG takes under a minute on two cores).
constexpr int TIME_LIMIT_MS = 240'000;
// Long enough for any operation on these files to end were it not for the known hang.
constexpr int KNOWN_HANG_LIMIT_MS = 5'000;
constexpr int QPDF_TIME_LIMIT_MS = 60'000;
// The sweep's own share of the machine: a few probes at a time, never more than it has cores.
constexpr int MAX_PROBES_AT_ONCE = 4;

const QString PROTECT_PASSWORD = QStringLiteral("Sweep-p\u00e4ss");

// (file, operation) pairs that do not end today, each bounded short and reported, not failed.
// None since every PDF read runs in the bounded PDF reader: poppler's endless reads of these
// files end there in the error dialog.
struct KnownHang {
    QString file;
    QString operation;
    QString reason;
};
const QString SHARED_FIELD = QStringLiteral("broken/qpdf/shared-unnamed-field.pdf");
const QString BOMB = QStringLiteral("broken/pdf.js/bomb_giant.pdf");
const QList<KnownHang> KNOWN_HANGS = {};

// poppler never ends reading these, nor the copies made of their pages, so the operations that
// only need qpdf run on them without the word count.
const QStringList POPPLER_NEVER_ENDS = {SHARED_FIELD, BOMB};

// Their content streams cannot be decoded in the source already (`qpdf --check` fails on the
// source); pages are copied as they are, so every copy fails the check on those streams alone.
const QStringList UNDECODABLE_CONTENT = {BOMB,
                                         QStringLiteral("broken/pdf.js/poppler-90-0-fuzzed.pdf")};

// `qpdf --check` needs about 20 s for each copy of its page (an image with a DeviceN colour
// space of thousands of components), so its outputs are only read, not checked through.
const QStringList SLOW_QPDF_CHECK = {
    QStringLiteral("broken/pdfium/bug_555784.pdf"),
};

// The user passwords the corpus README gives, as a user types them.
struct KnownPassword {
    QString file;
    QString typed;
    QString for_poppler = {};  // when poppler takes neither its UTF-8 nor its Latin-1 bytes
    bool poppler_opens = true;
};
const QList<KnownPassword> PASSWORDS = {
    {QStringLiteral("broken/pdf.js/issue21579.pdf"), QStringLiteral("p\u00e4ssw\u00f6rt")},
    {QStringLiteral("broken/pdf.js/issue6010_2.pdf"), QStringLiteral("\u00e6\u00f8\u00e5")},
    {QStringLiteral("broken/pdf.js/saslprep-r6.pdf"), QStringLiteral("S\u00aaSL\u00adprep"),
     QStringLiteral("SaSLprep")},
    {QStringLiteral("broken/pdfium/encrypted_hello_world_r2.pdf"), QStringLiteral("h\u00f4tel")},
    {QStringLiteral("broken/pdfium/encrypted_hello_world_r6.pdf"), QStringLiteral("h\u00f4tel")},
    {QStringLiteral("broken/py-pdf/libreoffice-writer-password.pdf"),
     QStringLiteral("openpassword")},
    {QStringLiteral("broken/qpdf/20-pages.pdf"), QStringLiteral("user")},
    {QStringLiteral("broken/qpdf/enc-R2-V1_U-view_O-master.pdf"), QStringLiteral("view")},
    {QStringLiteral("broken/qpdf/enc-XI-R6-V5_U-view_O-master.pdf"), QStringLiteral("view")},
    // poppler opens it with no form of its password (and poppler-cpp overruns its stack on the
    // whole 130 bytes), so there is no source count to compare with.
    {QStringLiteral("broken/qpdf/enc-XI-long-password.pdf"),
     QStringLiteral("qwertyuiopasdfghjklzxcvbnm").repeated(5),
     {},
     false},
    {QStringLiteral("broken/qpdf/enc-long-password.pdf"),
     QStringLiteral("asdf asdf asdf asdf asdf asdf qwer")},
};

const QStringList OPERATIONS = {
    QStringLiteral("save-pdf"), QStringLiteral("merge"),   QStringLiteral("split"),
    QStringLiteral("range"),    QStringLiteral("protect"), QStringLiteral("unlock"),
    QStringLiteral("png"),      QStringLiteral("word"),
};

bool uses_poppler(const QString& operation) {
    return operation == QStringLiteral("png") || operation == QStringLiteral("word");
}

std::optional<KnownHang> known_hang(const QString& file, const QString& operation) {
    for (const KnownHang& hang : KNOWN_HANGS) {
        if (hang.file == file && hang.operation == operation) return hang;
    }
    return std::nullopt;
}

std::optional<KnownPassword> known_password(const QString& file) {
    for (const KnownPassword& password : PASSWORDS) {
        if (password.file == file) return password;
    }
    return std::nullopt;
}

struct Dialog {
    QString kind;
    QString text;
};

// How one (file, operation) went: `problem` is empty when it went as it should.
struct Verdict {
    QString problem;
    QString summary;
    bool known = false;
};

// The error lines of `qpdf --check` that are about more than an undecodable content stream.
QStringList other_errors(const QString& output) {
    QStringList errors;
    for (const QString& line : output.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("ERROR: "))) continue;
        if (!line.endsWith(QStringLiteral("errors while decoding content stream"))) errors << line;
    }
    return errors;
}

struct QpdfRun {
    int exit_code = -1;  // -1: it did not end in time or crashed
    QString output;
};

QpdfRun run_qpdf(const QStringList& arguments) {
    QProcess qpdf;
    qpdf.setProcessChannelMode(QProcess::MergedChannels);
    qpdf.start(QStandardPaths::findExecutable(QStringLiteral("qpdf")), arguments);
    if (!qpdf.waitForFinished(QPDF_TIME_LIMIT_MS)) {
        qpdf.kill();
        qpdf.waitForFinished();
        return {};
    }
    QpdfRun run;
    if (qpdf.exitStatus() == QProcess::NormalExit) run.exit_code = qpdf.exitCode();
    run.output = QString::fromUtf8(qpdf.readAll());
    return run;
}

// The problems qpdf finds with one written PDF, or none. A copy made with `password` must need
// it; every other output must not be encrypted.
QStringList qpdf_problems(const QString& file, const QString& path, const QString& password) {
    QStringList problems;
    const QString name = QFileInfo(path).fileName();
    const bool full = !SLOW_QPDF_CHECK.contains(file);
    QStringList arguments{full ? QStringLiteral("--check") : QStringLiteral("--show-npages"), path};
    if (!password.isEmpty()) arguments << QStringLiteral("--password=") + password;
    const QpdfRun check = run_qpdf(arguments);
    // 3 is qpdf's "warnings only".
    const bool accepted =
        check.exit_code == 0 || check.exit_code == 3 ||
        (check.exit_code == 2 && UNDECODABLE_CONTENT.contains(file) &&
         other_errors(check.output).isEmpty() && check.output.contains(QStringLiteral("ERROR: ")));
    if (!accepted) {
        problems << QStringLiteral("qpdf %1 ends with %2 on %3: %4")
                        .arg(arguments.first())
                        .arg(check.exit_code)
                        .arg(name, check.output.right(200).trimmed());
    }
    // --is-encrypted: 0 when it is.
    const bool encrypted = full
                               ? !check.output.contains(QStringLiteral("\nFile is not encrypted\n"))
                               : run_qpdf({QStringLiteral("--is-encrypted"), path}).exit_code == 0;
    if (password.isEmpty() && encrypted) {
        problems << QStringLiteral("%1 is encrypted").arg(name);
    } else if (!password.isEmpty() &&
               (!encrypted ||
                run_qpdf({QStringLiteral("--requires-password"), path}).exit_code != 0)) {
        problems << QStringLiteral("%1 opens without a password").arg(name);
    }
    return problems;
}

QString page_file(const QString& stem, int page, const QString& extension) {
    return QStringLiteral("%1_page_%2.%3").arg(stem).arg(page).arg(extension);
}

// The files the operation writes beside `stem`.pdf when it succeeds, as its success dialog
// reports them; the path its status line names.
QStringList expected_outputs(const QString& operation, const QString& stem,
                             const QString& success) {
    static const QRegularExpression NUMBER(QStringLiteral("(\\d+)"));
    const int pages = NUMBER.match(success).captured(1).toInt();
    QStringList names;
    if (operation == QStringLiteral("save-pdf")) names << QStringLiteral("saved.pdf");
    if (operation == QStringLiteral("merge")) names << QStringLiteral("merged.pdf");
    if (operation == QStringLiteral("range")) names << QStringLiteral("range.pdf");
    if (operation == QStringLiteral("protect")) {
        names << stem + QStringLiteral("_protected.pdf")
              << stem + QStringLiteral("_protected_unlocked.pdf");
    }
    if (operation == QStringLiteral("unlock")) names << stem + QStringLiteral("_unlocked.pdf");
    if (operation == QStringLiteral("word")) names << stem + QStringLiteral(".docx");
    if (operation == QStringLiteral("split") || operation == QStringLiteral("png")) {
        const QString extension =
            operation == QStringLiteral("png") ? QStringLiteral("png") : QStringLiteral("pdf");
        for (int page = 1; page <= pages; ++page) names << page_file(stem, page, extension);
    }
    return names;
}

QString expected_status(const QString& operation, const QString& folder,
                        const QStringList& outputs) {
    if (operation == QStringLiteral("split") || operation == QStringLiteral("png")) {
        return QStringLiteral("Saved to: ") + folder;
    }
    // The last file written: for protect, the unlocked copy.
    return QStringLiteral("Saved: ") + folder + u'/' + outputs.value(outputs.size() - 1);
}

QStringList entries_below(const QString& folder) {
    QStringList names;
    for (QDirIterator it(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        names << QDir(folder).relativeFilePath(it.next());
    }
    names.sort();
    return names;
}

Verdict sweep_one(const QString& operation, const QString& file, const QString& work) {
    // The folders are named by number: the naming rules of protect and Word replace a ".pdf"
    // anywhere in the path, and a folder name must not take part in that.
    const QString folder = work + QStringLiteral("/files");
    const QString temp = work + QStringLiteral("/temp");
    QDir().mkpath(folder);
    QDir().mkpath(temp);
    const QFileInfo corpus_file(QDir(testing::corpus_pdf_folder()).filePath(file));
    const QString source = folder + u'/' + corpus_file.fileName();
    if (!QFile::copy(corpus_file.filePath(), source)) {
        return {QStringLiteral("cannot copy the file into the work folder"), {}};
    }
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner);
    const QString stem = corpus_file.completeBaseName();

    QStringList arguments{operation, source};
    const std::optional<KnownPassword> password = known_password(file);
    bool count_words = !POPPLER_NEVER_ENDS.contains(file) || uses_poppler(operation);
    if (operation == QStringLiteral("protect")) {
        arguments << QStringLiteral("--password=") + PROTECT_PASSWORD;
    } else if (operation == QStringLiteral("unlock") && password) {
        arguments << QStringLiteral("--password=") + password->typed;
        if (!password->for_poppler.isEmpty()) {
            arguments << QStringLiteral("--poppler-password=") + password->for_poppler;
        }
        count_words = count_words && password->poppler_opens;
    }
    if (!count_words) arguments << QStringLiteral("--no-word-count");

    const std::optional<KnownHang> hang = known_hang(file, operation);
    const testing::ProbeRun run =
        testing::run_probe(arguments, temp, hang ? KNOWN_HANG_LIMIT_MS : TIME_LIMIT_MS);
    const QString took = QStringLiteral(" (%1 s)").arg(double(run.elapsed_ms) / 1000, 0, 'f', 1);
    if (hang && run.end != testing::ProbeRun::End::Finished) {
        return {{}, QStringLiteral("known hang: ") + hang->reason + took, true};
    }
    if (run.end == testing::ProbeRun::End::TimedOut) {
        return {run.has_outcome ? QStringLiteral("ended, but counting the words of its outputs "
                                                 "did not end within the time limit")
                                : QStringLiteral("no end within the time limit"),
                {}};
    }
    if (run.end == testing::ProbeRun::End::Crashed) {
        return {QStringLiteral("crashed%1 (exit %2): %3")
                    .arg(run.has_outcome ? QStringLiteral(" after it ended") : QString())
                    .arg(run.exit_code)
                    .arg(run.error_tail),
                {}};
    }
    if (!run.has_outcome) return {QStringLiteral("ended without an outcome"), {}};

    QList<Dialog> dialogs;
    for (const QJsonValue& value : run.outcome.value(QStringLiteral("dialogs")).toArray()) {
        dialogs << Dialog{value[QStringLiteral("kind")].toString(),
                          value[QStringLiteral("text")].toString()};
    }
    const QString status = run.outcome.value(QStringLiteral("status")).toString();
    const QJsonArray unanswered = run.outcome.value(QStringLiteral("unanswered")).toArray();
    auto count = [&](const QString& kind) {
        return std::count_if(dialogs.begin(), dialogs.end(),
                             [&](const Dialog& dialog) { return dialog.kind == kind; });
    };
    const auto successes = count(QStringLiteral("information"));
    const auto errors = count(QStringLiteral("critical"));
    const auto warnings = count(QStringLiteral("warning"));
    const int handlers = operation == QStringLiteral("protect") ? 2 : 1;
    const QString last = dialogs.isEmpty() ? QString() : dialogs.last().text;

    QStringList problems;
    if (!unanswered.isEmpty()) {
        problems << QStringLiteral("asked for dialogs the sweep does not answer: %1")
                        .arg(QVariant(unanswered.toVariantList()).toStringList().join(u' '));
    }
    const bool success = errors == 0 && warnings == 0 && successes == handlers;
    // An import that gives an empty document leaves nothing to save; the editor says so.
    const bool nothing_to_save = operation == QStringLiteral("save-pdf") && errors == 0 &&
                                 successes == 0 && warnings == 1 &&
                                 last == QStringLiteral("No content to save!");
    // Only the first handler may fail: the protected copy must unlock with its own password.
    const bool failure = errors == 1 && warnings == 0 && successes == 0 &&
                         dialogs.last().kind == QStringLiteral("critical");
    QString summary;
    QStringList outputs;
    if (success) {
        outputs = expected_outputs(operation, stem, last);
        summary = last;
        if (status != expected_status(operation, folder, outputs)) {
            problems << QStringLiteral("status line after success: %1").arg(status);
        }
    } else if (nothing_to_save || failure) {
        summary = last;
        if (status.startsWith(QStringLiteral("Saved"))) {
            problems << QStringLiteral("status line claims a save after a failure: %1").arg(status);
        }
    } else {
        QStringList shown;
        for (const Dialog& dialog : dialogs) {
            shown << dialog.kind + QStringLiteral(": ") + dialog.text;
        }
        problems << QStringLiteral("ended neither in success nor in its error dialog: [%1]")
                        .arg(shown.join(QStringLiteral("; ")));
    }

    const QStringList found = entries_below(folder);
    if (failure && (operation == QStringLiteral("split") || operation == QStringLiteral("png"))) {
        // The page files written before the failing one stay, each complete.
        const QString extension =
            operation == QStringLiteral("png") ? QStringLiteral("png") : QStringLiteral("pdf");
        while (found.contains(page_file(stem, int(outputs.size()) + 1, extension))) {
            outputs << page_file(stem, int(outputs.size()) + 1, extension);
        }
    }
    QStringList expected = outputs;
    expected << corpus_file.fileName();
    expected.sort();
    QStringList stray;
    for (const QString& name : found) {
        if (!expected.contains(name)) stray << name;
    }
    QStringList missing;
    for (const QString& name : expected) {
        if (!found.contains(name)) missing << name;
    }
    if (!stray.isEmpty()) {
        problems << QStringLiteral("left files it should not: %1").arg(stray.join(u' '));
    }
    if (!missing.isEmpty()) {
        problems << QStringLiteral("did not write %1").arg(missing.join(u' '));
    }

    for (const QString& name : outputs) {
        if (!name.endsWith(QStringLiteral(".pdf")) || missing.contains(name)) continue;
        const bool encrypted = name.endsWith(QStringLiteral("_protected.pdf"));
        problems << qpdf_problems(file, folder + u'/' + name,
                                  encrypted ? PROTECT_PASSWORD : QString());
    }
    if (success) {
        const bool checked = count_words && operation != QStringLiteral("save-pdf");
        if (checked && !run.has_check) {
            problems << QStringLiteral("printed no check of its outputs");
        } else if (checked) {
            const QJsonObject& check = run.check;
            if (check.contains(QStringLiteral("check_failed"))) {
                problems << QStringLiteral("its outputs cannot be read: %1")
                                .arg(check[QStringLiteral("check_failed")].toString());
            }
            if (!check.value(QStringLiteral("unreadable_images")).toArray().isEmpty()) {
                problems << QStringLiteral("unreadable pictures: %1")
                                .arg(check[QStringLiteral("unreadable_images")]
                                         .toVariant()
                                         .toStringList()
                                         .join(u' '));
            }
            if (check.contains(QStringLiteral("expected_words"))) {
                const qint64 expected_words = check[QStringLiteral("expected_words")].toInteger();
                const qint64 output_words = check[QStringLiteral("output_words")].toInteger();
                summary += QStringLiteral(" [%1 words]").arg(output_words);
                if (expected_words != output_words) {
                    problems << QStringLiteral(
                                    "its outputs hold %1 words where the source gives %2")
                                    .arg(output_words)
                                    .arg(expected_words);
                }
            }
        }
    }
    if (hang) summary += QStringLiteral(" (listed as a known hang, yet it ended)");
    return {problems.join(QStringLiteral("; ")), summary + took};
}

}  // namespace

class TestPdfOperationsCorpus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!QFileInfo(testing::corpus_pdf_folder()).isDir()) {
            QSKIP(qPrintable(
                QStringLiteral("corpus folder %1 not found").arg(testing::corpus_pdf_folder())));
        }
        if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) {
            QFAIL("the qpdf command is not installed");
        }
    }

    void every_file_data() {
        QTest::addColumn<QString>("operation");
        for (const QString& operation : OPERATIONS) {
            QTest::newRow(qPrintable(operation)) << operation;
        }
    }

    // One operation over every file, a few probes at a time.
    void every_file() {
        QFETCH(QString, operation);
        const QStringList files = testing::corpus_pdf_files();
        QVERIFY(!files.isEmpty());
        QTemporaryDir temp;
        QVERIFY(temp.isValid());

        // The longest first, so that no probe is left to run alone at the end: the known hangs
        // (they take their whole time limit), then by size.
        QList<qsizetype> order(files.size());
        std::iota(order.begin(), order.end(), 0);
        auto weight = [&](qsizetype i) {
            const qint64 size =
                QFileInfo(QDir(testing::corpus_pdf_folder()).filePath(files[i])).size();
            return std::pair(known_hang(files[i], operation).has_value(), size);
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return weight(a) > weight(b); });

        QElapsedTimer clock;
        clock.start();
        QList<Verdict> verdicts(files.size());
        QThreadPool pool;
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, MAX_PROBES_AT_ONCE));
        for (const qsizetype i : order) {
            const QString work = temp.filePath(QString::number(i));
            pool.start([&verdicts, &files, operation, work, i] {
                verdicts[i] = sweep_one(operation, files[i], work);
            });
        }
        pool.waitForDone();

        QStringList problems;
        int known = 0;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const Verdict& verdict = verdicts[i];
            qInfo("%s %s: %s", qPrintable(operation), qPrintable(files[i]),
                  qPrintable(verdict.problem.isEmpty() ? verdict.summary : verdict.problem));
            if (verdict.known) ++known;
            if (!verdict.problem.isEmpty()) {
                problems << QStringLiteral("%1 (%2): %3").arg(files[i], operation, verdict.problem);
            }
        }
        qInfo("%s: %lld files, %d known hangs, %lld problems, %.0f s with %d probes at once",
              qPrintable(operation), qlonglong(files.size()), known, qlonglong(problems.size()),
              double(clock.elapsed()) / 1000, pool.maxThreadCount());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestPdfOperationsCorpus)
#include "test_pdf_operations_corpus.moc"
