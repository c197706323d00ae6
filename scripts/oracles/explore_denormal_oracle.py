#!/usr/bin/python3
"""Exact results for a column of subnormal values (each a multiple k of 2^-1074, the smallest
double, near 2e-323) beside an ordinary column, frozen in
tests/data/univariate/explore/explore_denormal.csv for the exploratory statistics test.

Everything is computed with exact rational arithmetic from the values as doubles hold them; a
result that a double holds is rounded to the nearest multiple of 2^-1074 (the spacing of the
subnormal doubles), written as that multiple; skewness and kurtosis (the adjusted Fisher-Pearson
estimators, free of scale) to 17 significant digits; the variance of the subnormal column
(about 1e-646, below every double) is written as its exponent of ten only.

Usage: /usr/bin/python3 scripts/oracles/explore_denormal_oracle.py
"""
import csv
import os
from decimal import Decimal, getcontext
from fractions import Fraction

getcontext().prec = 60
ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "tests", "data", "univariate", "explore", "explore_denormal.csv")

K = [4, 5, 4, 6, 4, 5, 7, 4, 5]          # column A: k * 2^-1074
B = [1, 2, 3, 4, 5, 6, 7, 8, 10]         # column B: ordinary values
UNIT = Fraction(1, 2 ** 1074)


def nearest_multiple(x):
    """x / 2^-1074 rounded to the nearest integer, ties to even (as doubles round)."""
    q = x / UNIT
    fl = q.numerator // q.denominator
    rest = q - fl
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and fl % 2 == 1):
        fl += 1
    return fl


def sqrt_fraction(x):
    return Decimal(x.numerator).sqrt() / Decimal(x.denominator).sqrt()


def moments(values):
    n = len(values)
    mean = Fraction(sum(values), n)
    d = [Fraction(v) - mean for v in values]
    m2 = sum(x * x for x in d)
    m3 = sum(x ** 3 for x in d)
    m4 = sum(x ** 4 for x in d)
    var = m2 / (n - 1)
    sd = sqrt_fraction(var)
    skew = Decimal(m3.numerator) / Decimal(m3.denominator) / sd ** 3 * n / ((n - 1) * (n - 2))
    kurt = (Decimal((m4 / (var * var)).numerator) / Decimal((m4 / (var * var)).denominator)
            * n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) - Decimal(3 * (n - 1) ** 2) / ((n - 2) * (n - 3)))
    return mean, var, sd, skew, kurt


def main():
    mean, var, sd, skew, kurt = moments(K)
    n = len(K)
    kmean = Fraction(sum(K), n)
    cov = sum((Fraction(k) - kmean) * (Fraction(b) - Fraction(sum(B), n)) for k, b in zip(K, B)) / (n - 1)
    var_a = var * UNIT * UNIT
    exponent = len(str(var_a.denominator // var_a.numerator)) - 1  # var_a is about 10^-exponent
    with open(OUT, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["what", "value"])
        w.writerow(["k"] + [" ".join(str(k) for k in K)])
        w.writerow(["b"] + [" ".join(str(b) for b in B)])
        w.writerow(["mean_multiple", nearest_multiple(mean * UNIT)])
        w.writerow(["sd_multiple", nearest_multiple(Fraction(sd) * UNIT)])
        w.writerow(["cov_ab_multiple", nearest_multiple(cov * UNIT)])
        w.writerow(["skew", "%.17g" % float(skew)])
        w.writerow(["kurt", "%.17g" % float(kurt)])
        w.writerow(["var_a_below_ten_to_minus", exponent])


main()
