// SPDX-License-Identifier: GPL-3.0-or-later
// How much of each real corpus document the layout import keeps, against poppler's text in
// reading order (what `pdftotext FILE -` prints): recall is the share of poppler's words that the
// editor holds, counted with repeats; order the share that it holds in poppler's order (the
// longest common subsequence of the two word sequences). Each file is imported through "Load
// PDF" with the engine module in a probe process of its own. The figures are printed as a table,
// and a file that falls below its recorded figures fails: improvements pass, regressions do not.
#include "corpus_sweep.h"
#include "pdf_import/engine_loader.h"
#include "word_fidelity.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

using namespace vellumark;
using namespace vellumark::testing;

namespace {

const QString REAL_FOLDER = QStringLiteral("real/");
const QString MODULE = QStringLiteral(VELLUMARK_BINARY_DIR "/src/") + engine_module_file_name();
// Far above what the 352-page book needs in a sanitized build on two cores.
constexpr int IMPORT_TIME_LIMIT_MS = 300'000;
// As many as CTest reserves processors for this test.
constexpr int PROBES_AT_ONCE = 2;
// Room for a word or two of drift below a recorded figure, which is rounded down to three places.
constexpr double TOLERANCE = 0.005;

struct Figures {
    const char* file;  // below real/
    double recall;
    double order;
};

// Today's figures of each file, rounded down. Raise them when a change improves a file: the test
// prints these lines with the figures it measured, ready to paste. poppler reads the Japanese
// and Korean files only with the character maps of poppler-data.
// clang-format off
const Figures RECORDED[] = {
    // file                                                 recall  order
    {"pdf.js/160F-2019.pdf",                                 0.997, 0.895},
    {"pdf.js/ArabicCIDTrueType.pdf",                         0.000, 0.000},
    {"pdf.js/alphatrans.pdf",                                1.000, 1.000},
    {"pdf.js/bug1001080.pdf",                                0.750, 0.625},
    {"pdf.js/bug1627427_reduced.pdf",                        1.000, 1.000},
    {"pdf.js/bug1771477.pdf",                                0.846, 0.743},
    {"pdf.js/bug1868759.pdf",                                0.963, 0.952},
    {"pdf.js/bug1937438_from_word.pdf",                      0.941, 0.882},
    {"pdf.js/freeculture.pdf",                               0.994, 0.993},
    {"pdf.js/french_diacritics.pdf",                         0.500, 0.500},
    {"pdf.js/hello_world_rotated.pdf",                       1.000, 1.000},
    {"pdf.js/issue1002.pdf",                                 0.987, 0.987},
    {"pdf.js/issue11656.pdf",                                0.840, 0.840},
    {"pdf.js/issue12963.pdf",                                0.972, 0.897},
    {"pdf.js/issue13211.pdf",                                0.677, 0.455},
    {"pdf.js/issue14847.pdf",                                0.980, 0.980},
    {"pdf.js/issue16538.pdf",                                1.000, 1.000},
    {"pdf.js/issue5747.pdf",                                 1.000, 1.000},
    {"pdf.js/issue6387.pdf",                                 0.640, 0.200},
    {"pdf.js/pdkids.pdf",                                    0.999, 0.999},
    {"pdf.js/sizes.pdf",                                     1.000, 1.000},
    {"pdf.js/tracemonkey.pdf",                               0.990, 0.952},
    {"pdf.js/vertical.pdf",                                  1.000, 0.500},
    {"pdf20examples/pdf-2.0-via-incremental-save.pdf",       1.000, 1.000},
    {"pdf20examples/pdf-2.0-with-offset-start.pdf",          1.000, 1.000},
    {"pdf20examples/pdf20-utf8-test.pdf",                    1.000, 1.000},
    {"pdf20examples/simple-pdf-2.0-file.pdf",                0.000, 0.000},
    {"py-pdf/GeoTopo-komprimiert.pdf",                       0.832, 0.797},
    {"py-pdf/crazyones-pdfa.pdf",                            1.000, 1.000},
    {"py-pdf/fpdf2-annotated.pdf",                           1.000, 0.750},
    {"py-pdf/google-doc-document.pdf",                       0.977, 0.874},
    // Lower than poppler's order allows by design: on page 1 the right column starts higher than
    // the left one and poppler reads it first, though it continues the left column's last
    // sentence (test_load_pdf checks that sentence). Columns are read left to right.
    {"py-pdf/latex-multicolumn.pdf",                         0.998, 0.901},
    {"py-pdf/libreoffice-form.pdf",                          0.900, 0.800},
    {"py-pdf/libreoffice-writer-trivial.pdf",                1.000, 1.000},
    {"py-pdf/minimal-document.pdf",                          1.000, 1.000},
    {"py-pdf/pdflatex-4-pages.pdf",                          1.000, 1.000},
    {"py-pdf/pdflatex-forms.pdf",                            1.000, 1.000},
    {"py-pdf/pdflatex-image.pdf",                            1.000, 1.000},
    {"py-pdf/qt5-pdfkit.pdf",                                1.000, 1.000},
    {"py-pdf/reportlab-inline-image.pdf",                    1.000, 1.000},
};
// clang-format on

// Files of real/ that the figures cannot measure; files in which poppler finds no word at all
// are left out as they are met. Everything in broken/ is damaged or locked, and the import
// sweep covers it.
struct LeftOut {
    const char* file;
    const char* reason;
};
const char* const PAGE_NUMBERS_ONLY = "its only text is page numbers, which the import drops";
const char* const ARABIC_REVERSED =
    "poppler gives its Arabic in visual order, reversed, and the engine in logical order: "
    "poppler is no reference for it";
const LeftOut LEFT_OUT[] = {
    {"pdf.js/page_with_number.pdf", PAGE_NUMBERS_ONLY},
    {"pdf.js/three_pages_with_number.pdf", PAGE_NUMBERS_ONLY},
    {"pdf.js/TAMReview.pdf",
     "21 of its 23 pages are in Type 1C fonts without a Unicode map: poppler gives glyph codes "
     "for them, the engine U+FFFD, and neither has their words"},
    {"py-pdf/habibi.pdf", ARABIC_REVERSED},
    {"py-pdf/habibi-rotated.pdf", ARABIC_REVERSED},
};

std::optional<Figures> recorded(const QString& file) {
    for (const Figures& figures : RECORDED) {
        if (file == QLatin1String(figures.file)) return figures;
    }
    return std::nullopt;
}

const char* left_out_reason(const QString& file) {
    for (const LeftOut& left_out : LEFT_OUT) {
        if (file == QLatin1String(left_out.file)) return left_out.reason;
    }
    return nullptr;
}

// A figure as it is recorded: rounded down to three places (the epsilon keeps 0.71 from
// becoming 0.709).
double recordable(double figure) { return std::floor(figure * 1000 + 1e-9) / 1000; }

struct Measured {
    QString problem;  // empty when the file came in through the engine
    WordFidelity fidelity;
};

Measured measure(const QString& file, const QString& temp) {
    const ProbeRun run =
        run_probe({QStringLiteral("import-engine"), QDir(corpus_pdf_folder()).filePath(file)}, temp,
                  IMPORT_TIME_LIMIT_MS);
    Measured measured;
    if (run.end == ProbeRun::End::TimedOut) {
        measured.problem = QStringLiteral("no end within the time limit");
    } else if (run.end == ProbeRun::End::Crashed) {
        measured.problem =
            QStringLiteral("crashed (exit %1): %2").arg(run.exit_code).arg(run.error_tail);
    } else if (!run.outcome.value(QStringLiteral("status"))
                    .toString()
                    .startsWith(QStringLiteral("Loaded with"))) {
        measured.problem = QStringLiteral("not loaded through the engine: %1")
                               .arg(run.outcome.value(QStringLiteral("status")).toString());
    }
    measured.fidelity.reference_words =
        run.outcome.value(QStringLiteral("poppler_words")).toInteger();
    measured.fidelity.found = run.outcome.value(QStringLiteral("poppler_words_found")).toInteger();
    measured.fidelity.in_order =
        run.outcome.value(QStringLiteral("poppler_words_in_order")).toInteger();
    return measured;
}

// The files of real/ that are measured; prints those left out and why.
QStringList files_to_measure() {
    qInfo("left out: everything in broken/ (damaged or password-protected files)");
    QStringList files;
    for (const QString& path : corpus_pdf_files()) {
        if (!path.startsWith(REAL_FOLDER)) continue;
        const QString file = path.mid(REAL_FOLDER.size());
        if (const char* reason = left_out_reason(file)) {
            qInfo("left out: %s (%s)", qPrintable(file), reason);
        } else {
            files << file;
        }
    }
    return files;
}

// Each file in a probe of its own, a few at a time, the largest first so that no long import is
// left to run alone at the end.
QList<Measured> measure_all(const QStringList& files) {
    QList<qsizetype> largest_first(files.size());
    std::iota(largest_first.begin(), largest_first.end(), 0);
    auto size = [&](qsizetype i) {
        return QFileInfo(QDir(corpus_pdf_folder()).filePath(REAL_FOLDER + files[i])).size();
    };
    std::stable_sort(largest_first.begin(), largest_first.end(),
                     [&](qsizetype a, qsizetype b) { return size(a) > size(b); });
    QTemporaryDir temp;
    QList<Measured> measured(files.size());
    QThreadPool pool;
    pool.setMaxThreadCount(PROBES_AT_ONCE);
    for (const qsizetype i : largest_first) {
        const QString work = temp.filePath(QString::number(i));
        QDir().mkpath(work);
        pool.start(
            [&measured, &files, work, i] { measured[i] = measure(REAL_FOLDER + files[i], work); });
    }
    pool.waitForDone();
    return measured;
}

// The textbook dynamic programme, to check the bit-parallel one against.
qint64 plain_common_subsequence_length(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<qint64> previous(b.size() + 1, 0);
    std::vector<qint64> current(b.size() + 1, 0);
    for (const int x : a) {
        for (size_t j = 0; j < b.size(); ++j) {
            current[j + 1] = x == b[j] ? previous[j] + 1 : std::max(previous[j + 1], current[j]);
        }
        std::swap(previous, current);
    }
    return previous.back();
}

std::vector<int> random_symbols(QRandomGenerator& random, int length, int alphabet) {
    std::vector<int> symbols(static_cast<size_t>(length));
    for (int& symbol : symbols) symbol = int(random.bounded(alphabet));
    return symbols;
}

}  // namespace

class TestPdfFidelity : public QObject {
    Q_OBJECT

private slots:
    void comparable_words_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("white space of every kind")
            << QStringLiteral("a\tb\u00A0c\u2003d\n\n e\u2029f ")
            << QStringList{"a", "b", "c", "d", "e", "f"};
        QTest::newRow("nothing but white space") << QStringLiteral(" \n\t ") << QStringList{};
        QTest::newRow("ligatures and full-width letters")
            << QStringLiteral("\uFB01nd e\uFB00ect \uFF21\uFF22")
            << QStringList{"find", "effect", "AB"};
        QTest::newRow("a word broken across lines")
            << QStringLiteral("object rep-\nresentations are")
            << QStringList{"object", "representations", "are"};
        QTest::newRow("broken across several lines")
            << QStringLiteral("in-\ncompre-\nhensible") << QStringList{"incomprehensible"};
        QTest::newRow("soft hyphens") << QStringLiteral("co\u00AD\noperate in\u00ADside \u00AD")
                                      << QStringList{"cooperate", "inside"};
        QTest::newRow("hyphens inside a word and at the end")
            << QStringLiteral("well-known well-") << QStringList{"well-known", "well-"};
        QTest::newRow("bidirectional controls and marks")
            << QStringLiteral("\u202B\u05E9\u05DC\u05D5\u05DD\u202C \u200Fabc\u200E")
            << QStringList{QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), "abc"};
        QTest::newRow("characters beyond the first plane")
            << QStringLiteral("x\U0001F600y a\U000E0001b") << QStringList{"x\U0001F600y", "ab"};
        QTest::newRow("glyphs without a character")
            << QStringLiteral("Overview\u0002of\u0002the T\u0087e \uFFFDhabibi\uFFFD\uFFFD")
            << QStringList{"Overview", "of", "the", "T", "e", "habibi"};
        QTest::newRow("an image in the editor's text")
            << QStringLiteral("before\uFFFCafter") << QStringList{"before", "after"};
    }

    void comparable_words() {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(testing::comparable_words(text), words);
    }

    void comparison_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<qint64>("found");
        QTest::addColumn<qint64>("in_order");
        QTest::newRow("the same") << "a b c"
                                  << "a b c" << 3LL << 3LL;
        QTest::newRow("columns interleaved line by line") << "a1 a2 a3 b1 b2 b3"
                                                          << "a1 b1 a2 b2 a3 b3" << 6LL << 4LL;
        QTest::newRow("reversed") << "x y z"
                                  << "z y x" << 3LL << 1LL;
        QTest::newRow("repeats count once each") << "the the the cat"
                                                 << "the cat" << 2LL << 2LL;
        QTest::newRow("words the reference lacks do not count") << "a b"
                                                                << "x a y b z" << 2LL << 2LL;
        QTest::newRow("nothing imported") << "a b"
                                          << "" << 0LL << 0LL;
    }

    void comparison() {
        QFETCH(QString, reference);
        QFETCH(QString, candidate);
        QFETCH(qint64, found);
        QFETCH(qint64, in_order);
        const QStringList reference_words = testing::comparable_words(reference);
        const WordFidelity fidelity =
            compare_words(reference_words, testing::comparable_words(candidate));
        QCOMPARE(fidelity.reference_words, qint64(reference_words.size()));
        QCOMPARE(fidelity.found, found);
        QCOMPARE(fidelity.in_order, in_order);
        QCOMPARE(fidelity.recall(), double(found) / double(reference_words.size()));
        QCOMPARE(fidelity.order(), double(in_order) / double(reference_words.size()));
    }

    // Lengths on both sides of the 64-bit words the rows are made of, and alphabets from two
    // symbols (long carries) to many (sparse matches).
    void common_subsequence_data() {
        QTest::addColumn<int>("a_length");
        QTest::addColumn<int>("b_length");
        QTest::addColumn<int>("alphabet");
        QTest::newRow("one against one") << 1 << 1 << 2;
        QTest::newRow("one word of bits") << 64 << 50 << 2;
        QTest::newRow("just over one word") << 65 << 80 << 3;
        QTest::newRow("just under two words") << 127 << 20 << 2;
        QTest::newRow("long rows, short columns") << 1000 << 7 << 4;
        QTest::newRow("short rows, long columns") << 7 << 1000 << 4;
        QTest::newRow("a few symbols") << 700 << 900 << 4;
        QTest::newRow("many symbols") << 900 << 700 << 300;
        QTest::newRow("one symbol: every bit carries") << 300 << 200 << 1;
    }

    void common_subsequence() {
        QFETCH(int, a_length);
        QFETCH(int, b_length);
        QFETCH(int, alphabet);
        QRandomGenerator random(quint32(a_length * 7919 + b_length * 31 + alphabet));
        for (int round = 0; round < 5; ++round) {
            const std::vector<int> a = random_symbols(random, a_length, alphabet);
            const std::vector<int> b = random_symbols(random, b_length, alphabet);
            QCOMPARE(common_subsequence_length(a, b), plain_common_subsequence_length(a, b));
            QCOMPARE(common_subsequence_length(b, a), plain_common_subsequence_length(a, b));
        }
        QCOMPARE(common_subsequence_length({}, {0, 1}), qint64(0));
    }

    void corpus_keeps_its_recorded_figures() {
        if (!QFileInfo(corpus_pdf_folder()).isDir()) {
            QSKIP(
                qPrintable(QStringLiteral("corpus folder %1 not found").arg(corpus_pdf_folder())));
        }
#ifndef VELLUMARK_HAVE_MUPDF
        QSKIP("built without the MuPDF engine module");
#endif
        if (!QFileInfo(MODULE).isFile()) {
            QSKIP(qPrintable(QStringLiteral("engine module %1 not found").arg(MODULE)));
        }
        const QStringList files = files_to_measure();
        QVERIFY(!files.isEmpty());

        QElapsedTimer clock;
        clock.start();
        const QList<Measured> measured = measure_all(files);
        qsizetype width = 0;
        for (const QString& file : files) width = std::max(width, file.size());
        qInfo("%s  poppler words  recall   order   recorded",
              qPrintable(QStringLiteral("file").leftJustified(width)));
        QStringList problems;
        QStringList paste;
        QStringList without_text;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString& file = files[i];
            const Measured& m = measured[i];
            if (!m.problem.isEmpty()) {
                qInfo("%s  %s", qPrintable(file.leftJustified(width)), qPrintable(m.problem));
                problems << QStringLiteral("%1: %2").arg(file, m.problem);
                continue;
            }
            if (m.fidelity.reference_words == 0) {
                without_text << file;
                continue;
            }
            const double recall = recordable(m.fidelity.recall());
            const double order = recordable(m.fidelity.order());
            const std::optional<Figures> figures = recorded(file);
            qInfo("%s  %13lld   %.3f   %.3f   %s", qPrintable(file.leftJustified(width)),
                  m.fidelity.reference_words, recall, order,
                  figures ? qPrintable(QStringLiteral("%1  %2")
                                           .arg(figures->recall, 0, 'f', 3)
                                           .arg(figures->order, 0, 'f', 3))
                          : "none");
            paste << QStringLiteral("    {%1 %2, %3},")
                         .arg(QStringLiteral("\"%1\",").arg(file).leftJustified(width + 3))
                         .arg(recall, 0, 'f', 3)
                         .arg(order, 0, 'f', 3);
            if (!figures) {
                problems << QStringLiteral("%1: no recorded figures (add its line from above)")
                                .arg(file);
            } else if (m.fidelity.recall() + TOLERANCE < figures->recall ||
                       m.fidelity.order() + TOLERANCE < figures->order) {
                problems << QStringLiteral("%1: recall %2, order %3; recorded: recall %4, order %5")
                                .arg(file)
                                .arg(m.fidelity.recall(), 0, 'f', 4)
                                .arg(m.fidelity.order(), 0, 'f', 4)
                                .arg(figures->recall, 0, 'f', 3)
                                .arg(figures->order, 0, 'f', 3);
            }
        }
        for (const QString& file : std::as_const(without_text)) {
            qInfo("left out: %s (poppler finds no text in it)", qPrintable(file));
        }
        for (const Figures& figures : RECORDED) {
            if (!files.contains(QLatin1String(figures.file))) {
                problems << QStringLiteral("%1: recorded, but not a measured file of the corpus")
                                .arg(QLatin1String(figures.file));
            }
        }
        qInfo(
            "%lld files in %.0f s with %d probes at once; today's figures, to paste into "
            "RECORDED:\n%s",
            qlonglong(files.size()), double(clock.elapsed()) / 1000, PROBES_AT_ONCE,
            qPrintable(paste.join(u'\n')));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestPdfFidelity)
#include "test_pdf_fidelity.moc"
