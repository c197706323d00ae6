#!/usr/bin/python3
"""Freezes pandas results for the data-matrix builders.

Writes tests/data/shell/formman/matrix.kbf (a data file made by the independent writer kbf.py:
blanks in every numeric column, one column blank throughout, hidden records, a stored filter,
group texts that differ only in letter case) and tests/data/shell/formman/matrix_oracle.json:
one case per builder rule, each a request for `kbf_tool matrix` and the result pandas gives for it.
CI does not run this; it checks the program against the frozen table. Run from the repository
root: scripts/oracles/formman_builders.py
"""
import json
import os
import random
import sys

import numpy as np
import pandas as pd

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "shell", "kbf"))
import kbf  # noqa: E402

OUT = os.path.join(ROOT, "tests", "data", "shell", "formman")
MISSING = 1.7e308
FILTER = "S > 3"


def make_document():
    rng = random.Random(20261212)
    fields = [
        {"name": "A", "type": 6, "size": 8},
        {"name": "B", "type": 6, "size": 8},
        {"name": "C", "type": 3, "size": 8},
        {"name": "G", "type": 1, "size": 8},
        {"name": "S", "type": 6, "size": 8},
        {"name": "E", "type": 6, "size": 8},
    ]
    records = []
    for i in range(60):
        a = None if rng.random() < 0.12 else round(rng.uniform(-50, 50), 3)
        b = None if rng.random() < 0.12 else round(rng.gauss(10, 3), 4)
        c = None if rng.random() < 0.1 else rng.randint(-20, 20)
        g = rng.choice(["b", "a", "B", "ab", "A", ""])
        s = i * 0.5 + rng.random() * 0.1  # unique: the sort has no ties
        visible = rng.random() > 0.1
        records.append({"cells": [a, b, c, g, s, None], "visible": visible, "comment": ""})
    return {"fields": fields, "records": records, "filter": FILTER}


def frame(doc):
    names = [f["name"] for f in doc["fields"]]
    rows = [r["cells"] for r in doc["records"]]
    df = pd.DataFrame(rows, columns=names)
    for f in doc["fields"]:
        if f["type"] != 1:
            df[f["name"]] = pd.to_numeric(df[f["name"]], errors="coerce").astype(float)
    df["recno"] = np.arange(1, len(df) + 1)
    df["visible"] = [r["visible"] for r in doc["records"]]
    return df


def shown(df, request):
    out = df[df["visible"] & (df["S"] > 3)]
    if request.get("sort"):
        # The data set sorts a blank number as 0; equal keys keep entry order.
        out = out.sort_values(request["sort"], ascending=not request.get("descending", False),
                              kind="stable", key=lambda col: col.fillna(0.0))
    return out


def expected(df, request):
    view = shown(df, request)
    variables = list(request.get("variables", []))
    if not variables:  # every field of the asked types after the record number
        codes = {"A": 6, "B": 6, "C": 3, "G": 1, "S": 6, "E": 6}
        variables = [n for n in ["A", "B", "C", "G", "S", "E"] if codes[n] in request["types"]]
    values = view[variables]
    if request.get("missing_data", 0) == 1:
        kept = values.fillna(values.mean()).fillna(0.0)
    elif request.get("keep_missing"):
        kept = values.fillna(MISSING)
    else:
        kept = values.dropna()
    rows = view.loc[kept.index]
    result = {
        "variables": variables,
        "data": kept.to_numpy(dtype=float).tolist(),
        "record_numbers": [[float(x)] for x in rows["recno"]],
        "group_labels": [],
        "group_index": [],
    }
    if request.get("group"):
        labels, index = [], []
        for text in rows[request["group"]]:
            key = text.upper()
            found = [i for i, t in enumerate(labels) if t.upper() == key]
            if not found:
                labels.append(text)
                found = [len(labels) - 1]
            index.append([float(found[0])])
        result["group_labels"], result["group_index"] = labels, index
    return result


CASES = [
    ("skip rule drops records with a blank", {"variables": ["A", "B", "C"]}),
    ("skip rule keeping blanks as 1.7e308", {"variables": ["A", "B", "C"], "keep_missing": True}),
    ("mean rule over the shown records", {"variables": ["A", "B", "C"], "missing_data": 1}),
    ("mean rule: a blank column becomes 0", {"variables": ["A", "E"], "missing_data": 1}),
    ("no variables: every Float field", {"types": [6], "keep_missing": True}),
    ("sorted descending", {"variables": ["A", "S"], "sort": "S", "descending": True}),
    ("groups without regard to case", {"variables": ["B"], "group": "G", "sort": "A"}),
    ("groups with the mean rule", {"variables": ["A", "C"], "group": "G", "missing_data": 1}),
    ("nothing kept", {"variables": ["A", "E"]}),
]


def main():
    doc = make_document()
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "matrix.kbf"), "wb") as f:
        f.write(kbf.write_kbf(doc, 99))
    df = frame(doc)
    cases = []
    for name, request in CASES:
        s = {"types": [3, 6]}
        s.update(request)
        if s.get("group"):
            s.setdefault("variables", [])
        cases.append({"name": name, "request": s, "expected": expected(df, s)})
    with open(os.path.join(OUT, "matrix_oracle.json"), "w") as f:
        json.dump(cases, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
