#include "univariate/uTTest_Calc.h"

#include <algorithm>
#include <cmath>

#include "core/zelstats.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"

namespace korb {

namespace {

std::string Cell(const std::string& text) { return HtmlTD(text, haCenter); }
std::string Plain(const std::string& text) { return HtmlTD(text, haLeft); }
std::string Prob4(double p, const FormatSettings& fs) { return Format("%.4f", {p}, fs); }

// Two-sided t probability, or NaN when the routine gives up.
double TwoSidedT(double t, double df) {
    try {
        return double(StudentTDistProb(t, df));
    } catch (const std::exception&) {
        return std::nan("");
    }
}

}  // namespace

TTestData MakeTTestData(std::span<const double> values) {
    TTestData d;
    d.Count = int32_t(values.size());
    if (values.empty()) return d;
    double sum = 0;
    d.Minimum = values[0];
    d.Maximum = values[0];
    for (double v : values) {
        sum += v;
        d.SumOfSquares += v * v;
        d.Minimum = std::min(d.Minimum, v);
        d.Maximum = std::max(d.Maximum, v);
    }
    d.Mean = sum / d.Count;
    double ss = 0;
    for (double v : values) ss += (v - d.Mean) * (v - d.Mean);
    d.Variance = d.Count >= 2 ? ss / (d.Count - 1) : 0;
    return d;
}

std::string GroupingRow(const std::string& name, const TTestData& d, const FormatSettings& fs) {
    const double sd = std::sqrt(d.Variance);
    return "<tr>" + Plain(HtmlEscape(name)) + Cell(Format("%d", {d.Count}, fs)) +
           Cell(Format("%g", {d.Mean}, fs)) + Cell(Format("%g", {sd}, fs)) +
           Cell(Format("%g", {d.Count > 0 ? sd / std::sqrt(double(d.Count)) : 0.0}, fs)) + "</tr>";
}

TTwoSampleT TwoSampleT(const TTestData& a, const TTestData& b) {
    TTwoSampleT r;
    if (a.Count <= 1 || b.Count <= 1) {
        r.TooFew = true;
        return r;
    }
    if (a.Variance == 0 || b.Variance == 0) return r;
    const double na = a.Count, nb = b.Count;
    const double sp = ((na - 1) * a.Variance + (nb - 1) * b.Variance) / (na + nb - 2);
    r.TPooled = (a.Mean - b.Mean) / std::sqrt((1 / na + 1 / nb) * sp);
    r.DFPooled = a.Count + b.Count - 2;
    const double va = a.Variance / na, vb = b.Variance / nb;
    r.TSeparate = (a.Mean - b.Mean) / std::sqrt(va + vb);
    r.DFSeparate = int32_t(std::trunc((va + vb) * (va + vb) / (va * va / (na - 1) + vb * vb / (nb - 1))));
    r.PPooled = TwoSidedT(r.TPooled, r.DFPooled);
    r.PSeparate = TwoSidedT(r.TSeparate, r.DFSeparate);
    r.Valid = std::isfinite(r.PPooled) && std::isfinite(r.PSeparate);
    return r;
}

std::string TwoSampleTTestCells(const TTestData& a, const TTestData& b, const FormatSettings& fs) {
    const TTwoSampleT r = TwoSampleT(a, b);
    if (r.TooFew) return HtmlTD("Not Applicable (too few data points)", haLeft, "COLSPAN=6");
    if (!r.Valid) return HtmlTD("Not Applicable (zero variance in variable)", haLeft, "COLSPAN=6");
    return Cell(Format("%g", {r.TPooled}, fs)) + Cell(Format("%d", {r.DFPooled}, fs)) +
           Cell(Prob4(r.PPooled / 2, fs)) + Cell(Prob4(r.PPooled, fs)) +
           Cell(Format("%g", {r.TSeparate}, fs)) + Cell(Format("%d", {r.DFSeparate}, fs)) +
           Cell(Prob4(r.PSeparate / 2, fs)) + Cell(Prob4(r.PSeparate, fs));
}

void TTestTable(std::span<const TNamedTTestData> entries, std::vector<std::string>& lines,
                const FormatSettings& fs) {
    lines.push_back(HtmlTableStart(true, true));
    lines.push_back("<tr>");
    lines.push_back(HtmlTH("Group", haCenter, "ROWSPAN=2"));
    lines.push_back(HtmlTH("(Sigma 1 = Sigma 2)<br>Pooled Variance", haCenter, "COLSPAN=4"));
    lines.push_back(HtmlTH("(Sigma 1 <> Sigma 2)<br>Separate Variance", haCenter, "COLSPAN=4"));
    lines.push_back("</tr>");
    lines.push_back("<tr>");
    for (int k = 0; k < 2; ++k)
        for (const char* t : {"t Value", "DF", "1-Tail Prob", "2-Tail Prob"}) lines.push_back(HtmlTH(t, haCenter));
    lines.push_back("</tr>");
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j)
            lines.push_back("<tr>" + Plain(HtmlEscape(entries[i].Name + " x " + entries[j].Name)) +
                            TwoSampleTTestCells(entries[i].Data, entries[j].Data, fs) + "</tr>");
    lines.push_back("</table>");
}

TPairedT PairedT(std::span<const double> x, std::span<const double> y) {
    TPairedT r;
    const size_t n = std::min(x.size(), y.size());
    if (n < 2) return r;
    double sx = 0, sy = 0;
    for (size_t i = 0; i < n; ++i) sx += x[i], sy += y[i];
    const double mx = sx / n, my = sy / n, md = mx - my;
    double vx = 0, vy = 0, cxy = 0, vd = 0;
    for (size_t i = 0; i < n; ++i) {
        const double dx = x[i] - mx, dy = y[i] - my, dd = (x[i] - y[i]) - md;
        vx += dx * dx, vy += dy * dy, cxy += dx * dy, vd += dd * dd;
    }
    vx /= double(n - 1), vy /= double(n - 1), cxy /= double(n - 1), vd /= double(n - 1);
    r.MeanDiff = md;
    r.SdDiff = std::sqrt(vd);
    r.StdErr = r.SdDiff / std::sqrt(double(n));
    r.Corr = (std::fabs(vx) <= 1e-30 || std::fabs(cxy) <= 1e-30) ? 0 : cxy / (std::sqrt(vx) * std::sqrt(vy));
    r.DF = int32_t(n - 1);
    if (!(r.StdErr > 0)) return r;
    r.T = md / r.StdErr;
    r.P = TwoSidedT(r.T, r.DF);
    r.Valid = std::isfinite(r.P);
    return r;
}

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

TAnova Anova(std::span<const TNamedTTestData> entries) {
    TAnova a;
    a.K = int32_t(entries.size());
    double total = 0;
    for (const auto& e : entries) a.N += e.Data.Count, total += e.Data.Count * e.Data.Mean;
    if (a.K < 2 || a.N == 0) return a;
    const double grand = total / a.N;
    for (const auto& e : entries) {
        const double dm = e.Data.Mean - grand;
        a.SSB += e.Data.Count * dm * dm;
        if (e.Data.Count >= 2) a.SSW += (e.Data.Count - 1) * e.Data.Variance;
    }
    a.SST = a.SSB + a.SSW;
    a.MSB = a.SSB / (a.K - 1);
    a.MSW = a.N > a.K ? a.SSW / (a.N - a.K) : 0;
    if (a.MSW == 0) return a;
    a.F = a.MSB / a.MSW;
    try {
        a.P = double(FDistProb(a.F, a.K - 1, a.N - a.K));
    } catch (const std::exception&) {
        return a;
    }
    a.Valid = std::isfinite(a.F) && std::isfinite(a.P);
    return a;
}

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
                      Cell(Format("%g", {a.SSB}, fs)) + Cell(Format("%g", {a.MSB}, fs));
    if (a.Valid)
        row += Cell(Format("%11.4f", {a.F}, fs)) +
               Cell(a.P < 0.0001 ? std::string("&lt; 0.0001") : Format("%10.4f", {a.P}, fs));
    else
        row += HtmlTD("Not Applicable", haCenter, "COLSPAN=2");
    lines.push_back(row + "</tr>");
    lines.push_back("<tr>" + Plain("Within Groups") + Cell(Format("%d", {a.N - a.K}, fs)) +
                    Cell(Format("%g", {a.SSW}, fs)) + Cell(Format("%g", {a.MSW}, fs)) + blank + blank + "</tr>");
    lines.push_back("<tr>" + Plain("Total") + Cell(Format("%d", {a.N - 1}, fs)) + Cell(Format("%g", {a.SST}, fs)) +
                    blank + blank + blank + "</tr>");
    lines.push_back("</table>");
}

std::string AnovaSummaryRow(const std::string& name, const TTestData& d, const FormatSettings& fs) {
    const double sd = std::sqrt(d.Variance), se = d.Count > 0 ? sd / std::sqrt(double(d.Count)) : 0;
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
           Cell(Format("%8f to %8f", {d.Mean - t * se, d.Mean + t * se}, fs)) + "</tr>";
}

}  // namespace korb
