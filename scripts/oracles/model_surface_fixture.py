#!/usr/bin/python3
"""Writes the data file the regression screen's response-surface test opens, with the
independent writer tests/shell/kbf/kbf.py, from the rows of the frozen R case
tests/data/multivariate/surface/model.txt (Resp, x, y, z; blanks kept) and two calculated
fields: xsq = Sqr(x) and xz = x*z, the square and product terms of the R model.

  tests/data/multivariate/surface.kbf

Run from the repository root after scripts/oracles/model_surface_oracle.R.
"""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

DATA = os.path.join(ROOT, "tests", "data", "multivariate")


def field(name, expr=""):
    return {"name": name, "type": 6, "size": 8, "label": "", "expr": expr, "decimals": -1,
            "visible": True, "params": (kbf.NOT_SET,) * 4}


def main():
    with open(os.path.join(DATA, "surface", "model.txt")) as f:
        lines = [l.split() for l in f.read().splitlines()]
    start = next(i for i, l in enumerate(lines) if l and l[0] == "rows")
    count = int(lines[start][1])
    rows = [[None if v == "blank" else float(v) for v in l] for l in lines[start + 1:start + 1 + count]]
    doc = {
        "fields": [field("Resp"), field("x"), field("y"), field("z"), field("xsq", "Sqr(x)"), field("xz", "x*z")],
        "records": [{"cells": r + [None, None], "visible": True, "comment": ""} for r in rows],
    }
    with open(os.path.join(DATA, "surface.kbf"), "wb") as f:
        f.write(kbf.write_kbf(doc, 99))


if __name__ == "__main__":
    main()
