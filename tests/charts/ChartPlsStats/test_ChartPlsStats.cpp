// The series' arithmetic against frozen R results (scripts/oracles/chartpls_oracle.R) and the
// edge cases the series rely on: degenerate deviations, non-finite input, absent R-squared.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "charts/ChartPlsStats.h"

using namespace korb;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::vector<std::string>> oracle(const std::string& kind) {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/charts/chartpls.txt");
    EXPECT_TRUE(in.good());
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::vector<std::string> fields;
        for (std::string w; f >> w;) fields.push_back(w);
        if (!fields.empty() && fields[0] == kind) rows.push_back(fields);
    }
    EXPECT_FALSE(rows.empty()) << kind;
    return rows;
}

double num(const std::string& s) { return std::stod(s); }

}  // namespace

TEST(ChartPlsStats, ZoneIndexMatchesR) {
    for (const auto& r : oracle("zone"))
        EXPECT_EQ(ZoneIndex(num(r[1]), num(r[2]), num(r[3])), std::stoi(r[4])) << r[1];
}

TEST(ChartPlsStats, ZoneIndexRefusesWhatCountsNowhere) {
    struct Case { const char* name; double y, mean, sd; int zone; };
    const Case cases[] = {
        {"exactly at mean - 2 sigma is zone 1", 6, 10, 2, 1},
        {"mean + 5 sigma is zone 5", 20, 10, 2, 5},
        {"zero deviation", 10, 10, 0, -1},
        {"negative deviation", 10, 10, -1, -1},
        {"NaN value", kNaN, 10, 2, -1},
        {"infinite value", kInf, 10, 2, -1},
        {"infinite mean", 1, kInf, 2, -1},
        {"NaN deviation", 1, 0, kNaN, -1},
        {"ratio beyond any integer", 1e308, -1e308, 1e-300, 5},
        {"tiny deviation far below", -1e308, 1e308, 1e-300, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ZoneIndex(c.y, c.mean, c.sd), c.zone) << c.name;
}

TEST(ChartPlsStats, EWMALimitMatchesTheVarianceRecursion) {
    for (const auto& r : oracle("ewma")) {
        const double m = num(r[1]), s = num(r[2]), l = num(r[3]);
        const int i = std::stoi(r[4]);
        EXPECT_NEAR(EWMALimit(m, s, l, i, false), num(r[5]), 1e-12) << "lambda " << l << " i " << i;
        EXPECT_NEAR(EWMALimit(m, s, l, i, true), num(r[6]), 1e-12) << "lambda " << l << " i " << i;
    }
    // The first limit is mean +- 3 sigma lambda; lambda 1 gives flat 3-sigma lines.
    EXPECT_DOUBLE_EQ(EWMALimit(0, 1, 0.2, 0, true), 0.6);
    EXPECT_DOUBLE_EQ(EWMALimit(5, 2, 1, 7, false), -1);
}

TEST(ChartPlsStats, HistogramCurveHeightMatchesPnorm) {
    for (const auto& r : oracle("curve"))
        EXPECT_EQ(HistogramCurveHeight(num(r[1]), num(r[2]), num(r[3])), std::stoi(r[4])) << r[1] << " " << r[2];
    EXPECT_EQ(HistogramCurveHeight(1, 0, 100), 0);
    EXPECT_EQ(HistogramCurveHeight(1, -2, 100), 0);
    EXPECT_EQ(HistogramCurveHeight(1, kNaN, 100), 0);
    EXPECT_EQ(HistogramCurveHeight(kNaN, 1, 100), 0);
    EXPECT_EQ(HistogramCurveHeight(1, 1, 1e300), 0);  // no count an integer holds
}

TEST(ChartPlsStats, RSquaredTextMatchesLm) {
    const FormatSettings fs = FormatSettings::english();
    for (const auto& r : oracle("rsq"))
        EXPECT_EQ(RSquaredText(num(r[1]), num(r[2]), num(r[3]), fs), "R\xB2=" + r[4]);
    EXPECT_EQ(RSquaredText(1, 2, 0, fs), "");
    FormatSettings comma = fs;
    comma.decimalSeparator = ',';
    EXPECT_EQ(RSquaredText(1, 2, 1, comma), "R\xB2=0,5000");
}
