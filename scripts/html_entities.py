#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes src/common/html_entities.inc, the table of HTML's named character references that
# decode_character_references looks names up in, from the list of the HTML standard as
# Python's html.entities holds it (the references written with their ";").
#
#   python3 scripts/html_entities.py
import html.entities
import pathlib

out = pathlib.Path(__file__).resolve().parent.parent / "src" / "common" / "html_entities.inc"
entries = sorted(
    (name[:-1], text) for name, text in html.entities.html5.items() if name.endswith(";")
)
lines = [
    "// SPDX-License-Identifier: GPL-3.0-or-later",
    "// HTML's named character references: the name without \"&\" and \";\", then the one or two",
    "// code points it stands for (0 when one), sorted by name. Written by",
    "// scripts/html_entities.py; not to be edited by hand.",
]
for name, text in entries:
    points = [ord(c) for c in text] + [0]
    lines.append('{"%s", 0x%04X, 0x%04X},' % (name, points[0], points[1]))
out.write_text("\n".join(lines) + "\n", encoding="ascii")
print(f"{len(entries)} references written to {out}")
