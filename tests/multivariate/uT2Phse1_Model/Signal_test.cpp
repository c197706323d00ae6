// The phase-1 Q-Q matrix, the signal analysis and the worked limits against R
// (scripts/oracles/t2_signal_oracle.R, frozen in tests/data/multivariate/t2phase1): qq.txt,
// ztable.txt and worked.txt; the rest (labels, order, footer wrapping, the report's cells) on
// small cases of their own.
#include "multivariate/uT2Phse1_Model.h"

#include "core/zelstats.h"
#include "multivariate/uMvSPC/MemoryRecordSource.h"
#include "multivariate/uT2Phse2_Model.h"
#include "platform/rtl/SysUtils.h"
#include "tests/multivariate/uT2Phse1_Model/WorkedLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace korb {
namespace {

using test::Cell;
using test::MemoryRecordSource;
using test::lclProbability;

std::vector<std::vector<std::string>> oracleLines(const char* file) {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/multivariate/t2phase1/" + file);
    if (!in) throw std::runtime_error(std::string("missing oracle file ") + file);
    std::vector<std::vector<std::string>> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::vector<std::string> words;
        for (std::string w; ls >> w;) words.push_back(w);
        if (!words.empty() && words[0][0] != '#') out.push_back(words);
    }
    return out;
}

double num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// The 80 x 4 rows and batches of the phase-1 oracle data (plain.txt).
struct OracleData {
    TZelMatrix x{80, 4};
    std::vector<int32_t> batch;
    OracleData() {
        const auto lines = oracleLines("plain.txt");
        size_t at = 0;
        while (lines[at][0] != "rows") ++at;
        for (int r = 0; r < 80; ++r) {
            const auto& w = lines[at + 1 + r];
            for (int j = 0; j < 4; ++j) x.SetValue(r, j, num(w[j]));
            batch.push_back(static_cast<int32_t>(num(w[4])));
        }
    }
    MemoryRecordSource source(const std::vector<int>& nullRecords = {}) const {
        std::vector<std::vector<Cell>> rows;
        for (int r = 0; r < 80; ++r) {
            std::vector<Cell> row;
            for (int j = 0; j < 4; ++j) row.emplace_back(x.GetValue(r, j));
            row.emplace_back(std::string(1, char('A' + batch[r])));
            rows.push_back(row);
        }
        for (int r : nullRecords) rows[r - 1][0] = std::nullopt, rows[r - 1][4] = std::nullopt;
        return MemoryRecordSource({"a", "b", "c", "d", "Lot"}, rows);
    }
};

// The probability of x under the beta distribution of the Q-Q plot (probability space).
double betaProb(double x, int n, int p) {
    return static_cast<double>(IncompleteBeta(p / 2.0L, (n - p - 1) / 2.0L, x));
}

TEST(QQPlot, MatrixCorrelationAndRegressionMatchR) {
    const auto lines = oracleLines("qq.txt");
    for (size_t at = 0; at < lines.size();) {
        ASSERT_EQ(lines[at][0], "case");
        const int n = static_cast<int>(num(lines[at][1])), p = static_cast<int>(num(lines[at][2]));
        SCOPED_TRACE("n=" + std::to_string(n));
        // The oracle lists the rows sorted; the model gets them in record order.
        std::map<int, double> byRecord;
        for (int i = 0; i < n; ++i) byRecord[static_cast<int>(num(lines[at + 1 + i][3]))] = num(lines[at + 1 + i][0]);
        std::vector<double> t2;
        std::vector<int32_t> records;
        for (const auto& [record, value] : byRecord) {
            records.push_back(record);
            t2.push_back(value);
        }
        const TQQPlot plot = ComputeQQPlot(t2, records, p);
        ASSERT_TRUE(plot.Valid);
        ASSERT_EQ(plot.Data.Rows(), n);
        for (int i = 0; i < n; ++i) {
            const auto& w = lines[at + 1 + i];
            EXPECT_EQ(plot.Data.GetValue(i, qqT2), num(w[0])) << i;
            EXPECT_NEAR(plot.Data.GetValue(i, qqBetaValue), num(w[1]), 1e-15) << i;
            EXPECT_NEAR(betaProb(plot.Data.GetValue(i, qqQuantile), n, p), betaProb(num(w[2]), n, p), 1e-7) << i;  // I_x stops at 3e-7
            EXPECT_NEAR(plot.Data.GetValue(i, qqQuantile), num(w[2]), 1e-7 * num(w[2])) << i;
            EXPECT_EQ(plot.Data.GetValue(i, qqRecord), num(w[3])) << "ties keep their order, row " << i;
        }
        const auto& corr = lines[at + 1 + n];
        const auto& reg = lines[at + 2 + n];
        EXPECT_NEAR(plot.Correlation, num(corr[1]), 1e-8);
        EXPECT_NEAR(plot.MeanX, num(reg[1]), 1e-8);
        EXPECT_NEAR(plot.MeanY, num(reg[2]), 1e-12);
        EXPECT_NEAR(plot.CovXY, num(reg[3]), 1e-8);
        EXPECT_NEAR(plot.VarX, num(reg[4]), 1e-8);
        at += n + 3;
    }
}

TEST(QQPlot, LongRunsAgreeWithFullInversionAndTooFewRowsAreInvalid) {
    // 20,000 values: several runs, each seeded by a full inversion; spot checks against it.
    const int n = 20000, p = 6;
    std::vector<double> t2(n);
    std::vector<int32_t> records(n);
    for (int i = 0; i < n; ++i) {
        t2[i] = std::fmod(i * 7.31, 50.0);
        records[i] = i + 1;
    }
    const TQQPlot plot = ComputeQQPlot(t2, records, p);
    ASSERT_TRUE(plot.Valid);
    for (int i : {0, 1, 4095, 4096, 9999, 15000, n - 2, n - 1}) {
        const double target = (i + 0.5) / n;
        EXPECT_NEAR(betaProb(plot.Data.GetValue(i, qqQuantile), n, p), target, 3e-7) << i;
        if (i > 0) {
            EXPECT_GT(plot.Data.GetValue(i, qqQuantile), plot.Data.GetValue(i - 1, qqQuantile)) << i;
        }
    }

    // n < p + 2: the beta shape (n - p - 1)/2 is not positive.
    const TQQPlot bad = ComputeQQPlot({1, 2, 3}, {1, 2, 3}, 2);
    EXPECT_FALSE(bad.Valid);
    EXPECT_TRUE(std::isnan(bad.Data.GetValue(0, qqQuantile)));
    EXPECT_EQ(ComputeQQPlot({}, {}, 2).Data.Rows(), 0);
}

// The worked values, one table: each computed by the model and compared with R.
TEST(WorkedValues, LimitsAlphaQuantileAndBatchLimits) {
    std::map<std::string, double> r;
    for (const auto& w : oracleLines("worked.txt")) r[w[0]] = num(w[1]);

    // p = 2, n = 20, alpha 0.001 on any non-degenerate data.
    TZelMatrix x(20, 2);
    std::vector<int32_t> records;
    for (int i = 0; i < 20; ++i) {
        x.SetValue(i, 0, std::sin(i * 1.3));
        x.SetValue(i, 1, std::cos(i * 0.7) + 0.1 * i);
        records.push_back(i + 1);
    }
    TT2Phase1Model m;
    m.Alpha = 0.001;
    m.Prepare(x, records, {"a", "b"}, {}, {}, {});
    ASSERT_EQ(m.Build(), "");
    const std::optional<double> manual = TT2Phase1Model::ManualLimitAlpha(12, 20, 2);
    ASSERT_TRUE(manual);
    TZelMatrix w30(30, 2), w25(25, 2);
    std::vector<int32_t> b30, b25;
    for (int i = 0; i < 30; ++i) {
        w30.SetValue(i, 0, std::sin(i * 1.7) + i % 3);
        w30.SetValue(i, 1, std::cos(i * 0.9) * 2);
        b30.push_back(i / 10);
        if (i < 25) {
            w25.SetValue(i, 0, std::sin(i * 1.7) + i % 3);
            w25.SetValue(i, 1, std::cos(i * 0.9) * 2);
            b25.push_back(i < 12 ? 0 : 1);
        }
    }
    const std::vector<double> twenty(20, 1.0);
    std::vector<int32_t> ones(20, 1);

    struct Row { const char* name; double model, oracle, tolerance; };
    const Row rows[] = {
        // In probability space: the limit's tail beside alpha.
        {"phase1limit", *TT2Phase1Model::ManualLimitAlpha(m.CriticalValue, 20, 2),
         *TT2Phase1Model::ManualLimitAlpha(r["phase1limit"], 20, 2), 3e-7},
        {"phase1limit (value)", m.CriticalValue, r["phase1limit"], 1e-4},
        {"manualalpha", *manual, r["manualalpha"], 1e-9},
        {"firstquantile", ComputeQQPlot(twenty, ones, 2).Data.GetValue(0, qqQuantile), r["firstquantile"], 1e-9},
        // The chi-square inverse bisects to 3e-7 in probability: the LCLs compare there too.
        {"lcl_equal", lclProbability(BatchVarianceTest(w30, b30, 3, 0.001).Limit, 9, 3),
         lclProbability(r["lcl_equal"], 9, 3), 3e-7},
        {"lcl_unequal", lclProbability(BatchVarianceTest(w25, b25, 2, 0.001).Limit, 11.5, 2),
         lclProbability(r["lcl_unequal"], 11.5, 2), 3e-7},
    };
    for (const Row& row : rows) EXPECT_NEAR(row.model, row.oracle, row.tolerance) << row.name;
    EXPECT_EQ(TT2Phase1Model::AlphaLevelText(manual, FormatSettings()), "Alpha Level = 0.00009");

    // Three removals, each taking the one row that keeps the two columns apart, leave them
    // identical: the fourth computation meets a singular covariance.
    TZelMatrix twin(40, 2);
    std::vector<int32_t> rec40;
    for (int i = 0; i < 40; ++i) {
        twin.SetValue(i, 0, i % 13);
        twin.SetValue(i, 1, i % 13);
        rec40.push_back(i + 1);
    }
    twin.SetValue(5, 1, twin.GetValue(5, 1) + 1000);
    twin.SetValue(17, 1, twin.GetValue(17, 1) + 10);
    twin.SetValue(29, 1, twin.GetValue(29, 1) + 0.1);
    TT2Phase1Model s;
    s.Alpha = 0.01;
    s.Prepare(twin, rec40, {"a", "b"}, {}, {}, {});
    ASSERT_EQ(s.Build(), "");
    EXPECT_EQ(s.AutoRemove(), "Singularity in the data at step 4");
    EXPECT_EQ(s.RemovedRecords, (std::vector<int32_t>{6, 18, 30}));
}

// Progress every 10th row of a computation (rows 0, 10, 20, ...), then 0.
TEST(Phase1Model, ProgressEveryTenthRow) {
    const OracleData d;
    std::vector<int32_t> records;
    for (int r = 0; r < 80; ++r) records.push_back(r + 1);
    TT2Phase1Model m;
    m.Alpha = 0.01;
    std::vector<double> reported;
    m.Progress = [&](double f) { reported.push_back(f); };
    m.Prepare(d.x, records, {"a", "b", "c", "d"}, {}, {}, {});
    ASSERT_EQ(m.Build(), "");
    ASSERT_EQ(reported.size(), 9u);
    for (int k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(reported[k], k * 10 / 80.0);
    EXPECT_EQ(reported.back(), 0.0);
}

TEST(SignalAnalysis, ZTableMatchesRPlainAndPerBatch) {
    const OracleData d;
    TMvBaseline plain;
    plain.Compute(d.x, {"a", "b", "c", "d"});
    // The batch baseline: the covariance of the batch-centred rows, means 0, group means from
    // the data set.
    TZelMatrix w = d.x;
    for (int g = 0; g < 3; ++g) {
        double sums[4] = {0, 0, 0, 0};
        int count = 0;
        for (int r = 0; r < 80; ++r)
            if (d.batch[r] == g) {
                ++count;
                for (int j = 0; j < 4; ++j) sums[j] += d.x.GetValue(r, j);
            }
        for (int r = 0; r < 80; ++r)
            if (d.batch[r] == g)
                for (int j = 0; j < 4; ++j) w.SetValue(r, j, d.x.GetValue(r, j) - sums[j] / count);
    }
    MemoryRecordSource source = d.source();
    TMvBaseline batched;
    batched.Compute(w, {"a", "b", "c", "d"});
    for (int j = 0; j < 4; ++j) batched.Means->SetValue(0, j, 0);
    batched.BatchField = "Lot";
    batched.ComputeGroupMeans(source);

    for (const auto& line : oracleLines("ztable.txt")) {
        const bool isBatched = line[0] == "batched";
        const int record = static_cast<int>(num(line[1])), j = static_cast<int>(num(line[2])) - 1;
        source.First();
        for (int r = 1; r < record; ++r) source.Next();
        TSignalAnalysis a;
        a.Decompose(isBatched ? batched : plain, source, 0.01, isBatched ? "Lot" : "");
        ASSERT_EQ(a.ZTable.size(), 4u);
        const TSignalZRow& z = a.ZTable[j];
        SCOPED_TRACE(line[0] + " record " + line[1] + " variable " + line[2]);
        EXPECT_FALSE(z.Missing || z.NoMean);
        EXPECT_EQ(z.Value, num(line[3]));
        EXPECT_NEAR(z.Mean, num(line[4]), 1e-12 * std::fabs(num(line[4])));
        EXPECT_NEAR(z.StdDev, num(line[5]), 1e-12);
        EXPECT_NEAR(z.Z, num(line[6]), 1e-10);
        EXPECT_NEAR(z.P, num(line[7]), 1e-7);  // the normal integral is a Romberg tableau
    }

    // A null field is missing; a null batch value has no batch mean.
    MemoryRecordSource holes = d.source({7});
    holes.First();
    for (int r = 1; r < 7; ++r) holes.Next();
    TSignalAnalysis a;
    a.Decompose(plain, holes, 0.01, "");
    EXPECT_TRUE(a.ZTable[0].Missing);
    EXPECT_FALSE(a.ZTable[1].Missing);
    batched.ComputeGroupMeans(holes);
    // The engine cannot centre a record without a batch: it raises, as the screen expects.
    EXPECT_THROW(a.Decompose(batched, holes, 0.01, "Lot"), std::exception);
}

// The plain baseline of the oracle data, and its data at record 7 (shifted by (4, -4, 3, 0)).
struct ShiftedRecord {
    OracleData d;
    TMvBaseline plain;
    MemoryRecordSource source = d.source();
    ShiftedRecord() {
        plain.Compute(d.x, {"a", "b", "c", "d"});
        source.First();
        for (int r = 1; r < 7; ++r) source.Next();
    }
};

TEST(SignalAnalysis, TermsLabelsParetoAndFooter) {
    ShiftedRecord shifted;
    const TMvBaseline& plain = shifted.plain;
    MemoryRecordSource& source = shifted.source;
    int pulses = 0;
    TSignalAnalysis a;
    a.Decompose(plain, source, 0.01, "", [&] { ++pulses; });
    ASSERT_FALSE(a.Kept.empty());
    ASSERT_EQ(a.ShortLabels.size(), a.Kept.size());
    ASSERT_EQ(a.LongLabels.size(), a.Kept.size());
    EXPECT_GE(pulses, 3);
    for (size_t i = 0; i < a.Kept.size(); ++i) {
        const TMvResult t = a.KeptTerm(i);
        EXPECT_GE(t.Value, t.Limit) << a.ShortLabels[i];
        if (i > 0) {
            EXPECT_GE(a.KeptTerm(i - 1).Value, t.Value);
        }
        EXPECT_EQ(a.ShortLabels[i].substr(0, 2), "T(");
        EXPECT_EQ(a.LongLabel(a.ShortLabels[i]), a.LongLabels[i]);
    }
    // Every term below its limit is left out, every other one kept.
    size_t below = 0;
    for (size_t i = 0; i < a.Results.Size(); ++i) below += a.Results[i].Value < a.Results[i].Limit;
    EXPECT_EQ(below + a.Kept.size(), a.Results.Size());
    // The short label's positions name the long label's variables.
    const std::string names = "abcd";
    for (size_t i = 0; i < a.Kept.size(); ++i) {
        std::string expected;
        for (char c : a.ShortLabels[i]) expected += (c >= '1' && c <= '4') ? names[c - '1'] : c;
        EXPECT_EQ(expected, a.LongLabels[i]);
    }
    // Every kept term counts its variable and its conditioning variables once.
    int64_t total = 0, terms = 0;
    for (const auto& [name, count] : a.Pareto) total += count;
    for (size_t i = 0; i < a.Kept.size(); ++i) terms += 1 + static_cast<int64_t>(a.KeptTerm(i).ConditionedOn.size());
    EXPECT_EQ(total, terms);
    for (size_t i = 1; i < a.Pareto.size(); ++i) EXPECT_GE(a.Pareto[i - 1].second, a.Pareto[i].second);
    EXPECT_EQ(a.FooterItems, (TStringList{"1=a", "2=b", "3=c", "4=d"}));
    EXPECT_EQ(VariableNumber(plain, "C"), 3);
    EXPECT_EQ(VariableNumber(plain, "zz"), -1);
}

// The signal analysis counts the same terms with the same count as phase 2's Pareto analysis of
// one signal; its terms are the engine's own list, sorted as phase 2 sorts it.
TEST(SignalAnalysis, CountsAndOrdersAsPhaseTwo) {
    ShiftedRecord shifted;
    const TMvBaseline& plain = shifted.plain;
    MemoryRecordSource& source = shifted.source;
    TSignalAnalysis a;
    a.Decompose(plain, source, 0.01, "");
    ASSERT_FALSE(a.Pareto.empty());

    THotellingTSquare engine;
    engine.SetBaseline(&plain);
    engine.Alpha = 0.01;
    TParetoCounts counts;
    engine.OnComponent = counts.Event();
    engine.DecomposeRecord(source, true, false, "");
    EXPECT_EQ(a.Pareto, counts.Ordered());

    engine.OnComponent = nullptr;
    engine.DecomposeRecord(source, true, false, "");
    engine.SortResults();
    EXPECT_EQ(a.Kept, engine.Results.Shown(true));
    ASSERT_EQ(a.Results.Size(), engine.Results.Size());
    for (size_t i = 0; i < a.Kept.size(); ++i)
        EXPECT_EQ(a.ShortLabels[i], TermLabel(plain, engine.Results.Result(a.Kept[i])));
}

TEST(SignalAnalysis, FooterWrapsWithTheFirstItemsAtTheBottom) {
    const TTextWidth chars = [](const std::string& s) { return static_cast<int>(s.size()); };
    TStringList items;
    for (int i = 1; i <= 10; ++i) items.push_back(std::to_string(i) + "=var" + std::to_string(i));
    const TStringList lines = WrapFooterItems(items, 40, chars);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "1=var1, 2=var2, 3=var3, 4=var4, 5=var5, ");
    EXPECT_EQ(lines.front(), "6=var6, 7=var7, 8=var8, 9=var9, 10=var10");  // exactly 40 fits
    for (const std::string& l : lines) EXPECT_LE(chars(l), 40);
    EXPECT_EQ(WrapFooterItems(items, 1000, chars).size(), 1u);
    // A narrower chart: the same items, cut after each comma, on more lines.
    const TStringList narrow = RewrapFooter(lines, 20, chars);
    EXPECT_EQ(narrow.back(), "1=var1, 2=var2,");
    std::string joined;
    for (auto it = narrow.rbegin(); it != narrow.rend(); ++it) joined += *it;
    std::string original;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) original += *it;
    EXPECT_EQ(joined, original);
    // One item wider than the chart stands alone rather than leaving an empty line.
    EXPECT_EQ(WrapFooterItems({"1=a-very-long-name", "2=b"}, 5, chars), (TStringList{"2=b", "1=a-very-long-name, "}));
}

TEST(SignalAnalysis, ReportCells) {
    std::vector<TSignalZRow> rows(3);
    rows[0] = {"a<b", false, false, 12.5, 10, 0.5, 5, 2.8e-7};
    rows[1] = {"c", true, false, 0, 3, 1, 0, 0};
    rows[2] = {"d", false, true, 4, 0, 2, 0, 0};
    std::string html;
    for (const std::string& l : VariableAnalysisReport(rows, FormatSettings())) html += l;
    for (const char* part : {"Distribution of Individual Values", "Historical<br>Std Dev", "a&lt;b",
                             "<b>5.0000</b>", "&lt;0.0001", "10.0000", ">Missing<"})
        EXPECT_NE(html.find(part), std::string::npos) << part;
    EXPECT_EQ(html.find("a<b"), std::string::npos);
}

}  // namespace
}  // namespace korb
