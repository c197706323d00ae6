#!/usr/bin/python3
"""Writes the data file the regression screen's end-to-end test opens, with the independent
writer tests/shell/kbf/kbf.py, from the rows of the frozen R case
tests/data/multivariate/regression/stepwise.txt (y, x1 .. x4), with one more record after the
fifth whose x2 is blank, so the screen must skip it and map record numbers around it.

  tests/data/multivariate/regression.kbf

Run from the repository root after scripts/oracles/regression_oracle.R.
"""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

DATA = os.path.join(ROOT, "tests", "data", "multivariate")


def main():
    with open(os.path.join(DATA, "regression", "stepwise.txt")) as f:
        lines = [l.split() for l in f.read().splitlines()]
    names = next(l[1:] for l in lines if l and l[0] == "names")
    start = next(i for i, l in enumerate(lines) if l and l[0] == "rows")
    count = int(lines[start][1])
    rows = [[float(v) for v in l] for l in lines[start + 1:start + 1 + count]]
    rows.insert(5, [rows[0][0], rows[0][1], None, rows[0][3], rows[0][4]])
    doc = {
        "fields": [{"name": n, "type": 6, "size": 8, "label": "", "expr": "", "decimals": -1,
                    "visible": True, "params": (kbf.NOT_SET,) * 4} for n in names],
        "records": [{"cells": r, "visible": True, "comment": ""} for r in rows],
    }
    with open(os.path.join(DATA, "regression.kbf"), "wb") as f:
        f.write(kbf.write_kbf(doc, 99))


if __name__ == "__main__":
    main()
