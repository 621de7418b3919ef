#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Time and peak memory of merging 5,000 one-page PDFs, once under the usual limit of 1,024 open
# files (soft and hard, so that the merge goes through temporary files) and once with the limit
# this shell allows. Each merge must succeed with every page; exits 1 otherwise.
#
#   bench/merge_many.sh [BUILD_DIR]
#
# BUILD_DIR (default: build-bench, as bench/run uses) is configured with VELLUMARK_BUILD_BENCH=ON
# if it is not yet, and vellumark-bench is built there. COUNT (default 5000) sets the number of
# files.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
count=${COUNT:-5000}
driver=$build/bench/vellumark-bench

if ! grep -qs '^VELLUMARK_BUILD_BENCH:BOOL=ON$' "$build/CMakeCache.txt"; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMARK_BUILD_TESTS=OFF \
        -DVELLUMARK_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target vellumark-bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# One-page PDFs, each with its number on the page, written out with their cross-reference table.
mkdir "$work/pdfs"
COUNT=$count FOLDER=$work/pdfs python3 -c '
import os
for i in range(int(os.environ["COUNT"])):
    content = b"BT /F1 12 Tf 72 720 Td (%d) Tj ET" % i
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
               b" /Resources << /Font << /F1 5 0 R >> >> >>",
               b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    pdf, offsets = b"%PDF-1.4\n", []
    for number, body in enumerate(objects, 1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    pdf += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(os.path.join(os.environ["FOLDER"], "page_%05d.pdf" % i), "wb") as file:
        file.write(pdf)
'
status=0
for limit in 1024 unchanged; do
    echo "open-file limit $limit:"
    if (if [ "$limit" != unchanged ]; then ulimit -n "$limit"; fi
        exec "$driver" merge "$work/merged.pdf" "$work"/pdfs/*.pdf); then
        pages=$(qpdf --show-npages "$work/merged.pdf")
        echo "pages=$pages"
        [ "$pages" -eq "$count" ] || status=1
    else
        status=1
    fi
    rm -f "$work/merged.pdf"
done
exit $status
