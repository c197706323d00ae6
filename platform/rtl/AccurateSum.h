// Sums that keep every bit of a double: a compensated sum in extended precision, and the sums of
// deviations about a first mean from which the exact mean and the central sums follow (the
// corrected two-pass formulas). Every mean, sum of squares and cross product formed from data goes
// through these, so values far from zero keep the digits of their spread. Header only, Qt-free.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace korb {

using Extended = long double;

// A compensated sum in extended precision (Neumaier's form of Kahan summation): the running sum
// and the rounding error of each addition are kept apart. A sum of doubles comes out exact to well
// beyond a double's last bit, whatever the order and cancellation of its terms; an infinite or NaN
// term gives an infinite or NaN sum.
class TAccurateSum {
public:
    void Add(Extended x) {
        const Extended t = sum_ + x;
        if (std::fabs(sum_) >= std::fabs(x)) carry_ += (sum_ - t) + x;
        else carry_ += (x - t) + sum_;
        sum_ = t;
    }
    Extended Value() const { return std::isfinite(sum_) ? sum_ + carry_ : sum_; }

private:
    Extended sum_ = 0, carry_ = 0;
};

inline Extended AccurateSumOf(std::span<const double> values) {
    TAccurateSum s;
    for (double v : values) s.Add(v);
    return s.Value();
}

// The first estimate of a mean: the compensated sum over the count (0 without values). Within an
// extended rounding of the true mean; TCentredSums about it supply the rest.
inline Extended FirstMean(std::span<const double> values) {
    return values.empty() ? 0 : AccurateSumOf(values) / static_cast<Extended>(values.size());
}

// The central sums of n values from the sums S1..S4 of the powers of their deviations d = x - base
// about any base near the mean: with c = S1 / n the exact mean is base + c, and
//   sum (x - mean)^2 = S2 - c S1,  sum (x - mean)^3 = S3 - 3c S2 + 2n c^3,
//   sum (x - mean)^4 = S4 - 4c S3 + 6c^2 S2 - 3n c^4,  sum (x - mx)(y - my) = Sxy - cx Sy.
// c is of the order of the base's rounding, so the corrections are tiny and cancel nothing; the
// sum of squares is never below 0.
inline Extended CentralSum2(Extended n, Extended s1, Extended s2) {
    if (!(n > 0)) return 0;
    const Extended r = s2 - s1 / n * s1;
    return (r > 0 || std::isnan(r)) ? r : 0;
}
inline Extended CentralSum3(Extended n, Extended s1, Extended s2, Extended s3) {
    if (!(n > 0)) return 0;
    const Extended c = s1 / n;
    return s3 - 3 * c * s2 + 2 * n * c * c * c;
}
inline Extended CentralSum4(Extended n, Extended s1, Extended s2, Extended s3, Extended s4) {
    if (!(n > 0)) return 0;
    const Extended c = s1 / n;
    return s4 - 4 * c * s3 + 6 * c * c * s2 - 3 * n * c * c * c * c;
}
inline Extended CentralCross(Extended n, Extended sx, Extended sy, Extended sxy) {
    return n > 0 ? sxy - sx / n * sy : 0;
}

// The square root of an extended sum of squares (a variance) as a double: the root of the value
// rounded to a double, as if doubles had no bounds on their exponent. Ordinary results keep every
// bit; a variance beyond the range of doubles (a spread beyond 1e154 or below 1e-154) still has
// its root, through an even power of two (exactly).
inline double RootOfExtended(Extended v) {
    const bool inRange = v >= std::numeric_limits<double>::min() && v <= std::numeric_limits<double>::max();
    if (inRange || !(v > 0) || !std::isfinite(v)) return std::sqrt(static_cast<double>(v));
    const int e = std::ilogb(v) & ~1;
    return std::ldexp(std::sqrt(static_cast<double>(std::ldexp(v, -e))), e / 2);
}

// What a screen shows in place of a result that cannot be a finite number (a variance of a
// spread beyond 1e154, a limit beyond the largest double): words, never "INF" or "NAN".
inline const char* NonFiniteInWords(double v) {
    return std::isnan(v) ? "not computable" : "beyond the range of numbers";
}

// The power of two near the size of a spread: deviations divided by it (exactly, being a power
// of two) square and sum without overflow however large the spread, and every rounding on the
// way is the one the unscaled sums would make, so results of ordinary data keep every bit.
// 0 where no scaling is needed (a spread from 2^-200 to 2^200, whose fourth powers summed stay
// normal doubles) and for a spread of 0, infinite or NaN. Never below -1022: the factor 2^-e that
// callers scale by must itself be a double, and a subnormal spread (below 2^-1022) times 2^1022
// is at most 1.
inline int SpreadExponent(double spread) {
    constexpr double kLow = 0x1p-200, kHigh = 0x1p200;
    if (!(spread > 0) || (spread >= kLow && spread <= kHigh) || !std::isfinite(spread)) return 0;
    return std::max(std::ilogb(spread), -1022);
}

// A mean kept as an extended base plus a small shift: twice the digits of an extended number, so
// that differences of means far from zero (a between-groups sum of squares) keep theirs.
struct TExactMean {
    Extended Base = 0, Shift = 0;
    Extended Value() const { return Base + Shift; }
    // The mean minus another, the bases subtracted first (exact when they are close).
    Extended Minus(const TExactMean& o) const { return (Base - o.Base) + (Shift - o.Shift); }
};

// A mean for loops that stay in doubles: a value of the data (Origin) plus the mean's offset from
// it, so that (x - Origin) - Offset is x's deviation to within a rounding of the spread however
// far from zero the data lie (a mean rounded to a double is not: its rounding enters every
// square of a spread a few units of its last place wide).
struct TDoubleCentre {
    double Origin = 0, Offset = 0;
    double Deviation(double x) const { return (x - Origin) - Offset; }
    double Mean() const { return Origin + Offset; }
};

// Mean and sum of squared deviations of values in two passes: the compensated first mean, then the
// deviations about it.
struct TCentredMoments {
    int64_t Count = 0;
    TExactMean Mean;
    Extended SumOfSquares = 0;  // about the exact mean
};

inline TCentredMoments CentredMoments(std::span<const double> values) {
    TCentredMoments m;
    m.Count = static_cast<int64_t>(values.size());
    if (values.empty()) return m;
    const Extended base = FirstMean(values);
    Extended s1 = 0, s2 = 0;
    for (double v : values) {
        const Extended d = v - base;
        s1 += d;
        s2 += d * d;
    }
    const Extended n = static_cast<Extended>(m.Count);
    m.Mean = {base, s1 / n};
    m.SumOfSquares = CentralSum2(n, s1, s2);
    return m;
}

}  // namespace korb
