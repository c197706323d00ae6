// Data sets whose answers are known by construction, far from zero and exactly fitted, against
// their exact results (scripts/oracles/hard_data_oracle.py, exact rational arithmetic from the
// doubles read, frozen in tests/data/numerics/hard_data.txt with the digits each must keep).
// Every kernel that reports a mean, a standard deviation or a sum of squares of these data is
// checked: the group tests (Kruskal-Wallis too), exploratory statistics, column statistics,
// principal components, the normality test, the subgroup table and individuals chart, and the
// regression fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../numerics/OracleFile.h"
#include "core/uMatrix.h"
#include "multivariate/uMultReg_Fit.h"
#include "multivariate/uMultReg_Report.h"
#include "multivariate/uPrComp_Model.h"
#include "platform/rtl/Errors.h"
#include "univariate/uExpStat_Calc.h"
#include "univariate/uGGraphsCalc.h"
#include "univariate/uNormTst_Calc.h"
#include "univariate/uTTest_Calc.h"
#include "univariate/uUnivGrpCalc.h"

namespace korb {
namespace {

using test::OracleRecord;
using test::readOracle;

// The double nearest tenths / 10 plus offset, read from its decimal text as a data file would be.
double fromTenths(long long offset, long long tenths) {
    const long long t = offset * 10 + tenths;
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%lld", t / 10, t % 10);
    return std::strtod(text, nullptr);
}

// The ANOVA design: 9 groups, each its mean, then alternately mean - 0.1 and mean + 0.1.
std::vector<std::vector<double>> anovaGroups(int size, long long offset) {
    const int means[] = {14, 13, 15, 13, 15, 13, 15, 13, 15};
    std::vector<std::vector<double>> groups;
    for (int m : means) {
        std::vector<double> g{fromTenths(offset, m)};
        for (int k = 1; k < size; ++k) g.push_back(fromTenths(offset, k % 2 ? m - 1 : m + 1));
        groups.push_back(g);
    }
    return groups;
}

// 1001 values: offset + 0.2, then alternately offset + 0.1 and offset + 0.3.
std::vector<double> spreadValues(long long offset) {
    std::vector<double> v{fromTenths(offset, 2)};
    for (int k = 1; k < 1001; ++k) v.push_back(fromTenths(offset, k % 2 ? 1 : 3));
    return v;
}

// The result agrees with the exact one to the record's digits (relative; a zero exactly).
void expectDigits(double actual, const OracleRecord& r, size_t exactField, const std::string& where) {
    const double exact = r.number(exactField);
    const int digits = std::stoi(r.fields.at(exactField + 1));
    SCOPED_TRACE(where + " (line " + std::to_string(r.line) + ")");
    ASSERT_TRUE(std::isfinite(actual)) << actual;
    if (exact == 0) {
        EXPECT_EQ(actual, 0.0);
        return;
    }
    EXPECT_LE(std::fabs(actual - exact) / std::fabs(exact), std::pow(10.0, -digits))
        << "got " << actual << ", exact " << exact;
}

// The records of one data set: the rest of each record from `keyFields` on, by quantity name.
std::map<std::string, const OracleRecord*> select(const std::vector<OracleRecord>& all,
                                                  const std::vector<std::string>& key) {
    std::map<std::string, const OracleRecord*> out;
    for (const OracleRecord& r : all) {
        bool match = r.fields.size() > key.size();
        for (size_t i = 0; match && i < key.size(); ++i) match = r.fields[i] == key[i];
        if (match) out[r.fields[key.size()]] = &r;
    }
    return out;
}

// check(offset, name, records) for each offset of the spread data, its records in the table
// under `kind` (their number `quantities`).
template <class Check>
void forEachSpreadOffset(const std::string& kind, size_t quantities, Check check) {
    const auto oracle = readOracle("hard_data.txt");
    for (long long offset : {0LL, 1000000LL, 10000000000000LL}) {
        const std::string set = kind + " " + std::to_string(offset);
        const auto want = select(oracle, {kind, std::to_string(offset)});
        ASSERT_EQ(want.size(), quantities) << set;
        check(offset, set, want);
    }
}

TZelMatrix column(const std::vector<double>& v) {
    TZelMatrix m(static_cast<int32_t>(v.size()), 1);
    for (size_t i = 0; i < v.size(); ++i) m.SetValue(static_cast<int32_t>(i), 0, v[i]);
    return m;
}

TEST(HardData, AnovaOfGroupsFarFromZeroKeepsItsDigits) {
    const auto oracle = readOracle("hard_data.txt");
    for (int size : {21, 201, 2001})
        for (long long offset : {0LL, 1000000LL, 1000000000000LL}) {
            const std::string set = "anova " + std::to_string(size) + " " + std::to_string(offset);
            const auto want = select(oracle, {"anova", std::to_string(size), std::to_string(offset)});
            ASSERT_EQ(want.size(), 15u) << set;
            const auto groups = anovaGroups(size, offset);
            std::vector<TNamedTTestData> entries;
            std::vector<TNamedSample> samples;
            std::vector<double> all;
            std::vector<std::string> labels;
            for (size_t g = 0; g < groups.size(); ++g) {
                entries.push_back({"g" + std::to_string(g), MakeTTestData(groups[g])});
                samples.push_back({"g" + std::to_string(g), groups[g]});
                all.insert(all.end(), groups[g].begin(), groups[g].end());
                labels.insert(labels.end(), groups[g].size(), "g" + std::to_string(g));
            }
            const TAnova a = Anova(entries);
            ASSERT_TRUE(a.Valid) << set;
            expectDigits(a.SSB, *want.at("SSB"), 4, set + " SSB");
            expectDigits(a.SSW, *want.at("SSW"), 4, set + " SSW");
            expectDigits(a.MSB, *want.at("MSB"), 4, set + " MSB");
            expectDigits(a.MSW, *want.at("MSW"), 4, set + " MSW");
            expectDigits(a.F, *want.at("F"), 4, set + " F");
            // The reports of these numbers show no NaN cell.
            std::vector<std::string> lines;
            AnovaTable(entries, lines, FormatSettings::english());
            TTestTable(entries, lines, FormatSettings::english());
            for (const std::string& line : lines) EXPECT_EQ(line.find("NAN"), std::string::npos) << set << ": " << line;
            const TKruskalWallis kw = KruskalWallis(samples);
            ASSERT_TRUE(kw.Valid) << set;
            expectDigits(kw.H, *want.at("H"), 4, set + " Kruskal-Wallis H");
            // The group variances of the group tests and of exploratory statistics grouped by
            // the same labels.
            const TExpStats grouped = ComputeExpStats(column(all), {"x"}, {0}, "group", labels, false);
            ASSERT_EQ(grouped.Groups.size(), groups.size());
            for (size_t g = 0; g < groups.size(); ++g) {
                const OracleRecord& var = *want.at("var" + std::to_string(g));
                expectDigits(entries[g].Data.Variance, var, 4, set + " t-test variance " + std::to_string(g));
                expectDigits(grouped.Groups[g].Variance(0), var, 4, set + " explore variance " + std::to_string(g));
            }
        }
}

TEST(HardData, SpreadFarFromZeroThroughEveryKernel) {
    forEachSpreadOffset("spread", 4, [](long long offset, const std::string& set, const auto& want) {
        const OracleRecord &mean = *want.at("mean"), &variance = *want.at("variance"), &sd = *want.at("sd"),
                           &kurtosis = *want.at("kurtosis");
        const std::vector<double> x = spreadValues(offset);

        const TTestData t = MakeTTestData(x);
        expectDigits(t.Mean, mean, 3, set + " group tests mean");
        expectDigits(t.Variance, variance, 3, set + " group tests variance");

        const TPairedT paired = PairedT(x, std::vector<double>(x.size(), 0.0));
        expectDigits(paired.MeanDiff, mean, 3, set + " paired mean difference");
        expectDigits(paired.SdDiff, sd, 3, set + " paired standard deviation");

        std::vector<int32_t> rows(x.size());
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int32_t>(i);
        const TExGroupStats e = ComputeGroupStats(column(x), rows, false);
        expectDigits(e.Mean[0], mean, 3, set + " explore mean");
        expectDigits(e.Variance(0), variance, 3, set + " explore variance");
        expectDigits(e.Kurtosis[0], kurtosis, 3, set + " explore kurtosis");

        const TZelMatrix c = TZelMatrix::ColumnStatistics(column(x));
        expectDigits(c.GetValue(0, 0), mean, 3, set + " column statistics mean");
        expectDigits(c.GetValue(5, 0), variance, 3, set + " column statistics variance");
        expectDigits(c.GetValue(4, 0), kurtosis, 3, set + " column statistics kurtosis");

        const TColumnMoments pca = CompleteColumnMoments(column(x));
        expectDigits(pca.Means[0], mean, 3, set + " principal components mean");
        expectDigits(pca.Covariance.GetValue(0, 0), variance, 3, set + " principal components variance");

        const TNormalityResult n = NormalityTest(x);
        expectDigits(n.Mean, mean, 3, set + " normality mean");
        expectDigits(n.StdDev, sd, 3, set + " normality standard deviation");

        const TSubgroupStats sub = ComputeSubgroupStatsFixed(x, 1001, 0);
        expectDigits(sub.Table.GetValue(0, sgcMean), mean, 3, set + " subgroup mean");
        expectDigits(sub.Table.GetValue(0, sgcStdDev), sd, 3, set + " subgroup standard deviation");

        TUnivSetup setup;
        setup.Variable = "x";
        TSubgroupStats table;
        const TUnivChart chart = BuildIndividualsChart(x, setup, table);
        ASSERT_FALSE(chart.Series.empty());
        expectDigits(chart.Series[0].MeanValue, mean, 3, set + " individuals mean");
        expectDigits(chart.Series[0].StdDevValue, sd, 3, set + " individuals standard deviation");
    });
}

// With values missing in one column, the pair statistics run over the rows holding both:
// exploratory statistics centre each pair on its own means, column statistics each column on its
// own mean.
TEST(HardData, PairsWithMissingValuesFarFromZero) {
    forEachSpreadOffset("pairs", 2, [](long long offset, const std::string& set, const auto& want) {
        const std::vector<double> x = spreadValues(offset);
        TZelMatrix m(static_cast<int32_t>(x.size()), 2);
        std::vector<int32_t> rows;
        for (int32_t i = 0; i < m.Rows(); ++i) {
            m.SetValue(i, 0, x[size_t(i)]);
            m.SetValue(i, 1, i % 7 == 3 ? kExBlank : x[size_t(i)]);
            rows.push_back(i);
        }
        const TExGroupStats e = ComputeGroupStats(m, rows, false);
        expectDigits(e.Cov(0, 1), *want.at("variance"), 3, set + " explore covariance");
        EXPECT_NEAR(e.Corr(0, 1), 1.0, 1e-13) << set;
        const TZelMatrix c = TZelMatrix::ColumnStatistics(m);
        expectDigits(c.GetValue(5, 1), *want.at("colstats_cov"), 3, set + " column statistics covariance");
        expectDigits(c.GetValue(6, 1), *want.at("variance"), 3, set + " column statistics variance");
    });
}

// y = 1 + x + ... + x^5 on x .. x^5 (x = 0..20) fits exactly: the error sum of squares is 0,
// never the negative rounding of 1 - R^2, and the report stops at "SSE is zero." instead of
// showing NaN standard errors and a substitute probability.
TEST(HardData, ExactPolynomialFitHasNoErrorSumOfSquares) {
    const auto oracle = readOracle("hard_data.txt");
    const auto want = select(oracle, {"fit", "wampler1"});
    const std::vector<std::string> names = {"y", "x1", "x2", "x3", "x4", "x5"};
    TZelMatrix data(21, 6);
    for (int x = 0; x <= 20; ++x) {
        double power = 1, y = 0;
        for (int p = 0; p <= 5; ++p) {
            y += power;
            if (p > 0) data.SetValue(x, p, power);
            power *= x;
        }
        data.SetValue(x, 0, y);
    }
    TMultiRegressWork work;
    work.SetData(data, names);
    const auto fit = work.FitModel({"x1", "x2", "x3", "x4", "x5"}, true);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->SSE, 0.0);
    EXPECT_EQ(fit->MSE, 0.0);
    expectDigits(fit->SST, *want.at("SST"), 3, "wampler1 SST");
    expectDigits(fit->SSR, *want.at("SST"), 3, "wampler1 SSR");
    for (int r = 0; r < fit->Coef.Rows(); ++r)
        for (int c = 0; c < fit->Coef.Cols(); ++c)
            EXPECT_FALSE(std::isnan(fit->Coef.GetValue(r, c))) << r << "," << c;
    try {
        ModelProbability(*fit, 5, 21);
        ADD_FAILURE() << "an exact fit reported a probability";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "SSE is zero.");
    }
}

TEST(HardData, LongleyKeepsTheDigitsOfItsExactFit) {
    const auto oracle = readOracle("hard_data.txt");
    const auto want = select(oracle, {"fit", "longley"});
    std::vector<std::vector<double>> rows;
    for (const OracleRecord& r : oracle)
        if (r.tag() == "longley") rows.push_back(r.numbers(1));
    ASSERT_EQ(rows.size(), 16u);
    TZelMatrix data(16, 7);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 7; ++j) data.SetValue(i, j, rows[size_t(i)][size_t(j)]);
    TMultiRegressWork work;
    const std::vector<std::string> terms = {"x1", "x2", "x3", "x4", "x5", "x6"};
    work.SetData(data, {"y", "x1", "x2", "x3", "x4", "x5", "x6"});
    const auto fit = work.FitModel(terms, false);
    ASSERT_TRUE(fit.has_value());
    for (int b = 0; b <= 6; ++b)
        expectDigits(fit->Coef.GetValue(b, 0), *want.at("b" + std::to_string(b)), 3, "longley b" + std::to_string(b));
    expectDigits(fit->SSE, *want.at("SSE"), 3, "longley SSE");
    expectDigits(fit->SST, *want.at("SST"), 3, "longley SST");
    expectDigits(fit->SSR / fit->SST, *want.at("R2"), 3, "longley R2");
    expectDigits(std::sqrt(fit->MSE), *want.at("sd"), 3, "longley residual sd");
}

}  // namespace
}  // namespace korb
