#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds vellumark-bench (in build-bench/, or $BENCH_BUILD) and times Replace All offscreen.
# Usage: bench/replace_all.sh [matches...]   (default: 5000 20000)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BENCH_BUILD:-build-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMARK_BUILD_TESTS=OFF \
    -DVELLUMARK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target vellumark-bench >/dev/null
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false' \
    "./$build/bench/vellumark-bench" replace-all "$@"
