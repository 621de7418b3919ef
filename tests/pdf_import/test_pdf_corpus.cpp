// SPDX-License-Identifier: GPL-3.0-or-later
// Every corpus PDF through both import paths, each import in a process of its own under a time
// limit: none may crash or hang, each must end loaded or in the error dialog.
#include "corpus_sweep.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace vellumark;

namespace {

// Starts one probe process for each file and mode and judges the JSON object that the probe
// reports. run_import turns a probe run into an Outcome, and the test slot sorts the proper
// outcomes into counters by their status text and collects the others as problems. Nothing is
// asserted inside the loop, so one bad file does not hide the files after it; the verdict comes
// once the totals are logged.
const QString CORPUS_PDF = testing::corpus_pdf_folder();
// The limit is two minutes for a single import, not for the whole sweep.
constexpr int IMPORT_TIME_LIMIT_MS = 120'000;
#ifdef VELLUMARK_HAVE_MUPDF
// Each name is appended to import- to form the probe's command, such as import-engine, and the
// test slot compares it as text, so a renamed mode has to change in both places.
const QStringList MODES = {QStringLiteral("engine"), QStringLiteral("plain")};
#else
const QStringList MODES = {QStringLiteral("plain")};
#endif

// poppler does not end within minutes on the first two (a shared unnamed form field, a JBIG2
// content stream that decodes to gigabytes) and needs 30 s and more to give up on the million
// damaged objects of the third. The imports read them in the bounded PDF reader and end; the
// probe's own word count reads with poppler in the probe's process, so it is left out for them.
const QStringList POPPLER_WITHOUT_END = {
    QStringLiteral("broken/qpdf/shared-unnamed-field.pdf"),
    QStringLiteral("broken/pdf.js/bomb_giant.pdf"),
    QStringLiteral("broken/qpdf/fuzz-69977a.pdf"),
};

// After a timeout or a crash result is empty, so problem has to be looked at before anything is
// read from result.
struct Outcome {
    QString problem;  // empty when the import ended properly
    QJsonObject result;
};

// Runs one import in the probe and classifies its end. Timeout and crash are settled first,
// because only a probe that ended by itself has an outcome to judge. The probe gets temp as its
// folder.
Outcome run_import(const QString& mode, const QString& file, const QString& temp,
                   bool count_words) {
    QStringList arguments{QStringLiteral("import-") + mode, file};
    if (!count_words) arguments << QStringLiteral("--no-word-count");
    const testing::ProbeRun run = testing::run_probe(arguments, temp, IMPORT_TIME_LIMIT_MS);
    if (run.end == testing::ProbeRun::End::TimedOut) {
        return {QStringLiteral("no end within the time limit"), {}};
    }
    if (run.end == testing::ProbeRun::End::Crashed) {
        return {QStringLiteral("crashed (exit %1): %2").arg(run.exit_code).arg(run.error_tail), {}};
    }
    const QJsonObject& result = run.outcome;
    const QString status = result.value(QStringLiteral("status")).toString();
    const QJsonArray errors = result.value(QStringLiteral("errors")).toArray();
    // An import counts as loaded only without errors, and as refused only with exactly one error
    // that has the load failure prefix. A Loaded status beside some other error, or two load
    // failures, matches neither and becomes a problem.
    const bool loaded = status.startsWith(QStringLiteral("Loaded")) && errors.isEmpty();
    const bool refused = errors.size() == 1 &&
                         errors[0].toString().startsWith(QStringLiteral("Failed to load PDF: "));
    if (!loaded && !refused) return {QStringLiteral("ended neither loaded nor refused"), result};
    return {{}, result};
}

}  // namespace

class TestPdfCorpus : public QObject {
    Q_OBJECT

private slots:
    void every_file_through_both_paths() {
        // A missing folder skips the test, since the corpus need not be present; a folder that
        // exists but yields no files fails it below.
        if (!QFileInfo(CORPUS_PDF).isDir()) {
            QSKIP(qPrintable(QStringLiteral("corpus folder %1 not found").arg(CORPUS_PDF)));
        }
        const QStringList files = testing::corpus_pdf_files();
        QVERIFY(!files.isEmpty());

        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        QStringList problems;
        int through_engine = 0;
        int through_plain_fallback = 0;
        int refused_engine_mode = 0;
        int loaded_plain_mode = 0;
        int refused_plain_mode = 0;
        qint64 poppler_words = 0;
        qint64 poppler_words_found = 0;
        QStringList real_not_through_engine;
        int run = 0;
        for (const QString& file : files) {
            // The whole relative path is compared, so a file that is moved or renamed in the
            // corpus loses its exemption unless the list follows.
            const bool count_words = !POPPLER_WITHOUT_END.contains(file);
            for (const QString& mode : MODES) {
                // The number grows over files and modes alike, so no two imports share a folder
                // and leftovers of one cannot affect the next.
                const QString scratch_parent = temp.filePath(QString::number(run++));
                QDir().mkpath(scratch_parent);
                const Outcome outcome =
                    run_import(mode, QDir(CORPUS_PDF).filePath(file), scratch_parent, count_words);
                const QString status = outcome.result.value(QStringLiteral("status")).toString();
                QString detail;
                // An error message takes precedence over the word counts, which are shown only if
                // the probe reported them.
                if (!outcome.result.value(QStringLiteral("errors")).toArray().isEmpty()) {
                    detail = QStringLiteral(" [%1]").arg(
                        outcome.result[QStringLiteral("errors")][0].toString());
                } else if (outcome.result.contains(QStringLiteral("poppler_words"))) {
                    detail =
                        QStringLiteral(" [%1 of poppler's %2 words]")
                            .arg(outcome.result[QStringLiteral("poppler_words_found")].toInteger())
                            .arg(outcome.result[QStringLiteral("poppler_words")].toInteger());
                }
                qInfo("%s %s: %s%s", qPrintable(mode), qPrintable(file),
                      qPrintable(outcome.problem.isEmpty() ? status : outcome.problem),
                      qPrintable(detail));
                // The import has been logged by now, but it enters none of the counters, so with
                // problems present the totals add up to less than the number of imports.
                if (!outcome.problem.isEmpty()) {
                    problems << QStringLiteral("%1 (%2): %3").arg(file, mode, outcome.problem);
                    continue;
                }
                const bool loaded = status.startsWith(QStringLiteral("Loaded"));
                if (mode == QStringLiteral("engine")) {
                    // The longer prefix has to be tested first: a status that begins with Loaded
                    // with also begins with Loaded and would otherwise be counted as the plain
                    // fall-back.
                    if (status.startsWith(QStringLiteral("Loaded with"))) {
                        ++through_engine;
                        // For a file whose words were not counted the key is missing; the constant
                        // object then yields an undefined value, which converts to 0, so the file
                        // leaves both sums and thus the percentage unchanged.
                        poppler_words +=
                            outcome.result[QStringLiteral("poppler_words")].toInteger();
                        poppler_words_found +=
                            outcome.result[QStringLiteral("poppler_words_found")].toInteger();
                    } else if (loaded) {
                        ++through_plain_fallback;
                    } else {
                        ++refused_engine_mode;
                    }
                    // For files under real/ both the plain fall-back and a refusal count as a
                    // miss, even though run_import accepts either as a proper end.
                    if (file.startsWith(QStringLiteral("real/")) &&
                        !status.startsWith(QStringLiteral("Loaded with"))) {
                        real_not_through_engine << file;
                    }
                } else {
                    ++(loaded ? loaded_plain_mode : refused_plain_mode);
                }
            }
        }
        qInfo("with the engine: %d through MuPDF, %d through the plain fall-back, %d refused",
              through_engine, through_plain_fallback, refused_engine_mode);
        qInfo("without the engine: %d loaded, %d refused", loaded_plain_mode, refused_plain_mode);
        // The sum is zero when no engine import reported words, as in a build with the plain mode
        // alone, and the division must not run then. As an example, 950 words found of 1000 print
        // as 95.0 %.
        if (poppler_words > 0) {
            qInfo("the MuPDF imports hold %lld of poppler's %lld words (%.1f %%)",
                  poppler_words_found, poppler_words,
                  100.0 * double(poppler_words_found) / double(poppler_words));
        }
        // QVERIFY2 leaves the slot on failure, so the list of real files below is reported only
        // when there are no problems.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // Documents that open normally are what the engine is for.
        QVERIFY2(real_not_through_engine.isEmpty(),
                 qPrintable(real_not_through_engine.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(TestPdfCorpus)
#include "test_pdf_corpus.moc"
