#!/usr/bin/python3
"""Side-by-side reference for bench_statdata's BM_RebuildWithFilter: the same filter,
(X0 > 0.5) AND (X1 < 2), over 1,000,000 records of uniform [0, 4) columns, as numpy's
np.nonzero((x > 0.5) & (y < 2)). With the benchmark program's path it runs both on one core in
paired rounds and prints the medians and their ratio:
    taskset -c 3 /usr/bin/python3 bench/statdata_numpy.py build/bench/bench_statdata
"""
import statistics
import sys
import time

import numpy as np

from benchrun import benchmark_ms

ROUNDS = 7
rng = np.random.default_rng(42)
x0 = rng.uniform(0.0, 4.0, 1_000_000)
x1 = rng.uniform(0.0, 4.0, 1_000_000)


def numpy_ms():
    best = float("inf")
    for _ in range(20):
        t = time.perf_counter()
        shown = np.nonzero((x0 > 0.5) & (x1 < 2))[0]
        best = min(best, time.perf_counter() - t)
    assert 400_000 < len(shown) < 475_000  # about 7/8 x 1/2 of the records
    return best * 1e3


ours, theirs = [], []
for _ in range(ROUNDS if len(sys.argv) > 1 else 1):
    theirs.append(numpy_ms())
    if len(sys.argv) > 1:
        ours.append(benchmark_ms(sys.argv[1], "BM_RebuildWithFilter", 0.5, "cpu_time"))
print(f"numpy np.nonzero((x > 0.5) & (y < 2)): {statistics.median(theirs):.2f} ms")
if ours:
    print(f"BM_RebuildWithFilter:                  {statistics.median(ours):.2f} ms")
    print(f"ratio: {statistics.median(ours) / statistics.median(theirs):.2f}")
