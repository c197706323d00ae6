#!/usr/bin/python3
"""Freezes what pandas says the data window's Transpose (and a filter and sort before it) must
give, for tests/shell/datadlgrun/test_transpose.py, which runs `kbf_tool run` on the same file:

  tests/data/shell/datadlg/transpose.kbf         written by the independent writer kbf.py
  tests/data/shell/datadlg/transpose_cases.json  each case: the script and what must come out

The transposed table by pandas: the shown records grouped on the key tuple (each key's text
upper-cased, groups in order of first appearance), for each key the last non-null value, and for
each column value and value variable the last non-null value of the records whose column text
equals it without regard to case (groupby(...).last() then unstack). Column values default to the
distinct non-empty texts of the column variable in order of first appearance (first spelling).

Run from the repository root with Debian's python3-pandas: scripts/oracles/transpose_oracle.py
"""
import json
import os
import random
import re
import sys

import numpy as np
import pandas as pd

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

OUT = os.path.join(ROOT, "tests", "data", "shell", "datadlg")
STR, INT, FLOAT = 1, 3, 6

FIELDS = [("Lot", STR, 8), ("Shift", INT, 8), ("Step", STR, 8), ("T", FLOAT, 8), ("P", INT, 8),
          ("Note", STR, 6)]


def field(name, ftype, size):
    return {"name": name, "type": ftype, "size": size, "label": name.lower(), "expr": "",
            "decimals": -1, "visible": True, "params": (kbf.NOT_SET,) * 4}


def make_records():
    rnd = random.Random(14)
    lots = ["a1", "A1", "b2", "B2", "c3", ""]
    steps = ["s1", "S1", "s 2", "s-2", "x", "lot", "", "Y"]
    notes = ["ok", "", "late", "Late"]
    rows = []
    for i in range(60):
        t = None if rnd.random() < 0.2 else round(rnd.uniform(0, 100), 2)
        p = None if rnd.random() < 0.2 else rnd.randint(0, 9)
        shift = None if rnd.random() < 0.1 else rnd.randint(1, 2)
        rows.append({"cells": [rnd.choice(lots), shift, rnd.choice(steps), t, p, rnd.choice(notes)],
                     "visible": rnd.random() > 0.1, "comment": ""})
    return rows


def key_text(value, ftype):
    if value is None or (isinstance(value, float) and np.isnan(value)):
        return ""
    return str(int(value)) if ftype == INT else str(value)


def safe(text):
    return re.sub(r"[^A-Za-z0-9_]", "_", text)


def unique(taken, name):
    candidate, i = name, 1
    while candidate.upper() in taken:
        candidate = "%s_%d" % (name, i)
        i += 1
    taken.add(candidate.upper())
    return candidate


def shown_frame(records, mask=None):
    df = pd.DataFrame([r["cells"] for r in records], columns=[f[0] for f in FIELDS])
    df["_recno"] = range(1, len(records) + 1)
    df = df[[r["visible"] for r in records]]
    for name, ftype, _ in FIELDS:
        if ftype != STR:
            df[name] = pd.to_numeric(df[name])
    return df if mask is None else df[mask(df)]


def transpose(df, keys, column, values, picked):
    ftype = {f[0]: f[1] for f in FIELDS}
    size = {f[0]: f[2] for f in FIELDS}
    if picked is None:
        texts = df[column][df[column] != ""]
        picked = list(texts.groupby(texts.str.upper(), sort=False).first())
    if not values or not picked:
        return None
    index = {}
    for i, c in enumerate(picked):
        index.setdefault(c.upper(), i)
    df = df.copy()
    df["_g"] = pd.factorize(pd.Series(list(zip(*[df[k].map(lambda v, k=k: key_text(v, ftype[k]).upper())
                                                   for k in keys])), index=df.index))[0]
    df["_c"] = df[column].str.upper().map(index)
    groups = df.groupby("_g", sort=True)[keys].last()  # last non-null key value per group
    cells = df.dropna(subset=["_c"]).groupby(["_g", "_c"])[values].last().unstack("_c")
    taken = set()
    out_fields = [[unique(taken, k), ftype[k], size[k] + 1 if ftype[k] == STR else size[k]] for k in keys]
    for c in picked:
        for v in values:
            name = safe(c) + ("_" + safe(v) if len(values) > 1 else "")
            out_fields.append([unique(taken, name), ftype[v], size[v]])

    def cell(value, t):
        if value is None or (isinstance(value, float) and np.isnan(value)):
            return "" if t == STR else None
        return int(value) if t == INT else (float(value) if t == FLOAT else value)

    rows = []
    for g in groups.index:
        row = [cell(groups.loc[g, k], ftype[k]) for k in keys]
        for ci in range(len(picked)):
            for v in values:
                value = None
                if (v, ci) in cells.columns and g in cells.index:
                    value = cells.loc[g, (v, ci)]
                row.append(cell(value, ftype[v]))
        rows.append(row)
    return {"fields": out_fields, "rows": rows}


def main():
    records = make_records()
    doc = {"fields": [field(*f) for f in FIELDS], "records": records, "filter": "",
           "history": []}
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "transpose.kbf"), "wb") as f:
        f.write(kbf.write_kbf(doc, 99))

    cases = []

    def add(name, script, df, spec):
        expected = transpose(df, spec["keys"], spec["column"], spec["values"], spec["picked"])
        case = {"name": name, "script": script + [{"transpose": spec}],
                "shown": [int(x) for x in df["_recno"]], "transposed": expected,
                "messages": [] if expected else
                ["Operation cannot continue because there are no columns in the transposed table."]}
        cases.append(case)

    everything = shown_frame(records)
    add("two keys, three value variables, every value", [], everything,
        {"keys": ["Lot", "Shift"], "column": "Step", "values": ["T", "P", "Note"], "picked": None})
    add("picked values in another case, one absent, one a key's name", [], everything,
        {"keys": ["Lot"], "column": "Step", "values": ["T"], "picked": ["S 2", "x", "nothing", "LOT"]})
    add("an integer key, after a filter", [{"filter": "P > 3"}],
        shown_frame(records, lambda d: d["P"] > 3),
        {"keys": ["Shift"], "column": "Step", "values": ["P"], "picked": None})
    sorted_rows = shown_frame(records, lambda d: (d["T"] > 50) & (d["P"] < 5)).sort_values(
        "T", ascending=False, kind="stable")
    add("condition rows and a descending sort first",
        [{"filter_rows": [["T", ">", "50"], ["P", "<", "5"]], "conjunction": "AND"},
         {"sort": "T", "descending": True}], sorted_rows,
        {"keys": ["Note"], "column": "Lot", "values": ["T", "Shift"], "picked": None})
    add("no value variables", [], everything,
        {"keys": ["Lot"], "column": "Step", "values": [], "picked": None})

    with open(os.path.join(OUT, "transpose_cases.json"), "w", encoding="utf-8") as f:
        json.dump(cases, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
