#!/usr/bin/python3
"""Writes the data files the exploration screens' end-to-end tests open, with the independent
writer tests/shell/kbf/kbf.py, from the frozen R cases of scripts/oracles/explore_oracle.R:

  tests/data/univariate/explore.kbf      G (text), A, B, C, D: explore_data.csv (60 records);
                                         Made: dates 2023-03-15 12:00 plus the record's index
  tests/data/univariate/trends.kbf       one Float field per Mann-Kendall case of mk_values.csv,
                                         blank below its values; rise5 on every second record
                                         (labels 1, 3, 5, 7, 9); Half: "A" for the first 100
                                         records, "b" after (groups of levels200)
  tests/data/univariate/correlogram.kbf  K, V, W, E: corr_data.csv (40 records); #Lagged: a
                                         Float that the correlogram must never offer; Note: text

Run from the repository root after scripts/oracles/explore_oracle.R.
"""
import csv
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

DATA = os.path.join(ROOT, "tests", "data", "univariate")
TABLES = os.path.join(DATA, "explore")


def rows(name):
    with open(os.path.join(TABLES, name)) as f:
        return list(csv.DictReader(f))


def num(text):
    return float(text) if text != "" else None


def field(name, ftype, size=8):
    return {"name": name, "type": ftype, "size": size, "label": "", "expr": "", "decimals": -1,
            "visible": True, "params": (kbf.NOT_SET,) * 4}


def document(fields, records):
    return {"fields": fields,
            "records": [{"cells": r, "visible": True, "comment": ""} for r in records]}


def write(name, doc):
    with open(os.path.join(DATA, name), "wb") as f:
        f.write(kbf.write_kbf(doc, 99))


def main():
    data = rows("explore_data.csv")
    # DateTime cells hold milliseconds from 0001-01-01 (day 693594 is 1899-12-30).
    made = (693594 + 45000) * 86400000.0 + 43200000  # 2023-03-15 12:00
    write("explore.kbf", document(
        [field("G", 1, 4)] + [field(v, 6) for v in "ABCD"] + [field("Made", 11)],
        [[r["G"]] + [num(r[v]) for v in "ABCD"] + [made + i * 86400000.0] for i, r in enumerate(data)]))

    cases = {}
    for r in rows("mk_values.csv"):
        cases.setdefault(r["series"], []).append(float(r["value"]))
    n = 200
    cols = {}
    for name, values in cases.items():
        col = [None] * n
        if name == "rise5":
            for i, v in enumerate(values):
                col[2 * i] = v
        else:
            col[:len(values)] = values
        cols[name] = col
    names = list(cases)
    write("trends.kbf", document(
        [field(c, 6) for c in names] + [field("Half", 1, 2)],
        [[cols[c][i] for c in names] + ["A" if i < 100 else "b"] for i in range(n)]))

    corr = rows("corr_data.csv")
    write("correlogram.kbf", document(
        [field(v, 6) for v in "KVWE"] + [field("#Lagged", 6), field("Note", 1, 8)],
        [[num(r[v]) for v in "KVWE"] + [float(i), "n%d" % i] for i, r in enumerate(corr)]))


if __name__ == "__main__":
    main()
