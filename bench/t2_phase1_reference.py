#!/usr/bin/python3
"""numpy and scipy beside bench/t2_phase1.cpp: the automated removal of phase 1 (T-squared of every
row from the rows' own means and covariance, the beta limit (n-1)^2/n * qbeta(1 - alpha, p/2,
(n-p-1)/2), every signal removed, until none is left) and the 100,000 beta quantiles of the Q-Q
plot, on the rows the benchmark writes.

  KORB_T2_DUMP=/tmp/t2rows.bin build/bench/bench_t2_phase1 --benchmark_filter=QQ
  /usr/bin/python3 bench/t2_phase1_reference.py /tmp/t2rows.bin
"""
import sys
import time

import numpy as np
from scipy.special import betaincinv

ROWS, VARS, ALPHA = 100_000, 10, 0.001


def limit(n, p):
    return (n - 1) ** 2 / n * betaincinv(p / 2, (n - p - 1) / 2, 1 - ALPHA)


def t2(x):
    d = x - x.mean(axis=0)
    s = np.cov(x, rowvar=False)
    return np.einsum("ij,jk,ik->i", d, np.linalg.inv(s), d)


def auto_remove(x):
    step, removed = 1, 0
    values = t2(x)
    while True:
        out = values > limit(len(x), VARS)
        if not out.any():
            return step, removed
        removed += int(out.sum())
        x = x[~out]
        step += 1
        values = t2(x)


def best_of(fn, runs=5):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        result = fn()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def main():
    x = np.fromfile(sys.argv[1], dtype="<f8").reshape(ROWS, VARS)
    seconds, (steps, removed) = best_of(lambda: auto_remove(x))
    print(f"numpy automated removal 100k x 10: {seconds * 1000:.1f} ms ({steps} steps, {removed} removed)")
    q = (np.arange(ROWS) + 0.5) / ROWS
    seconds, _ = best_of(lambda: betaincinv(VARS / 2, (ROWS - VARS - 1) / 2, q))
    print(f"scipy 100,000 beta quantiles: {seconds * 1000:.1f} ms")


if __name__ == "__main__":
    main()
