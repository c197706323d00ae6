#!/usr/bin/python3
"""Freeze projections of the spin plot and of the chart's 3-D view, computed with numpy.

Writes tests/data/charts/spin3d/spin_projection.csv and view3d_projection.csv. Run from the
repository root: /usr/bin/python3 scripts/oracles/spin3d_projection.py

Spin plot: centre = per-axis upper median (first point below 3 points); standardised data use
the mean and the sample deviation (0 counts as 1); Extent = largest range (1 when 0);
M = T * S * View * Base with S = diag(s, -s, 16 s / W), s = min(W, H) * 0.7 / Extent, T moving
to the rectangle's integer centre; View built by pre-multiplying Ry and Rx; positions truncated.

Chart 3-D view: a point (x, y, z) of a plot rectangle turned about the box's centre by Ry(rotation)
then Rx(elevation), divided by the distance from an eye standing at diagonal * 100 / perspective
+ depth / 2 in front, scaled by zoom about the plot's centre, then offset; the orthogonal view
shears z by 1/sqrt(2) up and to the right.
"""
import csv
import math
import os

import numpy as np

OUT = os.path.join("tests", "data", "charts", "spin3d")


def rx(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[1, 0, 0, 0], [0, c, s, 0], [0, -s, c, 0], [0, 0, 0, 1]], dtype=float)


def ry(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, 0, -s, 0], [0, 1, 0, 0], [s, 0, c, 0], [0, 0, 0, 1]], dtype=float)


def spin_case(points, standardized, turns, rect):
    p = np.array(points, dtype=float)
    n = len(p)
    if n < 3:
        centre = p[0].copy()
    else:
        centre = np.array([np.sort(p[:, k])[n // 2] for k in range(3)])
    coords = p.copy()
    if standardized and n >= 2:
        m = p.mean(axis=0)
        sd = np.sqrt(np.maximum((np.sum(p * p, axis=0) - np.sum(p, axis=0) ** 2 / n) / (n - 1), 0))
        sd[sd == 0] = 1
        coords = (p - m) / sd
        centre = (centre - m) / sd
    rng = coords.max(axis=0) - coords.min(axis=0)
    extent = rng.max() or 1.0
    view = np.eye(4)
    for axis, a in turns:
        view = (ry(a) if axis == "Y" else rx(a)) @ view
    base = np.eye(4)
    base[:3, 3] = -centre
    left, top, right, bottom = rect
    w, h = right - left, bottom - top
    s = min(w, h) * 0.7 / extent
    scale = np.diag([s, -s, 16 * s / w, 1])
    t = np.eye(4)
    t[0, 3] = (left + right) // 2
    t[1, 3] = (top + bottom) // 2
    m = t @ scale @ view @ base
    h4 = np.c_[coords, np.ones(n)] @ m.T
    return h4[:, 0], h4[:, 1]


def write_spin():
    rng = np.random.default_rng(20261212)
    cases = [
        ("cloud", rng.normal(size=(40, 3)) * [1, 3, 0.5] + [2, -1, 7], False,
         [("Y", 0.3), ("X", -0.7), ("Y", math.pi / 32)], (0, 0, 800, 600)),
        ("standardized", rng.normal(size=(25, 3)) * [10, 0.1, 4], True,
         [("X", 1.1), ("Y", -2.0)], (10, 20, 410, 320)),
        ("flat z", np.c_[rng.uniform(0, 5, 12), rng.uniform(-2, 2, 12), np.full(12, 3.0)], True,
         [("Y", 0.5)], (0, 0, 300, 500)),
        ("two points", np.array([[1.0, 2, 3], [4, 8, 5]]), False, [("X", 0.2)], (0, 0, 200, 200)),
    ]
    with open(os.path.join(OUT, "spin_projection.csv"), "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["case", "standardized", "turns", "left", "top", "right", "bottom",
                    "x", "y", "z", "px", "py"])
        for name, pts, std, turns, rect in cases:
            xs, ys = spin_case(pts, std, turns, rect)
            spec = " ".join(f"{a}{v!r}" for a, v in turns)
            for p, x, y in zip(pts, xs, ys):
                w.writerow([name, int(std), spec, *rect, *(repr(float(v)) for v in p), repr(float(x)), repr(float(y))])


def view_case(plot, depth_percent, orthogonal, rotation, elevation, perspective, zoom, dx, dy, pts):
    left, top, width, height = plot
    depth = int(min(width, height) * depth_percent // 100)
    cx, cy, cz = left + width / 2, top + height / 2, depth / 2
    out = []
    for x, y, z in pts:
        px, py = x - cx, y - cy
        if orthogonal:
            px, py = px + z / math.sqrt(2), py - z / math.sqrt(2)
        else:
            turn = rx(math.radians(elevation))[:3, :3] @ ry(math.radians(rotation))[:3, :3]
            r = turn @ np.array([px, py, z - cz])
            px, py = r[0], r[1]
            if perspective > 0:
                eye = math.sqrt(width ** 2 + height ** 2 + depth ** 2) * 100 / perspective + cz
                dist = eye + r[2]
                if dist <= 1e-6 * eye:
                    out.append(None)
                    continue
                f = (eye - cz) / dist
                px, py = px * f, py * f
        out.append((cx + dx + zoom / 100 * px, cy + dy + zoom / 100 * py))
    return depth, out


def write_view():
    rng = np.random.default_rng(7)
    plot = (40, 30, 500, 360)
    pts = np.c_[rng.uniform(40, 540, 8), rng.uniform(30, 390, 8), rng.uniform(0, 360, 8)]
    views = [
        ("orthogonal", 100, True, 0, 0, 0, 100, 0, 0),
        ("orthogonal zoomed", 40, True, 0, 0, 0, 70, 12, -5),
        ("turned", 100, False, 345, 345, 0, 100, 0, 0),
        ("perspective", 100, False, 30, 20, 40, 70, 0, 0),
        ("steep", 60, False, 200, 75, 100, 130, -20, 8),
    ]
    with open(os.path.join(OUT, "view3d_projection.csv"), "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["view", "depthPercent", "orthogonal", "rotation", "elevation", "perspective", "zoom",
                    "horizOffset", "vertOffset", "depth", "x", "y", "z", "sx", "sy"])
        for name, dp, orth, rot, elev, persp, zoom, dx, dy in views:
            depth, out = view_case(plot, dp, orth, rot, elev, persp, zoom, dx, dy, pts)
            for p, o in zip(pts, out):
                sx, sy = ("", "") if o is None else (repr(float(o[0])), repr(float(o[1])))
                w.writerow([name, dp, int(orth), rot, elev, persp, zoom, dx, dy, depth,
                            *(repr(float(v)) for v in p), sx, sy])


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write_spin()
    write_view()
