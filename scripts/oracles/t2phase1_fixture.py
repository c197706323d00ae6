#!/usr/bin/python3
"""Writes the data file the phase-1 screen's end-to-end test opens, with the independent writer
tests/shell/kbf/kbf.py, from the rows of the frozen R case tests/data/multivariate/t2phase1/plain.txt:
four Float fields a, b, c, d, the String batch field Lot (L1, L2, L3 for the oracle's batches 0, 1,
2) and a DateTime field When (one day apart from 2023-02-01).

  tests/data/multivariate/t2phase1.kbf

Run from the repository root after scripts/oracles/t2_phase1_oracle.R.
"""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

DATA = os.path.join(ROOT, "tests", "data", "multivariate")
FIRST_DAY = 44958.0  # 2023-02-01 as days since 1899-12-30
# DateTime cells hold time stamps: milliseconds since 0001-01-01 (day 1), which is 693594 days
# before 1899-12-30.
DAY_MS = 86400000.0
DATE_DELTA = 693594.0


def field(name, ftype, size):
    return {"name": name, "type": ftype, "size": size, "label": "", "expr": "", "decimals": -1,
            "visible": True, "params": (kbf.NOT_SET,) * 4}


def main():
    with open(os.path.join(DATA, "t2phase1", "plain.txt")) as f:
        lines = [l.split() for l in f.read().splitlines()]
    start = next(i for i, l in enumerate(lines) if l and l[0] == "rows")
    count = int(lines[start][1])
    records = []
    for i, l in enumerate(lines[start + 1:start + 1 + count]):
        values = [float(v) for v in l[:4]]
        lot = "L%d" % (int(l[4]) + 1)
        stamp = (FIRST_DAY + i + DATE_DELTA) * DAY_MS
        records.append({"cells": values + [lot, stamp], "visible": True, "comment": ""})
    doc = {
        "fields": [field(n, 6, 8) for n in "abcd"] + [field("Lot", 1, 8), field("When", 11, 8)],
        "records": records,
    }
    with open(os.path.join(DATA, "t2phase1.kbf"), "wb") as f:
        f.write(kbf.write_kbf(doc, 99))


if __name__ == "__main__":
    main()
