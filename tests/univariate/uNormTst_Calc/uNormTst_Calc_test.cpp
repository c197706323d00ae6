#include "univariate/uNormTst_Calc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/numerics/OracleFile.h"
#include "core/zelstats.h"
#include "shell/uHtmlFormat.h"

namespace korb {
namespace {

struct OracleSample {
    std::string Name;
    std::vector<double> Values;
    double WR, PR, Mean, Sd, D;
};

// tests/data/univariate/normality/samples.csv, written by scripts/oracles/normality_oracle.R.
std::vector<OracleSample> LoadSamples() {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/univariate/normality/samples.csv");
    std::vector<OracleSample> out;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ',')) f.push_back(cell);
        if (f.size() != 8) continue;
        OracleSample s{f[0], {}, std::stod(f[3]), std::stod(f[4]), std::stod(f[5]), std::stod(f[6]), std::stod(f[7])};
        std::stringstream vs(f[2]);
        double v;
        while (vs >> v) s.Values.push_back(v);
        EXPECT_EQ(int(s.Values.size()), std::stoi(f[1])) << s.Name;
        out.push_back(s);
    }
    return out;
}

// Lilliefors' published critical values (tests/data/numerics/lilliefors_1967.txt): where R's D
// lies beyond the critical value of a level, the p-value is below that level, and above it where D
// lies short of it, up to the 0.008 the program's fits may differ from the table. A size the table
// does not list lies between two that it does, whose critical values bound its own. Returns how
// many levels were compared.
int ExpectProbDAgreesWithLillieforsTable(int n, double d, double probD) {
    static const std::vector<test::OracleRecord> table = test::readOracle("lilliefors_1967.txt");
    const double alphas[] = {0.20, 0.15, 0.10, 0.05, 0.01};
    auto critical = [&](const test::OracleRecord& row, int k) {
        const int rowN = int(row.number(1));
        return rowN > 0 ? row.number(2 + k) : row.number(2 + k) / std::sqrt(double(n));
    };
    const test::OracleRecord* below = nullptr;  // the largest listed size <= n
    const test::OracleRecord* above = nullptr;  // the smallest listed size >= n
    for (const auto& row : table) {
        const int rowN = int(row.number(1)) > 0 ? int(row.number(1)) : 31;
        if (rowN <= n && (!below || rowN > int(below->number(1)))) below = &row;
        if (rowN >= n && !above) above = &row;
        if (int(row.number(1)) == 0 && n > 30) below = above = &row;
    }
    if (!below || !above) return 0;
    int compared = 0;
    for (int k = 0; k < 5; ++k) {
        // Critical values fall as n grows: the smaller size's is the larger.
        if (d > critical(*below, k)) {
            EXPECT_LT(probD, alphas[k] + 0.008) << "n " << n << " D " << d << " beyond " << critical(*below, k);
            ++compared;
        } else if (d < critical(*above, k)) {
            EXPECT_GT(probD, alphas[k] - 0.008) << "n " << n << " D " << d << " short of " << critical(*above, k);
            ++compared;
        }
    }
    return compared;
}

// W and its probability of every sample by the second transcription of the weights and the
// probability (tests/data/univariate/normality/as181_samples.csv, scripts/oracles/swilk_as181.py).
std::map<std::string, std::pair<double, double>> LoadTranscribedW() {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/univariate/normality/as181_samples.csv");
    std::map<std::string, std::pair<double, double>> out;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, ',');) f.push_back(cell);
        if (f.size() == 4) out[f[0]] = {std::stod(f[2]), std::stod(f[3])};
    }
    return out;
}

TEST(NormalityOracle, MatchesRAcrossSeededSamples) {
    const auto samples = LoadSamples();
    const auto transcribed = LoadTranscribedW();
    ASSERT_GE(samples.size(), 40u);
    int tableChecks = 0;
    for (const auto& s : samples) {
        SCOPED_TRACE(s.Name);
        std::vector<TNormalPlotPoint> pts;
        const TNormalityResult r = NormalityTest(s.Values, &pts);
        const int n = int(s.Values.size());
        EXPECT_EQ(r.Count, n);
        if (n < 4) {  // only the count below 4 values; W at n = 3 in ShapiroWilkAtThree
            EXPECT_EQ(r.W, -1);
            EXPECT_TRUE(pts.empty());
            continue;
        }
        EXPECT_NEAR(r.Mean, s.Mean, 1e-9 * std::max(1.0, std::fabs(s.Mean)));
        EXPECT_NEAR(r.StdDev, s.Sd, 1e-9 * std::max(1.0, s.Sd));
        // R's W rests on other weights, close to these; W and its probability are the
        // transcription's to rounding.
        EXPECT_NEAR(r.W, s.WR, 0.01);
        ASSERT_EQ(transcribed.count(s.Name), 1u);
        EXPECT_NEAR(r.W, transcribed.at(s.Name).first, 1e-12);
        EXPECT_NEAR(r.ProbW, transcribed.at(s.Name).second, 1e-9);
        ASSERT_TRUE(r.HasKS);
        // Near 1e7 the standardized values themselves carry about 1e-9 of rounding, in R as here.
        EXPECT_NEAR(r.D, s.D, s.Name.starts_with("offset") ? 1e-8 : 1e-9);
        tableChecks += ExpectProbDAgreesWithLillieforsTable(n, s.D, r.ProbD);
        ASSERT_EQ(int(pts.size()), n);
        for (int i = 1; i < n; ++i) {
            EXPECT_LT(pts[i - 1].X, pts[i].X);
            EXPECT_LE(pts[i - 1].Y, pts[i].Y);
        }
    }
    EXPECT_GE(tableChecks, 100) << "too few samples fall where the table decides";
}

// W at n = 3 straight from the weights, with its probability: the one size where R agrees.
// Samples scaled by a power of two far beyond 1e154 or below 1e-154, and shifted far from zero
// with an ordinary spread: the mean and standard deviation are the ordinary sample's scaled
// exactly, W, D and their probabilities the same.
TEST(NormalityOracle, SpreadNearTheDoubleLimitsScalesExactly) {
    std::vector<double> x(30);
    for (size_t i = 0; i < x.size(); ++i) x[i] = 10 + std::sin(1.3 * double(i)) + 0.02 * double(i * i % 7);
    const TNormalityResult a = NormalityTest(x, nullptr);
    ASSERT_GE(a.W, 0);
    for (const int k : {700, 600, -700}) {
        std::vector<double> y(x);
        for (double& v : y) v = std::ldexp(v, k);
        const TNormalityResult b = NormalityTest(y, nullptr);
        EXPECT_EQ(std::ldexp(a.Mean, k), b.Mean) << k;
        EXPECT_EQ(std::ldexp(a.StdDev, k), b.StdDev) << k;
        EXPECT_EQ(a.W, b.W) << k;
        EXPECT_EQ(a.ProbW, b.ProbW) << k;
        EXPECT_EQ(a.D, b.D) << k;
    }
    std::vector<double> far(x);
    for (double& v : far) v = 0x1p600 + std::ldexp(v, 560);  // 2^600 plus a spread near 2^563
    const TNormalityResult c = NormalityTest(far, nullptr);
    EXPECT_GT(c.W, 0.5);
    EXPECT_TRUE(c.HasKS);
}

TEST(NormalityOracle, ShapiroWilkAtThree) {
    for (const auto& s : LoadSamples()) {
        if (s.Values.size() != 3) continue;
        SCOPED_TRACE(s.Name);
        std::vector<double> x = s.Values;
        std::sort(x.begin(), x.end());
        std::vector<double> a;
        double eps = 0;
        ShapiroWilkCoefficients(a, 3, 1, eps);
        const double mean = (x[0] + x[1] + x[2]) / 3;
        double ss = 0;
        for (double v : x) ss += (v - mean) * (v - mean);
        const double num = a[0] * (x[2] - x[0]);
        const double w = num * num / ss;
        EXPECT_NEAR(w, s.WR, 1e-6);
        EXPECT_NEAR(ShapiroWilkProb(3, eps, w), s.PR, 1e-6);
    }
}

TEST(ShapiroWilk, FourValuesOneToFour) {
    const std::vector<double> x = {3, 1, 4, 2};
    const TNormalityResult r = NormalityTest(x);
    EXPECT_NEAR(r.W, 2.2285 * 2.2285 / 5, 1e-12);
    EXPECT_NEAR(r.W, 0.99324, 5e-6);
    std::vector<double> a;
    double eps = 0;
    ShapiroWilkCoefficients(a, 4, 2, eps);
    EXPECT_EQ(a, (std::vector<double>{0.6869, 0.1678}));
    EXPECT_NEAR(eps, 0.62911, 5e-6);
    EXPECT_GT(r.ProbW, 0.9);
    EXPECT_LT(r.ProbW, 1);
}

TEST(ShapiroWilk, SmallSampleBoundsOfY) {
    std::vector<double> a;
    for (int n = 4; n <= 6; ++n) {
        SCOPED_TRACE(n);
        double eps = 0;
        ShapiroWilkCoefficients(a, n, n / 2, eps);
        const double lower[] = {-3.8, -3.0, -1.0}, upper[] = {8.6, 5.8, 5.4};
        // W from y: y = ln((W - Eps) / (1 - W)) gives W = (Eps + e^y) / (1 + e^y).
        auto wOf = [&](double y) { return (eps + std::exp(y)) / (1 + std::exp(y)); };
        EXPECT_EQ(ShapiroWilkProb(n, eps, eps), 0);
        EXPECT_EQ(ShapiroWilkProb(n, eps, wOf(lower[n - 4] - 0.01)), 0);
        EXPECT_GT(ShapiroWilkProb(n, eps, wOf(lower[n - 4] + 0.01)), 0);
        EXPECT_EQ(ShapiroWilkProb(n, eps, wOf(upper[n - 4] + 0.01)), 1);
        const double below = ShapiroWilkProb(n, eps, wOf(upper[n - 4] - 0.01));
        EXPECT_GT(below, 0.99);
        EXPECT_LT(below, 1);
        // Continuity where the two branches meet at y = 1.4.
        EXPECT_NEAR(ShapiroWilkProb(n, eps, wOf(1.4 - 1e-9)), ShapiroWilkProb(n, eps, wOf(1.4)), 0.02);
    }
}

TEST(ShapiroWilk, WeightsAreUnitVectorsForLargeSamples) {
    // Σ over both halves of a² is 1 for the normalized weights, at every size and branch.
    for (int n : {7, 8, 11, 20, 21, 40, 41, 100, 2000}) {
        SCOPED_TRACE(n);
        std::vector<double> a;
        double eps = 0;
        ShapiroWilkCoefficients(a, n, n / 2, eps);
        double sum = 0;
        for (double v : a) sum += 2 * v * v;
        EXPECT_NEAR(sum, 1, 1e-12);
        for (size_t j = 1; j < a.size(); ++j) EXPECT_GT(a[j - 1], a[j]);
        EXPECT_NEAR(eps, a[0] * a[0] / (1 - 1.0 / n), 1e-15);
    }
}

TEST(ShapiroWilk, ProbabilityRisesWithW) {
    for (int n : {7, 20, 21, 100, 2000}) {
        double prev = 0;
        for (double w = 0.80; w < 0.9995; w += 0.01) {
            const double p = ShapiroWilkProb(n, 0, w);
            EXPECT_GE(p, prev) << n << " " << w;
            prev = p;
        }
    }
}

TEST(NormalQuantile, KnownValuesAndFault) {
    struct Row { double p, q, tol; };
    const Row rows[] = {{0.5, 0, 0},           {0.975, 1.959963985, 1e-6}, {0.025, -1.959963985, 1e-6},
                        {0.9, 1.281551566, 1e-6}, {0.999, 3.090232306, 1e-5}, {1e-10, -6.361340902, 1e-3}};
    for (const Row& r : rows) {
        int fault = 0;
        EXPECT_NEAR(NormalQuantile(r.p, fault), r.q, r.tol) << r.p;
        EXPECT_EQ(fault, 0);
    }
    for (double p : {0.0, 1.0, -0.5, 1.5}) {
        int fault = 0;
        EXPECT_EQ(NormalQuantile(p, fault), 0) << p;
        EXPECT_EQ(fault, 1) << p;
    }
}

TEST(PolyEval, HornerWithOneBasedMeaning) {
    const double c[] = {1, 2, 3, 4};
    EXPECT_EQ(PolyEval(c, 1, 10), 1);
    EXPECT_EQ(PolyEval(c, 2, 10), 21);
    EXPECT_EQ(PolyEval(c, 4, 2), 1 + 4 + 12 + 32);
}

TEST(NormalScoresCorrection, Table) {
    EXPECT_EQ(NormalScoresCorrection(1, 4), 1.9e-5);
    EXPECT_EQ(NormalScoresCorrection(0, 10), 0);
    EXPECT_EQ(NormalScoresCorrection(8, 10), 0);
    EXPECT_EQ(NormalScoresCorrection(1, 21), 0);
    EXPECT_NE(NormalScoresCorrection(4, 40), 0);
    EXPECT_EQ(NormalScoresCorrection(4, 41), 0);
    EXPECT_NEAR(NormalScoresCorrection(1, 10), (9.5 - 6195e-2 + 93380e-4) * 1e-6, 1e-18);
}

TEST(Lilliefors, TakesTheStepBelowEachRun) {
    // One value far below the others: the largest gap is Φ(z) - c_prev/n at the run of three,
    // which a distance taken only at run ends (c/n - Φ) misses.
    const std::vector<double> z = {-1.5, 0.5, 0.5, 0.5};
    const double phiLow = double(NormalProbBetween(-15, -1.5)), phiHigh = double(NormalProbBetween(-15, 0.5));
    const double expected = std::max({0.25 - phiLow, phiLow, 1 - phiHigh, phiHigh - 0.25});
    EXPECT_NEAR(LillieforsDistance(z), expected, 1e-15);
    EXPECT_NEAR(expected, phiHigh - 0.25, 1e-15);
}

// Φ through erfc stands in for the 2,049-point integral: D agrees with a D taken through the
// integral to 1e-12 on every oracle sample, and Φ itself far into both tails.
TEST(Lilliefors, ErfcPhiAgreesWithTheIntegral) {
    for (double z : {-14.0, -8.5, -3.0, -1.0, -1e-9, 0.0, 0.3, 2.0, 6.0, 9.0})
        EXPECT_NEAR(NormalCdf(z), double(NormalProbBetween(-15, z)), 1e-15) << z;
    for (const auto& s : LoadSamples()) {
        if (s.Values.size() < 4) continue;
        const TNormalityResult r = NormalityTest(s.Values);
        std::vector<double> z = s.Values;
        std::sort(z.begin(), z.end());
        for (double& v : z) v = (v - r.Mean) / r.StdDev;
        const double n = double(z.size());
        double d = 0;
        for (size_t i = 0; i < z.size(); ++i) {
            if (i + 1 < z.size() && z[i + 1] == z[i]) continue;
            size_t first = i;
            while (first > 0 && z[first - 1] == z[i]) --first;
            const double phi = double(NormalProbBetween(-15, z[i]));
            d = std::max({d, (i + 1) / n - phi, phi - first / n});
        }
        EXPECT_NEAR(r.D, d, 1e-12) << s.Name;
    }
}

TEST(Normality, ConstantAndLargeOffsetData) {
    std::vector<TNormalPlotPoint> pts;
    const TNormalityResult c = NormalityTest(std::vector<double>(6, 42.5), &pts);
    EXPECT_EQ(c.W, -1);
    EXPECT_FALSE(c.HasKS);
    EXPECT_TRUE(pts.empty());
    EXPECT_EQ(c.StdDev, 0);

    // The same shape at 0 and at 1e7 gives the same W and D.
    const std::vector<double> base = {0.31, -1.2, 0.05, 2.4, -0.7, 0.9, 1.3, -0.15, 0.6};
    std::vector<double> shifted;
    for (double v : base) shifted.push_back(1e7 + v);
    const TNormalityResult a = NormalityTest(base), b = NormalityTest(shifted);
    EXPECT_NEAR(a.W, b.W, 1e-8);
    EXPECT_LT(b.W, 1);
    EXPECT_NEAR(a.D, b.D, 1e-8);
    EXPECT_NEAR(a.ProbW, b.ProbW, 1e-7);
}

TEST(Normality, OverTwoThousandValuesSkipsW) {
    std::vector<double> x;
    for (int i = 0; i < 2001; ++i) x.push_back(std::sin(i * 0.7) + i * 1e-4);
    const TNormalityResult r = NormalityTest(x);
    EXPECT_EQ(r.W, -1);
    EXPECT_TRUE(r.HasKS);
    x.pop_back();
    EXPECT_GT(NormalityTest(x).W, 0);
}

TEST(NormalityReport, GoldenLines) {
    const FormatSettings fs = FormatSettings::english();
    std::vector<TNormalityEntry> e(5);
    e[0].Name = "A<b>&";
    e[0].Result = {30, 12.345, 1.5, 0.9612, 0.3312, 0.081234, 0.35, true};
    e[1].Name = "Few";
    e[1].Result.Count = 3;
    e[2].Name = "Big";
    e[2].Result = {2500, 1, 2, -1, 0, 0.02, 0.005, true};
    e[3].Name = "Flat";
    e[3].Result = {8, 4, 0, -1, 0, 0, 0, false};
    e[4].Name = "Skew";
    e[4].Result = {40, -3, 0.5, 0.8, 0.00002, 0.15, 0.03, true};
    const std::vector<std::string> lines = NormalityReportLines(e, fs);
    const std::string c = "<td align=\"center\" ";
    const std::vector<std::string> expected = {
        "<h2>Test Details</h2>\r\n",
        HtmlTableStart(true, true),
        "<tr><th rowspan=2>Variable</th><th rowspan=2>Count</th><th rowspan=2>Mean</th>"
        "<th rowspan=2>Std Dev</th><th colspan=3>Shapiro Wilks Test</th><th colspan=3>KS (Lilliefors) Test</th></tr>",
        "<tr><th >W</th><th >Prob</th><th >Indication</th><th >KS</th><th >Prob</th><th >Indication</th></tr>",
        "<tr><td >A&lt;b&gt;&amp;</td>" + c + ">30</td>" + c + ">12.35</td>" + c + ">1.50</td>" + c + ">0.9612</td>" +
            c + ">0.3312</td>" + c + ">Normal</td>" + c + ">0.08</td>" + c + ">&gt; 0.2</td>" + c + ">Normal</td></tr>",
        "<tr><td >Few</td>" + c + ">3</td><td colspan=8>Too few observations.</td></tr>",
        "<tr><td >Big</td>" + c + ">2500</td>" + c + ">1.00</td>" + c + ">2.00</td>" + c + "colspan=3>NA*</td>" + c +
            ">0.02</td>" + c + ">&lt; 0.01</td>" + c + ">Non-normal</td></tr>",
        "<tr><td >Flat</td>" + c + ">8</td>" + c + ">4.00</td>" + c + ">0.00</td>" + c + "colspan=3>NA</td>" + c +
            "colspan=3>NA</td></tr>",
        "<tr><td >Skew</td>" + c + ">40</td>" + c + ">-3.00</td>" + c + ">0.50</td>" + c + ">0.8000</td>" + c +
            ">&lt; 0.0001</td>" + c + ">Non-normal</td>" + c + ">0.15</td>" + c + ">0.0300</td>" + c +
            ">Non-normal</td></tr>",
        "</table>",
        "<p>*This test is not applicable to this variable because there are more than 2000 observations.</p>",
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
    EXPECT_EQ(NormalityReportLines(std::span(e).first(2), fs).back(), "</table>");
}

TEST(Normality, ValuesNearTheDoubleLimit) {
    const std::vector<double> big = {-1.7e308, -1e308, 0, 1e308, 1.7e308, 5e307, -3e307};
    std::vector<double> small;
    for (double v : big) small.push_back(v * 1e-300);
    const TNormalityResult b = NormalityTest(big), s = NormalityTest(small);
    ASSERT_GT(b.W, 0);
    EXPECT_NEAR(b.W, s.W, 1e-12);
    EXPECT_NEAR(b.ProbW, s.ProbW, 1e-12);
    ASSERT_TRUE(b.HasKS);
    EXPECT_NEAR(b.D, s.D, 1e-12);
    EXPECT_NEAR(b.Mean / s.Mean, 1e300, 1e288);
    EXPECT_NEAR(b.StdDev / s.StdDev, 1e300, 1e288);
    const std::vector<TNormalityEntry> e = {{"big", b}};
    for (const auto& line : NormalityReportLines(e, FormatSettings::english()))
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
}

// Against the second transcription of the weights and the probability in
// scripts/oracles/swilk_as181.py: the small-sample branches and the bounds of y, W at Eps, and
// sizes up to 2000.
TEST(ShapiroWilk, MatchesSecondTranscription) {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/univariate/normality/as181.csv");
    ASSERT_TRUE(in.good());
    std::string line;
    std::getline(in, line);
    int rows = 0;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        int n;
        double w, a1, a2, eps, p;
        char comma;
        ss >> n >> comma >> w >> comma >> a1 >> comma >> a2 >> comma >> eps >> comma >> p;
        SCOPED_TRACE(line);
        std::vector<double> a;
        double ourEps = 0;
        ShapiroWilkCoefficients(a, n, n / 2, ourEps);
        EXPECT_NEAR(a[0], a1, 1e-12);
        if (n >= 4) {
            EXPECT_NEAR(a[1], a2, 1e-12);
        }
        EXPECT_NEAR(ourEps, eps, 1e-12);
        EXPECT_NEAR(ShapiroWilkProb(n, ourEps, w), p, 1e-9);
        ++rows;
    }
    EXPECT_GT(rows, 100);
}

}  // namespace
}  // namespace korb
