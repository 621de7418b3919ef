# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CTest before the tests (see tests/CMakeLists.txt) with -DCORPUS_DIR=<folder>. The tests
# that need the corpus skip one by one without it, so this says once that they did, and how to
# point them at a corpus.
if(NOT IS_DIRECTORY "${CORPUS_DIR}")
    message("Corpus tests skipped: no corpus at ${CORPUS_DIR}. To run them, configure with "
            "-DVELLUMARK_CORPUS_DIR=<folder of the corpus> and build again.")
endif()
