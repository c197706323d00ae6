#include "univariate/uMKTest_Calc.h"

#include <algorithm>
#include <cmath>

#include "core/zelstats.h"
#include "platform/rtl/AccurateSum.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"

namespace korb {

namespace {

// Sorts a[lo, hi) ascending and returns the number of pairs i < j with a[i] > a[j] (strictly).
int64_t sortCountInversions(std::vector<double>& a, std::vector<double>& tmp, size_t lo, size_t hi) {
    if (hi - lo < 2) return 0;
    const size_t mid = lo + (hi - lo) / 2;
    int64_t inv = sortCountInversions(a, tmp, lo, mid) + sortCountInversions(a, tmp, mid, hi);
    size_t i = lo, j = mid, k = lo;
    while (i < mid && j < hi) {
        if (a[j] < a[i]) {  // equal values take the left one first: a tie is no inversion
            inv += int64_t(mid - i);
            tmp[k++] = a[j++];
        } else {
            tmp[k++] = a[i++];
        }
    }
    while (i < mid) tmp[k++] = a[i++];
    while (j < hi) tmp[k++] = a[j++];
    std::copy(tmp.begin() + lo, tmp.begin() + hi, a.begin() + lo);
    return inv;
}

// Calls f(t) for every run of t > 1 equal values in the sorted vector.
template <class F>
void forEachTieRun(const std::vector<double>& sorted, F f) {
    size_t i = 0;
    while (i < sorted.size()) {
        size_t j = i + 1;
        while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
        if (j - i > 1) f(double(j - i));
        i = j;
    }
}

double varSFromSorted(const std::vector<double>& sorted) {
    const double n = double(sorted.size());
    double v = n * (n - 1) * (2 * n + 5) / 18.0;
    forEachTieRun(sorted, [&](double t) { v -= t * (t - 1) * (2 * t + 5) / 18.0; });
    return v < 0 ? 0 : v;
}

}  // namespace

int64_t MannKendallS(const std::vector<double>& values) {
    std::vector<double> a = values, tmp(values.size());
    const int64_t inv = sortCountInversions(a, tmp, 0, a.size());
    const int64_t n = int64_t(a.size());
    int64_t tied = 0;
    forEachTieRun(a, [&](double t) { tied += int64_t(t) * (int64_t(t) - 1) / 2; });
    return n * (n - 1) / 2 - tied - 2 * inv;
}

double MannKendallVarS(const std::vector<double>& values) {
    std::vector<double> sorted = values;
    // A total order even for a stray NaN (placed last, each one a run of its own): std::sort
    // must not see an inconsistent comparison.
    std::sort(sorted.begin(), sorted.end(),
              [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
    return varSFromSorted(sorted);
}

TMKResult MannKendallTest(const std::vector<double>& values) {
    TMKResult r;
    r.n = int64_t(values.size());
    if (r.n < 3) return r;
    r.S = double(MannKendallS(values));
    r.VarS = MannKendallVarS(values);
    const double c = r.n <= 9 ? 1.0 : 0.0;
    // Var(S) is 0 only when every value is equal, and then S is 0 too.
    if (r.VarS > 0) {
        if (r.S > 0) r.Z = (r.S - c) / std::sqrt(r.VarS);
        else if (r.S < 0) r.Z = (r.S + c) / std::sqrt(r.VarS);
    }
    const double az = std::fabs(r.Z);
    if (az > 8) r.P = 1e-6;
    else if (az < 1e-9) r.P = 0.5;
    else r.P = double(0.5L - NormalProbBetween(0, az));
    return r;
}

std::string TrendIndication(double p, double existsAlpha, double possibleAlpha) {
    if (p < 0.0001) return "Strong Indication of Trend";
    if (p <= existsAlpha) return "Indication of Trend";
    if (p <= possibleAlpha) return "Trend may Exist";
    return "No Trend";
}

TLinearTrend LinearTrendStats(const std::vector<double>& values) {
    TLinearTrend t;
    const size_t n = values.size();
    if (n == 0) return t;
    t.MeanX = (double(n) - 1) / 2;
    // Two passes in extended precision about an accurate mean of y (see TCentredSums).
    const Extended base = FirstMean(values);
    Extended s1 = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < n; ++i) {
        const Extended dx = Extended(i) - t.MeanX, dy = values[i] - base;
        s1 += dy;
        sxx += dx * dx;
        sxy += dy * dx;  // the x deviations sum to 0: no correction for the mean of y
    }
    t.MeanY = double(base + s1 / Extended(n));
    t.VarX = double(sxx / Extended(n));
    t.CovXY = double(sxy / Extended(n));
    return t;
}

std::vector<TTrendSeries> BuildTrendSeries(const std::vector<std::string>& variables,
                                           const std::vector<std::vector<double>>& columns,
                                           const std::vector<int64_t>& recordNumbers,
                                           const std::vector<std::string>* groupTexts) {
    const size_t rows = recordNumbers.size();
    // Group of each row (0 without grouping) and the group texts.
    std::vector<size_t> groupOf(rows, 0);
    std::vector<std::string> groupNames, keys;
    if (groupTexts) {
        for (size_t r = 0; r < rows; ++r) {
            const std::string& t = r < groupTexts->size() ? (*groupTexts)[r] : std::string();
            std::string key = t;
            for (char& c : key)
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            size_t g = 0;
            while (g < keys.size() && keys[g] != key) ++g;
            if (g == keys.size()) {
                keys.push_back(key);
                groupNames.push_back(t);
            }
            groupOf[r] = g;
        }
    }
    const size_t groups = groupTexts ? groupNames.size() : 1;
    std::vector<TTrendSeries> out;
    for (size_t v = 0; v < variables.size(); ++v) {
        const size_t first = out.size();
        for (size_t g = 0; g < groups; ++g) {
            TTrendSeries s;
            s.Variable = int(v);
            if (groupTexts) {
                s.Group = int(g);
                s.GroupText = groupNames[g];
                s.Name = variables[v] + " (Value: " + groupNames[g] + ")";
            } else {
                s.Name = variables[v];
            }
            out.push_back(std::move(s));
        }
        const std::vector<double>& col = columns[v];
        for (size_t r = 0; r < rows && r < col.size(); ++r) {
            if (!(col[r] < 1.7e307)) continue;
            TTrendSeries& s = out[first + groupOf[r]];
            s.Values.push_back(col[r]);
            s.Records.push_back(recordNumbers[r]);
        }
    }
    return out;
}

std::vector<std::string> MannKendallReportLines(const std::vector<TMKSeries>& series, double existsAlpha,
                                                double possibleAlpha, const FormatSettings& fs) {
    std::vector<std::string> lines{HtmlHeader(), HtmlH2("Test Details"), HtmlTableStart(true, true)};
    std::string head = "<tr>";
    for (const char* h : {"Variable", "Count", "S Statistic", "S Variance", "Z Value", "Prob", "Indications"})
        head += HtmlTH(h, haCenter);
    lines.push_back(head + "</tr>");
    for (const TMKSeries& s : series) {
        const TMKResult r = MannKendallTest(s.Values);
        std::string row = "<tr>" + HtmlTD(HtmlEscape(s.Name), haLeft) +
                          HtmlTD(Format("%d", {r.n}, fs), haCenter);
        if (r.n < 3) {
            row += HtmlTD("There is not enough data for this variable to calculate.", haLeft, "colspan=5 ");
        } else {
            row += HtmlTD(Format("%f", {r.S}, fs), haCenter) + HtmlTD(Format("%f", {r.VarS}, fs), haCenter) +
                   HtmlTD(Format("%f", {r.Z}, fs), haCenter) + HtmlTD(Format("%.3f", {r.P}, fs), haCenter) +
                   HtmlTD(TrendIndication(r.P, existsAlpha, possibleAlpha), haLeft);
        }
        lines.push_back(row + "</tr>");
    }
    lines.push_back("</table>");
    lines.push_back(HtmlFooter());
    return lines;
}

}  // namespace korb
