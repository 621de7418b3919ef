// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of the process boundary: imports a PDF through the layout engine (or the plain path)
// once in this process and once through vellumark-reader, and prints the wall time of each:
//
//   vellumark-bench reader-overhead layout|plain PDF
//
// prints "paragraphs", "in_process_ms", "reader_ms" and "overhead_percent". Both imports build
// the same document at a cursor of a detached document; the scratch folders are fresh for each.
#include "rows.h"

#include "common/failure.h"
#include "pdf_import/engine_loader.h"
#include "pdf_import/layout_engine.h"
#include "pdf_import/layout_import.h"
#include "pdf_import/plain_import.h"
#include "pdf_import/reader_process.h"
#include "pdf_import/remote_reads.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>

namespace vellumark::bench {

namespace {

qint64 timed_import(const std::function<void(const QString&, QTextCursor&)>& import, int& blocks) {
    QTemporaryDir scratch;
    QTextDocument document;
    QTextCursor cursor(&document);
    QElapsedTimer timer;
    timer.start();
    cursor.beginEditBlock();
    import(scratch.path(), cursor);
    cursor.endEditBlock();
    const qint64 elapsed = timer.elapsed();
    blocks = document.blockCount();
    return elapsed;
}

}  // namespace

int reader_overhead_row(const QStringList& args) {
    if (args.size() != 2) return 2;
    const bool layout = args[0] == QStringLiteral("layout");
    const QString& pdf = args[1];
    const QStringList folders{QStringLiteral(VELLUMARK_BENCH_ENGINE_FOLDER)};
    LayoutEngine* engine = load_layout_engine(folders);
    if (layout && !engine) throw Failure(QStringLiteral("no engine module in %1").arg(folders[0]));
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
                ReaderLayoutEngine reader(engine->name(), folders, progress);
                import_layout(reader, pdf, scratch, cursor);
            } else {
                import_plain_pages(*open_reader_plain_pages(pdf, progress), scratch, cursor);
            }
        },
        reader_blocks);
    if (here_blocks != reader_blocks) {
        throw Failure(QStringLiteral("the documents differ: %1 and %2 paragraphs")
                          .arg(here_blocks)
                          .arg(reader_blocks));
    }
    report("paragraphs", here_blocks);
    report("in_process_ms", here);
    report("reader_ms", through_reader);
    report("overhead_percent",
           here > 0 ? QString::number(100.0 * double(through_reader - here) / double(here), 'f', 1)
                    : QStringLiteral("0"));
    return 0;
}

}  // namespace vellumark::bench
