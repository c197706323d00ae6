// The fast path of ExtendedLn: a table-driven natural logarithm in double-double arithmetic.
//
// x = 2^k z with z in [kBase, 2 kBase) (kBase = 0.6855...), the entry i of the table chosen by
// z's leading bits, inv ~ 1/z with 26 significant bits and -ln(inv) held as hi + lo:
//   ln x = k ln2 - ln(inv) + ln(1 + r),  r = z inv - 1,  |r| <= 2^-8.
// r is exact as rh + rl (the products of 26-bit pieces are exact), ln(1 + r) is the series to
// r^9 with its two leading terms carried in double-double, and the sums with k ln2 and the
// table value keep their rounding errors. Near x = 1 the table entry is inv = 1, k = 0, so the
// result is ln(1 + r) alone, with no cancellation. Relative error of hi + lo, worst case, from
// the parts: series truncation 2^-75, the r^3 term in plain double 2^-68.6, rl's second-order
// terms 2^-69, the tail's sums 2^-69; below 2^-64 altogether (the tests measure it).
//
// The extended-precision log is within 2^-61 of ln x relatively (it promises a few units of
// its 64-bit last place; 2^-61 allows for 4 to 8 of them). So ln x and the extended result both
// lie within B = 2^-60 |hi| of hi + lo. When |lo| + B stays below half a unit in hi's last
// place (and hi is not a power of two, whose lower rounding boundary is nearer), every number
// in that interval rounds to hi, the extended result included.
#include "platform/rtl/ExtendedLn.h"

// Written for the vectoriser (no branches, 64-bit lanes); g++ at -O2 vectorises only very cheap
// loops. The error-free sums and products above hold only if no multiply-add is fused: the
// build turns contraction off, and so does this file for itself.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("O3", "fp-contract=off")
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/rtl/ExtendedLn_Fast.h"

namespace korb {

namespace {

using namespace extended_ln;

// hi of every x into y, and undecided[i] = 1 where the extended log must decide. Wider vector
// units take more lanes a step; every clone computes the same operations.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
void approximateAll(const double* x, double* y, uint8_t* undecided, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        double h;
        undecided[i] = !approximate(x[i], h);
        y[i] = h;
    }
}

double extendedLog(double x) { return static_cast<double>(std::log(static_cast<long double>(x))); }

}  // namespace

double ExtendedLn(double x) {
    double y;
    return approximate(x, y) ? y : extendedLog(x);
}

void ExtendedLnArray(const double* x, double* out, int32_t n) {
    constexpr int32_t kChunk = 256;
    alignas(64) double y[kChunk];
    uint8_t undecided[kChunk] = {};  // read eight at a time, past m too
    for (int32_t from = 0; from < n; from += kChunk) {
        const int32_t m = std::min(kChunk, n - from);
        approximateAll(x + from, y, undecided, m);
        // About one place in a hundred is undecided: skip eight decided places at a time.
        for (int32_t i = 0; i < m; i += 8) {
            uint64_t eight;
            std::memcpy(&eight, undecided + i, sizeof eight);
            if (eight == 0) continue;
            for (int32_t j = i; j < std::min(i + 8, m); ++j)
                if (undecided[j]) y[j] = extendedLog(x[from + j]);
        }
        std::copy(y, y + m, out + from);
    }
}

}  // namespace korb
