#!/usr/bin/python3
"""The complete decomposition of one signal in a plain numpy loop, side by side with
bench_t2_decompose (BM_T2DecomposeCompleteCompact): p * 2^(p-1) terms, each inverting the
covariance of its conditioning variables with numpy.linalg.inv. Prints the time per term and the
peak memory per term (growth of the peak resident size while the terms are kept as index tuple,
value and limit), for p = 12, 14, 16 or the p values given.

    /usr/bin/python3 bench/t2_decompose_numpy.py [P ...]     (Debian's python3-numpy)
"""
import itertools
import resource
import sys
import time

import numpy as np


def fixture(p, n=500, seed=42):
    rng = np.random.default_rng(seed)
    common = rng.standard_normal((n, 1))
    data = 0.6 * common + rng.standard_normal((n, p))
    mean = data.mean(axis=0)
    cov = np.cov(data, rowvar=False)
    signal = np.array([2.5 if c % 2 else -1.0 for c in range(p)])
    return mean, cov, signal


def decompose(mean, cov, x):
    p = len(x)
    terms = []
    d = x - mean
    for i in range(p):
        terms.append(((i,), d[i] * d[i] / cov[i, i], 0.0))
    for k in range(1, p):
        for i in range(p):
            others = [j for j in range(p) if j != i]
            for cond in itertools.combinations(others, k):
                b = list(cond)
                w = cov[i, b] @ np.linalg.inv(cov[np.ix_(b, b)])
                m = w @ d[b]
                var = cov[i, i] - w @ cov[b, i]
                terms.append(((i,) + cond, (d[i] - m) ** 2 / var, 0.0))
    terms.sort(key=lambda t: -t[1])
    return terms


def peak_bytes():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def main():
    ps = [int(a) for a in sys.argv[1:]] or [12, 14, 16]
    print(f"numpy {np.__version__}")
    for p in ps:
        mean, cov, x = fixture(p)
        before = peak_bytes()
        t0 = time.perf_counter()
        terms = decompose(mean, cov, x)
        elapsed = time.perf_counter() - t0
        n = p << (p - 1)
        assert len(terms) == n
        grown = max(0, peak_bytes() - before)
        print(f"p={p:2d} terms={n:7d} time={elapsed:8.3f} s  us/term={elapsed / n * 1e6:7.2f}  "
              f"peak bytes/term={grown / n:6.0f}")
        del terms


if __name__ == "__main__":
    main()
