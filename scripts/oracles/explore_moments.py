#!/usr/bin/python3
"""Skewness and kurtosis for the exploratory-statistics tables: scipy.stats.skew and kurtosis
with bias=False (the adjusted Fisher-Pearson estimators) on tests/data/univariate/explore/
explore_data.csv, per group (case-insensitive, first appearance, blank text in no group) and
per mode (pairwise: each variable's present values; complete: rows without any blank).
Run after scripts/oracles/explore_oracle.R:  /usr/bin/python3 scripts/oracles/explore_moments.py
"""
import csv
import math
import os

from scipy.stats import kurtosis, skew

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "tests", "data", "univariate", "explore")
VARS = ["A", "B", "C", "D"]

with open(os.path.join(OUT, "explore_data.csv")) as f:
    rows = list(csv.DictReader(f))

keys = []
for r in rows:
    k = r["G"].lower()
    if k and k not in keys:
        keys.append(k)


def num(x):
    return "" if x is None or math.isnan(x) else repr(float(x))


with open(os.path.join(OUT, "explore_moments.csv"), "w", newline="") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["mode", "group", "variable", "skew", "kurt"])
    for mode in ("pairwise", "complete"):
        for k in [None] + keys:
            sel = [r for r in rows if k is None or r["G"].lower() == k]
            if mode == "complete":
                sel = [r for r in sel if all(r[v] != "" for v in VARS)]
            label = "" if k is None else next(r["G"] for r in rows if r["G"].lower() == k)
            for v in VARS:
                x = [float(r[v]) for r in sel if r[v] != ""]
                s = skew(x, bias=False) if len(x) >= 3 else None
                ku = kurtosis(x, bias=False) if len(x) >= 4 else None
                w.writerow([mode, label, v, num(s), num(ku)])
