# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the text workloads of bench/run, the same bytes on every run (a fixed seed each):

    workloads.py book FODT IMAGE...   1,000 pages for LibreOffice: fonts, colours, images
    workloads.py text TXT             100,000 lines
    workloads.py markdown MD          10 MiB of CommonMark
    workloads.py records CSV JSON     100 MiB of CSV, and its records as JSON
    workloads.py html HTML            10 MiB of HTML

The sizes can be made smaller with BENCH_SCALE (a fraction, 1 by default), except the book's.
"""

import json
import os
import random
import sys
import textwrap
from xml.sax.saxutils import escape

SCALE = float(os.environ.get("BENCH_SCALE", "1"))
MIB = 1024 * 1024

WORDS = (
    "the of and to in is was that for on with as by at from his her which or had not but are "
    "this have they were one all been their there who would an so when more some into time "
    "could them other than then now only its about over also after first two new any these "
    "may such like our well even most made many where must through back years much before "
    "free culture law market idea creative property commons piracy copyright public domain "
    "film music book press radio print image work author right power control history court "
    "congress technology internet network archive library code software patent license"
).split()


def sentence(rng, low=6, high=18):
    words = [rng.choice(WORDS) for _ in range(rng.randint(low, high))]
    return " ".join(words).capitalize() + rng.choice(".....?!;")


def paragraph(rng, sentences):
    return " ".join(sentence(rng) for _ in range(sentences))


# The book: A4 pages, each begun by a page break so that it holds exactly 1,000 pages, with
# body text in two serif faces, headings in a sans face, code in a monospace face, coloured and
# emphasised runs, four alignments, a page number in the footer and, on every fourth page, one of
# the given images (so 250 image blocks of a few distinct images).
BOOK_STYLES = """
<office:font-face-decls>
 <style:font-face style:name="DejaVu Serif" svg:font-family="'DejaVu Serif'"/>
 <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'"/>
 <style:font-face style:name="DejaVu Sans" svg:font-family="'DejaVu Sans'"/>
 <style:font-face style:name="Liberation Sans" svg:font-family="'Liberation Sans'"/>
 <style:font-face style:name="DejaVu Sans Mono" svg:font-family="'DejaVu Sans Mono'"/>
</office:font-face-decls>
<office:styles>
 <style:style style:name="Standard" style:family="paragraph">
  <style:paragraph-properties fo:margin-bottom="0.2cm" fo:text-align="justify"/>
  <style:text-properties style:font-name="Liberation Serif" fo:font-size="11pt"/>
 </style:style>
 <style:style style:name="Heading" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:margin-top="0.4cm" fo:margin-bottom="0.3cm"
   fo:text-align="start"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="18pt"
   fo:font-weight="bold" fo:color="#1f3a70"/>
 </style:style>
 <style:style style:name="Quote" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center" fo:margin-left="1.5cm"
   fo:margin-right="1.5cm"/>
  <style:text-properties style:font-name="DejaVu Serif" fo:font-size="10pt"
   fo:font-style="italic" fo:color="#5a5a5a"/>
 </style:style>
 <style:style style:name="Signature" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="end"/>
  <style:text-properties style:font-name="DejaVu Sans" fo:font-size="9pt"/>
 </style:style>
 <style:style style:name="Figure" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="center"/>
 </style:style>
 <style:style style:name="Footer" style:family="paragraph">
  <style:paragraph-properties fo:text-align="center"/>
  <style:text-properties style:font-name="DejaVu Sans" fo:font-size="9pt"/>
 </style:style>
</office:styles>
<office:automatic-styles>
 <style:style style:name="PageStart" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:break-before="page"/>
 </style:style>
 <style:style style:name="PageStartHeading" style:family="paragraph"
  style:parent-style-name="Heading">
  <style:paragraph-properties fo:break-before="page"/>
 </style:style>
 <style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic"/>
 </style:style>
 <style:style style:name="Red" style:family="text"><style:text-properties fo:color="#b00020"/>
 </style:style>
 <style:style style:name="Green" style:family="text">
  <style:text-properties fo:color="#1b7f3a" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Code" style:family="text">
  <style:text-properties style:font-name="DejaVu Sans Mono" fo:font-size="9.5pt"
   fo:color="#3b3b9a"/>
 </style:style>
 <style:style style:name="Frame" style:family="graphic">
  <style:graphic-properties style:wrap="none" style:horizontal-pos="center"
   style:horizontal-rel="paragraph"/>
 </style:style>
 <style:page-layout style:name="A4">
  <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm"
   fo:margin-top="2cm" fo:margin-bottom="1.5cm" fo:margin-left="2.2cm" fo:margin-right="2.2cm"/>
  <style:footer-style><style:header-footer-properties fo:min-height="0.8cm"/>
  </style:footer-style>
 </style:page-layout>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="A4">
  <style:footer><text:p text:style-name="Footer"><text:page-number text:select-page="current"/>
  </text:p></style:footer>
 </style:master-page>
</office:master-styles>
"""

SPANS = ("B", "I", "Red", "Green", "Code")


def styled_paragraph(rng, sentences):
    pieces = []
    for _ in range(sentences):
        text = escape(sentence(rng))
        if rng.random() < 0.45:
            pieces.append('<text:span text:style-name="%s">%s</text:span>'
                          % (rng.choice(SPANS), text))
        else:
            pieces.append(text)
    return " ".join(pieces)


def book(path, images):
    rng = random.Random(1000)
    out = open(path, "w", encoding="utf-8")
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n'
              '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
              ' xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"'
              ' xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"'
              ' xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"'
              ' xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"'
              ' xmlns:xlink="http://www.w3.org/1999/xlink"'
              ' xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"'
              ' office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">')
    out.write(BOOK_STYLES)
    out.write("<office:body><office:text>\n")
    for page in range(1, 1001):
        with_image = page % 4 == 0
        if page % 10 == 1:
            out.write('<text:p text:style-name="PageStartHeading">Chapter %d. %s</text:p>\n'
                      % (page // 10 + 1, escape(sentence(rng, 3, 6)[:-1])))
            first = "Standard"
        else:
            first = "PageStart"
        paragraphs = 3 if with_image else 5
        for index in range(paragraphs):
            style = first if index == 0 else "Standard"
            out.write('<text:p text:style-name="%s">%s</text:p>\n'
                      % (style, styled_paragraph(rng, rng.randint(4, 6))))
        if with_image:
            image = images[(page // 4) % len(images)]
            out.write('<text:p text:style-name="Figure"><draw:frame draw:style-name="Frame"'
                      ' draw:name="fig%d" text:anchor-type="as-char" svg:width="10cm"'
                      ' svg:height="6.67cm"><draw:image xlink:href="%s" xlink:type="simple"'
                      ' xlink:show="embed" xlink:actuate="onLoad"/></draw:frame></text:p>\n'
                      % (page, escape("file://" + os.path.abspath(image))))
        out.write('<text:p text:style-name="Quote">%s</text:p>\n' % escape(sentence(rng)))
        if page % 3 == 0:
            out.write('<text:p text:style-name="Signature">%s</text:p>\n'
                      % escape(sentence(rng, 2, 4)))
    out.write("</office:text></office:body></office:document>\n")
    out.close()


def text(path):
    rng = random.Random(100000)
    with open(path, "w", encoding="utf-8") as out:
        for index in range(int(100000 * SCALE)):
            # At most about 70 characters: every line fits the page's width as it is.
            line = "" if index % 17 == 0 else sentence(rng, 3, 11)[:70]
            out.write(line + "\n")


def markdown(path):
    rng = random.Random(10)
    limit = int(10 * MIB * SCALE)
    size = 0
    with open(path, "w", encoding="utf-8") as out:
        section = 0
        while size < limit:
            section += 1
            block = ["# Section %d: %s" % (section, sentence(rng, 2, 5)[:-1]), ""]
            for _ in range(rng.randint(2, 4)):
                words = paragraph(rng, rng.randint(2, 5)).split(" ")
                for at in range(3, len(words), 9):
                    words[at] = rng.choice(("**%s**", "*%s*", "`%s`", "[%s](https://x.org/a)",
                                            "%s &amp; co")) % words[at]
                # Wrapped as Markdown files are, so that no line is longer than the page is wide.
                block += [textwrap.fill(" ".join(words), 72), ""]
            block += ["## Notes", ""]
            block += ["- " + sentence(rng) for _ in range(rng.randint(2, 5))]
            block += ["", "> " + sentence(rng), "", "```", "code <here> & %d" % section, "```",
                      "", "1. " + sentence(rng), "2. " + sentence(rng), ""]
            chunk = "\n".join(block) + "\n"
            out.write(chunk)
            size += len(chunk.encode("utf-8"))


# The records of a typical export: short fields, quoted commas, doubled quotes, line feeds and
# letters beyond ASCII, records ending in CR LF.
NAMES = ('"Smith, Ann"', '"O""Brien"', "Zo\u00eb", "Lee")
STREETS = ("Old Rd", '"1 High St\nFlat 2"', '"""The Lanes"""', "Stra\u00dfe 9")
CITIES = ("Oslo", '"Bergen, NO"', "K\u00f6ln", "Rome", '"Paris\n75001"')
NOTES = ("", "ok", '"a, b"', '"said ""hi"""', '"two\nlines"', "-")
HEADER = ("id", "name", "address", "city", "country", "note", "status", "amount")


def unquoted(field):
    if field.startswith('"'):
        return field[1:-1].replace('""', '"')
    return field


def records(csv_path, json_path):
    limit = int(100 * MIB * SCALE)
    with open(csv_path, "w", encoding="utf-8", newline="") as csv_out, \
            open(json_path, "w", encoding="utf-8") as json_out:
        header = ",".join(HEADER) + "\r\n"
        csv_out.write(header)
        size = len(header)
        json_out.write("[")
        index = 0
        while size < limit:
            index += 1
            fields = (str(index), NAMES[index % 4], STREETS[(index >> 2) % 4], CITIES[index % 5],
                      ("NO", "DE", "IT")[index % 3], NOTES[index % 6],
                      "open" if index % 2 else "", "%d.%02d" % (index % 1000, index % 100))
            record = ",".join(fields) + "\r\n"
            csv_out.write(record)
            size += len(record.encode("utf-8"))
            members = ",\n".join("    %s: %s" % (json.dumps(name), json.dumps(unquoted(value),
                                                                           ensure_ascii=False))
                                 for name, value in zip(HEADER, fields))
            json_out.write("%s\n  {\n%s\n  }" % ("" if index == 1 else ",", members))
        json_out.write("\n]\n")


def html(path):
    rng = random.Random(1010)
    limit = int(10 * MIB * SCALE)
    size = 0
    with open(path, "w", encoding="utf-8") as out:
        head = ('<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>Report'
                '</title><style>p { margin: 0 }</style></head><body>\n')
        out.write(head)
        size += len(head)
        item = 0
        while size < limit:
            item += 1
            chunk = ('<div class="entry" id="e%d"><h2>%s</h2>\n<p>%s <b>%s</b> &amp; '
                     '<a href="https://x.org/%d">%s</a> &lt;%d&gt;</p>\n<ul><li>%s</li>'
                     '<li><i>%s</i></li></ul>\n<table><tr><td>%d</td><td>%s</td></tr>'
                     '</table></div>\n') % (
                item, sentence(rng, 2, 5), paragraph(rng, 3), sentence(rng, 2, 4), item,
                sentence(rng, 1, 3), item, sentence(rng), sentence(rng), item,
                sentence(rng, 1, 2))
            out.write(chunk)
            size += len(chunk)
        out.write("</body></html>\n")


def main(argv):
    jobs = {"book": lambda a: book(a[0], a[1:]), "text": lambda a: text(a[0]),
            "markdown": lambda a: markdown(a[0]), "records": lambda a: records(a[0], a[1]),
            "html": lambda a: html(a[0])}
    if len(argv) < 2 or argv[0] not in jobs:
        sys.exit(__doc__)
    jobs[argv[0]](argv[1:])


if __name__ == "__main__":
    main(sys.argv[1:])
