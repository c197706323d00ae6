#!/usr/bin/env python3
"""Second transcription of the Shapiro-Wilk W weights and probability (AS 181, Royston 1982,
with the AS 177 normal scores and the AS 111 quantile), written independently of the C++
kernel to catch slips in either. Writes tests/data/univariate/normality/as181.csv: per case
the sample size, W, the first two weights, Eps and the probability of W; and
tests/data/univariate/normality/as181_samples.csv: W and its probability for every sample of
samples.csv with at least 4 values (the weights above on the sorted values; the mean and the sum
of squares in exact rational arithmetic on the doubles the samples parse to); and
tests/data/univariate/screens/as181_groups.csv: the same for the groups "a", "b" and "c&d" of Lot
(letter case aside) over the present values of Value in tests/data/univariate/screens/data.csv.
Run from the repository root: python3 scripts/oracles/swilk_as181.py"""
import csv
import math
from fractions import Fraction

SMALL = {3: [0.70710678], 4: [0.6869, 0.1678], 5: [0.6647, 0.2412], 6: [0.6431, 0.2806, 0.0875]}
# AS 177 rows i = 1..4: eps, dl1, dl2, gam, lam
ROWS = [(0.419885, 0.112063, 0.080122, 0.474798, 0.282765),
        (0.450536, 0.121770, 0.111348, 0.469051, 0.304856),
        (0.456936, 0.239299, -0.211867, 0.208597, 0.407708),
        (0.468488, 0.215159, -0.115049, 0.259784, 0.414093)]
BB, DD, B1 = -0.283833, -0.106136, 0.5641896
CORR = [(9.5, -6195, 93380), (28.7, -9569, 175160), (1.9, -6728, 410400), (0.0, -17614, 2157000),
        (-7.0, -8278, 2376000), (-6.2, -3570, 2065000), (-1.6, 1075, 2065000)]


def ppnd(p):
    """AS 111."""
    a = (2.50662823884, -18.61500062529, 41.39119773534, -25.44106049637)
    b = (-8.47351093090, 23.08336743743, -21.06224101826, 3.13082909833)
    c = (-2.78718931138, -2.29796479134, 4.85014127135, 2.32121276858)
    d = (3.54388924762, 1.63706781897)
    q = p - 0.5
    if abs(q) <= 0.42:
        r = q * q
        num = q * (((a[3] * r + a[2]) * r + a[1]) * r + a[0])
        return num / ((((b[3] * r + b[2]) * r + b[1]) * r + b[0]) * r + 1.0)
    r = min(p, 1.0 - p)
    r = math.sqrt(-math.log(r))
    v = (((c[3] * r + c[2]) * r + c[1]) * r + c[0]) / ((d[1] * r + d[0]) * r + 1.0)
    return -v if q < 0 else v


def correc(i, n):
    if i * n == 4:
        return 1.9e-5
    if i < 1 or i > 7 or (i != 4 and n > 20) or (i == 4 and n > 40):
        return 0.0
    x = 1.0 / (n * n)
    c1, c2, c3 = CORR[i - 1]
    return (c1 + x * (c2 + x * c3)) * 1e-6


def nscor2(n, n2):
    """AS 177: the n2 largest expected normal order statistics."""
    s = []
    for i in range(1, n2 + 1):
        e, l1, l2, g, lam = ROWS[min(i, 4) - 1]
        if i >= 4:
            lam = lam + BB / (i + DD)
        e1 = (i - e) / (n + g)
        e2 = e1 ** lam
        s.append(-ppnd(e1 + e2 * (l1 + e2 * l2) / n - correc(i, n)))
    return s


def weights(n):
    n2 = n // 2
    if n <= 6:
        a = SMALL[n][:n2]
    else:
        a = nscor2(n, n2)
        sa = 8.0 * sum(v * v for v in a[1:])
        an = n - 1.0 if n <= 20 else float(n)
        a1sq = math.exp(math.log(6 * an + 7) - math.log(6 * an + 13)
                        + 0.5 * (1 + (an - 2) * math.log(an + 1) - (an - 1) * math.log(an + 2)))
        a1star = sa / (1.0 / a1sq - 2.0)
        sa = math.sqrt(sa + 2.0 * a1star)
        a = [math.sqrt(a1star) / sa] + [2.0 * v / sa for v in a[1:]]
    return a, a[0] ** 2 / (1.0 - 1.0 / n)


def poly(c, x):
    return sum(cj * x ** j for j, cj in enumerate(c))


def prob(n, eps, w):
    if n >= 7:
        if n <= 20:
            x = math.log(n) - 3
            lam = poly((0.118898, 0.133414, 0.327907), x)
            m = math.exp(poly((-0.37542, -0.492145, -1.124332, -0.199422), x))
            s = math.exp(poly((-3.15805, 0.729399, 3.01855, 1.558776), x))
        else:
            x = math.log(n) - 5
            lam = poly((0.480385, 0.318828, 0.0, -0.0241665, 0.00879701, 0.002989646), x)
            m = math.exp(poly((-1.91487, -1.37888, -0.04183209, 0.1066339, -0.03513666, -0.01504614), x))
            s = math.exp(poly((-3.73538, -1.015807, -0.331885, 0.1773538, -0.01638782, -0.03215018,
                               0.003852646), x))
        z = ((1 - w) ** lam - m) / s
        return 0.5 * math.erfc(z / math.sqrt(2))
    if w <= eps:
        return 0.0
    w1 = w
    if n > 3:
        c1 = {4: (-1.26233, 1.87969, 0.0649583, -0.0475604, -0.0139682),
              5: (-2.28135, 2.26186, 0.0, 0.0, -0.00865763),
              6: (-3.30623, 2.76287, -0.83484, 1.20857, -0.50759)}[n]
        c2 = {4: (-0.287696, 1.78953, -0.180114), 5: (-1.63638, 5.60924, -3.63738, 1.08439),
              6: (-5.991908, 21.04575, -24.58061, 13.78661, -2.835295)}[n]
        lo, hi = {4: (-3.8, 8.6), 5: (-3.0, 5.8), 6: (-1.0, 5.4)}[n]
        y = math.log((w - eps) / (1 - w))
        if y < lo:
            return 0.0
        if y < 1.4:
            w1 = math.exp(poly(c1, y))
        else:
            if y > hi:
                return 1.0
            w1 = math.exp(math.exp(poly(c2, math.log(y))))
        w1 = (w1 + 0.75) / (1 + w1)
    return 1.90985932 * (math.atan(math.sqrt(w1 / (1 - w1))) - 1.04719755)


rows = ["n,w,a1,a2,eps,p"]
cases = []
for n in (3, 4, 5, 6):
    _, eps = weights(n)
    ws = [eps, eps + 1e-4, 0.8, 0.9, 0.95, 0.99, 0.999, 0.99999]
    if n > 3:
        lo, hi = {4: (-3.8, 8.6), 5: (-3.0, 5.8), 6: (-1.0, 5.4)}[n]
        for y in (lo - 0.01, lo + 0.01, 1.39, 1.41, hi - 0.01, hi + 0.01):
            ws.append((eps + math.exp(y)) / (1 + math.exp(y)))
    cases += [(n, w) for w in ws]
for n in (7, 8, 12, 20, 21, 30, 50, 100, 500, 1999, 2000):
    cases += [(n, w) for w in (0.7, 0.85, 0.9, 0.95, 0.98, 0.995)]
for n, w in cases:
    a, eps = weights(n)
    a2 = a[1] if len(a) > 1 else 0.0
    rows.append("%d,%.17g,%.17g,%.17g,%.17g,%.17g" % (n, w, a[0], a2, eps, prob(n, eps, w)))
with open("tests/data/univariate/normality/as181.csv", "w") as f:
    f.write("\n".join(rows) + "\n")


def sample_w(values):
    """W and its probability for one sample, as the test on the sorted values defines them."""
    x = sorted(values)
    n = len(x)
    a, eps = weights(n)
    exact = [Fraction(v) for v in x]
    mean = sum(exact) / n
    ss = sum((v - mean) ** 2 for v in exact)
    num = sum(Fraction(a[i]) * (exact[n - 1 - i] - exact[i]) for i in range(n // 2))
    w = float(num * num / ss)
    if w >= 1:
        return 1.0, 1.0
    return w, prob(n, eps, w)


out = ["name,n,w,p"]
with open("tests/data/univariate/normality/samples.csv") as f:
    for row in csv.DictReader(f):
        values = [float(v) for v in row["values"].split()]
        if len(values) < 4:
            continue
        w, p = sample_w(values)
        out.append("%s,%d,%.17g,%.17g" % (row["name"], len(values), w, p))
with open("tests/data/univariate/normality/as181_samples.csv", "w") as f:
    f.write("\n".join(out) + "\n")

out = ["name,n,w,p"]
groups = {"a": [], "b": [], "cd": []}
with open("tests/data/univariate/screens/data.csv") as f:
    for row in csv.DictReader(f):
        key = row["Lot"].lower().replace("&", "")
        if key in groups and row["Value"] != "":
            groups[key].append(float(row["Value"]))
for name, values in groups.items():
    w, p = sample_w(values)
    out.append("%s,%d,%.17g,%.17g" % (name, len(values), w, p))
with open("tests/data/univariate/screens/as181_groups.csv", "w") as f:
    f.write("\n".join(out) + "\n")
