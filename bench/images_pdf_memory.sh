#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak memory and time of Images -> PDF on 20 JPEG photos of 3000 x 2000 and on 5 PNGs of
# 8000 x 6000. A JPEG goes into the PDF as its own bytes without being decoded, so its run must
# peak at no more than the inputs' size plus 64 MiB; other images are decoded one at a time while
# their page is written, so the PNG run must peak at no more than the inputs' size plus twice one
# decoded image (four bytes a pixel) plus 64 MiB. Exits 1 when a run misses its target.
#
#   bench/images_pdf_memory.sh [BUILD_DIR]
#
# BUILD_DIR (default: build) is configured with VELLUMARK_BUILD_BENCH=ON if it is not yet, and
# the driver is built there. Making the PNGs takes a minute or two.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
driver=$build/bench/vellumark_bench_pages
mib=1048576

if ! grep -qs '^VELLUMARK_BUILD_BENCH:BOOL=ON$' "$build/CMakeCache.txt"; then
    cmake -S "$root" -B "$build" -DVELLUMARK_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target vellumark_bench_pages >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# run NAME DECODED_BYTES FILES...: converts FILES and checks the peak against the target.
run() {
    name=$1
    decoded=$2
    shift 2
    inputs=$(cat "$@" | wc -c)
    "$driver" images "$work/$name.pdf" "$@" >"$work/$name.result"
    echo "$name:"
    cat "$work/$name.result"
    awk -F= -v inputs="$inputs" -v decoded="$decoded" -v mib="$mib" '
        { value[$1] = $2 }
        END {
            target = inputs + 2 * decoded + 64 * mib
            printf "peak=%.0f MiB, target <= %.0f MiB\n", value["peak_rss_bytes"] / mib, target / mib
            exit value["peak_rss_bytes"] <= target ? 0 : 1
        }' "$work/$name.result"
}

"$driver" make-images jpeg 3000 2000 20 "$work/jpeg"
"$driver" make-images png 8000 6000 5 "$work/png"
status=0
run jpegs 0 "$work"/jpeg/*.jpeg || status=1
run pngs $((8000 * 6000 * 4)) "$work"/png/*.png || status=1
exit $status
