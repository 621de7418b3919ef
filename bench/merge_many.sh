#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Time and peak memory of merging 5,000 one-page PDFs, once under the usual limit of 1,024 open
# files (soft and hard, so that the merge goes through temporary files) and once with the limit
# this shell allows. Each merge must succeed with every page; exits 1 otherwise.
#
#   bench/merge_many.sh [BUILD_DIR]
#
# BUILD_DIR (default: build) is configured with VELLUMARK_BUILD_BENCH=ON if it is not yet, and
# the driver is built there. COUNT (default 5000) sets the number of files.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
count=${COUNT:-5000}
driver=$build/bench/vellumark_bench_pages

if ! grep -qs '^VELLUMARK_BUILD_BENCH:BOOL=ON$' "$build/CMakeCache.txt"; then
    cmake -S "$root" -B "$build" -DVELLUMARK_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target vellumark_bench_pages >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

"$driver" make-pdfs "$count" "$work/pdfs"
ls "$work"/pdfs/*.pdf >"$work/list"
status=0
for limit in 1024 unchanged; do
    echo "open-file limit $limit:"
    if (if [ "$limit" != unchanged ]; then ulimit -n "$limit"; fi
        exec "$driver" merge "$work/merged.pdf" "$work/list"); then
        pages=$(qpdf --show-npages "$work/merged.pdf")
        echo "pages=$pages"
        [ "$pages" -eq "$count" ] || status=1
    else
        status=1
    fi
    rm -f "$work/merged.pdf"
done
exit $status
