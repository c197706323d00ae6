#include "univariate/uCapWizCalc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/rtl/AccurateSum.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"
#include "univariate/uUnivGrpCalc.h"

namespace korb {

TCapEstimate EstimateCapability(std::span<const double> values, int32_t subgroupSize) {
    TCapEstimate e;
    if (values.size() <= 2) return e;
    const size_t m = subgroupSize > 1 ? static_cast<size_t>(subgroupSize) : 0;
    const size_t k = m > 0 ? values.size() / m : 0;
    if (k == 0) {
        e.Status = TCapEstimateStatus::NotEnough;
        return e;
    }
    long double sumMeans = 0, sumRanges = 0, ss = 0;
    for (size_t j = 0; j < k; ++j) {
        const std::span<const double> g = values.subspan(j * m, m);
        long double sum = 0;
        double lo = g[0], hi = g[0];
        for (double x : g) {
            sum += x;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        const long double mean = sum / m;
        for (double x : g) ss += (x - mean) * (x - mean);
        sumMeans += mean;
        sumRanges += hi - lo;
    }
    e.Status = TCapEstimateStatus::Ok;
    e.Mean = static_cast<double>(sumMeans / k);
    if (HasShewhartFactors(static_cast<double>(m)))
        e.Sigma = static_cast<double>(sumRanges / k) / ShewhartFactors(static_cast<int32_t>(m)).d2;
    else
        e.Sigma = RootOfExtended(ss / (static_cast<long double>(k) * (m - 1)));
    return e;
}

TCapIndices ComputeCapability(double mean, double sigma, std::optional<double> usl,
                              std::optional<double> lsl) {
    TCapIndices ix;
    ix.HasUpper = usl.has_value();
    ix.HasLower = lsl.has_value();
    if (usl) ix.Cpu = (*usl - mean) / (3 * sigma);
    if (lsl) ix.Cpl = (mean - *lsl) / (3 * sigma);
    if (usl && lsl) {
        ix.Cpk = std::min(ix.Cpu, ix.Cpl);
        ix.Cp = (*usl - *lsl) / (6 * sigma);
    } else if (usl) {
        ix.Cp = ix.Cpk = ix.Cpu;
    } else if (lsl) {
        ix.Cp = ix.Cpk = ix.Cpl;
    }
    return ix;
}

std::string CapabilityIndexText(double value, const FormatSettings& fs) {
    return FloatToStrF(value, FloatFormat::Fixed, 6, 2, fs);
}

std::string CapabilityRatingText(double cp, const FormatSettings& fs) {
    const char* rating = cp <= 1      ? ", the process is not capable"
                         : cp < 1.33 ? ", the process is marginally capable"
                                     : ", the process is capable";
    return CapabilityIndexText(cp, fs) + rating;
}

std::vector<std::string> CapabilityReportBody(const TCapIndices& ix, const std::string& uslText,
                                              const std::string& lslText, const std::string& variable,
                                              const FormatSettings& fs) {
    const bool both = ix.HasUpper && ix.HasLower;
    std::vector<std::string> lines;
    lines.push_back(Format("The capability index is used as a measure of the process' ability to meet "
                           "certain quality standards. The capability analysis included %s quality "
                           "specification limit%s. ",
                           {both ? "two" : "one", both ? "s" : ""}, fs));
    const std::string usl = HtmlEscape(Trim(uslText)), lsl = HtmlEscape(Trim(lslText));
    if (ix.HasUpper) lines.push_back(Format("The %s specification limit is <b>%s</b>. ", {"upper", usl}, fs));
    if (ix.HasLower) lines.push_back(Format("The %s specification limit is <b>%s</b>. ", {"lower", lsl}, fs));
    const bool cpLow = ix.Cp < 1.3;
    const std::string cpSentence = LocalDecimals("Cp is a measure of the process' ability to meet the specification "
                                                 "limit.  Since Cp is %s 1.3, the process %s capable of meeting "
                                                 "the quality specifications. ",
                                                 fs);
    lines.push_back(Format(cpSentence, {cpLow ? "less than" : "greater than", cpLow ? "is not" : "is"}, fs));
    // The lower-limit sentence keeps "the upper quality specification", as the program words it.
    const char* sided = "Cp%s is the measure of the process' ability to meet a%s specification limit.  "
                        "Based on the calculated Cp%s (<b>%f</b>), the process %s capable of meeting "
                        "the upper quality specification. ";
    if (ix.HasUpper)
        lines.push_back(Format(sided, {"u", "n upper", "u", ix.Cpu, ix.Cpu < 1.3 ? "is not" : "is"}, fs));
    if (ix.HasLower)
        lines.push_back(Format(sided, {"l", " lower", "l", ix.Cpl, ix.Cpl < 1.3 ? "is not" : "is"}, fs));
    const std::string name = HtmlEscape(variable);
    lines.push_back(Format("Cpk is the overall index that is used to determine if the process actually "
                           "meets the quality standards.  Based on the calculated Cpk, the process %s "
                           "meeting the quality specification for \"%s\".",
                           {ix.Cpk < 1.3 ? "is not" : "is", name}, fs));
    return lines;
}

TCapCurve CapabilityCurve(double mean, double sigma, std::optional<double> usl, std::optional<double> lsl,
                          int width, int height, int textHeight, int labelWidth) {
    TCapCurve c;
    const double h = std::max(height, 0), w = std::max(width, 0);
    c.baseY = static_cast<int>(h) - clampToInt(roundHalfEven(1.5 * textHeight), 0, 1 << 20);
    double f = mean + 3.5 * sigma, d = mean - 3.5 * sigma;
    // A limit on an end of the range, or beyond it on either side (a process outside its own
    // limit), widens the range to a σ past the limit: at the end itself its line would stand on
    // the column past the box and its text half outside it.
    for (const std::optional<double>& limit : {usl, lsl}) {
        if (!limit) continue;
        if (*limit >= f) f = *limit + sigma;
        if (*limit <= d) d = *limit - sigma;
    }
    const bool drawable = std::isfinite(mean) && std::isfinite(sigma) && sigma > 0 && std::isfinite(f) &&
                          std::isfinite(d) && f > d && w > 0;
    // Pixel column of a value; with no usable range the limit lines stand in the middle.
    auto column = [&](double t) {
        if (!(std::isfinite(f) && std::isfinite(d) && f > d)) return clampToInt(w / 2, 0, 1 << 20);
        return clampToInt(roundHalfEven((t - d) / (f - d) * w), -(1 << 20), 1 << 20);
    };
    const double y0 = c.baseY;
    if (drawable) {
        const double root2pi = std::sqrt(2 * std::numbers::pi);
        const int steps = static_cast<int>(w);
        c.pixels.reserve(static_cast<size_t>(steps) + 1);
        // One sample per pixel column, counted in whole steps so a range too narrow for the
        // doubles to tell its steps apart still ends.
        for (int i = 0; i <= steps; ++i) {
            const double t = d + (f - d) * i / w;
            const double z = t - mean;
            const double dens = std::fabs(z) <= 4 * sigma
                                    ? std::exp(-z * z / (2 * sigma * sigma)) / (root2pi * sigma)
                                    : 0.0;
            const int y = static_cast<int>(y0) - clampToInt(roundHalfEven(y0 * root2pi * 0.8 * sigma * dens),
                                                            -(1 << 20), 1 << 20);
            const bool tail = (lsl && t < *lsl) || (usl && t > *usl);
            c.pixels.push_back({column(t), y, tail && y < y0});
        }
    }
    // A limit so far out that its σ is less than half a pixel still stands in the box, and its
    // text stays whole beside the box's edge.
    const int lastColumn = std::max(static_cast<int>(w) - 1, 0);
    const auto limitAt = [&](double value, const char* text) {
        const int x = std::clamp(column(value), 0, lastColumn);
        const int half = std::max(labelWidth, 0) / 2;
        const int textX = static_cast<int>(w) < 2 * half ? static_cast<int>(w) / 2
                                                         : std::clamp(x, half, static_cast<int>(w) - half);
        c.limits.push_back({x, textX, text});
    };
    if (usl) limitAt(*usl, "USL");
    if (lsl) limitAt(*lsl, "LSL");
    return c;
}

}  // namespace korb
