// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one conversion of the Text Convert tab on files, through the same core function as the
// tab's handler, and prints what it cost:
//
//   vellumark_bench_text_convert FROM TO INPUT OUTPUT
//
// prints "input_bytes=N", "output_bytes=N", "wall_ms=N" and "peak_rss_bytes=N", one a line.
// The peak is the process's high-water mark of resident memory (VmHWM), which takes in reading
// the input and writing the output, not the conversion alone.
#include "peak_memory.h"

#include "common/failure.h"
#include "textconv/text_conversions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

using vellumark::bench::peak_rss_bytes;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s FROM TO INPUT OUTPUT (formats as the tab lists them)\n",
                     argv[0]);
        return 2;
    }
    const QString from = QString::fromLocal8Bit(argv[1]);
    const QString to = QString::fromLocal8Bit(argv[2]);
    const QString input = QFile::decodeName(argv[3]);
    const QString output = QFile::decodeName(argv[4]);

    // Taken first: the output may replace the input.
    const qint64 input_bytes = QFileInfo(input).size();
    QElapsedTimer timer;
    timer.start();
    try {
        vellumark::write_converted_file(from, to, input, output);
    } catch (const vellumark::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    const qint64 wall_ms = timer.elapsed();

    std::printf("input_bytes=%lld\n", static_cast<long long>(input_bytes));
    std::printf("output_bytes=%lld\n", static_cast<long long>(QFileInfo(output).size()));
    std::printf("wall_ms=%lld\n", static_cast<long long>(wall_ms));
    std::printf("peak_rss_bytes=%lld\n", peak_rss_bytes());
    return 0;
}
