#!/usr/bin/python3
"""Writes the data file the phase 2 screen's end-to-end test opens, with the independent writer
tests/shell/kbf/kbf.py, from the new records of the frozen R table
tests/data/multivariate/t2phase2/oracle.txt: fields Lot (String), A, B, C, D (Float, blanks as
in the table) and Day (DateTime, day 45000 + record number, for the date axis; stored as the
file stores dates: milliseconds from 0001-01-01, day 693594 being 1899-12-30).

  tests/data/multivariate/t2phase2/newdata.kbf

Run from the repository root after scripts/oracles/t2_phase2_oracle.R.
"""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

DATA = os.path.join(ROOT, "tests", "data", "multivariate", "t2phase2")


def field(name, type_, size):
    return {"name": name, "type": type_, "size": size, "label": "", "expr": "", "decimals": -1,
            "visible": True, "params": (kbf.NOT_SET,) * 4}


def main():
    with open(os.path.join(DATA, "oracle.txt")) as f:
        lines = [l.split() for l in f.read().splitlines()]
    start = next(i for i, l in enumerate(lines) if l and l[0] == "rows")
    count = int(lines[start][1])
    records = []
    for r, l in enumerate(lines[start + 1:start + 1 + count]):
        lot = "" if l[0] == "-" else l[0]
        values = [None if v == "NA" else float(v) for v in l[1:]]
        day = 45000 + r + 1
        records.append({"cells": [lot] + values + [float((day + 693594) * 86400000)], "visible": True,
                        "comment": ""})
    doc = {
        "fields": [field("Lot", 1, 10)] + [field(n, 6, 8) for n in "ABCD"] + [field("Day", 11, 8)],
        "records": records,
    }
    with open(os.path.join(DATA, "newdata.kbf"), "wb") as f:
        f.write(kbf.write_kbf(doc, 99))


if __name__ == "__main__":
    main()
