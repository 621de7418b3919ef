// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of the process boundary: imports a PDF through the layout engine (or the plain path)
// once in this process and once through vellumark-reader, and prints the wall time of each:
//
//   vellumark_bench_reader_import layout|plain PDF ENGINE_FOLDER
//
// prints "paragraphs=N", "in_process_ms=N", "reader_ms=N" and "overhead_percent=N", one a line.
// Both imports build the same document at a cursor; the scratch folders are fresh for each.
#include "common/failure.h"
#include "pdf_import/engine_loader.h"
#include "pdf_import/layout_engine.h"
#include "pdf_import/layout_import.h"
#include "pdf_import/plain_import.h"
#include "pdf_import/reader_process.h"
#include "pdf_import/remote_reads.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <functional>

using namespace vellumark;

namespace {

// Returning true from each update lets a read run to its end, so both timings cover a complete
// import.
class NoDisplay final : public ReadProgress {
public:
    bool update(int, int) override { return true; }
};

// Runs one import into its own empty document and scratch folder and returns the elapsed
// milliseconds. The block count goes out through blocks after the clock has been read, and the
// scratch folder is removed on return, so neither is part of the time.
qint64 timed_import(const std::function<void(const QString&, QTextCursor&)>& import, int& blocks) {
    QTemporaryDir scratch;
    QTextDocument document;
    QTextCursor cursor(&document);
    QElapsedTimer timer;
    timer.start();
    // The edit block joins the import's insertions into one change; closing it before the clock is
    // read charges that work to the import.
    cursor.beginEditBlock();
    import(scratch.path(), cursor);
    cursor.endEditBlock();
    const qint64 elapsed = timer.elapsed();
    blocks = document.blockCount();
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    // Built before the count check because Qt takes its own options out of argc and argv: with
    // "-platform offscreen" added, argc falls from 6 back to 4.
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s layout|plain PDF ENGINE_FOLDER\n", argv[0]);
        return 2;
    }
    const bool layout = QString::fromLocal8Bit(argv[1]) == QStringLiteral("layout");
    const QString pdf = QString::fromLocal8Bit(argv[2]);
    const QStringList folders{QString::fromLocal8Bit(argv[3])};
    try {
        // Loaded ahead of both timings, so neither includes it. The plain path accepts a null
        // engine because it never dereferences it.
        LayoutEngine* engine = load_layout_engine(folders);
        if (layout && !engine) throw Failure(QStringLiteral("no engine module in %1").arg(argv[3]));
        NoDisplay progress;
        int here_blocks = 0;
        int reader_blocks = 0;
        const qint64 here = timed_import(
            [&](const QString& scratch, QTextCursor& cursor) {
                if (layout) {
                    import_layout(*engine, pdf, scratch, cursor);
                } else {
                    import_plain_text(pdf, scratch, cursor);
                }
            },
            here_blocks);
        const qint64 through_reader = timed_import(
            [&](const QString& scratch, QTextCursor& cursor) {
                if (layout) {
                    // Created inside the timed function, so setting the reader up and tearing it
                    // down count towards reader_ms.
                    ReaderLayoutEngine reader(engine->name(), folders, progress);
                    import_layout(reader, pdf, scratch, cursor);
                } else {
                    // The opened pages are a temporary that lasts until the end of this statement,
                    // hence through the whole import.
                    import_plain_pages(*open_reader_plain_pages(pdf, progress), scratch, cursor);
                }
            },
            reader_blocks);
        // Times are printed only when both paths gave equally many paragraphs; the text itself is
        // not compared.
        if (here_blocks != reader_blocks) {
            throw Failure(QStringLiteral("the documents differ: %1 and %2 paragraphs")
                              .arg(here_blocks)
                              .arg(reader_blocks));
        }
        // With 200 ms here and 250 ms through the reader this gives 100 * 50 / 200 = 25.0; a
        // faster reader gives a negative figure, and a time of 0 ms here prints 0.0 instead of
        // dividing by zero.
        std::printf("paragraphs=%d\nin_process_ms=%lld\nreader_ms=%lld\noverhead_percent=%.1f\n",
                    here_blocks, static_cast<long long>(here),
                    static_cast<long long>(through_reader),
                    here > 0 ? 100.0 * double(through_reader - here) / double(here) : 0.0);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.description()));
        return 1;
    }
    return 0;
}
