#!/usr/bin/python3
"""pandas on the data of bench_formman_builders, for the side-by-side figures (run by hand)."""
import time

import numpy as np
import pandas as pd

rng = np.random.default_rng(42)
n = 1_000_000
df = pd.DataFrame(rng.random((n, 10)), columns=[f"X{i}" for i in range(10)])
df = df.mask(rng.random((n, 10)) < 0.01)
batch = pd.Series([f"Batch-{i % 1000}" for i in range(n)])


def best(f, k=5):
    times = []
    for _ in range(k):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times) * 1000


print(f"dropna().to_numpy()        {best(lambda: df.dropna().to_numpy()):8.1f} ms")
print(f"fillna(mean()).to_numpy()  {best(lambda: df.fillna(df.mean()).to_numpy()):8.1f} ms")
print(f"str.lower().unique()       {best(lambda: batch.str.lower().unique()):8.1f} ms")
