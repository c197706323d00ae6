#!/usr/bin/python3
"""Writes the files the principal components screen's end-to-end test opens, from the frozen R
cases of scripts/oracles/pca_oracle.R, with independent writers (tests/shell/kbf/kbf.py for the
data file, struct.pack for the baseline):

  tests/data/multivariate/pca.kbf           the 40 rows of case "five" (a .. e) and a text field
                                            "Lot", with one more record after the fifth whose
                                            c is blank (skipped by the screen)
  tests/data/multivariate/pca_baseline.kpf  a version 4 baseline of the first 30 rows: variables
                                            A, B, C, D and Extra, no matching names, the
                                            covariance of case "baseline"

Run from the repository root after the oracle: python3 scripts/oracles/pca_fixture.py
"""
import os
import struct
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

DATA = os.path.join(ROOT, "tests", "data", "multivariate")
LOTS = ["A", "B", "C&D"]  # a label that must be escaped in hints and reports


def tagged(path):
    with open(path) as f:
        return [l.split() for l in f.read().splitlines() if l.strip()]


def case_rows(lines):
    start = next(i for i, l in enumerate(lines) if l[0] == "rows")
    count = int(lines[start][1])
    return [[float(v) for v in l] for l in lines[start + 1:start + 1 + count]]


def string(s):
    b = s.encode("cp1252")
    return struct.pack("<i", len(b)) + b


def kpf_v4(names, rows, cov, alpha):
    n, p = len(rows), len(names)
    cols = [[r[j] for r in rows] for j in range(p)]
    out = struct.pack("<iiid", 4, p, n, alpha) + string("")
    for j in range(p):
        out += string(names[j]) + string("")
        out += struct.pack("<ddd", sum(cols[j]) / n, min(cols[j]), max(cols[j]))
        out += b"".join(struct.pack("<d", v) for v in cov[j])
    ext = [[1.0] + r for r in rows]  # SSCP of the rows with a leading 1
    for a in range(p + 1):
        for b in range(p + 1):
            out += struct.pack("<d", sum(r[a] * r[b] for r in ext))
    return out


def main():
    five = tagged(os.path.join(DATA, "pca", "five.txt"))
    names = next(l[1:] for l in five if l[0] == "names")
    rows = case_rows(five)
    cells = [r + [LOTS[i % 3]] for i, r in enumerate(rows)]
    cells.insert(5, [rows[0][0], rows[0][1], None, rows[0][3], rows[0][4], "A"])
    fields = [{"name": n, "type": 6, "size": 8, "label": "", "expr": "", "decimals": -1,
               "visible": True, "params": (kbf.NOT_SET,) * 4} for n in names]
    fields.append({"name": "Lot", "type": 1, "size": 20, "label": "", "expr": "", "decimals": -1,
                   "visible": True, "params": (kbf.NOT_SET,) * 4})
    doc = {"fields": fields, "records": [{"cells": c, "visible": True, "comment": ""} for c in cells]}
    with open(os.path.join(DATA, "pca.kbf"), "wb") as f:
        f.write(kbf.write_kbf(doc, 99))

    base = tagged(os.path.join(DATA, "pca", "baseline.txt"))
    stored = next(l[1:] for l in base if l[0] == "stored")
    cov = [[float(v) for v in l[1:]] for l in base if l[0] == "covariance"]
    with open(os.path.join(DATA, "pca_baseline.kpf"), "wb") as f:
        f.write(kpf_v4(stored, rows[:30], cov, 0.05))


if __name__ == "__main__":
    main()
