#!/usr/bin/python3
"""Frozen run lists for the runs-rules kernel (univariate/uRunsRules), from a model written
separately from the rule texts. There is no runs-rules package among Debian's, so this model is the
peer. Each case is a chart of points (value, sigma) and a centre line; the run lists go to
tests/data/univariate/runs_<case>.csv as rule,first,last rows (point indices, in the order found).

    /usr/bin/python3 scripts/oracles/univariate_runs_model.py   (after univariate_oracle.R)

runs_fixed_h0.csv holds the run lists of the X-bar chart of R's fixed_h0 tables.

Rules, as the rule list words them, with the counting the program pins:
  1 nine of a window of ten on one side (points on the centre skipped, the other side ends it)
  2 six steady steps among seven (equal steps skipped, a turn ends it)
  3 thirteen alternating steps over fourteen points (equal steps skipped)
  4 two of three beyond 2 sigma; 5 four of five beyond 1 sigma; 6 fifteen of fifteen within
    1 sigma; 7 eight of eight beyond 1 sigma. A point whose sigma is not positive has no zones.
"""
import os
import random

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "data", "univariate")


def sign(a, b):
    return (a > b) - (a < b)


def walk_same_direction(directions, need):
    """Counts nonzero directions while they agree; True when the count reaches need."""
    first = next((d for d in directions if d != 0), 0)
    count = 0
    for d in directions:
        if d == 0:
            continue
        if d != first:
            break
        count += 1
    return count >= need


def walk_alternating(directions):
    count, previous = 0, 0
    for d in directions:
        if d == 0:
            continue
        if d == previous:
            break
        previous = d
        count += 1
    return count


def zone(point, cl, k):
    x, s = point
    return s > 0 and abs(x - cl) > k * s


def runs(points, cl):
    xs = [p[0] for p in points]
    n = len(xs)
    found = {r: [] for r in range(1, 8)}
    for i in range(0, n - 9):
        if walk_same_direction([sign(x, cl) for x in xs[i:i + 10]], 9):
            found[1].append((i, i + 8))
    for i in range(1, n - 6):
        steps = [sign(xs[k], xs[k - 1]) for k in range(i, i + 7)]
        if walk_same_direction(steps, 6):
            found[2].append((i - 1, i + 5))
    for j in range(0, n - 13):
        steps = [sign(xs[k], xs[k - 1]) for k in range(j + 1, j + 14)]
        if walk_alternating(steps) == 13:
            found[3].append((j, j + 13))
    for k in range(0, n - 2):
        if sum(zone(p, cl, 2) for p in points[k:k + 3]) >= 2:
            found[4].append((k, k + 2))
    for l in range(0, n - 4):
        if sum(zone(p, cl, 1) for p in points[l:l + 5]) >= 4:
            found[5].append((l, l + 4))
    for m in range(0, n - 14):
        if all(p[1] > 0 and abs(p[0] - cl) < p[1] for p in points[m:m + 15]):
            found[6].append((m, m + 14))
    for b in range(0, n - 7):
        if all(zone(p, cl, 1) for p in points[b:b + 8]):
            found[7].append((b, b + 7))
    return found


def cases():
    rnd = random.Random(500)
    c = {}
    # Nine above and one below, then noise: rule 1 at (0, 8).
    c["shift"] = ([10.5] * 9 + [9.0] + [10.2, 9.8, 10.1, 9.7], 10.0, 1.0)
    # A point on the centre inside ten otherwise above it.
    c["on_centre"] = ([10.4] * 4 + [10.0] + [10.4] * 5 + [9.5], 10.0, 1.0)
    # Nine rows rising strictly, with an equal step in a second trend later.
    c["trend"] = ([1, 2, 3, 4, 5, 6, 7, 8, 9] + [5, 4, 4, 3, 2, 1, 0, -1], 5.0, 10.0)
    # Sixteen points alternating, then a tie that is skipped.
    c["alternating"] = ([10 + (0.5 if i % 2 else -0.5) for i in range(16)] + [10.5, 10.5, 9.5], 10.0, 1.0)
    # Zone patterns: two beyond +2 and -2 sigma within three, four of five beyond 1 sigma,
    # fifteen hugging the centre, eight avoiding zone C on both sides, and points without zones.
    zones = [10, 12.5, 7.4, 10, 11.2, 11.3, 10.1, 11.5, 11.6, 10]
    zones += [10 + 0.1 * ((i % 3) - 1) for i in range(16)]
    zones += [11.5, 8.5, 11.4, 8.6, 11.3, 8.7, 11.2, 8.8, 10]
    sig = [1.0] * len(zones)
    zones += [14, 14, 14]
    sig += [0.0, 0.0, 0.0]
    c["zones"] = (zones, 10.0, sig)
    # A 500-point seeded chart with a drift and changing sigmas.
    xs, ss = [], []
    for i in range(500):
        drift = 0.004 * max(0, i - 300)
        xs.append(round(rnd.gauss(50 + drift, 2), 3))
        ss.append(rnd.choice([0.8, 0.9, 1.0, 1.2]) if i % 37 else 0.0)
    c["seeded500"] = (xs, 50.0, ss)
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (xs, cl, sig) in cases().items():
        sigmas = sig if isinstance(sig, list) else [sig] * len(xs)
        points = list(zip(xs, sigmas))
        with open(os.path.join(OUT, f"runs_{name}_points.csv"), "w") as f:
            f.write(f"x,sigma,centre\n")
            for x, s in points:
                f.write(f"{x!r},{s!r},{cl!r}\n")
        found = runs(points, cl)
        with open(os.path.join(OUT, f"runs_{name}.csv"), "w") as f:
            f.write("rule,first,last\n")
            for r in range(1, 8):
                for a, b in found[r]:
                    f.write(f"{r},{a},{b}\n")


def fixed_chart():
    """The X-bar chart of R's fixed_h0 tables (univariate_oracle.R): each present subgroup's mean
    and sigma about the grand mean; its run lists go to runs_fixed_h0.csv."""
    import csv
    with open(os.path.join(OUT, "fixed_h0_table.csv")) as f:
        points = [(float(r["mean"]), float(r["sigma"])) for r in csv.DictReader(f) if float(r["n"]) > 0]
    with open(os.path.join(OUT, "fixed_h0_summary.csv")) as f:
        cl = next(float(r["value"]) for r in csv.DictReader(f) if r["name"] == "xbarbar")
    found = runs(points, cl)
    with open(os.path.join(OUT, "runs_fixed_h0.csv"), "w") as f:
        f.write("rule,first,last\n")
        for r in range(1, 8):
            for a, b in found[r]:
                f.write(f"{r},{a},{b}\n")


if __name__ == "__main__":
    main()
    fixed_chart()
