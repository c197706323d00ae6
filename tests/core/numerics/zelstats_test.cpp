#include "core/zelstats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "ExpectError.h"
#include "OracleFile.h"

namespace korb {
namespace {

using test::raises;
using test::readOracle;

// Every probability within 1e-6 absolute of scipy; every inverse consistent with its own
// probability function to its tolerance (3e-7) and inside the window of exact quantiles that
// tolerance, plus the probability function's own, allows.
TEST(Zelstats, AgreesWithFrozenScipyTable) {
    using Fn = std::function<Extended(const std::vector<double>&)>;
    const std::map<std::string, Fn> probabilities = {
        {"IncompleteGammaP", [](auto& a) { return IncompleteGammaP(a[0], a[1]); }},
        {"IncompleteBeta", [](auto& a) { return IncompleteBeta(a[0], a[1], a[2]); }},
        {"FDistProb", [](auto& a) { return FDistProb(a[0], a[1], a[2]); }},
        {"StudentTDistProb", [](auto& a) { return StudentTDistProb(a[0], a[1]); }},
        {"ChiSquareProb", [](auto& a) { return ChiSquareProb(a[0], a[1]); }},
        {"NormalTailUpper", [](auto& a) { return NormalTailProb(a[0], true); }},
        {"NormalTailLower", [](auto& a) { return NormalTailProb(a[0], false); }},
        {"NormalProbBetween", [](auto& a) { return NormalProbBetween(a[0], a[1]); }},
    };
    // inverse, and the probability the inverse's result must reproduce
    struct Inverse {
        Fn inverse;
        Fn probabilityAtResult;  // args + result appended
        Fn target;
    };
    const std::map<std::string, Inverse> inverses = {
        {"InverseTDist",
         {[](auto& a) { return InverseTDist(a[0], a[1]); },
          [](auto& a) { return StudentTDistProb(a[2], a[1]); }, [](auto& a) { return a[0]; }}},
        {"InverseFDist",
         {[](auto& a) { return InverseFDist(a[0], a[1], a[2]); },
          [](auto& a) { return FDistProb(a[3], a[1], a[2]); }, [](auto& a) { return a[0]; }}},
        {"InverseChiSquareDist",
         {[](auto& a) { return InverseChiSquareDist(a[0], a[1]); },
          [](auto& a) { return ChiSquareProb(a[2], a[1]); }, [](auto& a) { return a[0]; }}},
        {"InverseBetaDist",
         {[](auto& a) { return InverseBetaDist(a[0], a[1], a[2]); },
          [](auto& a) { return IncompleteBeta(a[1], a[2], a[3]); }, [](auto& a) { return 1 - a[0]; }}},
    };

    int checked = 0;
    for (const auto& r : readOracle("distributions.txt")) {
        SCOPED_TRACE("distributions.txt line " + std::to_string(r.line));
        std::vector<double> v = r.numbers(1);
        if (r.tag() == "LnGamma") {
            EXPECT_NEAR(static_cast<double>(LnGamma(v[0])), v[1], 1e-9 * std::max(1.0, std::fabs(v[1])));
        } else if (auto p = probabilities.find(r.tag()); p != probabilities.end()) {
            const double expected = v.back();
            v.pop_back();
            const double actual = static_cast<double>(p->second(v));
            EXPECT_NEAR(actual, expected, 1e-6);
            // Far tails: an absolute bound says nothing there, so the relative error counts. The
            // normal tail is 0 by design past 18.66 standard deviations (about 1e-78).
            if (expected > 1e-70 && expected < 1e-3) {
                EXPECT_NEAR(actual / expected, 1.0, 1e-5) << "far tail " << expected;
            }
        } else if (auto inv = inverses.find(r.tag()); inv != inverses.end()) {
            const double hi = v.back();
            v.pop_back();
            const double lo = v.back();
            v.pop_back();
            const double x = static_cast<double>(inv->second.inverse(v));
            const double slack = 1e-9 * std::max(1.0, hi);
            EXPECT_GE(x, lo - slack);
            EXPECT_LE(x, hi + slack);
            v.push_back(x);
            EXPECT_LT(std::fabs(static_cast<double>(inv->second.probabilityAtResult(v) - inv->second.target(v))),
                      3e-7);
        } else {
            ADD_FAILURE() << "unknown record " << r.tag();
        }
        ++checked;
    }
    EXPECT_GT(checked, 500);
}

// The p-value of D at each published critical value of Lilliefors' table is that value's
// significance level, for every sample size the table lists and, past 30, for the table's
// large-sample form at a range of sizes. The program's cubic fits stay within 0.008 of it.
TEST(Zelstats, LillieforsProbabilityMatchesThePublishedTable) {
    const double alphas[] = {0.20, 0.15, 0.10, 0.05, 0.01};
    int checked = 0;
    for (const auto& r : readOracle("lilliefors_1967.txt")) {
        SCOPED_TRACE("lilliefors_1967.txt line " + std::to_string(r.line));
        const int n = int(r.number(1));
        for (int sizeAbove30 : {31, 40, 50, 100, 400, 5000}) {
            const int size = n > 0 ? n : sizeAbove30;
            for (int k = 0; k < 5; ++k) {
                const double d = n > 0 ? r.number(2 + k) : r.number(2 + k) / std::sqrt(double(size));
                EXPECT_NEAR(static_cast<double>(LillieforsProb(size, d)), alphas[k], 0.008)
                    << "n " << size << " D " << d;
                ++checked;
            }
            if (n > 0) break;
        }
    }
    EXPECT_EQ(checked, 19 * 5 + 6 * 5);
    // Sizes between the table's rows share the fit of the row below them.
    for (double d : {0.1, 0.15, 0.2}) {
        for (int n : {21, 22, 23, 24}) EXPECT_EQ(LillieforsProb(n, d), LillieforsProb(20, d)) << n << " " << d;
        for (int n : {26, 27, 28, 29}) EXPECT_EQ(LillieforsProb(n, d), LillieforsProb(25, d)) << n << " " << d;
    }
}

// Published table values of the other routines (normal, t, F and chi-square tables), and exact
// values where a rule makes them exact.
TEST(Zelstats, WorkedValues) {
    struct Case {
        const char* name;
        Extended value, expected, tolerance;
    };
    const Case cases[] = {
        {"Lilliefors not clamped: the n = 4 fit at 0 is its constant", LillieforsProb(4, 0), 2.8889L, 1e-15L},
        {"normal upper 1.96", NormalTailProb(1.96L, true), 0.025L, 1e-4L},
        {"normal upper -1.96", NormalTailProb(-1.96L, true), 0.975L, 1e-4L},
        {"normal lower -1.96", NormalTailProb(-1.96L, false), 0.025L, 1e-4L},
        {"normal lower 8 is exactly 1", NormalTailProb(8, false), 1, 0},
        {"normal upper 19 is exactly 0", NormalTailProb(19, true), 0, 0},
        {"half mass below 0", NormalProbBetween(-10, 0), 0.5L, 0},
        {"half mass above 0", NormalProbBetween(0, 10), 0.5L, 0},
        {"central 95%", NormalProbBetween(-1.96L, 1.96L), 0.95L, 1e-4L},
        {"t 0.05 with 10 df", InverseTDist(0.05L, 10), 2.228L, 1e-3L},
        {"t of probability 0 finds no bracket", InverseTDist(0, 10), 0, 0},
        {"F 0.05 (3, 20)", InverseFDist(0.05L, 3, 20), 3.10L, 5e-3L},
        {"chi-square 0.95 with 2 df", InverseChiSquareDist(0.95L, 2), 5.99L, 5e-3L},
        {"chi-square at 0", ChiSquareProb(0, 2), 0, 0},
        {"t at 0 is 1", StudentTDistProb(0, 7), 1, 0},
        {"density at 0", NormalDensity(0), 0.3989422804014327L, 1e-16L},
    };
    for (const auto& c : cases) EXPECT_NEAR(static_cast<double>(c.value), static_cast<double>(c.expected),
                                            static_cast<double>(c.tolerance)) << c.name;
    // The upper tail runs to 18.66 standard deviations; at 10 it is 7.619853024160527e-24
    // (Abramowitz and Stegun 26.2, as computed by R's pnorm(10, lower.tail = FALSE)).
    EXPECT_NEAR(static_cast<double>(NormalTailProb(10, true) / 7.619853024160527e-24L), 1.0, 1e-5);
}

// The classic stepping stops at t = 2000 and f = 20000 and then returned 0, which as a control
// limit makes every point signal. Quantiles beyond those bounds are bracketed by a doubling step.
TEST(Zelstats, InversesFindQuantilesBeyondTheClassicStepBound) {
    // 3e-7 on a probability of 1e-4 allows about 0.3% on t (exact 6366.2).
    const Extended t = InverseTDist(1e-4L, 1);
    EXPECT_NEAR(static_cast<double>(t), 6366.2, 20);
    EXPECT_LT(std::fabs(static_cast<double>(StudentTDistProb(t, 1) - 1e-4L)), 3e-7);
    EXPECT_NEAR(static_cast<double>(InverseFDist(0.001L, 1, 1)), 405284.7, 300);  // exact; beyond 20000
    const Extended f = InverseFDist(1e-6L, 1, 2);  // about 1e6: tolerance on the probability only
    EXPECT_LT(std::fabs(static_cast<double>(FDistProb(f, 1, 2) - 1e-6L)), 3e-7);
    EXPECT_GT(f, 1000);
}

TEST(Zelstats, RombergTableauAndLevelCut) {
    int evaluations = 0;
    auto square = [&](Extended x) { ++evaluations; return x * x; };
    EXPECT_EQ(RombergIntegrate(square, 1, 0, 1), 0.5L);  // one trapezoid
    EXPECT_NEAR(static_cast<double>(RombergIntegrate(square, 3, 0, 1)), 1.0 / 3, 1e-15);
    evaluations = 0;
    RombergIntegrate(square, 40, 0, 1);  // cut to 15 levels: 2^14 + 1 points
    EXPECT_EQ(evaluations, (1 << 14) + 1);
    EXPECT_NEAR(static_cast<double>(RombergIntegrate([](Extended x) { return std::exp(x); }, 6, 1, 0)),
                -(std::exp(1.0) - 1), 1e-12);
}

TEST(Zelstats, GammaPiecesReturnLnGamma) {
    const GammaValue s = IncompleteGammaSeries(3, 1);
    EXPECT_NEAR(static_cast<double>(s.value), 0.08030139707139415, 1e-7);
    EXPECT_NEAR(static_cast<double>(s.lnGamma), std::log(2.0), 1e-10);
    const GammaValue q = IncompleteGammaCF(3, 10);
    EXPECT_NEAR(static_cast<double>(q.value), 0.0027693957155115762, 1e-9);
    EXPECT_EQ(IncompleteGammaSeries(3, 0).value, 0);
}

TEST(Zelstats, ErrorTextsAndClasses) {
    EXPECT_TRUE(raises<EInvalidArgument>([] { ChiSquareProb(-1, 2); }, "Invalid arguments in routine GAMMP"));
    EXPECT_TRUE(raises<EInvalidArgument>([] { IncompleteGammaP(0, 1); }, "Invalid arguments in routine GAMMP"));
    EXPECT_TRUE(raises<EInvalidArgument>([] { IncompleteGammaSeries(2, -1); }, "x less than 0 in routine GSER"));
    EXPECT_TRUE(raises<Exception>([] { IncompleteGammaSeries(1e6L, 1e6L); },
                                  "a too large, ITMAX too small in routine GSER"));
    EXPECT_TRUE(raises<Exception>([] { IncompleteGammaCF(1e6L, 1e6L); },
                                  "a too large, ITMAX too small in routine GCF"));
    EXPECT_TRUE(raises<Exception>([] { IncompleteBetaCF(1e6L, 1e6L, 0.5L); },
                                  "a or b too big, or MAXIT too small in betacf"));
    EXPECT_TRUE(raises<EMathError>([] { IncompleteBeta(2, 3, 1.5L); }, "Bad x in routine betai"));
    EXPECT_TRUE(raises<EMathError>([] { FDistProb(-1, 3, 10); }, "Error in probablility"));
    EXPECT_TRUE(raises<EMathError>([] { StudentTDistProb(1, -4); }, "Error in probablility"));
    EXPECT_TRUE(raises<EMathError>([] { StudentTDistProb(1, 0); }, "Error in probablility"));
    EXPECT_TRUE(raises<EMathError>([] { FDistProb(1, 0, 5); }, "Error in probablility"));
    EXPECT_TRUE(raises<Exception>([] { LillieforsProb(3, 0.2L); }, "Invalid Index"));
    // A target no probability can reach exhausts the 100 bisection steps.
    EXPECT_TRUE(raises<EMathError>([] { InverseTDist(1.5L, 10); }, "Too many iterations"));
    EXPECT_TRUE(raises<EMathError>([] { InverseFDist(1.5L, 3, 10); }, "Too many iterations"));
    EXPECT_TRUE(raises<Exception>([] { InverseChiSquareDist(-0.5L, 3); }, "Too many iterations"));
    EXPECT_TRUE(raises<Exception>([] { InverseBetaDist(1.5L, 2, 3); }, "Too many iterations"));
}

}  // namespace
}  // namespace korb
