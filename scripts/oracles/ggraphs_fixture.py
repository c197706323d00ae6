#!/usr/bin/python3
"""Writes the charts-and-graphs fixtures and the box-and-whisker model table.

  tests/data/univariate/ggraphs/graphs.kbf   the data file the kernel and screen tests open
  tests/data/univariate/ggraphs/data.csv     the same records for scripts/oracles/ggraphs_oracle.R
  tests/data/univariate/ggraphs/box_stats.tsv, box_outliers.tsv
                                             box statistics and outlier classes from the model below

The box model is written from the rules as stated, on the values sorted ascending, with plain
loops for the whisker scans; no R function uses these quartile positions and fences. It also
holds the two mended rules: an entry of fewer than 2 values has no box and classes nothing, and
with an inter-quartile range of 0 only values strictly beyond a fence are classed.

Run from the repository root, then scripts/oracles/ggraphs_oracle.R.
"""
import csv
import math
import os
import random
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

OUT = os.path.join(ROOT, "tests", "data", "univariate", "ggraphs")
N = 120
FIELDS = ["A", "B", "C", "Cnt", "When", "Grp", "Code", "Const"]


def make_records():
    rnd = random.Random(20261212)
    groups = ["North", "south", "East", "north", "South", "West", "east"]
    codes = [2, 10, 1, 33]
    rows = []
    for i in range(N):
        a = rnd.gauss(50, 5)
        b = 0.8 * a + rnd.gauss(0, 3)
        c = rnd.gauss(10, 2)
        if i in (5, 40):
            c = 60.0 + i  # far above: extreme
        if i == 77:
            c = -40.0
        if i == 90:
            c = 17.5
        row = {
            "A": None if i % 17 == 3 else a,
            "B": None if i % 23 == 11 else b,
            "C": c,
            "Cnt": rnd.randint(0, 30),
            "When": 45000.0 + i * 0.5,  # days since 1899-12-30
            "Grp": "Solo <b>&" if i == 64 else groups[rnd.randrange(len(groups))],
            "Code": 7 if i == 99 else codes[rnd.randrange(len(codes))],
            "Const": 5.0,
        }
        rows.append(row)
    return rows


def field(name, ftype, size):
    return {"name": name, "type": ftype, "size": size, "label": "", "expr": "", "decimals": -1,
            "visible": True, "params": (kbf.NOT_SET,) * 4}


def stamp(days):
    # Date-time cells hold milliseconds since 0001-01-01, whose day number is 693594 on 1899-12-30.
    return (693594 + days) * 86400000.0


def write_data(rows):
    doc = {
        "fields": [field("A", 6, 8), field("B", 6, 8), field("C", 6, 8), field("Cnt", 3, 4),
                   field("When", 11, 8), field("Grp", 1, 12), field("Code", 3, 4), field("Const", 6, 8)],
        "records": [{"cells": [stamp(r[f]) if f == "When" else r[f] for f in FIELDS], "visible": True,
                     "comment": ""} for r in rows],
    }
    with open(os.path.join(OUT, "graphs.kbf"), "wb") as f:
        f.write(kbf.write_kbf(doc, 99))
    with open(os.path.join(OUT, "data.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["rec"] + FIELDS)
        for i, r in enumerate(rows):
            w.writerow([i + 1] + ["" if r[k] is None else repr(r[k]) if isinstance(r[k], float) else r[k]
                                  for k in FIELDS])


# ---------------------------------------------------------------- the box model

def round_half_even(x):
    return int(round(x))  # Python's round goes half to even


def box(values):
    n = len(values)
    if n < 2:
        return None
    r = sorted(values)
    median = r[n // 2] if n % 2 else (r[n // 2 - 1] + r[n // 2]) / 2
    q3 = r[round_half_even(0.75 * n + 0.5) - 1]
    q1 = r[round_half_even(0.25 * n + 0.5) - 1]
    iqr = q3 - q1
    b = {"n": n, "mean": math.fsum(values) / n, "median": median, "q1": q1, "q3": q3, "iqr": iqr,
         "li": median - 1.5 * iqr, "ui": median + 1.5 * iqr, "lo": median - 3 * iqr, "uo": median + 3 * iqr}
    j = max(n // 2 - 1, 0)
    while j < n and r[j] < b["uo"]:
        j += 1
    b["hi"] = r[j - 1] if 0 < j < n else r[n - 1]
    k = max(n // 2, 0)
    while k >= 0 and r[k] > b["lo"]:
        k -= 1
    b["low"] = r[k + 1] if 0 <= k < n - 1 else r[0]
    return b


def classify(v, b):
    if b["iqr"] == 0:
        if v < b["lo"] or v > b["uo"]:
            return "Extreme"
        if v < b["li"] or v > b["ui"]:
            return "Outlier"
        return ""
    if v <= b["lo"] or v >= b["uo"]:
        return "Extreme"
    if v <= b["li"] or v >= b["ui"]:
        return "Outlier"
    return ""


def label_key(numeric):
    def key(label):
        if not numeric:
            return label.lower()
        try:
            return int(label)
        except ValueError:
            return 0
    return key


def box_case(rows, case, variables, group, numeric, stats, outliers):
    kept = [r for r in rows if all(r[v] is not None for v in variables)]
    entries = []  # (label, row list) in first-seen order, labels compared without case
    if group:
        seen = {}
        for r in kept:
            text = str(r[group])
            if text.lower() not in seen:
                seen[text.lower()] = len(entries)
                entries.append((text, []))
            entries[seen[text.lower()]][1].append(r)
        entries.sort(key=lambda e: label_key(numeric)(e[0]))  # stable, like the kernel
    for p, v in enumerate(variables):
        parts = entries if group else [(v, kept)]
        for name, members in parts:
            values = [m[v] for m in members]
            b = box(values)
            if b is None:
                stats.append([case, v, name, len(values)] + [""] * 8)
                continue
            stats.append([case, v, name, b["n"]] + ["%.17g" % b[k] for k in
                                                     ("mean", "median", "q1", "q3", "iqr", "low", "hi")] + [""])
            if not group:
                for x in values:
                    c = classify(x, b)
                    if c:
                        outliers.append([case, p, "%.17g" % x, name, c])


def main():
    os.makedirs(OUT, exist_ok=True)
    rows = make_records()
    write_data(rows)
    stats = [["case", "variable", "entry", "n", "mean", "median", "q1", "q3", "iqr", "low", "high", "unused"]]
    outliers = [["case", "x", "y", "label", "class"]]
    box_case(rows, "vars_AC", ["A", "C"], None, False, stats, outliers)
    box_case(rows, "C_by_Grp", ["C"], "Grp", False, stats, outliers)
    box_case(rows, "C_by_Code", ["C", "A"], "Code", True, stats, outliers)
    box_case(rows, "Const", ["Const"], None, False, stats, outliers)
    for name, table in (("box_stats.tsv", stats), ("box_outliers.tsv", outliers)):
        with open(os.path.join(OUT, name), "w", newline="") as f:
            csv.writer(f, delimiter="\t", lineterminator="\n").writerows(table)


if __name__ == "__main__":
    main()
