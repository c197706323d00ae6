#!/usr/bin/python3
"""Freeze contour crossings of a grid, computed by contourpy, for the contour series' tests.

Writes tests/data/charts/spin3d/contour_grid.csv (the grid's X, Z and height Y) and
contour_crossings.csv (for each of the series' default 10 levels, evenly spaced at
lo + (hi - lo) * (i + 0.5) / 10, every point where contourpy's lines cross a grid edge).
Run from the repository root: /usr/bin/python3 scripts/oracles/spin3d_contour.py
"""
import csv
import os

import contourpy
import numpy as np

OUT = os.path.join("tests", "data", "charts", "spin3d")


def main():
    rng = np.random.default_rng(1212)
    xs = np.array([0.0, 1.0, 2.5, 3.0, 4.5, 6.0, 7.0])      # irregular spacing
    zs = np.array([-2.0, -1.0, 0.5, 1.0, 3.0, 3.5])
    X, Z = np.meshgrid(xs, zs)
    # A saddle, a bump and noise: crossings on every kind of cell edge.
    Y = (X - 3.5) * (Z - 0.7) + 4 * np.exp(-((X - 5.5) ** 2 + (Z - 2.5) ** 2)) + rng.normal(0, 0.3, X.shape)
    lo, hi = Y.min(), Y.max()
    levels = [lo + (hi - lo) * (i + 0.5) / 10 for i in range(10)]
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "contour_grid.csv"), "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["x", "z", "y"])
        for r in range(len(zs)):
            for c in range(len(xs)):
                w.writerow([repr(float(xs[c])), repr(float(zs[r])), repr(float(Y[r, c]))])
    gen = contourpy.contour_generator(xs, zs, Y, name="serial", line_type="Separate")
    with open(os.path.join(OUT, "contour_crossings.csv"), "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["level", "x", "z"])
        for k, level in enumerate(levels):
            points = set()
            for line in gen.lines(level):
                for x, z in line:
                    points.add((round(float(x), 9), round(float(z), 9)))
            for x, z in sorted(points):
                w.writerow([k, repr(x), repr(z)])


if __name__ == "__main__":
    main()
