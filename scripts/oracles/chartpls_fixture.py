#!/usr/bin/python3
"""Writes tests/data/charts/xbar.kbf: a data file for the X-bar chart round trip of the chart
series, made by the independent writer tests/shell/kbf/kbf.py. One Float field "Diameter" of
40 measurements (seeded), one of them blank, so the chart holds a null point.
Run from the repository root: scripts/oracles/chartpls_fixture.py
"""
import os
import random
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402


def main():
    rng = random.Random(20261212)
    records = []
    for i in range(40):
        value = None if i == 17 else round(rng.gauss(74.0, 0.01), 5)
        records.append({"cells": [value], "visible": True, "comment": ""})
    doc = {"fields": [{"name": "Diameter", "type": 6, "size": 8}], "records": records}
    out = os.path.join(ROOT, "tests", "data", "charts")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "xbar.kbf"), "wb") as f:
        f.write(kbf.write_kbf(doc, 99))


if __name__ == "__main__":
    main()
