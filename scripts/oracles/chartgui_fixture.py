#!/usr/bin/python3
"""Writes tests/data/charts/chartgui.kbf, the data file behind the chart toolbar and chart
properties tests, with the independent writer tests/shell/kbf/kbf.py: a text field "Batch"
(point labels, one holding a comma), and the float fields "Time", "Weight" and "Length" of
six records. Run from the repository root: scripts/oracles/chartgui_fixture.py
"""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

ROWS = [
    ("A1", 1.0, 10.5, 3.25),
    ("A2", 2.0, 11.0, 3.5),
    ("B1, late", 3.0, 9.75, 2.0),
    ("B2", 4.0, 12.25, 4.125),
    ("C1", 5.0, 10.0, 3.0),
    ("C2", 6.0, 13.5, 5.5),
]


def main():
    records = [{"cells": list(r), "visible": True, "comment": ""} for r in ROWS]
    doc = {"fields": [{"name": "Batch", "type": 1, "size": 20},
                      {"name": "Time", "type": 6, "size": 8},
                      {"name": "Weight", "type": 6, "size": 8},
                      {"name": "Length", "type": 6, "size": 8}],
           "records": records}
    out = os.path.join(ROOT, "tests", "data", "charts")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "chartgui.kbf"), "wb") as f:
        f.write(kbf.write_kbf(doc, 99))


if __name__ == "__main__":
    main()
