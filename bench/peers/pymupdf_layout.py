# SPDX-License-Identifier: GPL-3.0-or-later
"""The layout import's peer: every page's structured text, as PyMuPDF gives it sorted.

    pymupdf_layout.py PDF     prints text_bytes=N, the UTF-8 size of the spans' text
"""

import sys

import fitz

text_bytes = 0
with fitz.open(sys.argv[1]) as document:
    for page in document:
        for block in page.get_text("dict", sort=True)["blocks"]:
            for line in block.get("lines", ()):
                for span in line["spans"]:
                    text_bytes += len(span["text"].encode("utf-8"))
print("text_bytes=%d" % text_bytes)
