#!/usr/bin/env python3
"""Exact results of the hard data sets, frozen in tests/data/numerics/hard_data.txt.

Each data set is built so that its answer is known by construction; every result here is
computed with exact rational arithmetic from the doubles the program reads (each value the
double nearest its decimal text), then rounded once to 17 significant digits. A record gives
the digits the program must keep of it: 13 where sums of squares are formed from data (a
margin of three below a double's), fewer where the fit itself loses digits to the conditioning
of the data (Longley).

Data sets (the tests rebuild the first three from the same rules):
  anova SIZE OFFSET (and its Kruskal-Wallis H): 9 groups of SIZE values; group g has mean MEANS[g]; its first value is
      the mean, then alternately mean - 0.1 and mean + 0.1; every value plus OFFSET. Built
      so that F = SIZE exactly before rounding to doubles.
  spread OFFSET: 1001 values OFFSET + 0.2, then alternately OFFSET + 0.1 and OFFSET + 0.3.
  pairs OFFSET: the spread values beside a copy with every row i % 7 == 3 missing.
  wampler1: y = 1 + x + x^2 + x^3 + x^4 + x^5 on x .. x^5, x = 0..20: an exact fit.
  longley: Employed on the six other columns of the Longley data (written into the table).

Usage: python3 scripts/oracles/hard_data_oracle.py > tests/data/numerics/hard_data.txt
"""
from decimal import Decimal, getcontext
from fractions import Fraction

getcontext().prec = 60

MEANS = [14, 13, 15, 13, 15, 13, 15, 13, 15]  # tenths
ANOVA_SIZES = [21, 201, 2001]
ANOVA_OFFSETS = [0, 10**6, 10**12]
SPREAD_OFFSETS = [0, 10**6, 10**13]
SPREAD_COUNT = 1001
DIGITS = 13

LONGLEY = """\
83.0 234.289 235.6 159.0 107.608 1947 60.323
88.5 259.426 232.5 145.6 108.632 1948 61.122
88.2 258.054 368.2 161.6 109.773 1949 60.171
89.5 284.599 335.1 165.0 110.929 1950 61.187
96.2 328.975 209.9 309.9 112.075 1951 63.221
98.1 346.999 193.2 359.4 113.270 1952 63.639
99.0 365.385 187.0 354.7 115.094 1953 64.989
100.0 363.112 357.8 335.0 116.219 1954 63.761
101.2 397.469 290.4 304.8 117.388 1955 66.019
104.6 419.180 282.2 285.7 118.734 1956 67.857
108.4 442.769 293.6 279.8 120.445 1957 68.169
110.8 444.546 468.1 263.7 121.950 1958 66.513
112.6 482.704 381.3 255.2 123.366 1959 68.655
114.2 502.601 393.1 251.4 125.368 1960 69.564
115.7 518.173 480.6 257.2 127.852 1961 69.331
116.9 554.894 400.7 282.7 130.081 1962 70.551"""


def text_of_tenths(t):
    """The decimal text of t / 10 (t >= 0), as the tests write it before strtod."""
    return f"{t // 10}.{t % 10}"


def as_read(text):
    """The exact value of the double nearest the decimal text."""
    return Fraction(float(text))


def g17(q):
    """A rational as a decimal of 17 significant digits."""
    if q == 0:
        return "0"
    return format(Decimal(q.numerator) / Decimal(q.denominator), ".16e")


def sqrt_of(q):
    return (Decimal(q.numerator) / Decimal(q.denominator)).sqrt()


def anova_group(size, mean_tenths, offset):
    values = [mean_tenths]
    for k in range(1, size):
        values.append(mean_tenths - 1 if k % 2 else mean_tenths + 1)
    return [as_read(text_of_tenths(offset * 10 + v)) for v in values]


def kruskal_wallis(groups):
    """H with the tie correction: 12 / (N (N + 1)) sum R_i^2 / n_i - 3 (N + 1), over C."""
    pool = sorted((x, g) for g, values in enumerate(groups) for x in values)
    n = len(pool)
    rank_sum = [Fraction(0)] * len(groups)
    ties = 0
    i = 0
    while i < n:
        j = i
        while j < n and pool[j][0] == pool[i][0]:
            j += 1
        rank = Fraction(i + 1 + j, 2)
        for q in range(i, j):
            rank_sum[pool[q][1]] += rank
        ties += (j - i) ** 3 - (j - i)
        i = j
    h = Fraction(12, n * (n + 1)) * sum(r * r / len(g) for r, g in zip(rank_sum, groups)) - 3 * (n + 1)
    return h / (1 - Fraction(ties, n ** 3 - n))


def anova_records(size, offset):
    groups = [anova_group(size, m, offset) for m in MEANS]
    counts = [len(g) for g in groups]
    total = sum(counts)
    means = [sum(g) / len(g) for g in groups]
    grand = sum(sum(g) for g in groups) / total
    ss = [sum((x - m) ** 2 for x in g) for g, m in zip(groups, means)]
    ssw = sum(ss)
    ssb = sum(n * (m - grand) ** 2 for n, m in zip(counts, means))
    msb = ssb / (len(groups) - 1)
    msw = ssw / (total - len(groups))
    out = [("SSB", ssb), ("SSW", ssw), ("MSB", msb), ("MSW", msw), ("F", msb / msw)]
    out += [(f"var{g}", ss[g] / (counts[g] - 1)) for g in range(len(groups))]
    out.append(("H", kruskal_wallis(groups)))
    return [f"anova {size} {offset} {name} {g17(v)} {DIGITS}" for name, v in out]


def spread_values(offset):
    tenths = [2] + [1 if k % 2 else 3 for k in range(1, SPREAD_COUNT)]
    return [as_read(text_of_tenths(offset * 10 + t)) for t in tenths]


def spread_records(offset):
    x = spread_values(offset)
    n = len(x)
    mean = sum(x) / n
    m2 = sum((v - mean) ** 2 for v in x)
    m4 = sum((v - mean) ** 4 for v in x)
    var = m2 / (n - 1)
    kurt = Fraction(n * (n + 1), (n - 1) * (n - 2) * (n - 3)) * m4 / (var * var) - Fraction(
        3 * (n - 1) ** 2, (n - 2) * (n - 3))
    lines = [f"spread {offset} mean {g17(mean)} {DIGITS}",
             f"spread {offset} variance {g17(var)} {DIGITS}",
             f"spread {offset} sd {format(sqrt_of(var), '.16e')} {DIGITS}",
             f"spread {offset} kurtosis {g17(kurt)} {DIGITS}"]
    return lines


def pair_records(offset):
    """x the spread values, y the same with every row i % 7 == 3 blank: the pair statistics."""
    x = spread_values(offset)
    keep = [i for i in range(len(x)) if i % 7 != 3]
    n = len(keep)
    sub = [x[i] for i in keep]
    sub_mean = sum(sub) / n
    pair_var = sum((v - sub_mean) ** 2 for v in sub) / (n - 1)
    # Column statistics centre each column on its own mean: x over every row, y over its own.
    x_mean = sum(x) / len(x)
    cross = sum((x[i] - x_mean) * (x[i] - sub_mean) for i in keep) / (n - 1)
    return [f"pairs {offset} variance {g17(pair_var)} {DIGITS}",
            f"pairs {offset} colstats_cov {g17(cross)} {DIGITS}"]


def least_squares(rows, y):
    """Exact least squares with an intercept: coefficients, SSE and SST."""
    design = [[Fraction(1)] + r for r in rows]
    k = len(design[0])
    a = [[sum(d[i] * d[j] for d in design) for j in range(k)] for i in range(k)]
    b = [sum(d[i] * v for d, v in zip(design, y)) for i in range(k)]
    for c in range(k):  # Gauss-Jordan, exact
        p = next(r for r in range(c, k) if a[r][c] != 0)
        a[c], a[p], b[c], b[p] = a[p], a[c], b[p], b[c]
        for r in range(k):
            if r != c and a[r][c] != 0:
                f = a[r][c] / a[c][c]
                a[r] = [u - f * w for u, w in zip(a[r], a[c])]
                b[r] -= f * b[c]
    coef = [b[i] / a[i][i] for i in range(k)]
    fitted = [sum(c * v for c, v in zip(coef, d)) for d in design]
    sse = sum((v - f) ** 2 for v, f in zip(y, fitted))
    mean = sum(y) / len(y)
    sst = sum((v - mean) ** 2 for v in y)
    return coef, sse, sst


def fit_records(name, rows, y, digits):
    coef, sse, sst = least_squares(rows, y)
    n, k = len(y), len(rows[0])
    lines = [f"fit {name} b{i} {g17(c)} {digits}" for i, c in enumerate(coef)]
    lines.append(f"fit {name} SSE {g17(sse)} {digits}")
    lines.append(f"fit {name} SST {g17(sst)} {digits}")
    lines.append(f"fit {name} R2 {g17(1 - sse / sst)} {digits}")
    sd = format(sqrt_of(sse / (n - k - 1)), ".16e") if sse else "0"
    lines.append(f"fit {name} sd {sd} {digits}")
    return lines


def main():
    print("# generated by scripts/oracles/hard_data_oracle.py (exact rational arithmetic)")
    print("# anova SIZE OFFSET QUANTITY EXACT DIGITS | spread OFFSET QUANTITY EXACT DIGITS")
    print("# fit SET QUANTITY EXACT DIGITS (b0 the intercept) | longley Y X1..X6 (columns as in the table)")
    for size in ANOVA_SIZES:
        for offset in ANOVA_OFFSETS:
            print("\n".join(anova_records(size, offset)))
    for offset in SPREAD_OFFSETS:
        print("\n".join(spread_records(offset)))
        print("\n".join(pair_records(offset)))
    xs = list(range(21))
    rows = [[Fraction(x) ** p for p in range(1, 6)] for x in xs]
    y = [sum(Fraction(x) ** p for p in range(6)) for x in xs]
    print("\n".join(fit_records("wampler1", rows, y, DIGITS)))
    data = [line.split() for line in LONGLEY.splitlines()]
    for r in data:
        print("longley " + " ".join([r[6]] + r[:6]))
    rows = [[as_read(v) for v in r[:6]] for r in data]
    y = [as_read(r[6]) for r in data]
    print("\n".join(fit_records("longley", rows, y, 10)))


if __name__ == "__main__":
    main()
