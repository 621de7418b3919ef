#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The cost of the process boundary on a 1,000-page PDF: the corpus's 352-page book three times
# over, cut to 1,000 pages with qpdf, imported in-process and through vellumark-reader.
# Target: the reader adds no more than 5 % to the layout import.
#   sh bench/reader_import.sh BUILD_DIR [layout|plain]
set -eu
build=${1:?build folder (configured with -DVELLUMARK_BUILD_BENCH=ON)}
build=$(cd "$build" && pwd)
mode=${2:-layout}
book=$(dirname "$0")/../../shared/corpus/pdf/real/pdf.js/freeculture.pdf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
qpdf --empty --pages "$book" "$book" "$book" 1-296 -- "$work/thousand.pdf"
echo "pages=$(qpdf --show-npages "$work/thousand.pdf")"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/vellumark-bench" reader-overhead "$mode" "$work/thousand.pdf"
