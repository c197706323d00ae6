#!/usr/bin/python3
"""Writes tests/data/shell/entry/stackloss.kbf, the data entry tests' file: R's stackloss data
set (Brownlee's stack loss plant data, 21 observations of four variables, as R's datasets package
publishes it: help(stackloss)), with the independent writer kbf.py. R's column names are not
names here ("Air.Flow"); the fields take the names the import preview's "Auto-correct Titles"
gives them when R's text (write.csv) is opened: Air_Flow, Water_Temp, Acid_Conc_, stack_loss.

The values are typed in from the published table and checked against the summary R prints for
it (summary(stackloss): minimum, median, mean to two decimals and maximum of each variable); when
R is installed they are also compared with R's own copy. The script refuses to write on a
difference.

Run from the repository root: scripts/oracles/stackloss_fixture.py
"""
import csv
import io
import os
import shutil
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

OUT = os.path.join(ROOT, "tests", "data", "shell", "entry")

NAMES = ["Air.Flow", "Water.Temp", "Acid.Conc.", "stack.loss"]
# Letters, digits and "_" kept, anything else "_", no two "_" in a row.
FIELD_NAMES = ["Air_Flow", "Water_Temp", "Acid_Conc_", "stack_loss"]
ROWS = [
    (80, 27, 89, 42), (80, 27, 88, 37), (75, 25, 90, 37), (62, 24, 87, 28), (62, 22, 87, 18),
    (62, 23, 87, 18), (62, 24, 93, 19), (62, 24, 93, 20), (58, 23, 87, 15), (58, 18, 80, 14),
    (58, 18, 89, 14), (58, 17, 88, 13), (58, 18, 82, 11), (58, 19, 93, 12), (50, 18, 89, 8),
    (50, 18, 86, 7), (50, 19, 72, 8), (50, 19, 79, 8), (50, 20, 80, 9), (56, 20, 82, 15),
    (70, 20, 91, 15),
]


# summary(stackloss) in R: Min., Median, Mean, Max. of each variable.
SUMMARY = [(50, 58, 60.43, 80), (17, 20, 21.10, 27), (72, 87, 86.29, 93), (7, 15, 17.52, 42)]


def check_summary():
    for column, (low, median, mean, high) in enumerate(SUMMARY):
        values = sorted(r[column] for r in ROWS)
        seen = (values[0], values[len(values) // 2], round(sum(values) / len(values), 2), values[-1])
        if seen != (low, median, mean, high):
            sys.exit("stackloss: %s does not match R's summary %s" % (NAMES[column], SUMMARY[column]))


def check_against_r():
    rscript = shutil.which("Rscript")
    if not rscript:
        return
    out = subprocess.run([rscript, "-e", "write.csv(stackloss, row.names = FALSE)"],
                         check=True, capture_output=True, text=True).stdout
    table = list(csv.reader(io.StringIO(out)))
    if table[0] != NAMES or [tuple(int(float(v)) for v in r) for r in table[1:]] != ROWS:
        sys.exit("stackloss: the typed values differ from R's")


def doc():
    fields = [{"name": n, "type": 6, "size": 8, "label": "", "expr": "", "decimals": -1,
               "visible": True, "params": (kbf.NOT_SET,) * 4} for n in FIELD_NAMES]
    records = [{"cells": [float(v) for v in r], "visible": True, "comment": ""} for r in ROWS]
    return {"fields": fields, "records": records}


def main():
    check_summary()
    check_against_r()
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "stackloss.kbf"), "wb") as f:
        f.write(kbf.write_kbf(doc(), 99))


if __name__ == "__main__":
    main()
