#!/usr/bin/env python3
"""Side-by-side reference for bench_chart_values: numpy.savetxt of the same 2,000,000 numbers
(10 series of 100,000 X and Y values) to an in-memory text, "%.15g" with ", " between cells.
Prints seconds (best of 3)."""
import io
import time
import numpy as np

rng = np.random.default_rng(42)
n, series = 100_000, 10
x = np.arange(1, n + 1, dtype=float)
cols = []
for _ in range(series):
    cols += [x, rng.normal(50, 5, n)]
table = np.column_stack(cols)


def best(f):
    times = []
    for _ in range(3):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


print(f"numpy.savetxt 2,000,000 numbers: {best(lambda: np.savetxt(io.StringIO(), table, fmt='%.15g', delimiter=', ')):.3f} s")
