// T-squared values, limits, decomposition terms and unsquared terms against values frozen from
// R (scripts/oracles/t2_oracle.R): seeded random baselines with p = 2..8 and n = p + 1..200,
// and the 14 observations of Tracy, Young and Mason (1992) scored against their own baseline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "OracleCases.h"
#include "multivariate/uMvSPC.h"

namespace korb {
namespace {

using test::OracleCase;

const std::vector<OracleCase>& oracleCases() {
    static const std::vector<OracleCase> cases =
        test::loadOracleCases(std::string(KORB_TEST_DATA) + "/t2/oracle_t2.txt");
    return cases;
}

TZelMatrix toMatrix(const std::vector<std::vector<double>>& rows) {
    TZelMatrix m(static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows.at(0).size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            m.SetValue(static_cast<int32_t>(r), static_cast<int32_t>(c), rows[r][c]);
    return m;
}

TStringList variableNames(int p) {
    TStringList names;
    for (int i = 1; i <= p; ++i) names.push_back("V" + std::to_string(i));
    return names;
}

// A baseline computed from a case's data and an engine pointed at it.
struct Fixture {
    explicit Fixture(const OracleCase& c) : names(variableNames(c.p)), obs(toMatrix(c.obs)) {
        baseline.Compute(toMatrix(c.data), names);
        engine.SetBaseline(&baseline);
        engine.Alpha = c.alpha;
    }
    TStringList names;
    TZelMatrix obs;
    TMvBaseline baseline;
    THotellingTSquare engine;
};

::testing::AssertionResult nearRel(double actual, double expected, double rel) {
    if (std::fabs(actual - expected) <= rel * std::max(1.0, std::fabs(expected)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "actual " << actual << " expected " << expected << " (rel " << rel << ")";
}

TEST(T2Oracle, FileHoldsEveryCase) {
    ASSERT_EQ(oracleCases().size(), 13u);
    for (const OracleCase& c : oracleCases()) {
        EXPECT_EQ(static_cast<int>(c.data.size()), c.n) << c.name;
        EXPECT_EQ(c.t2.size(), c.obs.size()) << c.name;
    }
}

// The bulk scorer works on several rows at once; each row's score must still be exactly the
// single-row one, whatever the number of rows left over at the end.
TEST(T2Oracle, BulkScoresEqualSingleScoresBitForBit) {
    for (const OracleCase& c : oracleCases()) {
        Fixture f(c);
        const TZelMatrix data = toMatrix(c.data);
        TSkipSet skipFirst;
        skipFirst.Add(0);
        // The first m rows of the baseline data for m = 1..17, and all of them.
        for (int m = 1; m <= std::min(c.n, 18); ++m) {
            const TZelMatrix rows = m <= 17 ? data.SubMatrix(0, m - 1, 0, c.p - 1) : data;
            for (const TSkipSet& skip : {TSkipSet{}, skipFirst}) {
                std::vector<double> bulk(rows.Rows());
                f.engine.TSquareAll(rows, skip, f.names, bulk);
                for (int r = 0; r < rows.Rows(); ++r)
                    ASSERT_EQ(bulk[r], f.engine.TSquare(rows, r, skip, f.names))
                        << c.name << ", " << rows.Rows() << " rows, row " << r;
            }
        }
    }
}

TEST(T2Oracle, TSquareMatchesR) {
    for (const OracleCase& c : oracleCases()) {
        Fixture f(c);
        for (int r = 0; r < f.obs.Rows(); ++r) {
            SCOPED_TRACE(c.name + " row " + std::to_string(r));
            const double t2 = f.engine.TSquare(f.obs, r, TSkipSet{}, f.names);
            EXPECT_TRUE(nearRel(t2, c.t2[r], 1e-9));
            for (int s = 0; s < c.p; ++s) {
                TSkipSet skip;
                skip.Add(s);
                EXPECT_TRUE(nearRel(f.engine.TSquare(f.obs, r, skip, f.names), c.t2skip[r][s], 1e-9))
                    << "variable " << s << " left out";
            }
        }
    }
}

// The F and beta inverses stop within 3e-7 of the probability, so the limits agree with R's
// quantiles to a few parts in a million, and to about 2 in 100,000 where the F distribution has
// one denominator degree of freedom (case p3_n4), its tail being that flat.
TEST(T2Oracle, LimitsMatchR) {
    for (const OracleCase& c : oracleCases()) {
        SCOPED_TRACE(c.name);
        Fixture f(c);
        if (c.phase1) {
            EXPECT_TRUE(nearRel(PhaseIUCL(c.n, c.p, c.alpha), *c.phase1, 3e-5)) << "phase 1";
        }
        for (auto [cc, limit] : c.phase2)
            EXPECT_TRUE(nearRel(f.engine.PhaseIIUCL(cc), limit, 3e-5)) << "phase 2, c = " << cc;
        for (auto [k, limit] : c.cond)
            EXPECT_TRUE(nearRel(f.engine.ConditionalUCL(k), limit, 3e-5)) << "conditional, k = " << k;
        EXPECT_TRUE(nearRel(f.engine.UnconditionalUCL(), c.uncond, 3e-5)) << "unconditional";
    }
}

TEST(T2Oracle, CompleteDecompositionMatchesRTermByTerm) {
    int checkedCases = 0;
    for (const OracleCase& c : oracleCases()) {
        if (c.terms.empty()) continue;
        ++checkedCases;
        Fixture f(c);
        const size_t perRow = static_cast<size_t>(c.p) << (c.p - 1);
        for (int r = 0; r < f.obs.Rows(); ++r) {
            SCOPED_TRACE(c.name + " row " + std::to_string(r));
            f.engine.Decompose(f.obs, f.names, r, /*partial=*/false, /*significantOnly=*/false);
            ASSERT_EQ(f.engine.Results.Size(), perRow);
            for (size_t t = 0; t < perRow; ++t) {
                const test::OracleTerm& want = c.terms[r * perRow + t];
                const TMvResult got = f.engine.Results.Result(t);
                ASSERT_EQ(want.row, r);
                TStringList cond;
                for (int j : want.conditioning) cond.push_back(f.names[j]);
                EXPECT_EQ(got.Variables, TStringList{f.names[want.target]}) << "term " << t;
                EXPECT_EQ(got.ConditionedOn, cond) << "term " << t;
                EXPECT_TRUE(nearRel(got.Value, want.value, 1e-8)) << "term " << t;
                const double limit = want.conditioning.empty()
                                         ? f.engine.UnconditionalUCL()
                                         : f.engine.ConditionalUCL(static_cast<int32_t>(cond.size()));
                EXPECT_EQ(got.Limit, limit) << "term " << t;
            }
        }
    }
    EXPECT_EQ(checkedCases, 6);  // p = 3 (four baselines) and p = 5 (two)
}

// T-squared splits into one unconditional term and p - 1 conditional terms along any order
// of the variables: T2 = T(a) + T(b.a) + T(c.a,b) + ...
TEST(T2Oracle, TSquareIsTheSumOfTheTermsAlongEveryOrdering) {
    for (const OracleCase& c : oracleCases()) {
        Fixture f(c);
        std::vector<int32_t> order(c.p);
        std::iota(order.begin(), order.end(), 0);
        int orderings = 0;
        do {
            if (c.p > 5 && orderings >= 30) break;  // the first 30 orders for the larger p
            ++orderings;
            for (int r = 0; r < f.obs.Rows(); ++r) {
                double sum = 0;
                std::vector<int32_t> before;
                for (int32_t v : order) {
                    std::vector<int32_t> cond = before;
                    std::sort(cond.begin(), cond.end());
                    const int32_t target[1] = {v};
                    sum += f.engine.ConditionalTerm(f.obs, r, target, cond, f.names);
                    before.push_back(v);
                }
                EXPECT_TRUE(nearRel(sum, c.t2[r], 1e-8)) << c.name << " row " << r;
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// The unsquared term is the residual of the least-squares regression of the target on the
// conditioning variables over the baseline data; R fits it by QR, the engine through the
// partition of the baseline's covariance (Conditional_test.cpp holds it to the exact fit).
TEST(T2Oracle, UnsquaredTermsAreRegressionResiduals) {
    for (const OracleCase& c : oracleCases()) {
        Fixture f(c);
        for (const test::OracleTerm& want : c.unsquared) {
            const int32_t target[1] = {want.target};
            std::vector<int32_t> cond(want.conditioning.begin(), want.conditioning.end());
            const double got = f.engine.UnsquaredTerm(f.obs, want.row, target, cond, f.names);
            const double sd = std::sqrt(f.baseline.Covariance->GetValue(want.target, want.target));
            EXPECT_NEAR(got, want.value, 1e-7 * sd)
                << c.name << " row " << want.row << " target " << want.target << " k " << cond.size();
        }
    }
}

}  // namespace
}  // namespace korb
