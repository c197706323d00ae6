#!/usr/bin/python3
"""Writes the data file the univariate screen's end-to-end test opens, with the independent
writer tests/shell/kbf/kbf.py, from the values of the frozen R cases:

  tests/data/univariate/spc.kbf   Width: fixed_values.csv (123 values with blanks and an empty
                                  subgroup of 5), specification limits 6 and 14; Temp:
                                  series_values.csv cycled; Lot: labels that differ only in case

Run from the repository root after scripts/oracles/univariate_oracle.R.
"""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

DATA = os.path.join(ROOT, "tests", "data", "univariate")


def column(name):
    # One column: an empty line is a blank value (csv.DictReader would skip it).
    with open(os.path.join(DATA, name)) as f:
        lines = f.read().split("\n")[1:]
    if lines and lines[-1] == "":
        lines.pop()
    return [float(v) if v else None for v in lines]


def field(name, ftype, size, params=(kbf.NOT_SET,) * 4):
    return {"name": name, "type": ftype, "size": size, "label": "", "expr": "", "decimals": -1,
            "visible": True, "params": params}


def main():
    width = column("fixed_values.csv")
    temp = column("series_values.csv")
    lots = ["Lot%d" % (i // 7 % 5) if i % 3 else "LOT%d" % (i // 7 % 5) for i in range(len(width))]
    doc = {
        "fields": [
            field("Width", 6, 8, params=(kbf.NOT_SET, kbf.NOT_SET, 6.0, 14.0)),
            field("Temp", 6, 8),
            field("Lot", 1, 10),
        ],
        "records": [{"cells": [w, temp[i % len(temp)], lots[i]], "visible": True, "comment": ""}
                    for i, w in enumerate(width)],
    }
    with open(os.path.join(DATA, "spc.kbf"), "wb") as f:
        f.write(kbf.write_kbf(doc, 99))


if __name__ == "__main__":
    main()
