#!/usr/bin/python3
"""Side-by-side reference for bench_calc_chain: the chain C1 = X + X, ..., C40 = C39 + C39 over
100,000 records of a uniform [0, 4) column, as forty numpy additions of a vector to itself
(BM_ChainColumn/40), and the records where C40 > 40 (BM_ChainFilter/40). With the benchmark
program's path it runs both on one core in paired rounds and prints the medians and ratios:
    taskset -c 3 /usr/bin/python3 bench/calc_chain_numpy.py build/bench/bench_calc_chain
"""
import statistics
import sys
import time

import numpy as np

from benchrun import benchmark_ms

ROUNDS = 5
LENGTH = 40
x = np.random.default_rng(42).uniform(0.0, 4.0, 100_000)


def chain():
    c = x
    for _ in range(LENGTH):
        c = c + c
    return c


def best_ms(work):
    best = float("inf")
    for _ in range(20):
        t = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - t)
    return best * 1e3


assert np.array_equal(chain(), np.ldexp(x, LENGTH))
pairs = [("BM_ChainColumn/40", "column", chain),
         ("BM_ChainFilter/40", "filter", lambda: np.nonzero(chain() > LENGTH)[0])]
for name, what, work in pairs:
    ours, theirs = [], []
    for _ in range(ROUNDS if len(sys.argv) > 1 else 1):
        theirs.append(best_ms(work))
        if len(sys.argv) > 1:
            ours.append(benchmark_ms(sys.argv[1], name, 0.5))
    print(f"numpy {what}: {statistics.median(theirs):.3f} ms")
    if ours:
        print(f"{name}: {statistics.median(ours):.1f} ms, ratio {statistics.median(ours) / statistics.median(theirs):.0f}")
