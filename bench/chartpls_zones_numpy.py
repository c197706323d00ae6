#!/usr/bin/python3
"""The numpy figure beside bench_chartpls_zones: 1,000,000 normal values counted into the six
sigma zones with trunc, clip and bincount. Run by hand: /usr/bin/python3 bench/chartpls_zones_numpy.py
"""
import timeit

import numpy as np

y = np.random.default_rng(42).normal(50, 7, 1_000_000)


def zones():
    return np.bincount(np.clip(np.trunc((y - 50) / 7 + 3), 0, 5).astype(np.int64), minlength=6)


assert zones().sum() == 1_000_000
best = min(timeit.repeat(zones, number=20, repeat=5)) / 20
print(f"numpy zone counts of 1,000,000 values: {best * 1000:.2f} ms")
