// ExtendedLn must give exactly the double that std::log on long double rounds to, for every
// argument. Its decision rests on two error bounds, held against logarithms frozen by
// scripts/oracles/ln_oracle.py: 2^-64 for the fast path's approximation, 2^-61 for the extended
// log. Then the results themselves: the extreme and special arguments, millions of random ones
// over every exponent, arguments near 1 and near the table's boundaries, and the hard ones whose
// extended result lies within a few units of its last place of a double rounding boundary. The
// fast path must decide nearly every ordinary argument and must never decide a hard one.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "platform/rtl/ExtendedLn.h"
#include "platform/rtl/ExtendedLn_Fast.h"

namespace korb {
namespace {

double reference(double x) { return static_cast<double>(std::log(static_cast<long double>(x))); }

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }

// The extended result's distance from the nearer rounding boundary of the double it rounds to,
// in units of its own last place (a 64-bit significand).
long double distanceToBoundary(double x) {
    const long double e = std::log(static_cast<long double>(x));
    const double d = static_cast<double>(e);
    const long double neighbour = std::nextafter(d, e >= d ? HUGE_VAL : -HUGE_VAL);
    const long double boundary = (neighbour + d) / 2;
    return std::fabs(boundary - e) / std::fabs(std::nextafter(e, 0.0L) - e);
}

TEST(ExtendedLn, ErrorBoundsHoldAgainstFrozenLogarithms) {
    std::ifstream in(KORB_TEST_DATA "/rtl/ln.txt");
    ASSERT_TRUE(in) << "tests/data/rtl/ln.txt";
    std::string xs, his, los;
    int cases = 0;
    while (in >> xs >> his >> los) {
        const double x = std::strtod(xs.c_str(), nullptr);
        const double hi = std::strtod(his.c_str(), nullptr), lo = std::strtod(los.c_str(), nullptr);
        double fastLo;
        const double fastHi = extended_ln::approximation(x, fastLo);
        // Differences of nearby numbers are exact; the rest is far below the bounds.
        const long double fast =
            std::fabs((static_cast<long double>(fastHi) - hi) + (fastLo - lo)) / std::fabs(hi);
        const long double extended =
            std::fabs((std::log(static_cast<long double>(x)) - hi) - lo) / std::fabs(hi);
        EXPECT_LE(fast, 0x1p-64L) << std::hexfloat << x;
        EXPECT_LE(extended, 0x1p-61L) << std::hexfloat << x;
        ++cases;
    }
    EXPECT_GT(cases, 3000);
}

TEST(ExtendedLn, SpecialAndExactArguments) {
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[] = {1.0, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 2.0, 0.5,
                            0x1p-1022, 0x1p1023, DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 0x1.8p-1030,
                            0.0, -0.0, -1.0, -DBL_MIN, inf, -inf, std::nan(""), -std::nan(""),
                            M_E, 10.0, 1.0 + 0x1p-30, 1.0 - 0x1p-30, 0.685546875, 1.37109375,
                            1.0 - 0x1p-9, 1.0 + 0x1p-8, 3.0, 123456.789, 1e-300, 1e300};
    for (const double x : cases) {
        EXPECT_EQ(bitsOf(ExtendedLn(x)), bitsOf(reference(x))) << std::hexfloat << x;
        double out[1] = {x};
        ExtendedLnArray(out, out, 1);
        EXPECT_EQ(bitsOf(out[0]), bitsOf(reference(x))) << std::hexfloat << x;
    }
    for (int e = -1022; e <= 1023; ++e) {  // ln 2^e = e ln 2, whatever the table entry
        const double x = std::ldexp(1.0, e);
        EXPECT_EQ(bitsOf(ExtendedLn(x)), bitsOf(reference(x))) << e;
    }
    double zero = -1.0;
    EXPECT_TRUE(extended_ln::approximate(1.0, zero));
    EXPECT_EQ(bitsOf(zero), bitsOf(0.0));  // +0
    double unused;
    for (const double x : {0.0, -1.0, inf, std::nan(""), DBL_TRUE_MIN})
        EXPECT_FALSE(extended_ln::approximate(x, unused)) << x;
}

// Random arguments of four families, a block at a time through ExtendedLnArray (in place, and
// with a length that is no multiple of its chunk) and one at a time.
TEST(ExtendedLn, MillionsOfRandomArgumentsGiveTheExtendedResult) {
    std::mt19937_64 rng(20261212);
    std::uniform_real_distribution<double> data(0.0, 3.0);
    constexpr int32_t kCount = 1000;
    std::vector<double> x(kCount), y(kCount);
    int64_t positiveNormal = 0, decided = 0, mismatches = 0;
    for (int round = 0; round < 8000; ++round) {
        for (int32_t i = 0; i < kCount; ++i) {
            switch ((round + i) % 4) {
                case 0:  // any bit pattern, every exponent and sign
                    x[i] = std::bit_cast<double>(rng());
                    break;
                case 1:  // near 1, on both sides, at every scale
                    x[i] = 1.0 + std::ldexp(double(int64_t(rng()) >> 11), -52 - int(rng() % 60));
                    break;
                case 2: x[i] = data(rng); break;
                default: {  // next to a boundary of the table's entries, at any exponent
                    const int64_t entry = 0x3FE5F00000000000 + int64_t(rng() % 128 << 45);
                    const int64_t exponent = (int64_t(rng() % 2040) - 1020) << 52;
                    const int64_t offset = int64_t(rng() % 4001) - 2000;
                    x[i] = std::bit_cast<double>(entry + exponent + offset);
                }
            }
        }
        y = x;
        ExtendedLnArray(y.data(), y.data(), kCount);
        for (int32_t i = 0; i < kCount; ++i) {
            const uint64_t want = bitsOf(reference(x[i]));
            double fast;
            const bool isDecided = extended_ln::approximate(x[i], fast);
            const bool ordinary = std::isnormal(x[i]) && x[i] > 0;
            positiveNormal += ordinary;
            decided += isDecided;
            const bool wrong = bitsOf(y[i]) != want || bitsOf(ExtendedLn(x[i])) != want ||
                               (isDecided && bitsOf(fast) != want);
            if (wrong && mismatches++ < 10) ADD_FAILURE() << std::hexfloat << x[i];
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(double(decided), 0.97 * double(positiveNormal));
}

// Arguments whose extended result lies within 3 units of its last place of a double rounding
// boundary (about one in 300), found by search: the fast path's error bound must make it decline
// every one, and ExtendedLn must still give the extended result.
TEST(ExtendedLn, ResultsNearARoundingBoundaryAreLeftToTheExtendedLog) {
    std::mt19937_64 rng(31);
    int found = 0;
    for (int i = 0; i < 3000000 && found < 3000; ++i) {
        const double x =
            i % 2 ? std::bit_cast<double>(0x0010000000000000 + rng() % 0x7FE0000000000000)
                  : 1.0 + std::ldexp(double(int64_t(rng()) >> 11), -52 - int(rng() % 12));
        if (x == 1.0 || distanceToBoundary(x) > 3) continue;
        ++found;
        double fast;
        EXPECT_FALSE(extended_ln::approximate(x, fast)) << std::hexfloat << x;
        EXPECT_EQ(bitsOf(ExtendedLn(x)), bitsOf(reference(x))) << std::hexfloat << x;
    }
    EXPECT_EQ(found, 3000);
}

}  // namespace
}  // namespace korb
