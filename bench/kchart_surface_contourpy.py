#!/usr/bin/python3
"""Side-by-side reference for bench_kchart_surface: contourpy's lines of 10 evenly spaced levels
on the same 90 x 90 grid (serial algorithm). Prints milliseconds (best of 20)."""
import time

import contourpy
import numpy as np

u = np.arange(90) / 89.0 * 6 - 3
U, V = np.meshgrid(u, u)
Y = np.sin(U) * np.cos(V) * 3 + U * V * 0.3 + np.exp(-(U * U + V * V))
lo, hi = Y.min(), Y.max()
levels = [lo + (hi - lo) * (i + 0.5) / 10 for i in range(10)]
x = np.arange(90, dtype=float)


def run():
    gen = contourpy.contour_generator(x, x, Y, name="serial", line_type="Separate")
    return sum(len(gen.lines(level)) for level in levels)


best = float("inf")
for _ in range(20):
    t = time.perf_counter()
    run()
    best = min(best, time.perf_counter() - t)
print(f"contourpy 10 levels on 90 x 90: {best * 1000:.2f} ms")
