#!/usr/bin/env python3
"""Side-by-side reference for bench_pca: numpy's correlation (cov, then scaled) with eigh, and
the scores of all components, on 1,000,000 x 50 normal data. Prints seconds (best of 3)."""
import time
import numpy as np

rng = np.random.default_rng(42)
n, p = 1_000_000, 50
common = rng.standard_normal(n)
x = 10.0 * np.arange(p) + np.outer(common, np.arange(p) % 5) + rng.standard_normal((n, p))

def best(f):
    times = []
    for _ in range(3):
        t = time.perf_counter(); f(); times.append(time.perf_counter() - t)
    return min(times)

def matrix_and_eigen():
    c = np.cov(x, rowvar=False)
    d = np.sqrt(np.diag(c))
    return np.linalg.eigh(c / np.outer(d, d))

vals, vecs = matrix_and_eigen()
print(f"numpy cov + eigh: {best(matrix_and_eigen):.3f} s")
print(f"numpy scores:     {best(lambda: ((x - x.mean(0)) / x.std(0, ddof=1)) @ vecs):.3f} s")
