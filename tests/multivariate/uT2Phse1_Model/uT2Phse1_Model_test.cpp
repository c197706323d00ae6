// The phase-1 model against R (scripts/oracles/t2_phase1_oracle.R, frozen in
// tests/data/multivariate/t2phase1): T-squared of every row, the beta limit, each step of the
// automated removal, the final baseline and the alpha of a typed limit, plain and batch-centred.
#include "multivariate/uT2Phse1_Model.h"

#include "platform/rtl/Errors.h"
#include "tests/multivariate/uT2Phse1_Model/WorkedLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace korb {
namespace {

// One oracle case as readCase fills it from its tagged lines; any field whose tag is absent from
// the file keeps its zero or empty default, and the nested Step lists, per automated-removal step,
// its number, row count, limit and the 1-based record numbers it removed.
struct Phase1Case {
    double alpha = 0;
    bool batched = false;
    TZelMatrix data;
    std::vector<int32_t> batch;
    std::vector<double> first;
    double firstLimit = 0;
    struct Step { int step, n; double limit; std::vector<int32_t> removed; };
    std::vector<Step> steps;
    int finalRows = 0, finalStep = 0;
    std::vector<double> means;
    std::vector<std::vector<double>> cov;
    std::vector<std::pair<double, double>> manual;
};

// Reads every remaining word of the line as a double; strtod turns a non-numeric word into 0
// instead of stopping, so the vector always has one entry per word.
std::vector<double> numbers(std::istringstream& in) {
    std::vector<double> v;
    for (std::string w; in >> w;) v.push_back(std::strtod(w.c_str(), nullptr));
    return v;
}

// Each line's first word is its tag: unknown tags are ignored, blank lines and lines starting with
// '#' skipped, and a missing file throws before anything is read.
Phase1Case readCase(const std::string& name) {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/multivariate/t2phase1/" + name + ".txt");
    if (!in) throw std::runtime_error("missing oracle case " + name);
    Phase1Case c;
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string tag;
        if (!(ls >> tag) || tag[0] == '#') continue;
        if (tag == "alpha") ls >> c.alpha;
        else if (tag == "batched") { int b; ls >> b; c.batched = b != 0; }
        else if (tag == "rows") {
            int n;
            ls >> n;
            c.data = TZelMatrix(n, 4);
            for (int r = 0; r < n; ++r) {
                // The row lines are pulled here, inside the loop, so the n lines after "rows n"
                // never reach the tag dispatch and must follow it directly.
                std::getline(in, line);
                std::istringstream rs(line);
                const auto v = numbers(rs);
                for (int j = 0; j < 4; ++j) c.data.SetValue(r, j, v[j]);
                c.batch.push_back(static_cast<int32_t>(v[4]));
            }
        } else if (tag == "first") c.first = numbers(ls);
        else if (tag == "firstlimit") ls >> c.firstLimit;
        else if (tag == "step") {
            Phase1Case::Step s;
            int count;
            ls >> s.step >> s.n >> s.limit >> count;
            // Reads at most count record numbers and stops at the line's end, so a short line
            // yields a shorter removed list rather than an error; i only advances after a
            // successful read.
            for (int i = 0, r; i < count && ls >> r;) { s.removed.push_back(r); ++i; }
            c.steps.push_back(s);
        } else if (tag == "final") ls >> c.finalRows >> c.finalStep;
        else if (tag == "means") c.means = numbers(ls);
        else if (tag == "cov") c.cov.push_back(numbers(ls));
        else if (tag == "manual") { double l, a; ls >> l >> a; c.manual.emplace_back(l, a); }
    }
    return c;
}

// Records are numbered 1..n, so a row index r maps to record r + 1, which is how the oracle's
// removed lists and RemovedRecords are compared; the batched case sets BatchField before Prepare
// and names three lots.
TT2Phase1Model prepared(const Phase1Case& c) {
    TT2Phase1Model m;
    m.Alpha = c.alpha;
    std::vector<int32_t> records;
    for (int r = 0; r < c.data.Rows(); ++r) records.push_back(r + 1);
    if (c.batched) {
        m.BatchField = "Lot";
        m.Prepare(c.data, records, {"a", "b", "c", "d"}, c.batch, {"L1", "L2", "L3"}, {});
    } else {
        m.Prepare(c.data, records, {"a", "b", "c", "d"}, {}, {}, {});
    }
    return m;
}

// Run once per oracle file name given in the instantiation below.
class Phase1Oracle : public ::testing::TestWithParam<const char*> {};

TEST_P(Phase1Oracle, ScoresRemovalStepsAndBaselineMatchR) {
    const Phase1Case c = readCase(GetParam());
    TT2Phase1Model m = prepared(c);
    ASSERT_EQ(m.Build(), "");
    // Limits compare in probability space: the beta quantile is an inverse by bisection, good to
    // within 3e-7 of its own probability (the numerics tests pin that bound).
    auto tail = [](double limit, int32_t n) { return *TT2Phase1Model::ManualLimitAlpha(limit, n, 4); };
    // tail maps a limit to its upper-tail alpha at p = 4 and the given n, so the bisection's 3e-7
    // bound is checked where it holds; the raw value then only needs 1e-5 relative agreement.
    EXPECT_NEAR(tail(m.CriticalValue, c.data.Rows()), tail(c.firstLimit, c.data.Rows()), 3e-7);
    EXPECT_NEAR(m.CriticalValue, c.firstLimit, 1e-5 * c.firstLimit);
    for (int i = 0; i < c.data.Rows(); ++i)
        EXPECT_NEAR(m.Results->GetValue(i, t2Value), c.first[i], 1e-9 * std::max(1.0, c.first[i])) << "row " << i;

    // The automated removal, step by step: what the first step removes, then the rest.
    const int32_t firstSignals = m.SignalCount();
    EXPECT_EQ(firstSignals, static_cast<int32_t>(c.steps[0].removed.size()));
    EXPECT_EQ(m.AutoRemove(), "");
    std::vector<int32_t> expectedRemoved;
    // RemovedRecords keeps removal order, so the expected list is every step's records
    // concatenated in step order.
    for (const auto& s : c.steps) expectedRemoved.insert(expectedRemoved.end(), s.removed.begin(), s.removed.end());
    EXPECT_EQ(m.RemovedRecords, expectedRemoved);
    EXPECT_EQ(m.RowCount(), c.finalRows);
    EXPECT_EQ(m.Step, c.finalStep);
    // After the removals the limit is taken at the reduced row count, compared with R's last step.
    EXPECT_NEAR(tail(m.CriticalValue, m.RowCount()), tail(c.steps.back().limit, m.RowCount()), 3e-7);
    // The baseline fields are only read once CanSaveBaseline confirms there is one to save.
    ASSERT_TRUE(m.CanSaveBaseline());
    EXPECT_EQ(m.Baseline.ObservationCount, c.finalRows);
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(m.Baseline.Means->GetValue(0, j), c.means[j], 1e-9 * std::max(1.0, std::fabs(c.means[j])));
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(m.Baseline.Covariance->GetValue(j, k), c.cov[j][k], 1e-9);
    }
    EXPECT_EQ(m.Baseline.BatchField, c.batched ? "Lot" : "");
    // The automated removal stops with no signals left, so the middle count is 0 and the last is
    // everything removed across all steps.
    EXPECT_EQ(m.ChartStatus(), std::to_string(c.finalRows) + " Rows(s), 0 Outlier(s), " +
                                   std::to_string(expectedRemoved.size()) + " Total Outlier(s)");
}

// The instances are named R/plain and R/batched.
INSTANTIATE_TEST_SUITE_P(R, Phase1Oracle, ::testing::Values("plain", "batched"));

// The manual pairs from the plain file are R's alphas for typed limits at n = 80 and p = 4.
TEST(Phase1Model, ManualLimitAlphaAndItsText) {
    const Phase1Case c = readCase("plain");
    for (const auto& [limit, alpha] : c.manual) {
        const auto a = TT2Phase1Model::ManualLimitAlpha(limit, c.data.Rows(), 4);
        ASSERT_TRUE(a.has_value());
        EXPECT_NEAR(*a, alpha, 1e-7) << limit;
    }
    const FormatSettings fs;
    // The alpha is shown to five decimals: 0.000087 rounds to 0.00009; no alpha at all prints N/A.
    EXPECT_EQ(TT2Phase1Model::AlphaLevelText(0.000087, fs), "Alpha Level = 0.00009");
    EXPECT_EQ(TT2Phase1Model::AlphaLevelText(std::nullopt, fs), "Alpha Level = N/A");

    // A typed limit replaces the beta limit.
    TT2Phase1Model m = prepared(c);
    // ManualLimit must be set before Build; the critical value then equals it exactly, with no
    // beta quantile involved.
    m.ManualLimit = 20;
    ASSERT_EQ(m.Build(), "");
    EXPECT_EQ(m.CriticalValue, 20);
}

TEST(Phase1Model, TooFewRowsAndSingularData) {
    const Phase1Case c = readCase("plain");
    // The beta limit needs n >= p + 2.
    TT2Phase1Model few;
    // SubMatrix bounds are inclusive: rows 0..4 and columns 0..3 give 5 rows of 4 variables, and 5
    // < p + 2 = 6 makes Build refuse.
    few.Prepare(c.data.SubMatrix(0, 4, 0, 3), {1, 2, 3, 4, 5}, {"a", "b", "c", "d"}, {}, {}, {});
    EXPECT_EQ(few.Build(), "Not enough points for calculation.");
    EXPECT_FALSE(few.CanSaveBaseline());

    // Removing what would leave fewer than p + 2 rows is refused.
    TT2Phase1Model m = prepared(c);
    ASSERT_EQ(m.Build(), "");
    std::vector<int32_t> rows;
    // Removing rows 0..74 would leave 5 of 80, below 6, so nothing is removed; the indices are row
    // positions, while RemovedRecords reports records, hence {0, 5} becomes {1, 6}.
    for (int i = 0; i < 75; ++i) rows.push_back(i);
    EXPECT_EQ(m.RemoveSelected(rows), "Not enough observations remaining to remove outliers.");
    EXPECT_EQ(m.RowCount(), 80);
    EXPECT_EQ(m.RemoveSelected({0, 5}), "");
    EXPECT_EQ(m.RemovedRecords, (std::vector<int32_t>{1, 6}));
    // Step is 2 after Build and one accepted removal; the refused call did not advance it.
    EXPECT_EQ(m.Step, 2);

    // Two identical variables: the covariance cannot be inverted.
    TZelMatrix twin = c.data;
    // Column 3 copied from column 2 makes the covariance rank-deficient; rfind at position 0
    // checks only that the message starts with the expected text.
    for (int r = 0; r < twin.Rows(); ++r) twin.SetValue(r, 3, twin.GetValue(r, 2));
    TT2Phase1Model s;
    s.Prepare(twin, {}, {"a", "b", "c", "d"}, {}, {}, {});
    EXPECT_EQ(s.Build().rfind("Calculation of T\xB2 resulted in an Error due to a singularity", 0), 0u);
    EXPECT_FALSE(s.CanSaveBaseline());
}

// Data whose squares no double holds: the chart and its baseline are refused in words, and a
// baseline computed directly from them too; batch means the same.
TEST(Phase1Model, DataBeyondTheRangeOfSquaresAreRefusedInWords) {
    const Phase1Case c = readCase("plain");
    const int32_t n = c.data.Rows(), p = c.data.Cols();
    // Builds a copy of the plain data with f(column, value) applied to each cell.
    auto transformed = [&](auto f) {
        TZelMatrix x = c.data;
        for (int32_t r = 0; r < n; ++r)
            for (int32_t j = 0; j < p; ++j) x.SetValue(r, j, f(j, c.data.GetValue(r, j)));
        return x;
    };
    struct Case { const char* name; TZelMatrix data; };
    // A double tops out near 1.8e308: 2^700 and 1e200 square beyond it, and 1e160 squared is 1e320
    // even though its deviations of about 1e144 square to an ordinary 1e288.
    const Case cases[] = {
        {"every column times 2^700", transformed([](int32_t, double v) { return std::ldexp(v, 700); })},
        {"near 1e200, relative spread 1e-3", transformed([](int32_t, double v) { return 1e200 * (1 + 1e-3 * v); })},
        {"one column of spread 1e200", transformed([](int32_t j, double v) { return j == 2 ? 1e200 * v : v; })},
        // The covariance is ordinary; the cross products about zero kept in the baseline are not.
        {"one column near 1e160, spread 1", transformed([](int32_t j, double v) { return j == 1 ? 1e160 + v * 1e144 : v; })},
    };
    for (const Case& k : cases) {
        TT2Phase1Model m;
        m.Prepare(k.data, {}, {"a", "b", "c", "d"}, {}, {}, {});
        EXPECT_EQ(m.Build(),
                  "Calculation of T\xB2 is not possible: the variances or sums of squares of the data are beyond the "
                  "range of numbers.")
            << k.name;
        EXPECT_FALSE(m.CanSaveBaseline()) << k.name;
        TMvBaseline b;
        // Compute must throw; ADD_FAILURE is reached only if it returns, and the catch pins the
        // exact message.
        try {
            b.Compute(k.data, {"a", "b", "c", "d"});
            ADD_FAILURE() << k.name;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), kBaselineBeyondRange) << k.name;
        }
        std::vector<int32_t> batch;
        // r * 8 / n spreads the 80 rows over batches 0..7, ten rows each.
        for (int32_t r = 0; r < n; ++r) batch.push_back(r * 8 / n);
        try {
            BatchMeanTest(k.data, batch, 8, 0.01);
            ADD_FAILURE() << k.name;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), kBaselineBeyondRange) << k.name;
        }
    }
    // Just inside the range: the same data at 2^400 give the chart of the unscaled data.
    TT2Phase1Model plain, scaled;
    plain.Prepare(c.data, {}, {"a", "b", "c", "d"}, {}, {}, {});
    // Scaling by 2^400 is exact in binary and its squares (2^800) stay in range; T-squared is
    // unchanged by a common scale, so the scores agree to 1e-9 relative and the signals match.
    scaled.Prepare(transformed([](int32_t, double v) { return std::ldexp(v, 400); }), {}, {"a", "b", "c", "d"}, {}, {}, {});
    ASSERT_EQ(plain.Build(), "");
    ASSERT_EQ(scaled.Build(), "");
    EXPECT_EQ(scaled.SignalCount(), plain.SignalCount());
    for (int32_t r = 0; r < n; ++r)
        EXPECT_NEAR(scaled.Results->GetValue(r, t2Value), plain.Results->GetValue(r, t2Value),
                    1e-9 * plain.Results->GetValue(r, t2Value)) << r;
}

}  // namespace
}  // namespace korb

namespace korb {
namespace {

// Returns the numbers after the first line whose tag matches, reopening the file on each call; an
// absent tag throws.
std::vector<double> batchLine(const char* tag) {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/multivariate/t2phase1/batch.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string t;
        ls >> t;
        if (t == tag) return numbers(ls);
    }
    throw std::runtime_error(std::string("missing ") + tag);
}

TEST(BatchTests, MeanAndVarianceTestsMatchR) {
    const Phase1Case c = readCase("batched");
    // All rows but only the first two columns: with p = 2 below K = 3 batches, the batch means'
    // covariance can be inverted, unlike the four-column call further down.
    const TZelMatrix x = c.data.SubMatrix(0, c.data.Rows() - 1, 0, 1);
    const TBatchMeanTest mean = BatchMeanTest(x, c.batch, 3, c.alpha);
    const auto expectedMeans = batchLine("meanvalues");
    ASSERT_EQ(mean.Values.size(), 3u);
    for (int g = 0; g < 3; ++g) EXPECT_NEAR(mean.Values[g], expectedMeans[g], 1e-10);
    EXPECT_NEAR(mean.Limit, batchLine("meanlimit")[0], 1e-5 * mean.Limit);  // the F inverse's accuracy

    const TBatchVarianceTest var = BatchVarianceTest(x, c.batch, 3, c.alpha);
    EXPECT_NEAR(var.Limit, batchLine("varlimit")[0], 1e-6);
    const auto ratios = batchLine("varvalues");
    for (int g = 0; g < 3; ++g) {
        EXPECT_NEAR(var.Values[g], ratios[g], 1e-10);
        // A ratio at or above the lower limit is not significant; below it the batch variance
        // differs.
        EXPECT_EQ(var.Results[g], ratios[g] >= var.Limit ? "Not significant" : "Significant difference in batch variance");
    }
    std::string report;
    for (const auto& l : BatchVarianceReport(var, {"A<1>", "B", "C"}, FormatSettings())) report += l;
    // Batch numbers in the report are 1-based and labels are HTML-escaped, so A<1> appears as
    // A&lt;1&gt;.
    EXPECT_NE(report.find("Batch 1 [A&lt;1&gt;]"), std::string::npos);
    EXPECT_NE(report.find("<p>Lower Control Limit = "), std::string::npos);
}

// The worked limits: K = 3 batches of 10 rows with p = 2 (m' = 9, 18 degrees of freedom,
// divisor 30) and n = 25 in K = 2 (m' = 11.5, here in batches of 13 and 12), both at alpha 0.001;
// R's values, compared where the chi-square inverse states its accuracy: 3e-7 in probability.
TEST(BatchTests, WorkedLimitsSingularMeansAndZeroDeterminant) {
    struct Case { int n, k; double m; const char* limit; };
    // i * k / n assigns batches: 30 rows in 3 give 10 each (m' = 9); 25 in 2 put i <= 12 in batch
    // 0, so 13 and 12 rows, whose m' - 1 values 12 and 11 average to 11.5.
    for (const Case& w : {Case{30, 3, 9, "lcl_equal"}, Case{25, 2, 11.5, "lcl_unequal"}}) {
        TZelMatrix x(w.n, 2);
        std::vector<int32_t> batch;
        for (int i = 0; i < w.n; ++i) {
            x.SetValue(i, 0, std::sin(i * 1.7) + i % 3);
            x.SetValue(i, 1, std::cos(i * 0.9) * 2);
            batch.push_back(i * w.k / w.n);
        }
        EXPECT_NEAR(test::lclProbability(BatchVarianceTest(x, batch, w.k, 0.001).Limit, w.m, w.k),
                    test::lclProbability(test::WorkedLimit(w.limit), w.m, w.k), 3e-7) << w.n;
    }
    // K <= p: the batch means' covariance cannot be inverted.
    const Phase1Case c = readCase("batched");
    try {
        // Four variables in three batches: K <= p, so BatchMeanTest throws its singularity
        // message.
        BatchMeanTest(c.data, c.batch, 3, 0.01);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "An error occured in the computation: batch singularity exists. Verify the quality of the data.");
    }
    // Two identical columns: the overall determinant is 0 and every cell is "N/A".
    TZelMatrix twin(30, 2);
    std::vector<int32_t> batch;
    for (int i = 0; i < 30; ++i) {
        twin.SetValue(i, 0, i * 0.5);
        twin.SetValue(i, 1, i * 0.5);
        batch.push_back(i / 10);
    }
    // The two columns are equal, so every covariance determinant is zero and each batch's result
    // is N/A instead of a ratio.
    const TBatchVarianceTest v = BatchVarianceTest(twin, batch, 3, 0.01);
    EXPECT_EQ(v.Results, (std::vector<std::string>{"N/A", "N/A", "N/A"}));
}

}  // namespace
}  // namespace korb
