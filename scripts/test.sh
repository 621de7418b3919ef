#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed, builds Vellumark with its tests and runs the whole suite, then builds
# and runs the same suite again with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELLUMARK_BUILD_TESTS=ON -DVELLUMARK_WARNINGS_AS_ERRORS=ON
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELLUMARK_BUILD_TESTS=ON -DVELLUMARK_WARNINGS_AS_ERRORS=ON -DVELLUMARK_SANITIZE=ON
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
