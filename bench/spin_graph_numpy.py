#!/usr/bin/python3
"""Side-by-side reference for bench_spin_graph: the same 1,000,000-point cloud projected with
one 4 x 4 matrix and truncated, and prepared (three medians by sorting, standardisation and
the ranges). Prints milliseconds (best of 3)."""
import time

import numpy as np

rng = np.random.default_rng(42)
n = 1_000_000
p = np.c_[rng.normal(size=n), 2 * rng.normal(size=n) + 5, rng.normal(size=n) - 3]
m = np.eye(4)
m[:3, :3] = np.linalg.qr(rng.normal(size=(3, 3)))[0] * 200
m[:2, 3] = [400, 300]


def project():
    h = p @ m[:3, :3].T + m[:3, 3]
    return np.trunc(h[:, :2]).astype(np.int32)


def prepare():
    centre = np.array([np.sort(p[:, k])[n // 2] for k in range(3)])
    mean = p.mean(axis=0)
    sd = np.sqrt((np.sum(p * p, axis=0) - np.sum(p, axis=0) ** 2 / n) / (n - 1))
    sd[sd == 0] = 1
    q = (p - mean) / sd
    extent = (q.max(axis=0) - q.min(axis=0)).max()
    return (centre - mean) / sd, extent


def best(f):
    times = []
    for _ in range(3):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times) * 1000


print(f"numpy project 1,000,000 points: {best(project):.1f} ms")
print(f"numpy prepare 1,000,000 points (standardised): {best(prepare):.1f} ms")
