# SPDX-License-Identifier: GPL-3.0-or-later
"""The peer of JSON -> CSV: json.load, then csv.DictWriter with the first object's keys.

    json_to_csv.py JSON CSV
"""

import csv
import json
import sys

with open(sys.argv[1], encoding="utf-8") as source:
    records = json.load(source)
with open(sys.argv[2], "w", encoding="utf-8", newline="") as target:
    writer = csv.DictWriter(target, fieldnames=list(records[0]) if records else [])
    writer.writeheader()
    writer.writerows(records)
