# SPDX-License-Identifier: GPL-3.0-or-later
"""The peer of TXT -> PDF and Markdown -> PDF: lines drawn one below the other with reportlab,
as the program lays them out (US Letter, Helvetica 12, from 50 pt left and 750 pt up, 15 pt a
line, a new page below 50 pt).

    reportlab_lines.py txt TXT PDF    every line, blank ones included
    reportlab_lines.py md MD PDF      the Markdown turned into HTML by md4c (the library the
                                      program uses, through ctypes), the tags removed and the
                                      character references decoded; blank lines take no room
"""

import ctypes
import html
import re
import sys

from reportlab.lib.pagesizes import letter
from reportlab.pdfgen import canvas

MD_HTML_FLAG_SKIP_UTF8_BOM = 0x0004


def markdown_to_html(markdown):
    library = ctypes.CDLL("libmd4c-html.so.0")
    callback_type = ctypes.CFUNCTYPE(None, ctypes.POINTER(ctypes.c_char), ctypes.c_uint,
                                     ctypes.c_void_p)
    pieces = []

    def take(text, size, _):
        pieces.append(ctypes.string_at(text, size))

    callback = callback_type(take)
    library.md_html.argtypes = (ctypes.c_char_p, ctypes.c_uint, callback_type, ctypes.c_void_p,
                                ctypes.c_uint, ctypes.c_uint)
    data = markdown.encode("utf-8")
    if library.md_html(data, len(data), callback, None, 0, MD_HTML_FLAG_SKIP_UTF8_BOM) != 0:
        sys.exit("md4c failed")
    return b"".join(pieces).decode("utf-8")


def main(kind, source, target):
    with open(source, encoding="utf-8") as file:
        text = file.read()
    if kind == "md":
        text = html.unescape(re.sub(r"<[^>]*>", "", markdown_to_html(text)))
    lines = text.split("\n")
    pdf = canvas.Canvas(target, pagesize=letter)
    pdf.setFont("Helvetica", 12)
    y = 750
    for line in lines:
        if kind == "md" and not line.strip():
            continue
        if y < 50:
            pdf.showPage()
            pdf.setFont("Helvetica", 12)
            y = 750
        pdf.drawString(50, y, line)
        y -= 15
    pdf.save()


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("txt", "md"):
        sys.exit(__doc__)
    main(*sys.argv[1:])
