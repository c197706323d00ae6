#!/usr/bin/python3
"""Frozen natural logarithms for platform/rtl's ExtendedLn.

Each ln(x) is computed here with Python's decimal module to 60 digits from the exact binary value
of x, independently of the program's arithmetic, and written as two doubles: hi, the double
nearest ln(x), and lo, the double nearest ln(x) - hi (hi + lo is within 2^-106 of ln(x)
relatively). The tests hold the fast path's double-double approximation and the extended-precision
log against them. The arguments: next to 1 at every scale, next to the boundaries of the fast
path's table entries (bit patterns 0x3FE5F00000000000 + i * 2^45) at several exponents, powers of
two, and random positive normal doubles.
Regenerate from the repository root with:   /usr/bin/python3 scripts/oracles/ln_oracle.py

tests/data/rtl/ln.txt, one case per line, fields separated by blanks, doubles in C99
hexadecimal notation (exact):
  X  HI  LO
"""
import decimal
import random
import struct

decimal.getcontext().prec = 60
D = decimal.Decimal
OUT = "tests/data/rtl/ln.txt"


def from_bits(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def to_bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def arguments():
    rng = random.Random(20261212)
    xs = []
    for k in range(1, 33):  # the doubles right next to 1
        xs += [from_bits(to_bits(1.0) + k), from_bits(to_bits(1.0) - k)]
    for e in range(1, 60):  # 1 +- 2^-e, and random offsets of that size
        xs += [1.0 + 2.0 ** -e, 1.0 - 2.0 ** -e]
        xs += [1.0 + rng.uniform(-1, 1) * 2.0 ** -e for _ in range(4)]
    base = 0x3FE5F00000000000
    for i in range(129):  # both sides of every boundary of the table's entries
        for exponent in (-1021, 0, 1, 700):
            edge = base + (i << 45) + (exponent << 52)
            for off in (-1, 0, 1):
                xs.append(from_bits(edge + off))
            xs.append(from_bits(edge + rng.randrange(-(1 << 44), 1 << 44)))
    xs += [2.0 ** e for e in range(-1022, 1024, 7)]
    for _ in range(800):  # any positive normal
        xs.append(from_bits(rng.randrange(0x0010000000000000, 0x7FF0000000000000)))
    xs += [rng.uniform(0, 3) for _ in range(300)]
    return [x for x in xs if x > 0 and x != 1.0]


def main():
    with open(OUT, "w") as f:
        for x in arguments():
            ln = D(x).ln()
            hi = float(ln)
            lo = float(ln - D(hi))
            f.write("%s %s %s\n" % (float.hex(x), float.hex(hi), float.hex(lo)))


if __name__ == "__main__":
    main()
