// SPDX-License-Identifier: GPL-3.0-or-later
// The rows whose handler's work is not callable without the window: Load PDF builds the document
// in the shown editor, Save as PDF prints the editor's document, and start-up is the window. They
// run the window offscreen and call its handlers, with the dialogs answered by BenchPrompts.
#include "bench_prompts.h"
#include "rows.h"

#include "app/main_window.h"
#include "app/start_up.h"
#include "common/failure.h"
#include "pages/pdf_document.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <chrono>

namespace vellumark::bench {

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

namespace {

// A shown main window whose dialogs the bench answers; with the engine module of the build
// tree, or none.
struct BenchWindow {
    BenchPrompts* prompts = nullptr;
    std::unique_ptr<PDFEditorApp> window;

    explicit BenchWindow(bool with_engine) {
        auto owned = std::make_unique<BenchPrompts>();
        prompts = owned.get();
        const QStringList folders{QStringLiteral(VELLUMARK_BENCH_ENGINE_FOLDER)};
        window =
            std::make_unique<PDFEditorApp>(with_engine ? folders : QStringList(), std::move(owned));
        if (with_engine && !window->layout_engine()) {
            throw Failure(QStringLiteral("no engine module in %1").arg(folders.first()));
        }
        window->show();
        settle();
    }
    PDFEditorApp* operator->() const { return window.get(); }
    QTextDocument& document() const { return *window->text_editor->document(); }
};

// Load PDF on `path`. The time takes in the editor's layout of the whole document, which the
// shown editor would otherwise finish in the moments after: the import is not done before it.
// Throws Failure unless the handler says it loaded the file the way asked.
qint64 load(BenchWindow& window, const QString& path, bool with_engine) {
    window.prompts->files = {path};
    QElapsedTimer timer;
    timer.start();
    window->load_pdf_text();
    settle();
    window.document().size();
    const qint64 elapsed = timer.elapsed();
    const QString status = window->status_label->text();
    const QString expected =
        with_engine ? QStringLiteral("Loaded with ") : QStringLiteral("Loaded: ");
    if (window.prompts->failures > 0 || !status.startsWith(expected)) {
        throw Failure(QStringLiteral("the import ended with \"%1\"").arg(status));
    }
    report("paragraphs", window.document().blockCount());
    report("text_bytes", window.document().toPlainText().toUtf8().size());
    return elapsed;
}

int import_row(const QStringList& args, bool with_engine) {
    if (args.size() != 1) return 2;
    BenchWindow window(with_engine);
    report("import_ms", load(window, args[0], with_engine));
    return 0;
}

}  // namespace

int layout_import_row(const QStringList& args) { return import_row(args, true); }

int plain_import_row(const QStringList& args) { return import_row(args, false); }

int save_pdf_row(const QStringList& args) {
    if (args.size() != 2) return 2;
    BenchWindow window(true);
    load(window, args[0], true);
    window.prompts->files = {args[1]};
    QElapsedTimer timer;
    timer.start();
    const bool saved = window->save_text_as_pdf();
    const qint64 elapsed = timer.elapsed();
    if (!saved || window.prompts->failures > 0) return 1;
    const int input_pages = PdfDocument::open(args[0])->page_count();
    report("save_ms", elapsed);
    report("input_pages", input_pages);
    report("output_pages", PdfDocument::open(args[1])->page_count());
    report("save_us_per_input_page", input_pages > 0 ? elapsed * 1000 / input_pages : 0);
    return 0;
}

int start_up_row(const QStringList& args) {
    if (!args.isEmpty()) return 2;
    // The run ends once the main window has painted itself, which may already happen while the
    // splash waits for the window to show: so watched from before the start. A paint sent from
    // the event loop ends the loop right after the round that paints.
    struct FirstPaint : QObject {
        bool painted = false;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && qobject_cast<PDFEditorApp*>(watched)) {
                painted = true;
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
            return false;
        }
    } first_paint;
    qApp->installEventFilter(&first_paint);
    const std::unique_ptr<PDFEditorApp> window = start_up(std::chrono::milliseconds(0));
    if (first_paint.painted) {
        QCoreApplication::processEvents();
        return 0;
    }
    QTimer::singleShot(std::chrono::seconds(30), qApp, [] { QCoreApplication::exit(1); });
    return QApplication::exec();
}

}  // namespace vellumark::bench
