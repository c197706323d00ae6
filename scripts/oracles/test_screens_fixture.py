#!/usr/bin/python3
"""Writes tests/data/univariate/screens/tests.kbf, the data file the normality and group
comparison screens' end-to-end test opens, with the independent writer tests/shell/kbf/kbf.py,
from the rows in tests/data/univariate/screens/data.csv (an empty cell is a blank):

  Value (Float), Lot (String), Before (Float), After (Float)

Run from the repository root after scripts/oracles/test_screens_oracle.R.
"""
import csv
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

DATA = os.path.join(ROOT, "tests", "data", "univariate", "screens")


def field(name, ftype, size):
    return {"name": name, "type": ftype, "size": size, "label": "", "expr": "", "decimals": -1,
            "visible": True, "params": (kbf.NOT_SET,) * 4}


def number(text):
    return float(text) if text else None


def main():
    with open(os.path.join(DATA, "data.csv")) as f:
        rows = list(csv.DictReader(f))
    doc = {
        "fields": [field("Value", 6, 8), field("Lot", 1, 10), field("Before", 6, 8), field("After", 6, 8)],
        "records": [{"cells": [number(r["Value"]), r["Lot"], number(r["Before"]), number(r["After"])],
                     "visible": True, "comment": ""} for r in rows],
    }
    with open(os.path.join(DATA, "tests.kbf"), "wb") as f:
        f.write(kbf.write_kbf(doc, 99))


if __name__ == "__main__":
    main()
