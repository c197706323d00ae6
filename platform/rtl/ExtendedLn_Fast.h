// The fast path of ExtendedLn (ExtendedLn.cpp states the method and its error bounds): the
// approximation it decides from and the decision. Inline so that the vectorised loop in
// ExtendedLn.cpp takes them in; the error-free sums and products need contraction off, which the
// build sets for every file.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/rtl/ExtendedLn_Table.h"

namespace korb::extended_ln {

constexpr uint64_t kMinNormal = 0x0010000000000000;   // 2^-1022
constexpr uint64_t kNormalSpan = 0x7FE0000000000000;  // positive normal: bits - kMinNormal below
constexpr uint64_t kExponent = 0x7FF0000000000000;
constexpr uint64_t kMantissa = 0x000FFFFFFFFFFFFF;
constexpr uint64_t kLead26 = ~uint64_t(0x7FFFFFF);  // keeps 26 significant bits
constexpr uint64_t kTwo52Bits = 0x4338000000000000;   // 1.5 * 2^52: small integers in its low bits
constexpr double kTwo52 = 0x1.8p52;

inline double fromBits(uint64_t b) { return std::bit_cast<double>(b); }
inline uint64_t toBits(double x) { return std::bit_cast<uint64_t>(x); }

// hi + lo ~ ln x for a positive normal x (|lo| <= half a unit in hi's last place).
inline double approximation(double x, double& lo) {
    const uint64_t ix = toBits(x);
    const uint64_t t = ix - kBase;
    // k = t >> 52 as a signed number, taken from the low 12 bits of the logical shift (k lies
    // in [-1023, 1024]): the form vector units have for 64-bit lanes.
    const double kd = fromBits(kTwo52Bits | ((t >> 52) ^ 0x800)) - (kTwo52 + 2048.0);
    const uint64_t i = (t >> kIndexShift) % kEntries;
    const double z = fromBits(ix - (t & 0xFFF0000000000000));
    const double inv = kInv[i];

    // r = z inv - 1 = rh + rl exactly: zh inv (26 by 26 bits) is exact and within a factor 2
    // of 1, zl inv (27 by 26 bits) is exact, and their sum is split by TwoSum.
    const double zh = fromBits(toBits(z) & kLead26);
    const double zl = z - zh;
    const double d = zh * inv - 1.0;
    const double p = zl * inv;
    const double rh = d + p;
    const double pv = rh - d;
    const double rl = (d - (rh - pv)) + (p - pv);

    // ln(1 + r) = rh - rh^2/2 + rh^3 P(rh) + rl (1 - rh): rh^2 as sh + sl, rh - sh/2 as ah + al.
    const double hh = fromBits(toBits(rh) & kLead26);
    const double hl = rh - hh;
    const double sh = rh * rh;
    const double sl = ((hh * hh - sh) + 2.0 * hh * hl) + hl * hl;
    const double ah = rh - 0.5 * sh;
    const double al = (rh - ah) - 0.5 * sh;
    const double p6 = 1.0 / 7 + rh * (-0.125 + rh * (1.0 / 9));
    const double poly = 1.0 / 3 + rh * (-0.25 + rh * (0.2 + rh * (-1.0 / 6 + rh * p6)));
    const double tail = al + (rh * sh * poly + (rl * (1.0 - rh) - 0.5 * sl));

    // + k ln2 - ln(inv). k ln2hi is exact (11 by 42 bits) and outweighs the table value unless
    // k = 0, where the fast sum is exact too.
    const double kh = kd * kLn2Hi;
    const double s1 = kh + kLnHi[i];
    const double e1 = kLnHi[i] - (s1 - kh);
    const double s2 = s1 + ah;
    const double bv = s2 - s1;
    const double e2 = (s1 - (s2 - bv)) + (ah - bv);
    const double low = ((kd * kLn2Lo + kLnLo[i]) + (e1 + e2)) + tail;
    const double hi = s2 + low;
    lo = low - (hi - s2);
    return hi;
}

// hi ~ ln x; true when hi is (double) of the extended-precision log for certain.
inline bool approximate(double x, double& hi) {
    double lo;
    hi = approximation(x, lo);
    // hi's last place; |hi| > 2^-54 whenever x is a positive normal other than 1 (ln 1 = +0
    // comes out exactly).
    const uint64_t ih = toBits(hi);
    const double ulp = fromBits((ih & kExponent) - (uint64_t(52) << 52));
    const double bound = std::fabs(hi) * 0x1p-60;
    const bool normal = toBits(x) - kMinNormal < kNormalSpan;
    const bool inside = ((ih & kMantissa) != 0) & (std::fabs(lo) + bound < 0.49999 * ulp);
    return normal & (inside | (x == 1.0));
}

}  // namespace korb::extended_ln
