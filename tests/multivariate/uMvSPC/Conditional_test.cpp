// The conditional mean behind the conditional and unsquared terms, on data where the raw sums of
// squares lose most digits: the Longley data (16 observations of 7 variables, the year among
// them, whose raw cross products are near 4e6 times their centred ones) with the exact
// least-squares fit of Employed on the six others frozen by scripts/oracles/hard_data_oracle.py.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "multivariate/uMvSPC.h"
#include "platform/rtl/Errors.h"

namespace korb {
namespace {

struct Longley {
    std::vector<std::vector<double>> rows;  // Employed, then the six regressors
    std::map<std::string, double> fit;      // b0 .. b6
};

const Longley& longley() {
    static const Longley data = [] {
        Longley l;
        std::ifstream in(std::string(KORB_TEST_DATA) + "/numerics/hard_data.txt");
        for (std::string line; std::getline(in, line);) {
            std::istringstream ls(line);
            std::string key, set, quantity;
            ls >> key;
            if (key == "longley") {
                std::vector<double> row(7);
                for (double& v : row) ls >> v;
                l.rows.push_back(row);
            } else if (key == "fit" && (ls >> set >> quantity) && set == "longley") {
                ls >> l.fit[quantity];
            }
        }
        return l;
    }();
    return data;
}

struct Fixture {
    Fixture() : data(16, 7) {
        const Longley& l = longley();
        EXPECT_EQ(l.rows.size(), 16u);
        EXPECT_EQ(l.fit.count("b6"), 1u);
        for (int32_t r = 0; r < 16; ++r)
            for (int32_t c = 0; c < 7; ++c) data.SetValue(r, c, l.rows.at(r).at(c));
        for (int c = 0; c < 7; ++c) names.push_back("V" + std::to_string(c));
        baseline.Compute(data, names);
        engine.SetBaseline(&baseline);
    }
    // The exact fitted value of Employed in row r.
    double fitted(int32_t r) const {
        const Longley& l = longley();
        long double f = l.fit.at("b0");
        for (int c = 1; c <= 6; ++c) f += static_cast<long double>(l.fit.at("b" + std::to_string(c))) * data.GetValue(r, c);
        return static_cast<double>(f);
    }
    TZelMatrix data;
    TStringList names;
    TMvBaseline baseline;
    THotellingTSquare engine;
};

const int32_t kEmployed[1] = {0};
const std::vector<int32_t> kRegressors{1, 2, 3, 4, 5, 6};

// Residuals of about a tenth of Employed's spread keep 9 digits against the exact fit (the
// normal equations of the raw sums kept 4 to 5 of them).
TEST(Conditional, UnsquaredTermsOfIllConditionedDataMatchTheExactFit) {
    Fixture f;
    const double sd = std::sqrt(f.baseline.Covariance->GetValue(0, 0));
    for (int32_t r = 0; r < 16; ++r) {
        const double want = f.data.GetValue(r, 0) - f.fitted(r);
        EXPECT_NEAR(f.engine.UnsquaredTerm(f.data, r, kEmployed, kRegressors, f.names), want, 1e-9 * sd)
            << "row " << r;
    }
}

// The squared conditional term standardises the same residual by the conditional spread, which
// for the full regression is SSE / (n - 1).
TEST(Conditional, ConditionalTermIsTheStandardisedUnsquaredTerm) {
    Fixture f;
    const double variance = longley().fit.at("SSE") / 15.0;
    for (int32_t r = 0; r < 16; ++r) {
        const double e = f.data.GetValue(r, 0) - f.fitted(r);
        const double want = e * e / variance;
        EXPECT_NEAR(f.engine.ConditionalTerm(f.data, r, kEmployed, kRegressors, f.names), want,
                    1e-8 * std::max(1.0, want))
            << "row " << r;
        const double u = f.engine.UnsquaredTerm(f.data, r, kEmployed, kRegressors, f.names);
        EXPECT_NEAR(f.engine.ConditionalTerm(f.data, r, kEmployed, kRegressors, f.names), u * u / variance,
                    1e-8 * std::max(1.0, want));
    }
}

// Both terms follow the baseline means as a screen leaves them (the mean effect removed, means
// edited in the viewer): the expected value moves with the target's mean and against the
// conditioning variables' means by their weights, whatever the origin of the regressors.
TEST(Conditional, TermsFollowEditedMeans) {
    Fixture f;
    const int32_t row = 3;
    const double before = f.engine.UnsquaredTerm(f.data, row, kEmployed, kRegressors, f.names);
    const TMvConditional m = ConditionalOn(f.baseline, 0, kRegressors);
    ASSERT_EQ(m.Weights.size(), 6u);
    struct Edit {
        int32_t variable;
        double shift;
        double expectedChange;  // of the unsquared term
    };
    const double year = m.Weights[5];
    for (const Edit& e : {Edit{0, 2.5, -2.5}, Edit{6, 1.0, year}, Edit{6, -3.0, -3.0 * year}}) {
        TMvBaseline edited = f.baseline;
        edited.Means->SetValue(0, e.variable, edited.Means->GetValue(0, e.variable) + e.shift);
        f.engine.SetBaseline(&edited);
        const double after = f.engine.UnsquaredTerm(f.data, row, kEmployed, kRegressors, f.names);
        EXPECT_NEAR(after - before, e.expectedChange, 1e-9 * (1 + std::fabs(e.expectedChange)))
            << "variable " << e.variable << " shifted by " << e.shift;
        const double z = after / std::sqrt(m.Variance);
        EXPECT_NEAR(f.engine.ConditionalTerm(f.data, row, kEmployed, kRegressors, f.names), z * z, 1e-9 * (1 + z * z));
    }
}

// One value per conditioning variable; without conditioning the expectation is the mean.
TEST(Conditional, ExpectedValueTakesOneValuePerConditioningVariable) {
    Fixture f;
    const TMvConditional m = ConditionalOn(f.baseline, 0, kRegressors);
    const std::vector<double> five(5, 1.0);
    EXPECT_THROW((void)m.ExpectedValue(five), EInvalidIndex);
    const TMvConditional alone = ConditionalOn(f.baseline, 0, {});
    EXPECT_EQ(alone.ExpectedValue({}), f.baseline.GetMean(0));
    EXPECT_EQ(alone.Variance, f.baseline.Covariance->GetValue(0, 0));
}

}  // namespace
}  // namespace korb
