/*
 * Computes the group comparison statistics and writes them as HTML report lines. The tests are
 * descriptive statistics, two-sample and paired t, one-way ANOVA, Wilcoxon signed ranks,
 * two-sample Kolmogorov-Smirnov and Kruskal-Wallis. RunGroupTest checks the selection, pulls
 * values from a TGroupTestSource and sends them to a builder. It uses variables mode (one sample
 * per variable, optionally limited to one group value) or groups mode (one sample per variable and
 * group value). Builders append tables whose rows come from calculators returning a struct with a
 * Valid or Status flag; the cell formatters turn failed results into "Not Applicable" or "Not
 * enough data" cells. Extended-precision sums and power-of-two scaling keep results finite for
 * values near the limits of a double.
 */
#include "univariate/uTTest_Calc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/zelstats.h"
#include "platform/rtl/AccurateSum.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"

namespace korb {

namespace {

// Centred cells hold numbers; left-aligned Plain cells hold names and messages.
std::string Cell(const std::string& text) { return HtmlTD(text, haCenter); }
std::string Plain(const std::string& text) { return HtmlTD(text, haLeft); }
std::string Prob4(double p, const FormatSettings& fs) { return Format("%.4f", {p}, fs); }
// A number in the given format, or the words for one no double holds.
std::string Number(const char* format, double v, const FormatSettings& fs) {
    // Lets the ANOVA table show sums of squares that overflowed a double in words instead of
    // passing infinity or NaN to Format.
    return std::isfinite(v) ? Format(format, {v}, fs) : NonFiniteInWords(v);
}

// The variance over 2^(2 scale) as a double: finite for any finite spread once scale is near the
// exponent of the standard deviation, and the plain variance for a scale of 0.
double ScaledVariance(const TTestData& d, int scale) {
    // With scale 0 the stored Variance is used unchanged; otherwise the centred sum is scaled
    // first, e.g. Deviations 640, Count 5, scale 3 gives 640 / 64 / 4 = 2.5.
    if (scale == 0) return d.Variance;
    return d.Count >= 2 ? double(std::ldexp(d.Deviations, -2 * scale) / (d.Count - 1)) : 0;
}

// Two-sided t probability, or NaN when the routine gives up.
double TwoSidedT(double t, double df) {
    // A thrown exception becomes NaN, so the isfinite checks in the callers mark the result
    // invalid instead of the report failing.
    try {
        return double(StudentTDistProb(t, df));
    } catch (const std::exception&) {
        return std::nan("");
    }
}

}  // namespace

// An empty span yields only Count 0, and every other field keeps its default. Callers that format
// empty data either check Count first or rely on those defaults.
TTestData MakeTTestData(std::span<const double> values) {
    TTestData d;
    d.Count = int32_t(values.size());
    if (values.empty()) return d;
    // Extended sums: values near the double limit neither overflow the mean nor make NaN; a spread
    // beyond the double range shows as an infinite variance.
    const TCentredMoments m = CentredMoments(values);
    // Squares are summed in extended precision so that large values do not overflow before the
    // total is converted back to a double.
    TAccurateSum squares;
    // Minimum and maximum start from the first value, which is safe because the empty case
    // returned above.
    d.Minimum = values[0];
    d.Maximum = values[0];
    for (double v : values) {
        squares.Add(Extended(v) * v);
        d.Minimum = std::min(d.Minimum, v);
        d.Maximum = std::max(d.Maximum, v);
    }
    d.SumOfSquares = double(squares.Value());
    d.ExactMean = m.Mean;
    d.Mean = double(m.Mean.Value());
    d.Deviations = m.SumOfSquares;
    // One value gives variance and standard deviation 0 rather than a division by zero; e.g. 1, 2,
    // 3 gives mean 2, Deviations 2, Variance 1, StdDev 1.
    d.Variance = d.Count >= 2 ? double(m.SumOfSquares / (d.Count - 1)) : 0;
    d.StdDev = d.Count >= 2 ? RootOfExtended(m.SumOfSquares / (d.Count - 1)) : 0;
    return d;
}

// The standard error is sd / sqrt(n), e.g. n = 4 and sd = 2 give 1. An empty group shows 0 instead
// of dividing by zero.
std::string GroupingRow(const std::string& name, const TTestData& d, const FormatSettings& fs) {
    const double sd = d.StdDev;
    return "<tr>" + Plain(HtmlEscape(name)) + Cell(Format("%d", {d.Count}, fs)) +
           Cell(Format("%g", {d.Mean}, fs)) + Cell(Format("%g", {sd}, fs)) +
           Cell(Format("%g", {d.Count > 0 ? sd / std::sqrt(double(d.Count)) : 0.0}, fs)) + "</tr>";
}

TTwoSampleT TwoSampleT(const TTestData& a, const TTestData& b) {
    TTwoSampleT r;
    // Fewer than two values in either sample leaves no variance to test; TooFew is reported apart
    // from the zero-variance case.
    if (a.Count <= 1 || b.Count <= 1) {
        r.TooFew = true;
        return r;
    }
    // The variances and the difference of the means over a power of two near the larger
    // standard deviation (exact, and none for ordinary spreads): t and the degrees of freedom do
    // not depend on it, and spreads beyond 1e154 or below 1e-154 keep their squares in doubles.
    const int scale = SpreadExponent(std::max(a.StdDev, b.StdDev));
    const double varA = ScaledVariance(a, scale), varB = ScaledVariance(b, scale);
    double diff = a.Mean - b.Mean;
    // When the difference of the means overflows to infinity, each mean is scaled first so the
    // scaled difference stays finite.
    if (scale != 0) diff = std::isfinite(diff) ? std::ldexp(diff, -scale) : std::ldexp(a.Mean, -scale) - std::ldexp(b.Mean, -scale);
    // A zero variance on either side returns before any t is computed, so Valid keeps its initial
    // value and the cells report zero variance.
    if (varA == 0 || varB == 0) return r;
    const double na = a.Count, nb = b.Count;
    // The pooled variance weights each sample's variance by its degrees of freedom, n − 1.
    const double sp = ((na - 1) * varA + (nb - 1) * varB) / (na + nb - 2);
    r.TPooled = diff / std::sqrt((1 / na + 1 / nb) * sp);
    r.DFPooled = a.Count + b.Count - 2;
    const double va = varA / na, vb = varB / nb;
    r.TSeparate = diff / std::sqrt(va + vb);
    // The separate-variance degrees of freedom use the Welch–Satterthwaite ratio, truncated toward
    // zero to an integer.
    const double dfs = std::trunc((va + vb) * (va + vb) / (va * va / (na - 1) + vb * vb / (nb - 1)));
    // Variances whose scaled ratios still leave doubles leave no degrees of freedom.
    if (!(dfs >= 0 && dfs <= na + nb)) return r;
    // Only a df between 0 and na + nb gets here; the negated comparison above also turns back a
    // NaN df.
    r.DFSeparate = int32_t(dfs);
    // Valid needs both probabilities and both t values finite, so a failed probability routine on
    // either side hides the whole row.
    r.PPooled = TwoSidedT(r.TPooled, r.DFPooled);
    r.PSeparate = TwoSidedT(r.TSeparate, r.DFSeparate);
    r.Valid = std::isfinite(r.PPooled) && std::isfinite(r.PSeparate) && std::isfinite(r.TPooled) &&
              std::isfinite(r.TSeparate);
    return r;
}

// The one-tailed probability is half of the two-tailed one. Each variance model writes t, df,
// one-tail and two-tail cells in that order.
std::string TwoSampleTTestCells(const TTestData& a, const TTestData& b, const FormatSettings& fs) {
    const TTwoSampleT r = TwoSampleT(a, b);
    if (r.TooFew) return HtmlTD("Not Applicable (too few data points)", haLeft, "COLSPAN=6");
    if (!r.Valid) return HtmlTD("Not Applicable (zero variance in variable)", haLeft, "COLSPAN=6");
    return Cell(Format("%g", {r.TPooled}, fs)) + Cell(Format("%d", {r.DFPooled}, fs)) +
           Cell(Prob4(r.PPooled / 2, fs)) + Cell(Prob4(r.PPooled, fs)) +
           Cell(Format("%g", {r.TSeparate}, fs)) + Cell(Format("%d", {r.DFSeparate}, fs)) +
           Cell(Prob4(r.PSeparate / 2, fs)) + Cell(Prob4(r.PSeparate, fs));
}

// Writes one row per unordered pair of entries, e.g. three entries A, B, C give A x B, A x C and B
// x C. Two header rows come first.
void TTestTable(std::span<const TNamedTTestData> entries, std::vector<std::string>& lines,
                const FormatSettings& fs) {
    lines.push_back(HtmlTableStart(true, true));
    lines.push_back("<tr>");
    lines.push_back(HtmlTH("Group", haCenter, "ROWSPAN=2"));
    lines.push_back(HtmlTH("(Sigma 1 = Sigma 2)<br>Pooled Variance", haCenter, "COLSPAN=4"));
    lines.push_back(HtmlTH("(Sigma 1 &lt;&gt; Sigma 2)<br>Separate Variance", haCenter, "COLSPAN=4"));
    lines.push_back("</tr>");
    lines.push_back("<tr>");
    // The second header row repeats the four column titles under each variance group.
    for (int k = 0; k < 2; ++k)
        for (const char* t : {"t Value", "DF", "1-Tail Prob", "2-Tail Prob"}) lines.push_back(HtmlTH(t, haCenter));
    lines.push_back("</tr>");
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j)
            lines.push_back("<tr>" + Plain(HtmlEscape(entries[i].Name + " x " + entries[j].Name)) +
                            TwoSampleTTestCells(entries[i].Data, entries[j].Data, fs) + "</tr>");
    lines.push_back("</table>");
}

// Only the first min(|x|, |y|) rows are paired, and fewer than two pairs return the default
// result.
TPairedT PairedT(std::span<const double> x, std::span<const double> y) {
    TPairedT r;
    const size_t n = std::min(x.size(), y.size());
    if (n < 2) return r;
    // Two passes in extended precision about accurate means of x, y and x - y (the mean of the
    // differences is the difference of the means): values near the double limit neither overflow
    // nor lose the digits of their spread, and t and the correlation come from the extended sums.
    const Extended bx = FirstMean(x.first(n)), by = FirstMean(y.first(n)), bd = bx - by;
    Extended sx = 0, sy = 0, sd = 0, sxx = 0, syy = 0, sxy = 0, sdd = 0;
    for (size_t i = 0; i < n; ++i) {
        // Each difference is formed in extended precision, so x − y does not overflow when both
        // values are near the double limit with opposite signs.
        const Extended dx = x[i] - bx, dy = y[i] - by, dd = (Extended(x[i]) - y[i]) - bd;
        sx += dx, sy += dy, sd += dd;
        sxx += dx * dx, syy += dy * dy, sxy += dx * dy, sdd += dd * dd;
    }
    const Extended ne = Extended(n), df = ne - 1;
    // The first-pass mean is corrected by the mean residual of the second pass.
    const Extended md = bd + sd / ne;
    const Extended vx = CentralSum2(ne, sx, sxx) / df, vy = CentralSum2(ne, sy, syy) / df;
    const Extended cxy = CentralCross(ne, sx, sy, sxy) / df, vd = CentralSum2(ne, sd, sdd) / df;
    // Example: x = 3, 5, 7 and y = 1, 2, 3 give differences 2, 3, 4, mean 3, variance 1 and se = 1
    // / sqrt 3 = 0.577. This gives t = 5.196 with 2 df.
    const Extended se = std::sqrt(vd) / std::sqrt(ne);
    r.MeanDiff = double(md);
    r.SdDiff = double(std::sqrt(vd));
    r.StdErr = double(se);
    const double corr = double(cxy / (std::sqrt(vx) * std::sqrt(vy)));
    // The correlation becomes 0 when x has almost no variance, the covariance is almost zero, or
    // the ratio is not finite.
    r.Corr = (std::fabs(vx) <= 1e-30L || std::fabs(cxy) <= 1e-30L || !std::isfinite(corr)) ? 0 : corr;
    r.DF = int32_t(n - 1);
    // Equal differences give a zero standard error. Valid then stays unset, but MeanDiff, SdDiff,
    // StdErr, Corr and DF are already filled, so the row still shows them.
    if (!(se > 0) || !std::isfinite(se)) return r;
    r.T = double(md / se);
    r.P = TwoSidedT(r.T, r.DF);
    r.Valid = std::isfinite(r.P);
    return r;
}

// The four descriptive cells are written whatever the outcome. Then come either five test cells or
// one message spanning five columns.
std::string PairedTTestRow(const std::string& nameA, const std::string& nameB, std::span<const double> x,
                           std::span<const double> y, const FormatSettings& fs) {
    const TPairedT r = PairedT(x, y);
    std::string row = "<tr>" + Plain(HtmlEscape(nameA + " x " + nameB)) + Cell(Format("%g", {r.MeanDiff}, fs)) +
                      Cell(Format("%g", {r.SdDiff}, fs)) + Cell(Format("%g", {r.StdErr}, fs)) +
                      Cell(Format("%.4f", {r.Corr}, fs));
    if (!r.Valid)
        row += HtmlTD("Not Applicable (zero variance in variable)", haLeft, "COLSPAN=5");
    else
        row += Cell(Prob4(r.P / 2, fs)) + Cell(Prob4(r.P, fs)) + Cell(Format("%.3f", {r.T}, fs)) +
               Cell(Format("%d", {r.DF}, fs)) + Cell(Prob4(r.P / 2, fs));
    return row + "</tr>";
}

// K counts every entry, empty ones included, while N sums their values. Both feed the degrees of
// freedom K − 1 and N − K.
TAnova Anova(std::span<const TNamedTTestData> entries) {
    TAnova a;
    a.K = int32_t(entries.size());
    for (const auto& e : entries) a.N += e.Data.Count;
    // Fewer than two groups or no values at all leave F and P unset and Valid false.
    if (a.K < 2 || a.N == 0) return a;
    // The means as differences from the first nonempty group's, each kept to twice extended
    // precision: groups far from zero keep every digit of the spread between them.
    TExactMean origin;
    // The loop runs backwards, so its last assignment, and the one kept, is the first nonempty
    // group.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        if (e->Data.Count > 0) origin = e->Data.ExactMean;
    TAccurateSum weighted;
    for (const auto& e : entries)
        if (e.Data.Count > 0) weighted.Add(Extended(e.Data.Count) * e.Data.ExactMean.Minus(origin));
    const Extended grand = weighted.Value() / a.N;
    Extended ssb = 0, ssw = 0;
    for (const auto& e : entries) {
        if (e.Data.Count == 0) continue;
        const Extended dm = e.Data.ExactMean.Minus(origin) - grand;
        ssb += Extended(e.Data.Count) * dm * dm;
        // The within-group sum adds each group's centred sum of squares. Continuing the example,
        // 9, 11 and 11, 13 give 2 + 2 = 4.
        ssw += e.Data.Deviations;
    }
    a.SSB = double(ssb);
    a.SSW = double(ssw);
    a.SST = a.SSB + a.SSW;
    // With N ≤ K no within-group degrees of freedom remain, so MSW is 0. Continuing the example:
    // MSB 4, MSW 4 / 2 = 2, F 2 on (1, 2) df.
    a.MSB = a.SSB / (a.K - 1);
    a.MSW = a.N > a.K ? a.SSW / (a.N - a.K) : 0;
    // A sum counts as in range if it is zero or lies between the smallest normal double and the
    // largest double.
    const auto inDoubles = [](Extended ss) { return ss == 0 || (ss >= DBL_MIN && ss <= DBL_MAX); };
    if (inDoubles(ssb) && inDoubles(ssw)) {
        // No within-group spread at all leaves F unset and the row reads Not Applicable.
        if (a.MSW == 0) return a;
        a.F = a.MSB / a.MSW;
    } else {
        // Sums of squares beyond doubles (spreads beyond 1e154 or below 1e-154): their ratio from
        // the extended sums.
        if (!(a.N > a.K && ssw > 0)) return a;
        a.F = double((ssb / (a.K - 1)) / (ssw / (a.N - a.K)));
    }
    // If FDistProb throws, the result is returned with Valid false.
    try {
        a.P = double(FDistProb(a.F, a.K - 1, a.N - a.K));
    } catch (const std::exception&) {
        return a;
    }
    a.Valid = std::isfinite(a.F) && std::isfinite(a.P);
    return a;
}

// Writes nothing for fewer than two entries. Otherwise it writes Between, Within and Total rows
// with DF K − 1, N − K and N − 1.
void AnovaTable(std::span<const TNamedTTestData> entries, std::vector<std::string>& lines,
                const FormatSettings& fs) {
    if (entries.size() < 2) return;
    const TAnova a = Anova(entries);
    const std::string blank = HtmlTD("&nbsp;", haLeft);
    lines.push_back(HtmlTableStart(true, true));
    std::string h = "<tr>" + HtmlTH("Source", haLeft);
    for (const char* t : {"DF", "Sum of Squares", "Mean Square", "F Ratio", "F Prob"}) h += HtmlTH(t, haCenter);
    lines.push_back(h + "</tr>");
    std::string row = "<tr>" + Plain("Between Groups") + Cell(Format("%d", {a.K - 1}, fs)) +
                      Cell(Number("%g", a.SSB, fs)) + Cell(Number("%g", a.MSB, fs));
    // Probabilities under 0.0001 print as a bound instead of a run of zeros.
    if (a.Valid)
        row += Cell(Format("%11.4f", {a.F}, fs)) +
               Cell(a.P < 0.0001 ? LocalDecimals("&lt; 0.0001", fs) : Format("%10.4f", {a.P}, fs));
    else
        row += HtmlTD("Not Applicable", haCenter, "COLSPAN=2");
    lines.push_back(row + "</tr>");
    lines.push_back("<tr>" + Plain("Within Groups") + Cell(Format("%d", {a.N - a.K}, fs)) +
                    Cell(Number("%g", a.SSW, fs)) + Cell(Number("%g", a.MSW, fs)) + blank + blank + "</tr>");
    lines.push_back("<tr>" + Plain("Total") + Cell(Format("%d", {a.N - 1}, fs)) + Cell(Number("%g", a.SST, fs)) +
                    blank + blank + blank + "</tr>");
    lines.push_back("</table>");
}

// The interval is mean ± t·se with t = InverseTDist(0.05, n − 1). With fewer than two values, or
// when that routine throws, t stays 0 and the interval shrinks to the mean.
std::string AnovaSummaryRow(const std::string& name, const TTestData& d, const FormatSettings& fs) {
    const double sd = d.StdDev, se = d.Count > 0 ? sd / std::sqrt(double(d.Count)) : 0;
    double t = 0;
    if (d.Count >= 2) {
        try {
            t = double(InverseTDist(0.05, d.Count - 1));
        } catch (const std::exception&) {
            t = 0;
        }
    }
    return "<tr>" + Plain(HtmlEscape(name)) + Cell(Format("%d", {d.Count}, fs)) + Cell(Format("%g", {d.Mean}, fs)) +
           Cell(Format("%g", {sd}, fs)) + Cell(Format("%g", {se}, fs)) +
           Cell(Format("%8f to %8f", {d.Mean - (t > 0 ? t * se : 0.0), d.Mean + (t > 0 ? t * se : 0.0)}, fs)) +
           "</tr>";
}

// Zero differences are dropped before ranking, but Rows keeps the full count. Example: 1, −2, 2,
// 0, 3 keeps four values ranked 1, 2.5, 2.5, 4. That gives T+ 7.5 and variance 4·5·9/24 − 6/48 =
// 7.375, so Z = (7.5 − 5) / 2.716 = 0.921.
TWilcoxon Wilcoxon(std::span<const double> d) {
    TWilcoxon w;
    w.Rows = int32_t(d.size());
    std::vector<double> nz;
    for (double v : d)
        if (v != 0) nz.push_back(v);
    // Only absolute values decide the order. Values with equal magnitude but opposite signs share
    // one rank, so their order within the tie does not change T+.
    std::sort(nz.begin(), nz.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    const int32_t m = int32_t(nz.size());
    w.M = m;
    double ties = 0;
    for (int32_t i = 0; i < m;) {
        int32_t j = i + 1;
        while (j < m && std::fabs(nz[j]) == std::fabs(nz[i])) ++j;
        const double rank = (i + 1 + j) / 2.0;  // mean of positions i+1 .. j
        for (int32_t q = i; q < j; ++q)
            if (nz[q] > 0) w.TPlus += rank;
        const double t = j - i;
        if (t >= 2) {
            ++w.TieGroups;
            // Each tie group of size t lowers the variance by (t³ − t) / 48.
            ties += (t * t * t - t) / 48;
        }
        i = j;
    }
    // All differences zero leaves T+ 0 and Valid false.
    if (m == 0) return w;
    const double mm = m;
    w.Var = mm * (mm + 1) * (2 * mm + 1) / 24 - ties;
    // A non-positive variance would make the square root fail, so Valid stays unset.
    if (!(w.Var > 0)) return w;
    w.Z = (w.TPlus - mm * (mm + 1) / 4) / std::sqrt(w.Var);
    w.P = double(NormalTailProb(w.Z, true));
    w.Valid = true;
    return w;
}

// An empty difference list gets one message spanning four columns. An invalid test still shows T+
// and the tie groups before its message.
std::string WilcoxonCells(std::span<const double> d, const FormatSettings& fs) {
    if (d.empty()) return HtmlTD("Not enough data to calculate.", haLeft, "COLSPAN=4");
    const TWilcoxon w = Wilcoxon(d);
    std::string cells = Cell(Format("%10.1f", {w.TPlus}, fs)) + Cell(Format("%d", {w.TieGroups}, fs));
    if (!w.Valid) return cells + HtmlTD("Not enough data to calculate.", haLeft, "COLSPAN=2");
    return cells + Cell(Format("%7.3f", {w.Z}, fs)) +
           Cell(w.P < 0.0001 ? LocalDecimals("&lt; 0.0001", fs) : Format("%6.4f", {w.P}, fs));
}

// Zero, negative or NaN λ gives probability 1.
double KolmogorovTwoSidedProb(double lambda) {
    if (!(lambda > 0)) return 1;
    constexpr double kPi = 3.14159265358979323846;
    if (lambda < 1) {
        // Small λ: the theta-function form of the same distribution converges fast.
        double sum = 0;
        const double w = kPi * kPi / (8 * lambda * lambda);
        for (int k = 1; k <= 50; ++k) sum += std::exp(-(2 * k - 1) * (2 * k - 1) * w);
        return std::clamp(1 - std::sqrt(2 * kPi) / lambda * sum, 0.0, 1.0);
    }
    // For λ ≥ 1 the alternating series 2Σ(−1)^(k−1) exp(−2k²λ²) falls off fast, e.g. λ = 1 gives
    // 2(0.1353 − 0.0003) ≈ 0.270. The loop stops once a term underflows.
    double sum = 0;
    for (int k = 1; k <= 100; ++k) {
        const double term = std::exp(-2.0 * k * k * lambda * lambda);
        sum += (k % 2 ? 2 : -2) * term;
        if (term < 1e-300) break;
    }
    // Clamping keeps rounding in either series from giving a probability outside 0..1.
    return std::clamp(sum, 0.0, 1.0);
}

// Both samples go into the same k bins, with k = round(3.3 ln((na + nb) / 2)). For example na = nb
// = 10 gives round(7.6) = 8 bins. D is the largest gap between the two cumulative fractions.
TKolmogorovSmirnov KolmogorovSmirnov(std::span<const double> a, std::span<const double> b) {
    TKolmogorovSmirnov r;
    const size_t na = a.size(), nb = b.size();
    // Each sample needs at least two values; with fewer, Status keeps its initial value, which the
    // cells report as too few.
    if (na <= 1 || nb <= 1) return r;
    const int32_t k = int32_t(std::nearbyint(3.3 * std::log((na + nb) / 2.0)));
    r.Intervals = k;
    double lo = a[0], hi = a[0];
    for (auto s : {a, b})
        for (double v : s) lo = std::min(lo, v), hi = std::max(hi, v);
    // A pooled range under 1e-30 leaves nothing to bin, so no statistic is computed.
    if (hi - lo < 1e-30) {
        r.Status = TKolmogorovSmirnov::NoVariation;
        return r;
    }
    // A range wider than the largest double (values near ±1.7e308) is measured in halves.
    const double scale2 = std::isfinite(hi - lo) ? 1.0 : 0.5;
    // Bins start at the pooled minimum. The bin function clamps its index into 0..k−1, so the
    // maximum, whose quotient is exactly k, falls in the last bin.
    const double width = (hi * scale2 - lo * scale2) / k;
    std::vector<double> ca(k, 0), cb(k, 0);
    auto bin = [&](double v) {
        const double q = std::trunc((v * scale2 - lo * scale2) / width);
        return q >= k - 1 ? k - 1 : q > 0 ? int32_t(q) : 0;  // NaN (an infinite value) lands in 0
    };
    for (double v : a) ca[bin(v)] += 1;
    for (double v : b) cb[bin(v)] += 1;
    double fa = 0, fb = 0;
    for (int32_t i = 0; i < k; ++i) {
        fa += ca[i] / na;
        fb += cb[i] / nb;
        r.D = std::max(r.D, std::fabs(fa - fb));
        // PosD records where b's cumulative fraction leads a's, and NegD where a leads b.
        if (fa < fb) r.PosD = std::max(r.PosD, fb - fa);
        if (fa > fb) r.NegD = std::max(r.NegD, fa - fb);
    }
    // scale is na·nb / (na + nb). For na = nb = 10 it is 5, so D = 0.5 gives λ = 0.5·√5 = 1.118,
    // and each one-tailed statistic is 4·D²·5 = 5 on 2 df.
    const double scale = double(na) * double(nb) / double(na + nb);
    auto oneTail = [&](double v) { return 1 - double(ChiSquareProb(4 * v * v * scale, 2)); };
    r.ProbD = KolmogorovTwoSidedProb(r.D * std::sqrt(scale));
    r.ProbPos = oneTail(r.PosD);
    r.ProbNeg = oneTail(r.NegD);
    r.Status = TKolmogorovSmirnov::Ok;
    return r;
}

// Probabilities under 0.00001 print as a bound. Every probability is padded to eight characters.
std::string KolmogorovSmirnovCells(std::span<const double> a, std::span<const double> b, const FormatSettings& fs) {
    const TKolmogorovSmirnov r = KolmogorovSmirnov(a, b);
    if (r.Status == TKolmogorovSmirnov::TooFew) return HtmlTD("Not enough data to calculate.", haLeft, "COLSPAN=6");
    if (r.Status == TKolmogorovSmirnov::NoVariation) return HtmlTD("No variation in the variables.", haLeft, "COLSPAN=6");
    auto prob = [&](double p) {
        return Format("%8s", {p < 0.00001 ? LocalDecimals("&lt; 0.00001", fs) : Format("%8.5f", {p}, fs)}, fs);
    };
    return Cell(Format("%8.4f", {r.D}, fs)) + Cell(prob(r.ProbD)) + Cell(Format("%8.4f", {r.PosD}, fs)) +
           Cell(prob(r.ProbPos)) + Cell(Format("%8.4f", {r.NegD}, fs)) + Cell(prob(r.ProbNeg));
}

TKruskalWallis KruskalWallis(std::span<const TNamedSample> samples) {
    TKruskalWallis r;
    const size_t k = samples.size();
    if (k == 0) {
        r.Empty = true;
        return r;
    }
    std::vector<std::pair<double, size_t>> pool;
    for (size_t s = 0; s < k; ++s) {
        // Any empty sample marks the whole run Empty, and the report then shows only an error
        // line.
        if (samples[s].Values.empty()) r.Empty = true;
        for (double v : samples[s].Values) pool.push_back({v, s});
    }
    if (r.Empty) return r;
    // Samples are merged so that tied values across groups share the mean of their positions.
    std::sort(pool.begin(), pool.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    const size_t n = pool.size();
    r.N = int32_t(n);
    std::vector<double> rankSum(k, 0);
    double ties = 0;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && pool[j].first == pool[i].first) ++j;
        const double rank = (i + 1 + j) / 2.0;
        for (size_t q = i; q < j; ++q) rankSum[pool[q].second] += rank;
        const double t = double(j - i);
        // Tie groups of size t add t³ − t to the correction used for C.
        if (t >= 2) ties += t * t * t - t;
        i = j;
    }
    const double nn = double(n);
    // H as the sum of squares about the mean rank (N + 1) / 2, from each rank sum's exact
    // distance to its share N_i (N + 1) / 2: the same H as 12 / (N (N + 1)) sum R_i^2 / N_i -
    // 3 (N + 1) without the cancellation of that difference.
    Extended h = 0;
    // MeanRanks is filled before any later return, so the pairwise table can use it even when H is
    // not valid.
    r.MeanRanks.resize(k);
    for (size_t s = 0; s < k; ++s) {
        const double ni = double(samples[s].Values.size());
        r.MeanRanks[s] = rankSum[s] / ni;
        const Extended off = Extended(rankSum[s]) - Extended(ni) * (nn + 1) / 2;
        h += off * off / ni;
    }
    h = 12 / (Extended(nn) * (nn + 1)) * h;
    // C = 1 − Σ(t³ − t) / (N³ − N). All values equal gives C = 0, and a single value is set to 0
    // directly.
    r.C = n > 1 ? 1 - ties / (nn * nn * nn - nn) : 0;
    if (r.C <= 1e-30) return r;
    // H is a sum of squares about the mean rank; rounding can leave it a hair below 0.
    r.H = std::max(0.0, double(h / r.C));
    // With a single sample there is no between-group comparison, so P is set to 1.
    r.P = k >= 2 ? 1 - double(ChiSquareProb(r.H, double(k - 1))) : 1;
    r.Valid = std::isfinite(r.H) && std::isfinite(r.P);
    return r;
}

void KruskalWallisReport(std::span<const TNamedSample> samples, std::vector<std::string>& lines,
                         const FormatSettings& fs) {
    const TKruskalWallis r = KruskalWallis(samples);
    if (r.Empty) {
        lines.push_back("<b>Error: At least one group is empty</b>");
        return;
    }
    if (!r.Valid) {
        lines.push_back("<p>Kruskall-Wallis statistic could not be computed. There isn't any variation in the data.</p>");
    } else {
        const std::string p = r.P < 0.0001 ? LocalDecimals("&lt; 0.0001", fs) : "= " + Format("%6.4f", {r.P}, fs);
        lines.push_back(Format("<p>Kruskall-Wallis statistic is <b>%10.3f</b>. The probability of observing this "
                               "KW statistic is %-10s</p>",
                               {r.H, p}, fs));
    }
    // The pairwise table is written whether or not H was valid, as long as no group was empty.
    lines.push_back(HtmlTableStart(true, true));
    lines.push_back("<tr>" + HtmlTH("Comparisons between Treatments", haCenter, "COLSPAN=3") + "</tr>");
    lines.push_back("<tr>" + HtmlTH("Groups", haCenter) + HtmlTH("Rank Mean Diff", haCenter) + HtmlTH("Alpha", haCenter) +
                    "</tr>");
    const double k = double(samples.size()), nn = r.N;
    for (size_t a = 0; a < samples.size(); ++a)
        for (size_t b = a + 1; b < samples.size(); ++b) {
            // Example continued: se = sqrt((1/2 + 1/2)·4·5/12) = 1.291 and diff = |1.5 − 3.5| = 2,
            // so z = 1.549.
            const double se = std::sqrt((1.0 / samples[a].Values.size() + 1.0 / samples[b].Values.size()) * nn *
                                        (nn + 1) / 12);
            const double diff = std::fabs(r.MeanRanks[a] - r.MeanRanks[b]);
            // The tail probability is multiplied by k(k − 1). Results over 1 print as 1.0000 and
            // results under 0.0001 print as a bound.
            const double alpha = k * (k - 1) * double(NormalTailProb(diff / se, true));
            std::string text = alpha < 0.0001 ? LocalDecimals("&lt; 0.0001", fs)
                               : alpha > 1  ? LocalDecimals("1.0000", fs)
                                            : Format("%8.4f", {alpha}, fs);
            lines.push_back("<tr>" + Plain(HtmlEscape(samples[a].Name + " x " + samples[b].Name)) +
                            Plain(Format("%9.4f", {diff}, fs)) + Plain(text) + "</tr>");
        }
    lines.push_back("</table>");
}

// With no values the row gets five blank cells instead of statistics. The standard deviation and
// standard error use four significant digits.
std::string GeneralStatisticsRow(const std::string& name, const TTestData& d, const FormatSettings& fs) {
    std::string row = "<tr>" + Cell(HtmlEscape(name)) + Cell(Format("%d", {d.Count}, fs));
    if (d.Count < 1) {
        for (int i = 0; i < 5; ++i) row += Plain("&nbsp;");
        return row + "</tr>";
    }
    const double sd = d.StdDev;
    return row + Cell(Format("%g", {d.Minimum}, fs)) + Cell(Format("%g", {d.Maximum}, fs)) +
           Cell(Format("%g", {d.Mean}, fs)) + Cell(Format("%.4g", {sd}, fs)) +
           Cell(Format("%.4g", {sd / std::sqrt(double(d.Count))}, fs)) + "</tr>";
}

namespace {

// Opens the grouping table and writes its header; callers add rows and then push the closing tag.
void GroupingHeader(std::vector<std::string>& lines) {
    lines.push_back(HtmlTableStart(true, true));
    std::string h = "<tr>" + HtmlTH("Group", haLeft);
    for (const char* t : {"Number of Cases", "Mean", "Standard Deviation", "Standard Error"}) h += HtmlTH(t, haCenter);
    lines.push_back(h + "</tr>");
}

}  // namespace

// The row count comes from the first column. PairedT itself pairs only the rows that both columns
// share.
std::vector<std::string> PairedTTestLines(std::span<const TNamedSample> columns, const FormatSettings& fs) {
    std::vector<std::string> lines;
    const size_t n = columns.empty() ? 0 : columns[0].Values.size();
    // With fewer than two rows the whole report is a single message, with no tables.
    if (n <= 1) {
        lines.push_back("<P>At least 2 rows are necessary to complete the analysis.</P>");
        return lines;
    }
    lines.push_back(HtmlH2("Grouping Information"));
    GroupingHeader(lines);
    for (const auto& c : columns) lines.push_back(GroupingRow(c.Name, MakeTTestData(c.Values), fs));
    lines.push_back("</table>");
    lines.push_back(HtmlH2("Paired t Test"));
    lines.push_back(HtmlTableStart(true, true));
    std::string h = "<tr>" + HtmlTH("Analysis", haLeft);
    for (const char* t : {"Mean Diff", "Standard Dev", "Standard Err", "Corr", "1-Tail Prob", "2-Tail Prob", "t Value",
                          "DF", "P"})
        h += HtmlTH(t, haCenter);
    lines.push_back(h + "</tr>");
    for (size_t i = 0; i < columns.size(); ++i)
        for (size_t j = i + 1; j < columns.size(); ++j)
            lines.push_back(PairedTTestRow(columns[i].Name, columns[j].Name, columns[i].Values, columns[j].Values, fs));
    lines.push_back("</table>");
    return lines;
}

// Unlike the paired t report, the test table is written even when there are too few rows. Only the
// grouping rows are replaced by one message.
std::vector<std::string> WilcoxonLines(std::span<const TNamedSample> columns, const FormatSettings& fs) {
    std::vector<std::string> lines;
    const size_t n = columns.empty() ? 0 : columns[0].Values.size();
    lines.push_back(HtmlH2("Grouping Information"));
    GroupingHeader(lines);
    if (n < 2)
        lines.push_back("<tr>" + HtmlTD("Not enough data to calculate.", haLeft, "COLSPAN=5") + "</tr>");
    else
        for (const auto& c : columns) lines.push_back(GroupingRow(c.Name, MakeTTestData(c.Values), fs));
    lines.push_back("</table>");
    lines.push_back(HtmlH2("Wilcoxon Signed Ranks Test"));
    lines.push_back(HtmlTableStart(true, true));
    std::string h = "<tr>" + HtmlTH("Group", haLeft);
    for (const char* t : {"T+ Count", "Tie Groups", "z Value", "1-Tail Prob"}) h += HtmlTH(t, haCenter);
    lines.push_back(h + "</tr>");
    for (size_t i = 0; i < columns.size(); ++i)
        for (size_t j = i + 1; j < columns.size(); ++j) {
            // Differences run over the rows both columns share. An empty list makes WilcoxonCells
            // write its not-enough-data message.
            std::vector<double> d(std::min(columns[i].Values.size(), columns[j].Values.size()));
            for (size_t r = 0; r < d.size(); ++r) d[r] = columns[i].Values[r] - columns[j].Values[r];
            lines.push_back("<tr>" + Plain(HtmlEscape(columns[i].Name + " x " + columns[j].Name)) +
                            WilcoxonCells(d, fs) + "</tr>");
        }
    lines.push_back("</table>");
    return lines;
}

// Empty samples get a row with count 0 and a message, because MakeTTestData would leave their mean
// and deviation at defaults.
void SampleGroupingTable(std::span<const TNamedSample> samples, std::vector<std::string>& lines,
                         const FormatSettings& fs) {
    GroupingHeader(lines);
    for (const auto& s : samples) {
        if (s.Values.empty())
            lines.push_back("<tr>" + Plain(HtmlEscape(s.Name)) + Cell("0") +
                            HtmlTD("Not enough data to calculate.", haCenter, "COLSPAN=3") + "</tr>");
        else
            lines.push_back(GroupingRow(s.Name, MakeTTestData(s.Values), fs));
    }
    lines.push_back("</table>");
}

// One row per unordered pair, under a two-level header that splits the two-tailed and one-tailed
// results.
void KolmogorovSmirnovTable(std::span<const TNamedSample> samples, std::vector<std::string>& lines,
                            const FormatSettings& fs) {
    lines.push_back(HtmlTableStart(true, true));
    lines.push_back("<tr>" + HtmlTH("Groups", haLeft, "ROWSPAN=2") + HtmlTH("2-Tail", haCenter, "COLSPAN=2") +
                    HtmlTH("1-Tail", haCenter, "COLSPAN=4") + "</tr>");
    std::string h = "<tr>";
    for (const char* t : {"Max D", "Prob", "Pos D", "Prob", "Neg D", "Prob"}) h += HtmlTH(t, haCenter);
    lines.push_back(h + "</tr>");
    for (size_t i = 0; i < samples.size(); ++i)
        for (size_t j = i + 1; j < samples.size(); ++j)
            lines.push_back("<tr>" + Plain(HtmlEscape(samples[i].Name + " x " + samples[j].Name)) +
                            KolmogorovSmirnovCells(samples[i].Values, samples[j].Values, fs) + "</tr>");
    lines.push_back("</table>");
}

namespace {

// "Variable %s must have more than 1 observation." for each entry with at most one value.
bool TooFewVariables(std::span<const TNamedTTestData> entries, std::vector<std::string>& lines,
                     const FormatSettings& fs) {
    bool any = false;
    // Every short variable gets its own message, not just the first; the caller then stops the
    // report.
    for (const auto& e : entries)
        if (e.Data.Count <= 1) {
            lines.push_back(Format("<p>Variable %s must have more than 1 observation.</p>", {HtmlEscape(e.Name)}, fs));
            any = true;
        }
    return any;
}

// Lists every group of the variable with fewer than two values. The t-test skips only that
// variable's test table, while ANOVA skips the variable entirely.
bool TooFewGroups(const TGroupedVariable& v, std::vector<std::string>& lines, const FormatSettings& fs) {
    bool any = false;
    for (const auto& g : v.Groups)
        if (g.Data.Count <= 1) {
            lines.push_back(Format("<p>Variable %s Group %s has less than 2 observations.</p>",
                                   {HtmlEscape(v.Name), HtmlEscape(g.Name)}, fs));
            any = true;
        }
    return any;
}

void VariableHeadings(const TGroupedVariable& v, const std::string& groupField, std::vector<std::string>& lines) {
    lines.push_back(HtmlH2("Independent Variable: <STRONG>" + HtmlEscape(v.Name) + "</STRONG>"));
    lines.push_back(HtmlH3("Group Variable: <STRONG>" + HtmlEscape(groupField) + "</STRONG>"));
}

// Each row adds a confidence interval for the mean to the grouping columns.
void SummaryTable(std::span<const TNamedTTestData> entries, std::vector<std::string>& lines, const FormatSettings& fs) {
    lines.push_back(HtmlTableStart(true, true));
    std::string h = "<tr>" + HtmlTH("Group", haLeft);
    for (const char* t : {"Count", "Mean", "Standard Deviation", "Standard Error", "95% Conf Interval of Mean"})
        h += HtmlTH(t, haCenter);
    lines.push_back(h + "</tr>");
    for (const auto& e : entries) lines.push_back(AnovaSummaryRow(e.Name, e.Data, fs));
    lines.push_back("</table>");
}

}  // namespace

std::vector<std::string> TTestVariablesLines(std::span<const TNamedTTestData> entries, const std::string& groupField,
                                             const std::string& groupValue, const FormatSettings& fs) {
    std::vector<std::string> lines;
    // A single short variable ends the report with only the messages, because every pair involving
    // it would be untestable.
    if (TooFewVariables(entries, lines, fs)) return lines;
    if (!groupValue.empty())
        lines.push_back("<p>Group variable: <strong>" + HtmlEscape(groupField) + "</strong> (Value: " +
                        HtmlEscape(groupValue) + ")</p>");
    lines.push_back(HtmlH2("Grouping Information"));
    GroupingHeader(lines);
    for (const auto& e : entries) lines.push_back(GroupingRow(e.Name, e.Data, fs));
    lines.push_back("</table>");
    lines.push_back(HtmlH2("t-Test"));
    TTestTable(entries, lines, fs);
    return lines;
}

// A blank paragraph separates variables. Each variable gets its headings, its grouping table and
// then its t-test table or the short-group messages.
std::vector<std::string> TTestGroupsLines(std::span<const TGroupedVariable> variables, const std::string& groupField,
                                          const FormatSettings& fs) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < variables.size(); ++i) {
        const TGroupedVariable& v = variables[i];
        if (i > 0) lines.push_back("<p>&nbsp;</p>");
        VariableHeadings(v, groupField, lines);
        GroupingHeader(lines);
        for (const auto& g : v.Groups) {
            // Empty groups show their count and blank cells instead of a grouping row.
            if (g.Data.Count < 1)
                lines.push_back("<tr>" + Plain(HtmlEscape(g.Name)) + Cell(Format("%d", {g.Data.Count}, fs)) +
                                Cell("&nbsp;") + Cell("&nbsp;") + Cell("&nbsp;") + "</tr>");
            else
                lines.push_back(GroupingRow(g.Name, g.Data, fs));
        }
        lines.push_back("</table>");
        lines.push_back(HtmlH2("t-Test"));
        if (!TooFewGroups(v, lines, fs)) TTestTable(v.Groups, lines, fs);
    }
    return lines;
}

std::vector<std::string> AnovaVariablesLines(std::span<const TNamedTTestData> entries, const FormatSettings& fs) {
    std::vector<std::string> lines;
    if (TooFewVariables(entries, lines, fs)) return lines;
    lines.push_back(HtmlH2("Summary Statistics"));
    SummaryTable(entries, lines, fs);
    lines.push_back(HtmlH2("ANOVA for all Variables"));
    AnovaTable(entries, lines, fs);
    lines.push_back("<p>&nbsp;</p>");
    return lines;
}

// A variable with a short group contributes only its messages, without headings or tables.
std::vector<std::string> AnovaGroupsLines(std::span<const TGroupedVariable> variables, const std::string& groupField,
                                          const FormatSettings& fs) {
    std::vector<std::string> lines;
    for (const TGroupedVariable& v : variables) {
        if (TooFewGroups(v, lines, fs)) continue;
        VariableHeadings(v, groupField, lines);
        lines.push_back(HtmlH3("Summary Statistics"));
        SummaryTable(v.Groups, lines, fs);
        lines.push_back(HtmlH2(HtmlEscape(v.Name) + " by " + HtmlEscape(groupField) + " ANOVA"));
        AnovaTable(v.Groups, lines, fs);
        lines.push_back("<p>&nbsp;</p>");
    }
    return lines;
}

namespace {

// How a nonparametric report of samples words its parts; the report is built by one routine in
// both modes (variables, and each variable by the values of the group field).
struct TSampleReport {
    const char* GroupTag;  // marks the group field and value (variables mode)
    const char* NameTag;   // marks the names in the groups mode's headings
    const char* Between;   // the line between variables (groups mode)
    // The groups mode writes an empty group's row in its own form rather than the grouping
    // table's.
    bool OwnEmptyGroupRow;
    // Heading above the test tables in variables mode.
    const char* VariablesHeading;
    // Gets the variable name and the group field already escaped.
    std::string (*GroupsHeading)(const std::string& name, const std::string& groupField);
    // Writes the test's tables for the given samples.
    void (*Test)(std::span<const TNamedSample> samples, std::vector<std::string>& lines, const FormatSettings& fs);
};

std::vector<std::string> SampleVariablesLines(const TSampleReport& r, std::span<const TNamedSample> samples,
                                              const std::string& groupField, const std::string& groupValue,
                                              const FormatSettings& fs) {
    std::vector<std::string> lines;
    // The group field and value are shown only when a single group value filters the variables.
    const std::string open = std::string("<") + r.GroupTag + ">", close = std::string("</") + r.GroupTag + ">";
    if (!groupValue.empty())
        lines.push_back("Group variable: " + open + HtmlEscape(groupField) + close + " (Value: " + open +
                        HtmlEscape(groupValue) + close + ")");
    lines.push_back(HtmlH2("Grouping Information"));
    SampleGroupingTable(samples, lines, fs);
    lines.push_back(HtmlH2(r.VariablesHeading));
    r.Test(samples, lines, fs);
    return lines;
}

std::vector<std::string> SampleGroupsLines(const TSampleReport& r, std::span<const TSampledVariable> variables,
                                           const std::string& groupField, const FormatSettings& fs) {
    std::vector<std::string> lines;
    const std::string open = std::string("<") + r.NameTag + ">", close = std::string("</") + r.NameTag + ">";
    for (size_t i = 0; i < variables.size(); ++i) {
        const TSampledVariable& v = variables[i];
        // The separator goes only between variables, never before the first.
        if (i > 0) lines.push_back(r.Between);
        lines.push_back(HtmlH2("Independent Variable: " + open + HtmlEscape(v.Name) + close));
        lines.push_back(HtmlH3("Group Variable: " + open + HtmlEscape(groupField) + close));
        lines.push_back(HtmlH2("Grouping Information"));
        if (r.OwnEmptyGroupRow) {
            GroupingHeader(lines);
            for (const auto& g : v.Groups)
                lines.push_back(g.Values.empty()
                                    ? Format("<TR align=CENTER><TD align=LEFT>%s</TD><TD>%d</TD><TD COLSPAN=3>%s</TD></TR>",
                                             {HtmlEscape(g.Name), 0, "Not enough data to calculate."}, fs)
                                    : GroupingRow(g.Name, MakeTTestData(g.Values), fs));
            lines.push_back("</table>");
        } else {
            SampleGroupingTable(v.Groups, lines, fs);
        }
        // Both names are escaped before being passed to GroupsHeading.
        lines.push_back(HtmlH2(r.GroupsHeading(HtmlEscape(v.Name), HtmlEscape(groupField))));
        r.Test(v.Groups, lines, fs);
    }
    return lines;
}

// Kolmogorov-Smirnov uses the shared grouping table for empty groups and a blank paragraph between
// variables.
const TSampleReport kKolmogorovSmirnovReport{
    "b", "strong", "<p>&nbsp;</p>", false, "Kolmogorov-Smirnov Test",
    [](const std::string& name, const std::string&) { return "Kolmogorov-Smirnov Test for " + name; },
    KolmogorovSmirnovTable};

// Kruskal-Wallis writes its own empty-group rows and opens a paragraph between variables.
const TSampleReport kKruskalWallisReport{
    "STRONG", "STRONG", "<P>", true, "One way nonparametric analysis on selected variables",
    [](const std::string& name, const std::string& groupField) {
        return "One way nonparametric analysis on " + name + " by " + groupField;
    },
    KruskalWallisReport};

}  // namespace

// These four wrappers only pick the report configuration; all their layout comes from
// SampleVariablesLines and SampleGroupsLines.
std::vector<std::string> KolmogorovSmirnovVariablesLines(std::span<const TNamedSample> samples,
                                                         const std::string& groupField,
                                                         const std::string& groupValue, const FormatSettings& fs) {
    return SampleVariablesLines(kKolmogorovSmirnovReport, samples, groupField, groupValue, fs);
}

std::vector<std::string> KolmogorovSmirnovGroupsLines(std::span<const TSampledVariable> variables,
                                                      const std::string& groupField, const FormatSettings& fs) {
    return SampleGroupsLines(kKolmogorovSmirnovReport, variables, groupField, fs);
}

std::vector<std::string> KruskalWallisVariablesLines(std::span<const TNamedSample> samples, const std::string& groupField,
                                                     const std::string& groupValue, const FormatSettings& fs) {
    return SampleVariablesLines(kKruskalWallisReport, samples, groupField, groupValue, fs);
}

std::vector<std::string> KruskalWallisGroupsLines(std::span<const TSampledVariable> variables,
                                                  const std::string& groupField, const FormatSettings& fs) {
    return SampleGroupsLines(kKruskalWallisReport, variables, groupField, fs);
}

}  // namespace korb

namespace korb {

namespace {

// Opens the seven-column statistics table; callers append GeneralStatisticsRow rows and close it.
void GeneralStatisticsTable(std::vector<std::string>& lines) {
    lines.push_back(HtmlTableStart(true, true));
    std::string h = "<tr>";
    for (const char* t : {"Group", "Number of Cases", "Minimum", "Maximum", "Mean", "Standard Deviation", "Standard Error"})
        h += HtmlTH(t, haCenter);
    lines.push_back(h + "</tr>");
}

}  // namespace

// No minimum count is required here. Empty variables show their count and blank cells.
std::vector<std::string> GeneralStatisticsVariablesLines(std::span<const TNamedTTestData> entries,
                                                         const std::string& groupField,
                                                         const std::string& groupValue, const FormatSettings& fs) {
    std::vector<std::string> lines{HtmlH1("General Statistics")};
    if (!groupValue.empty())
        lines.push_back(HtmlH3("Group variable: " + HtmlEscape(groupField) + " (Value: " + HtmlEscape(groupValue) + ")"));
    GeneralStatisticsTable(lines);
    for (const auto& e : entries) lines.push_back(GeneralStatisticsRow(e.Name, e.Data, fs));
    lines.push_back("</table>");
    return lines;
}

std::vector<std::string> GeneralStatisticsGroupsLines(std::span<const TGroupedVariable> variables,
                                                      const std::string& groupField, const FormatSettings& fs) {
    std::vector<std::string> lines{HtmlH1("General Statistics")};
    for (size_t i = 0; i < variables.size(); ++i) {
        if (i > 0) lines.push_back("<p>&nbsp;</p>");  // a blank line between variables
        lines.push_back(HtmlH2("Independent Variable: " + HtmlEscape(variables[i].Name)));
        lines.push_back(HtmlH3("Group Variable: " + HtmlEscape(groupField)));
        GeneralStatisticsTable(lines);
        for (const auto& g : variables[i].Groups) lines.push_back(GeneralStatisticsRow(g.Name, g.Data, fs));
        lines.push_back("</table>");
    }
    return lines;
}

namespace {

// The checks every test but the two paired ones makes first; "" when the selection passes.
std::string SelectionError(TGroupTestKind kind, const TGroupTestSelection& sel) {
    // A group field with none of its values ticked is rejected for every kind that reaches this
    // check.
    if (!sel.GroupField.empty() && sel.GroupValues.empty())
        return "No values have been selected for the grouping variable.";
    // General statistics does not need two samples; the paired kinds never get here.
    const bool needsTwo = kind == TGroupTestKind::TTest || kind == TGroupTestKind::Anova ||
                          kind == TGroupTestKind::KolmogorovSmirnov || kind == TGroupTestKind::KruskalWallis;
    // Two group values with one variable pass, and so do two variables with at most one group
    // value. One variable with one group value fails.
    if (needsTwo && sel.GroupValues.size() < 2 && sel.Variables.size() < 2) return "At least 2 variable must be selected";
    // Groups mode splits variables, so it needs at least one.
    if (sel.GroupValues.size() >= 2 && sel.Variables.empty())
        return "At least one variable must be selected when a group variable is used.";
    return {};
}

}  // namespace

TGroupTestRun RunGroupTest(TGroupTestKind kind, const TGroupTestSelection& sel, const TGroupTestSource& source,
                           const FormatSettings& fs) {
    TGroupTestRun run;
    const auto& V = sel.Variables;
    const auto& G = sel.GroupValues;
    // The paired kinds skip SelectionError and ignore any grouping. They need two variables and
    // read them through source.Rows.
    if (kind == TGroupTestKind::PairedT || kind == TGroupTestKind::Wilcoxon) {
        if (V.size() < 2) {
            run.Error = "At least 2 variable must be selected";
            return run;
        }
        const std::vector<std::vector<double>> rows = source.Rows(V);
        std::vector<TNamedSample> columns;
        // A variable missing from the returned rows gets an empty column rather than an
        // out-of-range read.
        for (size_t j = 0; j < V.size(); ++j) columns.push_back({V[j], j < rows.size() ? rows[j] : std::vector<double>{}});
        run.Lines = kind == TGroupTestKind::PairedT ? PairedTTestLines(columns, fs) : WilcoxonLines(columns, fs);
        return run;
    }
    run.Error = SelectionError(kind, sel);
    if (!run.Error.empty()) return run;

    // Two or more group values select groups mode. Exactly one value keeps variables mode but
    // limits each variable to that value.
    const bool groupsMode = G.size() >= 2;
    const std::string groupValue = G.size() == 1 ? G[0] : std::string();
    // Samples: per variable in variables mode, per variable and group value in groups mode.
    std::vector<TNamedSample> samples;
    std::vector<TSampledVariable> sampled;
    if (groupsMode) {
        for (const std::string& v : V) {
            TSampledVariable s{v, {}};
            const std::vector<std::vector<double>> split = source.Groups(v, G);
            // Group values missing from the split get empty samples, which the reports show as
            // empty groups.
            for (size_t g = 0; g < G.size(); ++g) s.Groups.push_back({G[g], g < split.size() ? split[g] : std::vector<double>{}});
            sampled.push_back(std::move(s));
        }
    } else {
        for (const std::string& v : V) {
            if (groupValue.empty()) {
                samples.push_back({v, source.Variable(v)});
            } else {
                std::vector<std::vector<double>> split = source.Groups(v, G);
                // With one group value only the first split is used, and it is moved out because
                // split is discarded after this iteration.
                samples.push_back({v, split.empty() ? std::vector<double>{} : std::move(split[0])});
            }
        }
    }
    auto summaries = [](std::span<const TNamedSample> list) {
        std::vector<TNamedTTestData> out;
        for (const auto& s : list) out.push_back({s.Name, MakeTTestData(s.Values)});
        return out;
    };
    std::vector<TGroupedVariable> grouped;
    // grouped summarises sampled and stays empty in variables mode, where only samples is filled.
    for (const auto& s : sampled) grouped.push_back({s.Name, summaries(s.Groups)});

    switch (kind) {
        case TGroupTestKind::GeneralStatistics:
            run.Lines = groupsMode ? GeneralStatisticsGroupsLines(grouped, sel.GroupField, fs)
                                   : GeneralStatisticsVariablesLines(summaries(samples), sel.GroupField, groupValue, fs);
            break;
        case TGroupTestKind::TTest:
            run.Lines = groupsMode ? TTestGroupsLines(grouped, sel.GroupField, fs)
                                   : TTestVariablesLines(summaries(samples), sel.GroupField, groupValue, fs);
            break;
        case TGroupTestKind::Anova:
            run.Lines = groupsMode ? AnovaGroupsLines(grouped, sel.GroupField, fs) : AnovaVariablesLines(summaries(samples), fs);
            break;
        case TGroupTestKind::KolmogorovSmirnov:
            run.Lines = groupsMode ? KolmogorovSmirnovGroupsLines(sampled, sel.GroupField, fs)
                                   : KolmogorovSmirnovVariablesLines(samples, sel.GroupField, groupValue, fs);
            break;
        // After the paired branch returned, the default case here handles Kruskal-Wallis.
        default:
            run.Lines = groupsMode ? KruskalWallisGroupsLines(sampled, sel.GroupField, fs)
                                   : KruskalWallisVariablesLines(samples, sel.GroupField, groupValue, fs);
            break;
    }
    return run;
}

}  // namespace korb
