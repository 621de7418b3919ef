#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak memory of the Text Convert tab's CSV -> JSON on a large CSV whose fields hold quoted
# commas, doubled quotes, line feeds and non-ASCII letters, records ending in CR LF. The whole
# conversion (reading the file, converting, writing through the safe output) must peak at no
# more than 3 times the input's size in resident memory. Exits 1 when it does not.
#
#   bench/csv_to_json_memory.sh [BUILD_DIR]
#
# BUILD_DIR (default: build) is configured with VELLUMARK_BUILD_BENCH=ON if it is not yet, and
# the driver is built there. CSV_MB (default 100) sets the input's size in MiB.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
mb=${CSV_MB:-100}
target=3.0
driver=$build/bench/vellumark_bench_text_convert

if ! grep -qs '^VELLUMARK_BUILD_BENCH:BOOL=ON$' "$build/CMakeCache.txt"; then
    cmake -S "$root" -B "$build" -DVELLUMARK_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target vellumark_bench_text_convert >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Deterministic records of short fields, as in a typical export, so that the JSON text is about
# four times the size of the CSV; perl is part of every Debian system.
CSV_MB=$mb perl -e '
    my $limit = $ENV{CSV_MB} * 1024 * 1024;
    my @names = ("\"Smith, Ann\"", "\"O\"\"Brien\"", "Zo\xc3\xab", "Lee");
    my @streets = ("Old Rd", "\"1 High St\nFlat 2\"", "\"\"\"The Lanes\"\"\"", "Stra\xc3\x9fe 9");
    my @cities = ("Oslo", "\"Bergen, NO\"", "K\xc3\xb6ln", "Rome", "\"Paris\n75001\"");
    my @notes = ("", "ok", "\"a, b\"", "\"said \"\"hi\"\"\"", "\"two\nlines\"", "-");
    my $size = 0;
    my $header = "id,name,address,city,country,note,status,amount\r\n";
    print $header;
    $size += length $header;
    for (my $i = 1; $size < $limit; ++$i) {
        my $record = join(",", $i, $names[$i % 4], $streets[($i >> 2) % 4], $cities[$i % 5],
                          ("NO", "DE", "IT")[$i % 3], $notes[$i % 6], $i % 2 ? "open" : "",
                          sprintf("%d.%02d", $i % 1000, $i % 100)) . "\r\n";
        print $record;
        $size += length $record;
    }' >"$work/in.csv"

"$driver" CSV JSON "$work/in.csv" "$work/in.json" >"$work/result"
cat "$work/result"
awk -F= -v target="$target" '
    { value[$1] = $2 }
    END {
        ratio = value["peak_rss_bytes"] / value["input_bytes"]
        printf "peak/input=%.2f (target <= %.1f)\n", ratio, target
        exit ratio <= target ? 0 : 1
    }' "$work/result"
