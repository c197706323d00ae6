#!/usr/bin/python3
"""pandas on the transpose data of bench_datadlg, for the side-by-side figure (run by hand):
1,000,000 records, key "Lot-<i mod 10,000>", column "Step-<i mod 50>", one Float value,
into 10,000 rows x 50 columns by groupby().last().unstack(); then the same with the key and
the column compared without regard to case, as Transpose does."""
import time

import numpy as np
import pandas as pd

n = 1_000_000
i = np.arange(n)
df = pd.DataFrame({"S0": pd.Series(i % 10000).map("Lot-{}".format),
                   "S1": pd.Series(i % 50).map("Step-{}".format),
                   "F2": i / 7.0})


def best(f, k=5):
    times = []
    for _ in range(k):
        t = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - t)
    assert out.shape == (10000, 50), out.shape
    return min(times) * 1000


def plain():
    return df.groupby(["S0", "S1"], sort=False)["F2"].last().unstack()


def case_blind():
    return df.groupby([df["S0"].str.upper(), df["S1"].str.upper()], sort=False)["F2"].last().unstack()


print(f"groupby().last().unstack()              {best(plain):8.1f} ms")
print(f"the same on upper-cased key and column  {best(case_blind):8.1f} ms")
