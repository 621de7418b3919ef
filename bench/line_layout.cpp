// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the line layout of TXT -> PDF or Markdown -> PDF on a file, through the same core
// functions as the Convert tab's handlers, and prints what it cost:
//
//   vellumark_bench_line_layout txt|md INPUT OUTPUT
//
// prints "lines=N", "output_bytes=N", "wall_ms=N" and "cpu_ms=N", one a line. The times take in
// reading the file and writing the PDF; the processor time is the steadier on a busy machine. Needs
// a display or QT_QPA_PLATFORM=offscreen for the fonts.
#include "convert/line_layout.h"
#include "common/failure.h"
#include "common/text_file.h"
#include "convert/text_sources.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "txt") != 0 && std::strcmp(argv[1], "md") != 0)) {
        std::fprintf(stderr, "usage: %s txt|md INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    const bool markdown = std::strcmp(argv[1], "md") == 0;
    const QString input = QFile::decodeName(argv[2]);
    const QString output = QFile::decodeName(argv[3]);

    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpu_start = std::clock();
    qsizetype lines = 0;
    try {
        const QString text = vellumark::read_text_file(input);
        const QStringList list =
            markdown ? vellumark::markdown_lines(text) : vellumark::text_lines(text);
        lines = list.size();
        vellumark::lay_out_lines(
            output, list, markdown ? vellumark::MARKDOWN_LINE_LAYOUT : vellumark::TEXT_LINE_LAYOUT);
    } catch (const vellumark::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    const qint64 wall_ms = timer.elapsed();
    const long long cpu_ms = (std::clock() - cpu_start) * 1000LL / CLOCKS_PER_SEC;

    std::printf("lines=%lld\n", static_cast<long long>(lines));
    std::printf("output_bytes=%lld\n", static_cast<long long>(QFileInfo(output).size()));
    std::printf("wall_ms=%lld\n", static_cast<long long>(wall_ms));
    std::printf("cpu_ms=%lld\n", cpu_ms);
    return 0;
}
