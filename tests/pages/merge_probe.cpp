// SPDX-License-Identifier: GPL-3.0-or-later
// Merges PDFs the way "Merge All PDFs" does, in a process whose open-file limits are first
// lowered to SOFT and HARD, then raised as the program raises them at start:
//
//   merge_probe SOFT HARD OUTPUT LIST     (LIST: a file naming one source a line)
//
// Prints "limit {soft} {hard}" as in force for the merge, then "merged" or the failure's text.
#include "common/failure.h"
#include "common/open_files.h"
#include "pages/page_operations.h"

#include <QFile>
#include <QStringList>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s SOFT HARD OUTPUT LIST\n", argv[0]);
        return 2;
    }
    rlimit limit{std::strtoul(argv[1], nullptr, 10), std::strtoul(argv[2], nullptr, 10)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        std::perror("setrlimit");
        return 2;
    }
    vellumark::raise_open_file_limit();
    ::getrlimit(RLIMIT_NOFILE, &limit);
    std::printf("limit %llu %llu\n", static_cast<unsigned long long>(limit.rlim_cur),
                static_cast<unsigned long long>(limit.rlim_max));

    QFile list(QFile::decodeName(argv[4]));
    if (!list.open(QIODevice::ReadOnly)) return 2;
    QStringList sources;
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (!line.isEmpty()) sources << QFile::decodeName(line);
    }
    list.close();
    try {
        vellumark::merge_pdf_files(sources, QFile::decodeName(argv[3]));
    } catch (const vellumark::Failure& failure) {
        std::printf("%s\n", failure.what());
        return 1;
    }
    std::printf("merged\n");
    return 0;
}
