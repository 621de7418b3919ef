// SPDX-License-Identifier: GPL-3.0-or-later
// vellumark-bench: one sub-command per job that bench/run times against its peer,
//
//   vellumark-bench ROW ARGUMENTS...
//
// each running the job through the functions the window's handler calls. Besides what a row
// prints itself, a run that succeeds prints "work_ms" (the row in this process, without the
// process's start and end), "own_peak_bytes" (this process's resident high-water mark) and
// "reader_peak_bytes" (the largest of the PDF readers it started, 0 when none), one "key=value"
// a line. Runs offscreen with QT_QPA_PLATFORM=offscreen.
#include "peak_memory.h"
#include "rows.h"

#include "common/memory_allocator.h"
#include "common/open_files.h"

#ifdef VELLUMARK_BENCH_PAGES_ONLY
#include <QCoreApplication>
#else
#include <QApplication>
#endif
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

namespace {

using namespace vellumark::bench;

// What a row needs of the toolkit: the window, fonts, or neither.
enum class Toolkit { Core, Gui, Widgets };

struct Entry {
    const char* name;
    const char* arguments;
    Toolkit toolkit;
    Row row;
};

const Entry ROWS[] = {
#if !defined(VELLUMARK_BENCH_START_UP_ONLY) && !defined(VELLUMARK_BENCH_PAGES_ONLY)
    {"layout-import", "PDF", Toolkit::Widgets, layout_import_row},
    {"plain-import", "PDF", Toolkit::Widgets, plain_import_row},
    {"save-pdf", "PDF OUTPUT", Toolkit::Widgets, save_pdf_row},
    {"pdf-to-png", "PDF FOLDER", Toolkit::Core, pdf_to_png_row},
    {"images-to-pdf", "OUTPUT IMAGE...", Toolkit::Core, images_to_pdf_row},
    {"txt-to-pdf", "TXT OUTPUT", Toolkit::Gui, txt_to_pdf_row},
    {"md-to-pdf", "MD OUTPUT", Toolkit::Gui, md_to_pdf_row},
    {"csv-to-json", "CSV OUTPUT", Toolkit::Core, csv_to_json_row},
    {"json-to-csv", "JSON OUTPUT", Toolkit::Core, json_to_csv_row},
    {"html-to-text", "HTML OUTPUT", Toolkit::Core, html_to_text_row},
    {"replace-all", "[MATCHES...]", Toolkit::Widgets, replace_all_row},
    {"reader-overhead", "layout|plain PDF", Toolkit::Gui, reader_overhead_row},
#endif
#ifndef VELLUMARK_BENCH_START_UP_ONLY
    {"merge", "OUTPUT PDF...", Toolkit::Core, merge_row},
    {"split", "PDF FOLDER", Toolkit::Core, split_row},
    {"page-range", "PDF FIRST-LAST OUTPUT", Toolkit::Core, page_range_row},
    {"protect", "PDF PASSWORD OUTPUT", Toolkit::Core, protect_row},
    {"unlock", "PDF PASSWORD OUTPUT", Toolkit::Core, unlock_row},
#endif
#ifndef VELLUMARK_BENCH_PAGES_ONLY
    {"start-up", "", Toolkit::Widgets, start_up_row},
#endif
};

void print_usage(const char* program, const Entry* only) {
    std::fprintf(stderr, "usage:\n");
    for (const Entry& entry : ROWS) {
        if (only == nullptr || only == &entry) {
            std::fprintf(stderr, "  %s %s %s\n", program, entry.name, entry.arguments);
        }
    }
}

std::unique_ptr<QCoreApplication> make_application(Toolkit toolkit, int& argc, char** argv) {
#ifndef VELLUMARK_BENCH_PAGES_ONLY
    switch (toolkit) {
        case Toolkit::Widgets:
            return std::make_unique<QApplication>(argc, argv);
        case Toolkit::Gui:
            return std::make_unique<QGuiApplication>(argc, argv);
        case Toolkit::Core:
            break;
    }
#else
    (void)toolkit;  // the page rows need the core alone
#endif
    return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace

namespace vellumark::bench {

void report(const char* key, long long value) { std::printf("%s=%lld\n", key, value); }

void report(const char* key, const QString& value) {
    std::printf("%s=%s\n", key, qPrintable(value));
}

}  // namespace vellumark::bench

int main(int argc, char** argv) {
    // As the program does at start.
    vellumark::tune_memory_allocator();
    vellumark::raise_open_file_limit();
    const Entry* entry = nullptr;
    for (const Entry& candidate : ROWS) {
        if (argc >= 2 && std::strcmp(argv[1], candidate.name) == 0) entry = &candidate;
    }
    if (entry == nullptr) {
        print_usage(argv[0], nullptr);
        return 2;
    }
    const std::unique_ptr<QCoreApplication> app = make_application(entry->toolkit, argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(2);

    QElapsedTimer timer;
    timer.start();
    int status = 1;
    try {
        status = entry->row(args);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", entry->name, error.what());
        return 1;
    }
    if (status == 2) print_usage(argv[0], entry);
    if (status != 0) return status;
    report("work_ms", timer.elapsed());
    report("own_peak_bytes", peak_rss_bytes());
    report("reader_peak_bytes", children_peak_rss_bytes());
    return 0;
}
