#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Replace All bench (in build-bench/, or $VELLUMARK_BENCH_BUILD) and runs it offscreen.
# Usage: bench/replace_all.sh [matches...]   (default: 5000 20000)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${VELLUMARK_BENCH_BUILD:-build-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMARK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target vellumark_bench_replace_all >/dev/null
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false' \
    "./$build/bench/vellumark_bench_replace_all" "$@"
