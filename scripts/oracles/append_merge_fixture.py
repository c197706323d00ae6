#!/usr/bin/python3
"""Expected results of appending and merging data sets, from pandas.

Writes tests/io/uAppendRecords/merge_fixture.csv. Times are whole seconds after 2020-01-02 00:00.
Target: columns T (time), A (integer). Source: S (time), B (integer).
- "append": the source added at the end (pandas concat): rows T,A,S,B.
- "inexact": merge on T <- S, the first target time not earlier than the source time
  (merge_asof direction='forward'); matched target rows take S and B (the last source record
  matching a row wins), unmatched source records go to the end.
- "exact60": the first target time within 60 s either side, bounds included (merge_asof forward
  from S - 60, kept when not past S + 60); unmatched source records dropped.
Rows: case,T,A,S,B with blanks empty; "T"/"S" lines give the inputs.
"""
import os
import numpy as np
import pandas as pd

rng = np.random.default_rng(20201)
target = pd.DataFrame({"T": np.sort(rng.choice(3 * 3600, 40, replace=False)), "A": np.arange(1, 41)})
source = pd.DataFrame({"S": np.sort(rng.choice(np.arange(-600, 3 * 3600 + 1800), 30, replace=False)),
                       "B": np.arange(101, 131)})
# Bounds of the exact window exercised on purpose: a source 60 s before and one 60 s after a target
# time that no other target time is near.
source.loc[0, "S"] = target["T"].iloc[5] - 60
source = source.sort_values("S", kind="stable").reset_index(drop=True)


def merged(diff, omit):
    left = source.copy()
    left["probe"] = left["S"] - diff if diff is not None else left["S"]
    right = target.reset_index().rename(columns={"index": "row"})
    m = pd.merge_asof(left.sort_values("probe"), right, left_on="probe", right_on="T",
                      direction="forward")
    if diff is not None:
        m.loc[m["T"] > m["S"] + diff, "row"] = np.nan
    out = target.copy()
    out["S"] = pd.NA
    out["B"] = pd.NA
    extra = []
    for _, r in m.sort_values("S", kind="stable").iterrows():
        if pd.notna(r["row"]):
            out.loc[int(r["row"]), ["S", "B"]] = [int(r["S"]), int(r["B"])]
        elif not omit:
            extra.append({"T": pd.NA, "A": pd.NA, "S": int(r["S"]), "B": int(r["B"])})
    return pd.concat([out, pd.DataFrame(extra, columns=["T", "A", "S", "B"])], ignore_index=True)


appended = pd.concat([target, source.rename(columns={"S": "S"})], ignore_index=True)[["T", "A", "S", "B"]]
here = os.path.dirname(os.path.abspath(__file__))
path = os.path.join(here, "..", "..", "tests", "io", "uAppendRecords", "merge_fixture.csv")
with open(path, "w") as f:
    f.write("# Made by scripts/oracles/append_merge_fixture.py (pandas); case,T,A,S,B\n")
    for _, r in target.iterrows():
        f.write(f"T,{r['T']},{r['A']},,\n")
    for _, r in source.iterrows():
        f.write(f"S,,,{r['S']},{r['B']}\n")
    for name, frame in (("append", appended), ("inexact", merged(None, False)),
                        ("exact60", merged(60, True))):
        for _, r in frame.iterrows():
            cells = ["" if pd.isna(r[c]) else str(int(r[c])) for c in ("T", "A", "S", "B")]
            f.write(name + "," + ",".join(cells) + "\n")
