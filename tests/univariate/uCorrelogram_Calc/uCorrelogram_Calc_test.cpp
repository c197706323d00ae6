/*
 * Checks the correlogram calculation: each variable's lagged correlation with a key series,
 * computed by ComputeCorrelogram over a range of lags and by LagCorrelation for a single lag.
 * Results are compared with reference values read from CSV files, then with small hand-made series
 * for the edges: the key at lag zero, exact scaling near the double limits, too few pairs and a
 * constant series. The helpers that turn typed text into a valid, unused field name and build a
 * lag expression are tested last.
 */
#include "univariate/uCorrelogram_Calc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "../uUnivGrpCalc/UnivCsv.h"

namespace korb {
namespace {

using test::UnivCsv;

TEST(Correlogram, MatchesAbsCorOfShiftedVectorsInR) {
    const UnivCsv data("explore/corr_data.csv");
    const std::vector<std::string> names{"K", "V", "W", "E"};
    std::vector<std::vector<double>> cols;
    for (const auto& n : names) cols.push_back(data.column(n));
    std::vector<TCorrelogramVariable> vars;
    // Only K is flagged as the key, so it is the one that gets no point at lag zero.
    for (size_t i = 0; i < names.size(); ++i) vars.push_back({&cols[i], names[i] == "K"});
    const TCorrelogramResult res = ComputeCorrelogram(cols[0], vars, 6, 38);
    EXPECT_TRUE(res.NotEnoughData);

    const UnivCsv pts("explore/corr_points.csv");
    // The reference rows of each variable are in the same order as its points, so next[i] walks
    // the points one reference row at a time.
    std::vector<size_t> next(names.size(), 0);
    size_t checked = 0;
    for (size_t r = 0; r < pts.rows(); ++r) {
        const size_t i = size_t(std::find(names.begin(), names.end(), pts.text(r, "variable")) - names.begin());
        ASSERT_LT(i, names.size());
        const int lag = int(pts.number(r, "lag"));
        SCOPED_TRACE(names[i] + " lag " + std::to_string(lag));
        // A blank reference value means no correlation exists at that lag, and so no point is
        // expected there.
        if (pts.blank(r, "r")) {
            EXPECT_FALSE(LagCorrelation(cols[0], cols[i], lag).has_value());
            continue;
        }
        ASSERT_LT(next[i], res.Points[i].size());
        const TCorrelogramPoint p = res.Points[i][next[i]++];
        EXPECT_EQ(p.X, -lag);
        EXPECT_NEAR(p.Y, pts.number(r, "r"), 1e-13);
        ++checked;
    }
    // Every point must have been matched, so the result holds no extra point that the reference
    // lacks.
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(next[i], res.Points[i].size()) << names[i];
    EXPECT_GT(checked, 100u);
    EXPECT_TRUE(res.Points[3].empty());  // the all-blank variable
}

TEST(Correlogram, KeyGetsNoPointAtLagZero) {
    const std::vector<double> k{1, 3, 2, 5, 4, 6, 8, 7}, v{2, 1, 4, 3, 6, 5, 7, 9};
    // With the arguments 2 and 1, X runs from -2 to 1. The key gets three points because 0 is
    // skipped, and v gets all four.
    const TCorrelogramResult res = ComputeCorrelogram(k, {{&k, true}, {&v, false}}, 2, 1);
    ASSERT_EQ(res.Points[0].size(), 3u);
    EXPECT_EQ(res.Points[0][0].X, -2);
    EXPECT_EQ(res.Points[0][1].X, -1);
    EXPECT_EQ(res.Points[0][2].X, 1);
    ASSERT_EQ(res.Points[1].size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(res.Points[1][i].X, -2.0 + double(i));
    EXPECT_FALSE(res.NotEnoughData);
}

// Series scaled by powers of two far beyond 1e154 or below 1e-154, each by its own (their
// products leave the doubles): every lag's correlation is the ordinary series' exactly.
TEST(Correlogram, SpreadNearTheDoubleLimitsScalesExactly) {
    std::vector<double> k(40), v(40);
    for (size_t i = 0; i < k.size(); ++i) {
        k[i] = 5 + std::sin(0.7 * double(i)) + 0.01 * double(i);
        v[i] = 2 + std::cos(0.3 * double(i)) * std::sin(0.11 * double(i));
    }
    // The shifts are powers of two, so ldexp changes only the exponent. This is why EXPECT_EQ can
    // demand exactly equal correlations.
    for (const auto& [ek, ev] : {std::pair{700, 660}, std::pair{-700, 0}, std::pair{0, -680}}) {
        std::vector<double> bk(k), bv(v);
        for (double& x : bk) x = std::ldexp(x, ek);
        for (double& x : bv) x = std::ldexp(x, ev);
        for (int lag = -5; lag <= 5; ++lag) {
            const auto a = LagCorrelation(k, v, lag), b = LagCorrelation(bk, bv, lag);
            ASSERT_TRUE(a.has_value() && b.has_value()) << ek << " " << ev << " lag " << lag;
            EXPECT_EQ(*a, *b) << ek << " " << ev << " lag " << lag;
        }
    }
}

TEST(Correlogram, TooFewPairsAndLagsPastTheEnd) {
    const std::vector<double> k{1, 2, 3, 4}, v{4, 1, 3, 2};
    // Here X runs from -4 to 0. Only lags 1 and 0 give points, and the short lags set
    // NotEnoughData.
    const TCorrelogramResult res = ComputeCorrelogram(k, {{&v, false}}, 4, 0);
    // Lags 4 and 3 and 2 leave 0, 1 and 2 pairs; lags 1 and 0 give points.
    EXPECT_TRUE(res.NotEnoughData);
    ASSERT_EQ(res.Points[0].size(), 2u);
    EXPECT_EQ(res.Points[0][0].X, -1);
    // A lag beyond either end of the series leaves no pairs, so no value is returned.
    EXPECT_FALSE(LagCorrelation(k, v, 1000).has_value());
    EXPECT_FALSE(LagCorrelation(k, v, -1000).has_value());
    // A constant side has no correlation: no point, and no "not enough data" note.
    const std::vector<double> c{5, 5, 5, 5, 5};
    const std::vector<double> k5{1, 2, 3, 4, 5};
    const TCorrelogramResult flat = ComputeCorrelogram(k5, {{&c, false}}, 0, 0);
    EXPECT_TRUE(flat.Points[0].empty());
    EXPECT_FALSE(flat.NotEnoughData);
}

TEST(Correlogram, FieldNames) {
    const std::vector<std::string> fields{"Temp", "Lag_Temp", "x y"};
    // Names are matched without regard to case, so "lag_TEMP" finds "Lag_Temp".
    EXPECT_TRUE(FieldNameExists(fields, "lag_TEMP"));
    EXPECT_TRUE(FieldNameExists(fields, "X Y"));
    EXPECT_FALSE(FieldNameExists(fields, "Lag_Temp2"));
    EXPECT_FALSE(FieldNameExists({}, ""));

    struct Case { const char* in; const char* out; };
    // Each run of characters that are not ASCII letters or digits becomes one underscore. For
    // example, "%rate (1)" becomes "_rate_1_", and the bytes 0xE9 count as such characters too.
    for (const Case& c : {Case{"a  b", "a_b"}, Case{"a__b", "a_b"}, Case{"Temp", "Temp"},
                          Case{"%rate (1)", "_rate_1_"}, Case{"___", "_"}, Case{"", ""},
                          Case{"\xE9t\xE9", "_t_"}, Case{"a-_-b", "a_b"}})
        EXPECT_EQ(MakeValidFieldName(c.in), c.out) << c.in;

    EXPECT_EQ(LagFieldExpression("Temp", 3).value(), "Lag(\"Temp\", 3)");
    EXPECT_EQ(LagFieldExpression("x y", -12).value(), "Lag(\"x y\", -12)");
    // A name containing a double quote cannot be quoted in the expression, so none is returned.
    EXPECT_FALSE(LagFieldExpression("a\"b", 1).has_value());
}

TEST(Correlogram, TypedFieldNames) {
    const std::vector<std::string> fields{"Temp", "Lag_Temp"};
    struct Case { const char* typed; TTypedFieldName result; const char* name; };
    // The typed text is trimmed before it is cleaned, so "  a  b \t" gives "a_b" rather than
    // "_a_b_". The case is kept, as " lag_temp" shows. "Lag Temp" becomes Lag_Temp only after the
    // space is replaced, and then it is found to exist.
    for (const Case& c : {Case{"  a  b \t", TTypedFieldName::Ok, "a_b"}, Case{"   ", TTypedFieldName::Empty, ""},
                          Case{"", TTypedFieldName::Empty, ""}, Case{" lag_temp", TTypedFieldName::Exists, "lag_temp"},
                          Case{"Lag Temp", TTypedFieldName::Exists, "Lag_Temp"}, Case{"Lag Temp 2", TTypedFieldName::Ok, "Lag_Temp_2"},
                          Case{"%", TTypedFieldName::Ok, "_"}}) {
        std::string name;
        EXPECT_EQ(CheckTypedFieldName(c.typed, fields, name), c.result) << c.typed;
        EXPECT_EQ(name, c.name) << c.typed;
    }
}

}  // namespace
}  // namespace korb
