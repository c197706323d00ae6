#!/usr/bin/python3
"""Side-by-side reference for bench_statdata's filter rebuilds over 1,000,000 records of uniform
[0, 4) columns X0..X9, as numpy's np.nonzero of the same boolean mask:
  BM_RebuildWithFilter      (X0 > 0.5) AND (X1 < 2)
  BM_HeavyFilterRebuild/0   (SIN(X0*1) + SIN(X1*2) + ... + SIN(X9*10)) > 0
With the benchmark program's path it runs both sides on one core in paired rounds and prints
the medians and their ratio:
    taskset -c 3 /usr/bin/python3 bench/statdata_numpy.py build/bench/bench_statdata
"""
import statistics
import sys
import time

import numpy as np

from benchrun import benchmark_ms

ROUNDS = 7
rng = np.random.default_rng(42)
x = rng.uniform(0.0, 4.0, (10, 1_000_000))


def two_columns():
    return np.nonzero((x[0] > 0.5) & (x[1] < 2))[0]


def ten_sines():
    total = np.zeros(x.shape[1])
    for c in range(10):
        total += np.sin(x[c] * (c + 1))
    return np.nonzero(total > 0)[0]


# name, numpy's side, how many records it shows about, repeats for its best time, our minimum
# benchmark time in seconds
CASES = [
    ("BM_RebuildWithFilter", "np.nonzero((x > 0.5) & (y < 2))", two_columns, 20, 0.5),
    ("BM_HeavyFilterRebuild/0", "np.nonzero(sum of 10 sines > 0)", ten_sines, 5, 0.1),
]


def numpy_ms(work, repeats):
    best = float("inf")
    for _ in range(repeats):
        t = time.perf_counter()
        shown = work()
        best = min(best, time.perf_counter() - t)
    return best * 1e3, len(shown)


for name, label, work, repeats, min_time in CASES:
    ours, theirs = [], []
    for _ in range(ROUNDS if len(sys.argv) > 1 else 1):
        ms, shown = numpy_ms(work, repeats)
        theirs.append(ms)
        if len(sys.argv) > 1:
            ours.append(benchmark_ms(sys.argv[1], name, min_time, "cpu_time"))
    print(f"numpy {label}: {statistics.median(theirs):.2f} ms ({shown} shown)")
    if ours:
        print(f"{name}: {statistics.median(ours):.2f} ms")
        print(f"ratio: {statistics.median(ours) / statistics.median(theirs):.2f}")
