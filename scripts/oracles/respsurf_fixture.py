#!/usr/bin/python3
"""Writes the data file the Surface Plot screen's test opens, with the independent writer
tests/shell/kbf/kbf.py, from the rows of the frozen R case
tests/data/multivariate/respsurf/grid.txt: an Integer record number first (the screen offers
the fields after the first), then x, y and z.

  tests/data/multivariate/respsurf.kbf

Run from the repository root after scripts/oracles/respsurf_oracle.R.
"""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

DATA = os.path.join(ROOT, "tests", "data", "multivariate")


def field(name, type_code, size):
    return {"name": name, "type": type_code, "size": size, "label": "", "expr": "", "decimals": -1,
            "visible": True, "params": (kbf.NOT_SET,) * 4}


def main():
    with open(os.path.join(DATA, "respsurf", "grid.txt")) as f:
        lines = [l.split() for l in f.read().splitlines()]
    start = next(i for i, l in enumerate(lines) if l and l[0] == "rows")
    count = int(lines[start][1])
    rows = [[float(v) for v in l] for l in lines[start + 1:start + 1 + count]]
    doc = {
        "fields": [field("Obs", 3, 4), field("x", 6, 8), field("y", 6, 8), field("z", 6, 8)],
        "records": [{"cells": [k + 1] + r, "visible": True, "comment": ""} for k, r in enumerate(rows)],
    }
    with open(os.path.join(DATA, "respsurf.kbf"), "wb") as f:
        f.write(kbf.write_kbf(doc, 99))


if __name__ == "__main__":
    main()
