// Capability estimate, indices, rating, report wording and curve geometry.
#include "univariate/uCapWizCalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "UnivCsv.h"

namespace korb {
namespace {

using test::UnivCsv;

std::optional<double> limit(const UnivCsv& t, size_t r, const char* col) {
    if (t.blank(r, col)) return std::nullopt;
    return t.number(r, col);
}

TEST(Capability, IndicesMatchR) {
    const UnivCsv t("capability.csv");
    for (size_t r = 0; r < t.rows(); ++r) {
        const TCapIndices ix = ComputeCapability(t.number(r, "mean"), t.number(r, "sigma"), limit(t, r, "usl"),
                                                 limit(t, r, "lsl"));
        EXPECT_NEAR(ix.Cp, t.number(r, "cp"), 1e-12) << "row " << r;
        EXPECT_NEAR(ix.Cpu, t.number(r, "cpu"), 1e-12) << "row " << r;
        EXPECT_NEAR(ix.Cpl, t.number(r, "cpl"), 1e-12) << "row " << r;
        EXPECT_NEAR(ix.Cpk, t.number(r, "cpk"), 1e-12) << "row " << r;
    }
}

TEST(Capability, EstimateMatchesRAndRefusesTooFewValues) {
    const std::vector<double> x = UnivCsv("series_values.csv").column("value");
    const UnivCsv t("capability_estimate.csv");
    for (size_t r = 0; r < t.rows(); ++r) {
        const int32_t m = static_cast<int32_t>(t.number(r, "m"));
        const TCapEstimate e = EstimateCapability(x, m);
        ASSERT_EQ(e.Status, TCapEstimateStatus::Ok) << m;
        EXPECT_NEAR(e.Mean, t.number(r, "mean"), 1e-10) << m;
        EXPECT_NEAR(e.Sigma, t.number(r, "sigma"), 1e-10) << m;  // m = 30: pooled, no table read
    }
    EXPECT_EQ(EstimateCapability(std::vector<double>{1, 2}, 2).Status, TCapEstimateStatus::TooFew);
    EXPECT_EQ(EstimateCapability(std::vector<double>{1, 2, 3}, 5).Status, TCapEstimateStatus::NotEnough);
}

// Values scaled by a power of two far beyond 1e154 or below 1e-154: the estimate is the
// ordinary values' scaled exactly, the pooled sigma of 30-value subgroups included.
TEST(Capability, EstimateNearTheDoubleLimitsScalesExactly) {
    const std::vector<double> x = UnivCsv("series_values.csv").column("value");
    for (const int k : {660, -660}) {
        std::vector<double> big(x);
        for (double& v : big) v = std::ldexp(v, k);
        for (const int32_t m : {5, 30}) {
            const TCapEstimate a = EstimateCapability(x, m), b = EstimateCapability(big, m);
            ASSERT_EQ(b.Status, TCapEstimateStatus::Ok);
            EXPECT_EQ(std::ldexp(a.Sigma, k), b.Sigma) << k << " " << m;
            EXPECT_EQ(std::ldexp(a.Mean, k), b.Mean) << k << " " << m;
        }
    }
}

TEST(Capability, LabelRatesWithOneAndOnePointThreeThree) {
    const FormatSettings fs;
    struct Case {
        std::optional<double> usl, lsl;
        double mean, sigma;
        const char* label;
    };
    const Case cases[] = {
        {10, std::nullopt, 7, 1, "1.00, the process is not capable"},
        {13, 7, 10, 0.75, "1.33, the process is capable"},
        {13.96, 10, 12, 0.5, "1.32, the process is marginally capable"},
        {std::nullopt, std::nullopt, 10, 1, "1.00, the process is not capable"},
        {10, 10, 10, 1, "0.00, the process is not capable"},
    };
    for (const Case& c : cases) {
        const TCapIndices ix = ComputeCapability(c.mean, c.sigma, c.usl, c.lsl);
        EXPECT_EQ(CapabilityRatingText(ix.Cp, fs), c.label);
    }
}

TEST(Capability, ReportWording) {
    const FormatSettings fs;
    const TCapIndices one = ComputeCapability(7, 1, 10.0, std::nullopt);
    const std::vector<std::string> a = CapabilityReportBody(one, " 10 ", "", "Width", fs);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[0], "The capability index is used as a measure of the process' ability to meet certain quality "
                    "standards. The capability analysis included one quality specification limit. ");
    EXPECT_EQ(a[1], "The upper specification limit is <b>10</b>. ");
    EXPECT_NE(a[2].find("Since Cp is less than 1.3, the process is not capable"), std::string::npos);
    EXPECT_EQ(a[3], "Cpu is the measure of the process' ability to meet an upper specification limit.  Based on "
                    "the calculated Cpu (<b>1.00</b>), the process is not capable of meeting the upper quality "
                    "specification. ");

    // Cp = 1.32 reads "greater than" (the text rates with 1.3), and so does Cpk = 1.31; the name
    // is escaped.
    const TCapIndices two = ComputeCapability(12, 0.5, 13.96, 10.0);
    const std::vector<std::string> b = CapabilityReportBody(two, "13.96", "10", "a<b", fs);
    ASSERT_EQ(b.size(), 7u);
    EXPECT_NE(b[0].find("included two quality specification limits. "), std::string::npos);
    EXPECT_NE(b[3].find("Since Cp is greater than 1.3, the process is capable"), std::string::npos);
    EXPECT_NE(b[5].find("Cpl is the measure of the process' ability to meet a lower specification limit."),
              std::string::npos);
    EXPECT_NE(b[5].find("meeting the upper quality specification"), std::string::npos);
    EXPECT_EQ(b[6], "Cpk is the overall index that is used to determine if the process actually meets the quality "
                    "standards.  Based on the calculated Cpk, the process is meeting the quality "
                    "specification for \"a&lt;b\".");
}

TEST(Capability, CurveGeometry) {
    const int w = 297, h = 97, textH = 13;
    const TCapCurve c = CapabilityCurve(10, 1, 20.0, 7.0, w, h, textH);
    EXPECT_EQ(c.baseY, h - 20);  // Round(1.5 * 13) = 20 (half to even)
    ASSERT_EQ(c.pixels.size(), size_t(w) + 1);
    // f = USL + σ = 21, d = μ - 3.5σ = 6.5: the peak stands at 0.8 of the baseline height.
    int peak = c.baseY;
    for (const TCapCurvePixel& p : c.pixels) peak = std::min(peak, p.y);
    EXPECT_EQ(peak, c.baseY - static_cast<int>(std::nearbyint(0.8 * c.baseY)));
    ASSERT_EQ(c.limits.size(), 2u);
    EXPECT_EQ(c.limits[0].x, static_cast<int>(std::nearbyint((20 - 6.5) / (21 - 6.5) * w)));
    EXPECT_STREQ(c.limits[1].text, "LSL");
    // The tail below LSL is red where the curve rises above the baseline; nothing beyond USL does.
    bool redLow = false;
    for (const TCapCurvePixel& p : c.pixels) {
        if (p.red) {
            EXPECT_LE(p.x, c.limits[1].x);
        }
        redLow |= p.red;
    }
    EXPECT_TRUE(redLow);

    // σ <= 0, σ not finite and an empty range draw only the baseline and the limit lines.
    for (double sigma : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const TCapCurve d = CapabilityCurve(10, sigma, 12.0, std::nullopt, w, h, textH);
        EXPECT_TRUE(d.pixels.empty()) << sigma;
        EXPECT_EQ(d.limits.size(), 1u) << sigma;
    }
}

// Every given limit is drawn in the box with its text whole below it: a limit beyond either end
// of μ ± 3.5σ, on the far side of the mean or exactly on an end widens the curve's range, and the
// curve's red tails begin at the limits' columns.
TEST(Capability, LimitsInsideTheCurveRange) {
    struct Case {
        const char* name;
        double mean, sigma;
        std::optional<double> usl, lsl;
        bool roomy;  // σ spans pixels: the limit stands off the box's edges
    };
    const Case cases[] = {
        {"both inside", 10, 1, 12.0, 7.0, true},
        {"USL far right", 10, 1, 20.0, std::nullopt, true},
        {"USL on the right end", 10, 1, 13.5, std::nullopt, true},
        {"LSL on the left end", 10, 1, std::nullopt, 6.5, true},
        {"process above its USL", 100, 1, 90.0, std::nullopt, true},
        {"process below its LSL", 0, 1, std::nullopt, 10.0, true},
        {"process between limits that lie beyond both ends", 70, 2.5, 80.0, 60.0, true},
        {"limits on one side", 50, 2, 30.0, 20.0, true},
        {"equal limits at the mean", 5, 1, 5.0, 5.0, true},
        {"USL a million sigmas away", 0, 1, 1e6, -1.0, false},
    };
    const int w = 297, h = 97, textH = 13, labelW = 22;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TCapCurve c = CapabilityCurve(k.mean, k.sigma, k.usl, k.lsl, w, h, textH, labelW);
        ASSERT_EQ(c.limits.size(), size_t(k.usl.has_value()) + size_t(k.lsl.has_value()));
        int xU = -1, xL = -1;
        for (const TCapCurveLimit& l : c.limits) {
            EXPECT_GE(l.x, k.roomy ? 1 : 0) << l.text;
            EXPECT_LE(l.x, k.roomy ? w - 2 : w - 1) << l.text;
            EXPECT_GE(l.textX - labelW / 2, 0) << l.text;
            EXPECT_LE(l.textX + labelW / 2, w) << l.text;
            EXPECT_LE(std::abs(l.textX - l.x), labelW / 2) << l.text;
            (std::string(l.text) == "USL" ? xU : xL) = l.x;
        }
        // The peak (the mean) still lies inside, on the right side of each limit (a range of a
        // million σ leaves the curve a spike on the left edge).
        ASSERT_FALSE(c.pixels.empty());
        if (!k.roomy) continue;
        const TCapCurvePixel* peak = &c.pixels.front();
        for (const TCapCurvePixel& p : c.pixels)
            if (p.y < peak->y) peak = &p;
        EXPECT_GT(peak->x, 0);
        EXPECT_LT(peak->x, w);
        if (k.usl && *k.usl > k.mean) EXPECT_GT(xU, peak->x);
        if (k.usl && *k.usl < k.mean) EXPECT_LT(xU, peak->x);
        if (k.lsl && *k.lsl < k.mean) EXPECT_LT(xL, peak->x);
        if (k.lsl && *k.lsl > k.mean) EXPECT_GT(xL, peak->x);
        // Red exactly beyond the limits' columns, give or take the rounding of one column.
        for (const TCapCurvePixel& p : c.pixels) {
            if (p.y >= c.baseY) continue;
            const bool beyond = (k.usl && p.x > xU + 1) || (k.lsl && p.x < xL - 1);
            const bool within = (!k.usl || p.x < xU - 1) && (!k.lsl || p.x > xL + 1);
            if (beyond) EXPECT_TRUE(p.red) << p.x;
            if (within) EXPECT_FALSE(p.red) << p.x;
        }
    }
}

}  // namespace
}  // namespace korb
