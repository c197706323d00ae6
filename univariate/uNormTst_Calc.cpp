#include "univariate/uNormTst_Calc.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/zelstats.h"
#include "platform/rtl/AccurateSum.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"

namespace korb {

namespace {

// AS 181 small-sample constants.
constexpr double kWeights3[] = {0.70710678};
constexpr double kWeights4[] = {0.6869, 0.1678};
constexpr double kWeights5[] = {0.6647, 0.2412};
constexpr double kWeights6[] = {0.6431, 0.2806, 0.0875};

constexpr double kWA[] = {0.118898, 0.133414, 0.327907};
constexpr double kWB[] = {-0.37542, -0.492145, -1.124332, -0.199422};
constexpr double kWC[] = {-3.15805, 0.729399, 3.01855, 1.558776};
constexpr double kWD[] = {0.480385, 0.318828, 0.0, -0.0241665, 0.00879701, 0.002989646};
constexpr double kWE[] = {-1.91487, -1.37888, -0.04183209, 0.1066339, -0.03513666, -0.01504614};
constexpr double kWF[] = {-3.73538, -1.015807, -0.331885, 0.1773538,
                          -0.01638782, -0.03215018, 0.003852646};

constexpr double kC1[3][5] = {{-1.26233, 1.87969, 0.0649583, -0.0475604, -0.0139682},
                              {-2.28135, 2.26186, 0.0, 0.0, -0.00865763},
                              {-3.30623, 2.76287, -0.83484, 1.20857, -0.50759}};
constexpr double kC2[3][5] = {{-0.287696, 1.78953, -0.180114, 0, 0},
                              {-1.63638, 5.60924, -3.63738, 1.08439, 0},
                              {-5.991908, 21.04575, -24.58061, 13.78661, -2.835295}};
constexpr int kC2Count[3] = {3, 4, 5};
constexpr double kYLower[3] = {-3.8, -3.0, -1.0};
constexpr double kYUpper[3] = {8.6, 5.8, 5.4};
constexpr double kPI6 = 1.90985932, kSTQR = 1.04719755;

// AS 177 constants.
constexpr double kEPS[4] = {0.419885, 0.450536, 0.456936, 0.468488};
constexpr double kDL1[4] = {0.112063, 0.121770, 0.239299, 0.215159};
constexpr double kDL2[4] = {0.080122, 0.111348, -0.211867, -0.115049};
constexpr double kGAM[4] = {0.474798, 0.469051, 0.208597, 0.259784};
constexpr double kLAM[4] = {0.282765, 0.304856, 0.407708, 0.414093};
constexpr double kBB = -0.283833, kD = -0.106136, kB1 = 0.5641896;
constexpr double kCorrC1[7] = {9.5, 28.7, 1.9, 0.0, -7.0, -6.2, -1.6};
constexpr double kCorrC2[7] = {-6195, -9569, -6728, -17614, -8278, -3570, 1075};
constexpr double kCorrC3[7] = {93380, 175160, 410400, 2157000, 2376000, 2065000, 2065000};

// AS 111 constants.
constexpr double kA[4] = {2.50662823884, -18.61500062529, 41.39119773534, -25.44106049637};
constexpr double kB[4] = {-8.47351093090, 23.08336743743, -21.06224101826, 3.13082909833};
constexpr double kC[4] = {-2.78718931138, -2.29796479134, 4.85014127135, 2.32121276858};
constexpr double kDq[2] = {3.54388924762, 1.63706781897};
constexpr double kSplit = 0.42;

}  // namespace

double PolyEval(const double* c, int n, double x) {
    if (n <= 1) return c[0];
    double p = x * c[n - 1];
    for (int j = n - 2; j >= 1; --j) p = (p + c[j]) * x;
    return c[0] + p;
}

double NormalScoresCorrection(int i, int n) {
    if (i * n == 4) return 1.9e-5;
    if (i < 1 || i > 7) return 0;
    if (i != 4 && n > 20) return 0;
    if (i == 4 && n > 40) return 0;
    const double x = 1.0 / (double(n) * double(n));
    return (kCorrC1[i - 1] + x * (kCorrC2[i - 1] + x * kCorrC3[i - 1])) * 1e-6;
}

double NormalQuantile(double p, int& fault) {
    const double q = p - 0.5;
    if (std::fabs(q) <= kSplit) {
        const double r = q * q;
        return q * (((kA[3] * r + kA[2]) * r + kA[1]) * r + kA[0]) /
               ((((kB[3] * r + kB[2]) * r + kB[1]) * r + kB[0]) * r + 1);
    }
    double r = q > 0 ? 1 - p : p;
    // NaN falls here too.
    if (!(r > 0)) {
        fault = 1;
        return 0;
    }
    r = std::sqrt(-std::log(r));
    const double v = (((kC[3] * r + kC[2]) * r + kC[1]) * r + kC[0]) / ((kDq[1] * r + kDq[0]) * r + 1);
    return q < 0 ? -v : v;
}

void ApproxNormalScores(double* s, int n, int n2) {
    s[0] = kB1;
    if (n == 2) return;
    const double an = n;
    const int k = std::min(3, n2);
    for (int i = 1; i <= k; ++i) {
        const double e1 = (i - kEPS[i - 1]) / (an + kGAM[i - 1]);
        const double e2 = std::pow(e1, kLAM[i - 1]);
        s[i - 1] = e1 + e2 * (kDL1[i - 1] + e2 * kDL2[i - 1]) / an - NormalScoresCorrection(i, n);
    }
    for (int i = 4; i <= n2; ++i) {
        const double l1 = kLAM[3] + kBB / (i + kD);
        const double e1 = (i - kEPS[3]) / (an + kGAM[3]);
        const double e2 = std::pow(e1, l1);
        s[i - 1] = e1 + e2 * (kDL1[3] + e2 * kDL2[3]) / an - NormalScoresCorrection(i, n);
    }
    int fault = 0;
    for (int i = 0; i < n2; ++i) s[i] = -NormalQuantile(s[i], fault);
}

void ShapiroWilkCoefficients(std::vector<double>& a, int n, int n2, double& eps) {
    a.assign(std::max(n2, 1), 0.0);
    if (n <= 6) {
        const double* w = n <= 3 ? kWeights3 : n == 4 ? kWeights4 : n == 5 ? kWeights5 : kWeights6;
        std::copy(w, w + n2, a.begin());
    } else {
        ApproxNormalScores(a.data(), n, n2);
        double sastar = 0;
        for (int j = 1; j < n2; ++j) sastar += a[j] * a[j];
        sastar *= 8;
        const double an = n <= 20 ? n - 1 : n;
        const double a1sq = std::exp(std::log(6 * an + 7) - std::log(6 * an + 13) +
                                     0.5 * (1 + (an - 2) * std::log(an + 1) -
                                            (an - 1) * std::log(an + 2)));
        const double a1star = sastar / (1 / a1sq - 2);
        sastar = std::sqrt(sastar + 2 * a1star);
        a[0] = std::sqrt(a1star) / sastar;
        for (int j = 1; j < n2; ++j) a[j] = 2 * a[j] / sastar;
    }
    eps = a[0] * a[0] / (1 - 1.0 / n);
}

double ShapiroWilkProb(int n, double eps, double w) {
    if (n >= 7) {
        const double* wl;
        const double* wm;
        const double* ws;
        int cl, cm, cs;
        double x;
        if (n <= 20) {
            x = std::log(double(n)) - 3;
            wl = kWA, cl = 3, wm = kWB, cm = 4, ws = kWC, cs = 4;
        } else {
            x = std::log(double(n)) - 5;
            wl = kWD, cl = 6, wm = kWE, cm = 6, ws = kWF, cs = 7;
        }
        const double lambda = PolyEval(wl, cl, x);
        const double mean = std::exp(PolyEval(wm, cm, x));
        const double sd = std::exp(PolyEval(ws, cs, x));
        const double z = (std::pow(1 - w, lambda) - mean) / sd;
        return double(NormalTailProb(z, true));
    }
    if (w <= eps) return 0;
    double w1 = w;
    if (n >= 4) {
        const int k = n - 4;
        const double y = std::log((w - eps) / (1 - w));
        if (y < kYLower[k]) return 0;
        if (y < 1.4) {
            w1 = std::exp(PolyEval(kC1[k], 5, y));
        } else {
            if (y > kYUpper[k]) return 1;
            w1 = std::exp(std::exp(PolyEval(kC2[k], kC2Count[k], std::log(y))));
        }
        w1 = (w1 + 0.75) / (1 + w1);
    }
    return kPI6 * (std::atan(std::sqrt(w1 / (1 - w1))) - kSTQR);
}

double NormalCdf(double z) {
    // Φ(z) = erfc(-z/√2)/2 in long double. The probability between -15 and z differs from it by
    // Φ(-15) < 4e-51, far below what D can show.
    return double(0.5L * std::erfc(-static_cast<long double>(z) / std::sqrt(2.0L)));
}

double LillieforsDistance(std::span<const double> sortedZ) {
    const size_t n = sortedZ.size();
    double d = 0;
    size_t before = 0;  // values below the current run
    for (size_t i = 0; i < n; ++i) {
        if (i + 1 < n && !(sortedZ[i + 1] > sortedZ[i])) continue;
        const double phi = NormalCdf(sortedZ[i]);
        const double above = double(i + 1) / n - phi;
        const double below = phi - double(before) / n;
        d = std::max({d, above, below});
        before = i + 1;
    }
    return d;
}

TNormalityResult NormalityTest(std::span<const double> values, std::vector<TNormalPlotPoint>* points) {
    TNormalityResult r;
    if (points) points->clear();
    const int n = int(values.size());
    r.Count = n;
    if (n < 4) return r;

    // Sorted with their positions (equal values keep their input order).
    std::vector<std::pair<double, int32_t>> sorted(n);
    for (int i = 0; i < n; ++i) sorted[i] = {values[i], i};
    std::sort(sorted.begin(), sorted.end());
    // Values near the double limit are scaled by a power of two (exact) so that sums and
    // squares stay finite, and a spread below 2^-200 up to the power of two of its size where
    // the values allow it, so that its squares stay normal; W, D and the plot do not depend on
    // the scale.
    double maxAbs = 0;
    for (double v : values) maxAbs = std::max(maxAbs, std::fabs(v));
    int shift = maxAbs > 0x1p500 ? -600 : 0;
    const int spread = SpreadExponent(sorted[size_t(n - 1)].first - sorted[0].first);
    if (spread < 0 && std::ldexp(maxAbs, -spread) <= 0x1p500) shift = -spread;
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = std::ldexp(sorted[i].first, shift);

    // Two passes in extended precision about an accurate mean: a one-pass Σx² - (Σx)²/n loses
    // every digit on data far from zero, and a mean rounded to a double shifts every deviation.
    const TCentredMoments moments = CentredMoments(x);
    const double mean = double(moments.Mean.Value());
    const double ss = double(moments.SumOfSquares);
    const double sd = double(std::sqrt(moments.SumOfSquares / (n - 1)));
    r.Mean = std::ldexp(mean, -shift);
    r.StdDev = std::ldexp(sd, -shift);

    if (n <= kShapiroWilkMaxN) {
        const int n2 = n / 2;
        std::vector<double> a;
        double eps = 0;
        ShapiroWilkCoefficients(a, n, n2, eps);
        double num = 0;
        for (int i = 0; i < n2; ++i) num += a[i] * (x[n - 1 - i] - x[i]);
        if (std::fabs(num) > 1e-30 && ss > 0) {
            r.W = num * num / ss;
            if (r.W >= 1) {
                r.W = 1;
                r.ProbW = 1;
            } else {
                r.ProbW = ShapiroWilkProb(n, eps, r.W);
            }
        }
    }

    if (!(sd > 0)) return r;  // constant data: no standardized values, no D
    std::vector<double>& z = x;  // standardized in place
    for (double& v : z) v = (v - mean) / sd;
    if (points) {
        points->reserve(size_t(n));
        int fault = 0;
        for (int i = 0; i < n; ++i)
            points->push_back({NormalQuantile((i + 1 - 0.375) / (n + 0.25), fault), z[i], sorted[i].second});
    }
    r.D = LillieforsDistance(z);
    r.ProbD = double(LillieforsProb(n, r.D));
    r.HasKS = true;
    return r;
}

std::vector<std::string> NormalityReportLines(std::span<const TNormalityEntry> entries,
                                              const FormatSettings& fs) {
    std::vector<std::string> lines;
    lines.push_back(HtmlH2("Test Details"));
    lines.push_back(HtmlTableStart(true, true));
    std::string h = "<tr>";
    for (const char* t : {"Variable", "Count", "Mean", "Std Dev"}) h += HtmlTH(t, haCenter, "rowspan=2");
    h += HtmlTH("Shapiro Wilks Test", haCenter, "colspan=3") + HtmlTH("KS (Lilliefors) Test", haCenter, "colspan=3");
    lines.push_back(h + "</tr>");
    h = "<tr>";
    for (const char* t : {"W", "Prob", "Indication", "KS", "Prob", "Indication"}) h += HtmlTH(t, haCenter);
    lines.push_back(h + "</tr>");

    bool anyTooMany = false;
    for (const TNormalityEntry& e : entries) {
        const TNormalityResult& r = e.Result;
        std::string row = "<tr>" + HtmlTD(HtmlEscape(e.Name), haLeft) + HtmlTD(Format("%d", {r.Count}, fs), haCenter);
        if (r.Count < 4) {
            row += HtmlTD("Too few observations.", haLeft, "colspan=8");
        } else {
            row += HtmlTD(Format("%f", {r.Mean}, fs), haCenter) + HtmlTD(Format("%f", {r.StdDev}, fs), haCenter);
            if (r.Count > kShapiroWilkMaxN) {
                anyTooMany = true;
                row += HtmlTD("NA*", haCenter, "colspan=3");
            } else if (r.W < 0) {
                row += HtmlTD("NA", haCenter, "colspan=3");
            } else {
                row += HtmlTD(Format("%.4f", {r.W}, fs), haCenter);
                row += HtmlTD(r.ProbW < 0.0001 ? LocalDecimals("&lt; 0.0001", fs) : Format("%.4f", {r.ProbW}, fs), haCenter);
                row += HtmlTD(r.ProbW < 0.05 ? "Non-normal" : "Normal", haCenter);
            }
            if (!r.HasKS) {
                row += HtmlTD("NA", haCenter, "colspan=3");
            } else {
                row += HtmlTD(Format("%f", {r.D}, fs), haCenter);
                std::string p;
                if (!(r.ProbD <= 0.2)) p = LocalDecimals("&gt; 0.2", fs);
                else if (r.ProbD < 0.01) p = LocalDecimals("&lt; 0.01", fs);
                else p = Format("%.4f", {r.ProbD}, fs);
                row += HtmlTD(p, haCenter);
                row += HtmlTD(r.ProbD < 0.05 ? "Non-normal" : "Normal", haCenter);
            }
        }
        lines.push_back(row + "</tr>");
    }
    lines.push_back("</table>");
    if (anyTooMany)
        lines.push_back("<p>*This test is not applicable to this variable because there are more than "
                        "2000 observations.</p>");
    return lines;
}

}  // namespace korb
