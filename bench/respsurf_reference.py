#!/usr/bin/env python3
"""Side-by-side reference for bench_respsurf: scipy's binned_statistic_2d (mean) of 1,000,000
records into 30 x 30 cells. Prints seconds (best of 3)."""
import time
import numpy as np
from scipy.stats import binned_statistic_2d

rng = np.random.default_rng(42)
x = rng.uniform(0, 10, 1_000_000)
y = rng.uniform(0, 10, 1_000_000)
z = x * y + rng.standard_normal(1_000_000)
times = []
for _ in range(3):
    t = time.perf_counter()
    binned_statistic_2d(x, y, z, statistic="mean", bins=30)
    times.append(time.perf_counter() - t)
print(f"scipy binned_statistic_2d: {min(times):.3f} s")
