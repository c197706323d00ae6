/*
 * Computes the chart descriptions of the univariate screen: per-subgroup statistics tables, then
 * Shewhart X̄-R and X̄-S, individuals, moving-average/moving-range, EWMA and CUMSUM charts as
 * lists of TUnivSeries with panels, subtitles and axis ranges. ComputeSubgroupStats (a group index
 * per row) and ComputeSubgroupStatsFixed (consecutive blocks) both fill each subgroup's count,
 * mean, range and standard deviation through GroupAcc's two passes, then finishStats derives the
 * history estimates and every row's sigma column. BuildShewhartChart reads only that table; the
 * other builders take the raw values, drop blanks and compute their own centre and limits. Too few
 * values end in ENotEnoughObservations, a size outside the factor table in EInvalidIndex.
 */
#include "univariate/uUnivGrpCalc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/rtl/AccurateSum.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

// n = 2 .. 25, as printed on the program's factor table.
constexpr std::array<TShewhartFactors, 24> kFactors{{
    {1.88, 0, 3.267, 1.13, 0, 3.27},        {1.02, 0, 2.568, 1.69, 0, 2.57},
    {0.73, 0, 2.266, 2.06, 0, 2.28},        {0.58, 0, 2.089, 2.33, 0, 2.11},
    {0.48, 0.03, 1.97, 2.53, 0, 2.0},       {0.42, 0.118, 1.882, 2.7, 0.08, 1.92},
    {0.37, 0.185, 1.815, 2.85, 0.14, 1.86}, {0.34, 0.239, 1.761, 2.97, 0.18, 1.82},
    {0.31, 0.284, 1.716, 3.08, 0.22, 1.78}, {0.29, 0.321, 1.679, 3.17, 0.26, 1.74},
    {0.27, 0.354, 1.646, 3.26, 0.28, 1.72}, {0.25, 0.382, 1.618, 3.34, 0.31, 1.69},
    {0.24, 0.406, 1.594, 3.41, 0.33, 1.67}, {0.22, 0.428, 1.572, 3.47, 0.35, 1.65},
    {0.21, 0.448, 1.552, 3.53, 0.36, 1.64}, {0.2, 0.466, 1.534, 3.59, 0.38, 1.62},
    {0.19, 0.482, 1.518, 3.64, 0.39, 1.61}, {0.19, 0.497, 1.503, 3.69, 0.4, 1.6},
    {0.18, 0.51, 1.49, 3.74, 0.42, 1.59},   {0.17, 0.523, 1.477, 3.78, 0.43, 1.58},
    {0.17, 0.534, 1.466, 3.82, 0.43, 1.57}, {0.16, 0.545, 1.455, 3.86, 0.44, 1.56},
    {0.16, 0.555, 1.445, 3.9, 0.45, 1.55},  {0.15, 0.565, 1.435, 3.93, 0.46, 1.54},
}};

// Seeds lo and hi so that the first value added replaces both.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Per-subgroup accumulators of the first pass (grouping by a variable, where the rows of a
// subgroup are scattered).
// The sums run from the subgroup's first value (exact differences for data far from zero), so
// the mean and s_i keep the digits of the spread; the second pass centres on that mean as a
// TDoubleCentre and sums the deviations over the power of two of the subgroup's range, so that
// their squares stay finite for any finite range.
struct GroupAcc {
    // Counts the present values; add's post-increment makes the first value, and only that one,
    // set origin.
    int64_t n = 0;
    // origin is the subgroup's first value and sum the sum of x - origin; values 1000.1 and 1000.3
    // give origin 1000.1 and sum 0.2 up to rounding, so no large value enters the sum.
    double origin = 0, sum = 0;
    double lo = kInf, hi = -kInf;
    double s1 = 0, s2 = 0;  // the second pass: deviations from centre(), over 2^scale
    int scale = 0;
    // Stays 1 while scale is 0, so addDeviation leaves d as it is; it is set only in centre(),
    // which therefore has to run before any addDeviation.
    double down = 1;        // 2^-scale
    void add(double x) {
        if (n++ == 0) origin = x;
        sum += x - origin;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    TDoubleCentre centre() {
        // The exponent SpreadExponent returns for the range becomes the power of two the
        // deviations are divided by; a subgroup of one value or none has no spread and keeps scale
        // 0.
        scale = n > 1 ? SpreadExponent(hi - lo) : 0;
        if (scale != 0) down = std::ldexp(1.0, -scale);
        // The centre as the first value plus the mean offset; the second pass feeds its Deviation
        // of each value to addDeviation. An empty subgroup gets offset 0 instead of 0/0.
        return {origin, n > 0 ? sum / n : 0.0};
    }
    void addDeviation(double d) {
        d *= down;
        s1 += d, s2 += d * d;
    }
    // Undoes the scaling of addDeviation by multiplying with 2^scale.
    double up(double v) const { return scale != 0 ? std::ldexp(v, scale) : v; }
    // The first-pass mean plus the mean of the scaled-back deviations from it, which are near zero
    // and only carry the first pass's rounding back into the result.
    double mean() const { return n > 0 ? origin + (sum / n + up(s1) / n) : 0.0; }
    // The sample standard deviation (0 for fewer than two values).
    double stdDev() const {
        if (n < 2) return 0.0;
        // The count and the scaled first and second sums go to CentralSum2 in Extended; its result
        // is in units of 2^-2·scale, so the root is in 2^-scale and up restores the data's units.
        const Extended ss = CentralSum2(Extended(n), s1, s2);
        return up(std::sqrt(double(ss) / static_cast<double>(n - 1)));
    }
};

// History 0 or below takes every subgroup; otherwise at most count, so history 30 with 20
// subgroups gives 20.
int32_t historyCount(int32_t history, int32_t count) {
    return history > 0 ? std::min(history, count) : count;
}

// Row i of the table from a subgroup's sums.
void setSubgroupRow(TZelMatrix& t, int32_t i, const GroupAcc& g) {
    double* row = t.RowData(i);
    row[sgcCount] = static_cast<double>(g.n);
    row[sgcMean] = g.n > 0 ? g.mean() : 0.0;
    // A range needs two values; a single value or an empty subgroup stores 0, and an empty one
    // also stores mean 0.
    row[sgcRange] = g.n > 1 ? g.hi - g.lo : 0.0;
    row[sgcStdDev] = g.stdDev();
}

// From columns 0 to 3: the total count, the history estimates X̿, R̄ and s_p, and column 4.
void finishStats(TSubgroupStats& st, int32_t history) {
    const int32_t c = st.Table.Rows();
    long double total = 0;
    // The counts are summed in long double so large totals keep their units.
    for (int32_t i = 0; i < c; ++i) total += st.Table.RowData(i)[sgcCount];
    st.TotalCount = static_cast<double>(total);

    // The limits come from the subgroups among the first h that hold values; the pooled
    // standard deviation pools exactly those.
    st.History = historyCount(history, c);
    // These sums stay in long double across the history; nk collects the values of the subgroups
    // used.
    long double sumMeans = 0, sumRanges = 0, pooledSS = 0, nk = 0;
    for (int32_t i = 0; i < st.History; ++i) {
        const double* row = st.Table.RowData(i);
        const double n = row[sgcCount];
        // Empty subgroups count neither in Used nor in the averages, so X̿ and R̄ are means over
        // subgroups that hold values.
        if (n <= 0) continue;
        ++st.Used;
        sumMeans += row[sgcMean];
        sumRanges += row[sgcRange];
        nk += n;
        const double s = row[sgcStdDev];
        // Each subgroup adds (n - 1)·s_i², its sum of squares about its own mean.
        pooledSS += (n - 1) * static_cast<long double>(s) * s;
    }
    if (st.Used > 0) {
        st.XBarBar = static_cast<double>(sumMeans / st.Used);
        st.RBar = static_cast<double>(sumRanges / st.Used);
    }
    // nk > Used means some subgroup holds two or more values; the denominator is Σ(n_i - 1), e.g.
    // sizes 5, 5 and 1 give 11 - 3 = 8.
    if (nk > st.Used) {
        const double sp = RootOfExtended(pooledSS / (nk - st.Used));
        // A non-finite root is stored as 0, which then suppresses every subgroup's sigma below.
        st.PooledStdDev = std::isfinite(sp) ? sp : 0.0;
    }

    for (int32_t i = 0; i < c; ++i) {
        double* row = st.Table.RowData(i);
        const double n = row[sgcCount];
        double sigma = 0;
        // Sigma stays 0 for subgroups of fewer than two values and for every subgroup when the
        // pooled standard deviation is 0, even on the range path. Within the factor table it is R̄
        // / (√n · d2 of size n), beyond it s_p / √n.
        if (n > 1 && st.PooledStdDev != 0) {
            const double rootN = std::sqrt(n);
            sigma = n <= kFactorMaxSize ? st.RBar / (rootN * ShewhartFactors(static_cast<int32_t>(n)).d2)
                                        : st.PooledStdDev / rootN;
        }
        // This column drives the X̄ panel: a row with sigma 0 gets no limit points and a black
        // marker.
        row[sgcSigma] = sigma;
    }
}

// Keeps the order of the present values and drops the blank ones.
std::vector<double> presentValues(std::span<const double> values) {
    std::vector<double> out;
    out.reserve(values.size());
    for (double v : values)
        if (!IsBlankValue(v)) out.push_back(v);
    return out;
}

// Moving windows of m values at positions 0 to w-1: ma[i] the mean, mr[i] the range. Each sum
// runs from x[i] to x[i+m-1] in order, as a window on its own would be summed; eight windows
// move side by side so the processor overlaps their additions. A window sums the differences
// from its first value (exact for values far from zero), so its mean keeps the digits of the
// spread instead of the rounding of a sum of large values.
__attribute__((target_clones("avx2", "default")))
void movingWindows(std::span<const double> x, int32_t m, size_t w, std::vector<double>& ma,
                   std::vector<double>& mr) {
    // Eight windows advance side by side in the loop below; the windows left over after the last
    // whole block of eight go through the loop after it. The caller has to supply at least w + m -
    // 1 values.
    constexpr size_t kSide = 8;
    const double* v = x.data();
    size_t i = 0;
    // Only whole blocks of eight: with w = 10 one block runs here and windows 8 and 9 run singly.
    for (; i + kSide <= w; i += kSide) {
        double sum[kSide], lo[kSide], hi[kSide];
        const double* first = v + i;
        // Window i + t begins at v[i + t]; its extremes start there and its sum collects
        // differences from it.
        for (size_t t = 0; t < kSide; ++t) sum[t] = 0, lo[t] = v[i + t], hi[t] = v[i + t];
        for (int32_t j = 0; j < m; ++j) {
            // row[t] is value j of window i + t, so each window is walked in order from its first
            // value.
            const double* row = v + i + j;
            for (size_t t = 0; t < kSide; ++t) {
                sum[t] += row[t] - first[t];
                lo[t] = row[t] < lo[t] ? row[t] : lo[t];  // std::min(lo, x)
                hi[t] = hi[t] < row[t] ? row[t] : hi[t];  // std::max(hi, x)
            }
        }
        for (size_t t = 0; t < kSide; ++t) {
            // The mean is the first value plus the mean difference: window 10, 11, 13 with m = 3
            // gives 10 + 4/3 ≈ 11.33 and range 3.
            ma.push_back(first[t] + sum[t] / m);
            mr.push_back(hi[t] - lo[t]);
        }
    }
    // The same arithmetic for one window at a time, giving the same results as the block loop.
    for (; i < w; ++i) {
        double sum = 0, lo = v[i], hi = v[i];
        for (size_t j = i; j < i + m; ++j) {
            sum += v[j] - v[i];
            lo = std::min(lo, v[j]);
            hi = std::max(hi, v[j]);
        }
        ma.push_back(v[i] + sum / m);
        mr.push_back(hi - lo);
    }
}

// The mean of v to within an extended rounding.
long double meanOf(std::span<const double> v) { return FirstMean(v); }

// Sample standard deviation (n - 1 in the denominator) about `centre`, a value given by the user.
double stdDevAbout(std::span<const double> v, long double centre) {
    // Deviations are squared and summed in long double. Callers reach this only with at least two
    // values: BuildIndividualsChart throws below two unless the user set the standard deviation,
    // and then this is not called.
    long double ss = 0;
    for (double x : v) ss += (x - centre) * (x - centre);
    return RootOfExtended(ss / (static_cast<long double>(v.size()) - 1));
}

// Sample standard deviation about the values' own mean, by the corrected two passes.
double sampleStdDev(const TCentredMoments& m) {
    // Divides the centred sum of squares by Count - 1; both callers throw before reaching it with
    // fewer than two values.
    return RootOfExtended(m.SumOfSquares / (static_cast<long double>(m.Count) - 1));
}

// Extremes of a series' values; [0, 0] for no values.
std::pair<double, double> extremes(const std::vector<double>& y) {
    // An empty series gives [0, 0], so the axis fit still gets finite bounds.
    if (y.empty()) return {0.0, 0.0};
    const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
    return {*lo, *hi};
}

// The progress callback is optional; without one the builders report nothing.
void report(const TUnivSetup& setup, double fraction) {
    if (setup.Progress) setup.Progress(fraction);
}

// Name, title, colour and panel; every other field keeps its default.
TUnivSeries lineSeries(std::string name, std::string title, TUnivColor color, int32_t panel) {
    TUnivSeries s;
    s.Name = std::move(name);
    s.Title = std::move(title);
    s.Color = color;
    s.Panel = panel;
    return s;
}

// Data series take the user's series colour and circle markers, which the limit lines of
// lineSeries do not.
TUnivSeries dataSeries(TUnivSeriesKind kind, std::string name, std::string title,
                       const TUnivSetup& setup, int32_t panel) {
    TUnivSeries s = lineSeries(std::move(name), std::move(title), setup.SeriesColor, panel);
    s.Kind = kind;
    s.CirclePointers = true;
    return s;
}

// A subgroup's point, labelled with its group text when grouping by a variable.
void addSubgroupPoint(TUnivSeries& s, const std::vector<std::string>* labels, int32_t i, double y,
                      TUnivColor color) {
    // Positions are 1-based subgroup numbers; a subgroup past the end of labels gets an empty
    // label.
    if (labels)
        s.AddLabelled(i + 1, y, color, i < static_cast<int32_t>(labels->size()) ? (*labels)[i] : std::string());
    else
        s.Add(i + 1, y, color);
}

void buildXBarPanel(TUnivChart& chart, const TSubgroupStats& st, const std::vector<std::string>* labels,
                    const TUnivSetup& setup) {
    const std::string& nm = chart.Name;
    const double xbb = st.XBarBar;
    const int32_t c = st.Count();

    TUnivSeries points = dataSeries(TUnivSeriesKind::ShewhartXBar, nm + "SeriesPoints",
                                    setup.Variable + " Subgroup Means", setup, 0);
    // X̿ from the history, the centre of every line on this panel.
    points.MeanValue = xbb;
    // The first subgroup may be empty or a single value; the series' sigma is the first one the
    // chart has.
    for (int32_t i = 0; i < c; ++i) {
        // The first positive sigma of the table, so an empty or single-value first subgroup does
        // not leave the series with 0.
        if (const double sigma = st.Table.RowData(i)[sgcSigma]; sigma > 0) {
            points.StdDevValue = sigma;
            break;
        }
    }
    TUnivSeries mean = lineSeries(nm + "SeriesMean", "Overall Mean of Means", kUnivBlack, 0);
    TUnivSeries ucl = lineSeries(nm + "SeriesUCL", "X Bar UCL", kUnivRed, 0);
    TUnivSeries lcl = lineSeries(nm + "SeriesLCL", "X Bar LCL", kUnivRed, 0);
    TUnivSeries usl = lineSeries(nm + "SeriesUpperSpec", "Upper Spec", kUnivBlack, 0);
    TUnivSeries lsl = lineSeries(nm + "SeriesLowerSpec", "Lower Spec", kUnivBlack, 0);
    TUnivSeries p2 = lineSeries(nm + "Series2pSigma", "X Bar +2 Sigma", kUnivYellow, 0);
    TUnivSeries p1 = lineSeries(nm + "Series1pSigma", "X Bar +1 Sigma", kUnivGreen, 0);
    TUnivSeries n1 = lineSeries(nm + "Series1nSigma", "X Bar -1 Sigma", kUnivGreen, 0);
    TUnivSeries n2 = lineSeries(nm + "Series2nSigma", "X Bar -2 Sigma", kUnivYellow, 0);
    const bool specs = setup.ShowSpecs;
    // A spec line is built only when its parameter is set and specs are shown.
    const bool hasUsl = ParamIsSet(setup.Params.UpperSpec), hasLsl = ParamIsSet(setup.Params.LowerSpec);
    // Room for every point at once: growing a million-point series step by step copies it and
    // touches fresh memory again at each step.
    for (TUnivSeries* s : {&points, &mean, &ucl, &lcl}) s->Reserve(static_cast<size_t>(c));
    // Limit and zone lines are drawn as steps because sigma may change from subgroup to subgroup;
    // StepPoints turns each value into a horizontal segment.
    for (TUnivSeries* s : {&ucl, &lcl, &p2, &p1, &n1, &n2}) s->Steps = true;
    if (setup.ShowZones)
        for (TUnivSeries* s : {&p2, &p1, &n1, &n2}) s->Reserve(static_cast<size_t>(c));
    if (specs && hasUsl) usl.Reserve(static_cast<size_t>(c));
    if (specs && hasLsl) lsl.Reserve(static_cast<size_t>(c));

    for (int32_t i = 0; i < c; ++i) {
        const double* row = st.Table.RowData(i);
        // Empty subgroups get no point on any line; StepPoints then marks the jump in x with a
        // break.
        if (row[sgcCount] <= 0) continue;
        const double x = i + 1;
        const double xbar = row[sgcMean];
        const double sigma = row[sgcSigma];
        TUnivColor color = kUnivSeriesColor;
        // With sigma 0 there are no limits to test, so the point is black and no limit point is
        // added for it.
        if (sigma <= 0)
            color = kUnivBlack;
        else if (setup.HighlightPts && (xbar > xbb + 3 * sigma || xbar < xbb - 3 * sigma))
            color = kUnivRed;
        addSubgroupPoint(points, labels, i, xbar, color);
        mean.Add(x, xbb);
        if (sigma > 0) {
            ucl.Add(x, xbb + 3 * sigma);
            lcl.Add(x, xbb - 3 * sigma);
            if (setup.ShowZones) {
                p2.Add(x, xbb + 2 * sigma);
                p1.Add(x, xbb + sigma);
                n1.Add(x, xbb - sigma);
                n2.Add(x, xbb - 2 * sigma);
            }
        }
        // Spec lines get a point at each plotted subgroup so they span the same positions as the
        // means.
        if (specs && hasUsl) usl.Add(x, setup.Params.UpperSpec);
        if (specs && hasLsl) lsl.Add(x, setup.Params.LowerSpec);
    }
    points.ShowZoneHistogram = true;

    // The index of the points series, taken before it is pushed; the runs rules read the series at
    // this index.
    chart.RunsSeries = static_cast<int32_t>(chart.Series.size());
    chart.Series.push_back(std::move(points));
    chart.Series.push_back(std::move(mean));
    chart.Series.push_back(std::move(ucl));
    chart.Series.push_back(std::move(lcl));
    // The order is fixed: points, mean, UCL, LCL, then the set spec lines, then the four zone
    // lines.
    if (specs && hasUsl) chart.Series.push_back(std::move(usl));
    if (specs && hasLsl) chart.Series.push_back(std::move(lsl));
    if (setup.ShowZones) {
        chart.Series.push_back(std::move(p2));
        chart.Series.push_back(std::move(p1));
        chart.Series.push_back(std::move(n1));
        chart.Series.push_back(std::move(n2));
    }

    // Subtitles come in push order; the spread panel adds its line after these.
    chart.SubTitle.push_back("Overall Mean = " + setup.Fmt(xbb));
    if (specs && (hasUsl || hasLsl)) {
        std::string line;
        // LSL comes before USL, separated by a comma only when both are set.
        if (hasLsl) line += "LSL =" + setup.Fmt(setup.Params.LowerSpec);
        if (hasLsl && hasUsl) line += ", ";
        if (hasUsl) line += "USL = " + setup.Fmt(setup.Params.UpperSpec);
        chart.SubTitle.push_back(line);
    }
}

// The lower panel: ranges (R) or standard deviations (S) with their centre and limits.
void buildSpreadPanel(TUnivChart& chart, const TSubgroupStats& st, bool useRange,
                      const std::vector<std::string>* labels, const TUnivSetup& setup) {
    const int32_t c = st.Count();
    const TSubgroupColumn col = useRange ? sgcRange : sgcStdDev;
    // R̄ comes from the history subgroups alone.
    double centre = st.RBar;
    if (!useRange) {
        // S̄ averages every subgroup, with 0 for those of fewer than two values; the history
        // does not apply.
        long double sum = 0;
        // Every row counts, empty and single-value ones with their stored 0; deviations 1, 2 and 0
        // give S̄ = 1.
        for (int32_t i = 0; i < c; ++i) sum += st.Table.RowData(i)[sgcStdDev];
        centre = c > 0 ? static_cast<double>(sum / c) : 0.0;
    }
    TUnivSeries values = useRange
        ? dataSeries(TUnivSeriesKind::Line, "TLineSeriesRanges", setup.Variable + " Ranges", setup, 1)
        : dataSeries(TUnivSeriesKind::Line, "TLineSeriesSStdDevs", setup.Variable + " Std Devs", setup, 1);
    TUnivSeries mean = useRange ? lineSeries("TLineSeriesRMean", "Mean of Ranges", kUnivBlack, 1)
                                : lineSeries("TLineSeriesSMean", "Mean of Std Devs", kUnivBlack, 1);
    TUnivSeries ucl = useRange ? lineSeries("TLineSeriesRUCL", "Range UCL", kUnivRed, 1)
                               : lineSeries("TLineSeriesSUCL", "Std Dev UCL", kUnivRed, 1);
    TUnivSeries lcl = useRange ? lineSeries("TLineSeriesRLCL", "Range LCL", kUnivRed, 1)
                               : lineSeries("TLineSeriesSLCL", "Std Dev LCL", kUnivRed, 1);

    for (TUnivSeries* s : {&values, &mean, &ucl, &lcl}) s->Reserve(static_cast<size_t>(c));
    ucl.Steps = lcl.Steps = true;
    bool leftOut = false;
    for (int32_t i = 0; i < c; ++i) {
        const double* row = st.Table.RowData(i);
        const double n = row[sgcCount];
        if (n <= 0) continue;
        // Any subgroup larger than the factor table sets the chart's note about limits left out.
        if (n > kFactorMaxSize) leftOut = true;
        const double x = i + 1;
        const double v = row[col];
        TUnivColor color = kUnivBlack;  // no limits outside the factor table
        // Limits depend on each subgroup's own size, so mixed sizes give stepped lines; subgroups
        // outside the table get no limit points and a black marker.
        if (HasShewhartFactors(n)) {
            const TShewhartFactors& f = ShewhartFactors(static_cast<int32_t>(n));
            // The upper limit is D4·R̄ or B4·S̄ and the lower D3·R̄ or B3·S̄, with the factors of
            // this subgroup's size.
            const double hi = (useRange ? f.D4 : f.B4) * centre;
            const double lo = (useRange ? f.D3 : f.B3) * centre;
            color = setup.HighlightPts && (v > hi || v < lo) ? kUnivRed : kUnivSeriesColor;
            ucl.Add(x, hi);
            lcl.Add(x, lo);
        }
        addSubgroupPoint(values, labels, i, v, color);
        // The centre line covers every present subgroup, with or without limits.
        mean.Add(x, centre);
    }
    chart.Series.push_back(std::move(values));
    chart.Series.push_back(std::move(mean));
    chart.Series.push_back(std::move(ucl));
    chart.Series.push_back(std::move(lcl));
    chart.SubTitle.push_back((useRange ? "Overall Range Mean = " : "Std Dev Mean = ") + setup.Fmt(centre));
    // One note per chart, chosen by the spread statistic shown.
    if (leftOut) chart.Note = useRange ? kRangeLimitsLeftOut : kStdDevLimitsLeftOut;
}

}  // namespace

const TShewhartFactors& ShewhartFactors(int32_t n) {
    // Sizes outside the table throw; a valid size n reads entry n - kFactorMinSize.
    if (n < kFactorMinSize || n > kFactorMaxSize) throw EInvalidIndex("Invalid subgroup size");
    return kFactors[n - kFactorMinSize];
}

std::string TUnivSetup::Fmt(double v) const {
    // Non-finite values are written in words instead of going through the numeric format.
    return std::isfinite(v) ? FormatFloat(ValueFormat, v, Settings) : NonFiniteInWords(v);
}

void TUnivSeries::AddLabelled(double x, double y, TUnivColor color, std::string label) {
    // Pads Labels with empty strings up to the point count so the new label lands at the index Add
    // gives the point: after three unlabelled points it goes to index 3.
    Labels.resize(Y.size());
    Labels.push_back(std::move(label));
    Add(x, y, color);
}

// Each point becomes a horizontal step from x - 0.5 to x + 0.5; where x jumps by other than 1, a
// point flagged true at the midpoint of the jump carrying the new y comes first. X 1, 2, 4 gives
// steps at 0.5–1.5 and 1.5–2.5, a flagged point at 3, then 3.5–4.5.
std::vector<TStepPoint> StepPoints(const TUnivSeries& s) {
    std::vector<TStepPoint> out;
    const size_t n = std::min(s.X.size(), s.Y.size());
    // Two points per value plus an allowance of one break for every eight values.
    out.reserve(2 * n + n / 8);
    for (size_t i = 0; i < n; ++i) {
        const double x = s.X[i], y = s.Y[i];
        if (i > 0 && x - s.X[i - 1] != 1) out.push_back({(s.X[i - 1] + x) / 2, y, true});
        out.push_back({x - 0.5, y, false});
        out.push_back({x + 0.5, y, false});
    }
    return out;
}

void TUnivSeries::Reserve(size_t n) {
    // Makes room for n values in each of the three arrays that Add fills.
    ReserveToWrite(X, n);
    ReserveToWrite(Y, n);
    ReserveToWrite(PointColors, n);
}

TSubgroupStats ComputeSubgroupStats(std::span<const double> values, std::span<const int32_t> groupIndex,
                                    int32_t groupCount, int32_t history) {
    // A negative group count yields no subgroups; only rows present in both spans are read.
    const int32_t c = std::max(groupCount, 0);
    const size_t rows = std::min(values.size(), groupIndex.size());
    auto member = [&](size_t j) {
        const int32_t g = groupIndex[j];
        // A row belongs nowhere (-1) when its group index is out of range or its value is blank,
        // and both passes skip it.
        return g >= 0 && g < c && !IsBlankValue(values[j]) ? g : -1;
    };
    std::vector<GroupAcc> acc(c);
    for (size_t j = 0; j < rows; ++j)
        if (const int32_t g = member(j); g >= 0) acc[g].add(values[j]);
    // Second pass: deviations from each subgroup's own mean in extended precision, so the mean
    // and s_i keep their digits for values far from zero.
    std::vector<TDoubleCentre> centre(c);
    // The centres need every value of the first pass, and the deviations need the centres, so the
    // three loops must run in this order.
    for (int32_t i = 0; i < c; ++i) centre[i] = acc[i].centre();
    for (size_t j = 0; j < rows; ++j)
        if (const int32_t g = member(j); g >= 0) acc[g].addDeviation(centre[g].Deviation(values[j]));
    TSubgroupStats st;
    st.Table = TZelMatrix(c, kSubgroupColumns);
    for (int32_t i = 0; i < c; ++i)
        setSubgroupRow(st.Table, i, acc[i]);
    finishStats(st, history);
    return st;
}

TSubgroupStats ComputeSubgroupStatsFixed(std::span<const double> recordValues, int32_t subgroupSize,
                                         int32_t history) {
    const size_t m = subgroupSize > 0 ? static_cast<size_t>(subgroupSize) : 0;
    // Only whole subgroups are formed: 23 values of size 5 give 4 subgroups and the last 3 values
    // are ignored; a size of 0 or below gives none.
    const size_t c = m > 0 ? std::min<size_t>(recordValues.size() / m, INT32_MAX) : 0;
    TSubgroupStats st;
    st.Table = TZelMatrix(static_cast<int32_t>(c), kSubgroupColumns);
    for (size_t i = 0; i < c; ++i) {
        const std::span<const double> rec = recordValues.subspan(i * m, m);
        GroupAcc g;
        for (double x : rec)
            if (!IsBlankValue(x)) g.add(x);
        const TDoubleCentre centre = g.centre();
        for (double x : rec)
            if (!IsBlankValue(x)) g.addDeviation(centre.Deviation(x));
        setSubgroupRow(st.Table, static_cast<int32_t>(i), g);
    }
    finishStats(st, history);
    return st;
}

TUnivChart BuildShewhartChart(const TSubgroupStats& stats, bool useRange,
                              const std::vector<std::string>* labels, const TUnivSetup& setup) {
    TUnivChart chart;
    chart.Type = useRange ? TUnivChartType::XBarR : TUnivChartType::XBarS;
    chart.Name = "TChartPlusXBar";
    chart.Title = "Shewhart Chart for " + setup.Variable;
    // Two panels, the means at 0–50 and the spreads at 50–100, with empty axis ranges; the means
    // panel is built first so its points come before the spread series.
    chart.Panels = {{0, 50, {}}, {50, 100, {}}};
    // One point per subgroup, empty subgroups included in the count.
    chart.PointsPerPage = stats.Count();
    buildXBarPanel(chart, stats, labels, setup);
    buildSpreadPanel(chart, stats, useRange, labels, setup);
    return chart;
}

TUnivChart BuildIndividualsChart(std::span<const double> values, const TUnivSetup& setup,
                                 TSubgroupStats& table) {
    const std::vector<double> x = presentValues(values);
    // The count is capped at INT32_MAX to fit the table's row index.
    const int32_t n = static_cast<int32_t>(std::min<size_t>(x.size(), INT32_MAX));
    const int32_t h = historyCount(setup.History, n);
    const TUnivParams& p = setup.Params;
    const bool userMean = ParamIsSet(p.Mean), userSd = ParamIsSet(p.StdDev);
    // The first h present values; the mean and standard deviation come from these alone.
    const std::span<const double> hist(x.data(), static_cast<size_t>(h));
    // Fewer than two history values leave no standard deviation unless the user gave one.
    if (!userSd && h < 2) throw ENotEnoughObservations();
    const TCentredMoments own = CentredMoments(hist);
    const double mu = userMean ? p.Mean : static_cast<double>(own.Mean.Value());
    // User sigma first; with only a user mean the deviations are taken about that mean, e.g.
    // values 4, 6, 8 about mean 5 give √(11/2) ≈ 2.35; otherwise about the values' own mean.
    const double sigma = userSd ? p.StdDev : userMean ? stdDevAbout(hist, mu) : sampleStdDev(own);

    TSubgroupStats st;
    st.Table = TZelMatrix(n, kSubgroupColumns);
    for (int32_t j = 0; j < n; ++j) {
        // Each value is its own subgroup of one with the common sigma, so the runs rules and the
        // wizard read the same columns as on a subgrouped chart.
        st.Table.SetValue(j, sgcCount, 1);
        st.Table.SetValue(j, sgcMean, x[j]);
        st.Table.SetValue(j, sgcSigma, sigma);
    }
    st.TotalCount = n;
    st.History = h;
    st.Used = h;
    st.XBarBar = mu;

    TUnivChart chart;
    chart.Type = TUnivChartType::Individuals;
    chart.Name = "TChartPlusIndividuals";
    chart.Title = "Individuals Chart for " + setup.Variable;
    chart.PointsPerPage = n;
    TUnivSeries s = dataSeries(TUnivSeriesKind::ShewhartXBar, "TShewhartXBarSeriesIndividuals",
                               setup.Variable, setup, 0);
    s.MeanValue = mu;
    s.StdDevValue = sigma;
    // With mean 6 and sigma 2 the limits are 0 and 12.
    s.UCL = mu + 3 * sigma;
    s.LCL = mu - 3 * sigma;
    s.ShowSpecs = setup.ShowSpecs;
    s.ShowZones = setup.ShowZones;
    s.USL = p.UpperSpec;
    s.LSL = p.LowerSpec;
    s.Reserve(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
        const bool out = setup.HighlightPts && (x[j] > s.UCL || x[j] < s.LCL);
        s.Add(j + 1, x[j], out ? kUnivRed : kUnivSeriesColor);
    }
    chart.SubTitle.push_back("Mean =" + setup.Fmt(mu) + ", LCL = " + setup.Fmt(s.LCL) +
                             ", UCL =" + setup.Fmt(s.UCL));
    if (userMean || userSd) chart.SubTitle.push_back("* User-entered variable parameters used.");
    // The spec subtitle needs both limits set.
    if (setup.ShowSpecs && ParamIsSet(p.UpperSpec) && ParamIsSet(p.LowerSpec))
        chart.SubTitle.push_back("LSL =" + setup.Fmt(p.LowerSpec) + ", USL = " + setup.Fmt(p.UpperSpec));
    const auto [lo, hi] = extremes(s.Y);
    // One full-height panel whose axis takes in the data and both control limits.
    chart.Panels = {{0, 100, FitShewhartAxis(lo, hi, s.LCL, s.UCL)}};
    chart.RunsSeries = 0;
    chart.Series.push_back(std::move(s));
    // Moved out only at the end, so a throw above leaves the caller's table as it was.
    table = std::move(st);
    return chart;
}

TUnivChart BuildMAMRChart(std::span<const double> values, const TUnivSetup& setup) {
    // The values as they are when none is blank, else a copy of the present ones.
    std::vector<double> present;
    // Without blanks the caller's values are used directly and no copy is made.
    std::span<const double> x = values;
    if (std::any_of(values.begin(), values.end(), IsBlankValue)) {
        present = presentValues(values);
        x = present;
    }
    const int32_t m = setup.SubgroupSize;
    // The window length must be in the factor table; this throws before the count check.
    const TShewhartFactors& f = ShewhartFactors(m);
    if (x.size() < static_cast<size_t>(m)) throw ENotEnoughObservations();
    // N values give N - m + 1 windows: 10 values with m = 3 give 8.
    const size_t w = x.size() - m + 1;

    // Sums of each window from scratch (a running sum would carry its rounding along a million
    // windows); the extremes of each window with the same short walk.
    std::vector<double> ma, mr;
    ReserveToWrite(ma, w);
    ReserveToWrite(mr, w);
    movingWindows(x, m, w, ma, mr);
    // The history counts windows; mu and mrBar are means of the first h moving averages and moving
    // ranges.
    const size_t h = static_cast<size_t>(historyCount(setup.History, static_cast<int32_t>(std::min<size_t>(w, INT32_MAX))));
    const double mu = static_cast<double>(meanOf({ma.data(), h}));
    const double mrBar = static_cast<double>(meanOf({mr.data(), h}));

    TUnivChart chart;
    chart.Type = TUnivChartType::MAMR;
    chart.Name = "TChartPlusMA";
    chart.Title = "Moving Average / Moving Range Charts for " + setup.Variable;
    chart.PointsPerPage = static_cast<int32_t>(std::min<size_t>(w, INT32_MAX));

    TUnivSeries a = dataSeries(TUnivSeriesKind::ShewhartXBar, "TShewhardXBarSeriesMA",
                               "MA of " + setup.Variable, setup, 0);
    a.MeanValue = mu;
    // The chart's sigma is the estimate MR̄ / (d2 · √m).
    a.StdDevValue = mrBar / (f.d2 * std::sqrt(static_cast<double>(m)));
    // The MA limits are mu ± A2·MR̄ and the MR limits D3·MR̄ and D4·MR̄, all with factors of size
    // m.
    a.UCL = mu + f.A2 * mrBar;
    a.LCL = mu - f.A2 * mrBar;
    a.USL = setup.Params.UpperSpec;
    a.LSL = setup.Params.LowerSpec;
    TUnivSeries r = dataSeries(TUnivSeriesKind::ShewhartRS, "TShewhartRSSeriesMR",
                               "MR of " + setup.Variable, setup, 1);
    r.CenterValue = mrBar;
    r.UpperLimit = f.D4 * mrBar;
    r.LowerLimit = f.D3 * mrBar;
    // The windows' values become the series' values; positions 1, 2, ... and colours as Add
    // would give them.
    a.Y = std::move(ma);
    r.Y = std::move(mr);
    for (TUnivSeries* s : {&a, &r}) {
        ReserveToWrite(s->X, w);
        for (size_t i = 0; i < w; ++i) s->X.push_back(i + 1.0);
        ReserveToWrite(s->PointColors, w);
        s->PointColors.assign(w, kUnivSeriesColor);
    }
    // A window beyond its limits is marked as on the other charts.
    if (setup.HighlightPts) {
        const auto mark = [](TUnivSeries& s, double lo, double hi) {
            for (size_t i = 0; i < s.Y.size(); ++i)
                if (s.Y[i] > hi || s.Y[i] < lo) s.PointColors[i] = kUnivRed;
        };
        // A point outside its panel's limits turns red on each of the two panels.
        mark(a, a.LCL, a.UCL);
        mark(r, r.LowerLimit, r.UpperLimit);
    }
    chart.SubTitle.push_back("MA Info: Mean =" + setup.Fmt(mu) + ", LCL = " + setup.Fmt(a.LCL) +
                             ", UCL =" + setup.Fmt(a.UCL));
    // MA spec info is shown only when both spec limits are set.
    if (ParamIsSet(a.USL) && ParamIsSet(a.LSL))
        chart.SubTitle.push_back("MA Spec Info LSL =" + setup.Fmt(a.LSL) + ", USL = " + setup.Fmt(a.USL));
    chart.SubTitle.push_back("MR Info: Mean =" + setup.Fmt(mrBar) + ", LCL = " + setup.Fmt(r.LowerLimit) +
                             ", UCL =" + setup.Fmt(r.UpperLimit));
    const auto [alo, ahi] = extremes(a.Y);
    const auto [rlo, rhi] = extremes(r.Y);
    // The two panels leave a gap between 48 and 52; each axis is widened just enough to show its
    // limits.
    chart.Panels = {{2, 48, FitAxisToLimits(alo, ahi, a.LCL, a.UCL)},
                    {52, 100, FitAxisToLimits(rlo, rhi, r.LowerLimit, r.UpperLimit)}};
    chart.Series.push_back(std::move(a));
    chart.Series.push_back(std::move(r));
    return chart;
}

namespace {

// Means of the k = N div m whole subgroups of consecutive values.
std::vector<double> consecutiveMeans(const std::vector<double>& x, int32_t m) {
    // A subgroup size below 1 throws; the values beyond the last whole subgroup are dropped, so 7
    // values of size 3 give 2 means.
    if (m < 1) throw ENotEnoughObservations();
    const size_t k = x.size() / m;
    std::vector<double> means(k);
    for (size_t j = 0; j < k; ++j) means[j] = static_cast<double>(meanOf({x.data() + j * m, size_t(m)}));
    return means;
}

}  // namespace

TUnivChart BuildEWMAChart(std::span<const double> values, const TUnivSetup& setup) {
    const std::vector<double> x = presentValues(values);
    // The subgroup size groups consecutive present values; each mean is one observation of the
    // chart.
    const std::vector<double> means = consecutiveMeans(x, setup.SubgroupSize);
    const int32_t k = static_cast<int32_t>(std::min<size_t>(means.size(), INT32_MAX));
    const int32_t h = historyCount(setup.History, k);
    // One subgroup in the history leaves its standard deviation 0/0.
    if (h < 2) throw ENotEnoughObservations();
    const std::span<const double> hist(means.data(), static_cast<size_t>(h));
    // mu and sigma come from the first h subgroup means, not from the single values.
    const TCentredMoments own = CentredMoments(hist);
    const double mu = static_cast<double>(own.Mean.Value());
    const double sigma = sampleStdDev(own);
    const double lambda = setup.WeightFactor;

    TUnivChart chart;
    chart.Type = TUnivChartType::EWMA;
    chart.Name = "TChartPlusEWMA";
    chart.Title = "EWMA Chart for " + setup.Variable;
    chart.PointsPerPage = k;
    TUnivSeries s = dataSeries(TUnivSeriesKind::EWMA, "TEWMASeriesPoints", setup.Variable, setup, 0);
    s.MeanValue = mu;
    s.StdDevValue = sigma;
    s.CoeffValue = lambda;
    // The EWMA starts at the first mean, which is not plotted itself; points go to x = 1 .. k - 1.
    // With λ = 0.2 and means 10, 12 the first point is 0.2·12 + 0.8·10 = 10.4.
    double z = means[0];
    for (int32_t j = 1; j < k; ++j) {
        z = lambda * means[j] + (1 - lambda) * z;
        s.Add(j, z);
        report(setup, static_cast<double>(j) / k);
    }
    // With λ = 0.2, √(λ/(2 - λ)) = 1/3, so the asymptotic spread is exactly sigma.
    const double spread = 3 * sigma * std::sqrt(lambda / (2 - lambda));
    // The second factor approaches 1 as k grows; the limits go only into the subtitle, while the
    // axis uses FitEwmaAxis.
    const double l = spread * std::sqrt(1 - std::pow(1 - lambda, 2.0 * (k + 1)));
    chart.SubTitle.push_back("LCL = " + setup.Fmt(mu - l) + ", UCL =" + setup.Fmt(mu + l));
    const auto [lo, hi] = extremes(s.Y);
    chart.Panels = {{0, 100, FitEwmaAxis(lo, hi, mu, sigma, lambda)}};
    chart.Series.push_back(std::move(s));
    return chart;
}

TUnivChart BuildCUMSUMChart(std::span<const double> values, const TUnivSetup& setup) {
    const std::vector<double> x = presentValues(values);
    const int32_t m = setup.SubgroupSize;
    const std::vector<double> means = consecutiveMeans(x, m);
    const size_t k = means.size();
    // The values of the whole subgroups only; the mean and standard deviation come from these
    // single values, not from the means.
    const std::span<const double> used(x.data(), k * m);
    // Fewer than two used values leave no sample standard deviation.
    if (used.size() < 2) throw ENotEnoughObservations();
    const TCentredMoments own = CentredMoments(used);
    const long double mu = own.Mean.Value();

    TUnivChart chart;
    chart.Type = TUnivChartType::CUMSUM;
    chart.Name = "TChartPlusCUMSUM";
    chart.Title = "CUMSUM Chart for " + setup.Variable;
    chart.PointsPerPage = static_cast<int32_t>(std::min<size_t>(k, INT32_MAX));
    chart.Panels = {{0, 100, {}}};
    TUnivSeries s = dataSeries(TUnivSeriesKind::CUMSUM, "TCUMSUMSeriesPoints", setup.Variable, setup, 0);
    s.YOnly = true;
    s.MeanValue = static_cast<double>(mu);
    s.StdDevValue = sampleStdDev(own);
    s.SubgroupSize = m;
    s.AlphaLevel = setup.AlphaLevel;
    s.BetaLevel = setup.BetaLevel;
    // The shift to detect is a percentage of the mean: 5 % of a mean of 200 gives 10.
    s.MeanDiff = setup.PercentMeanDiff / 100 * s.MeanValue;
    long double c = 0;
    for (size_t j = 0; j < k; ++j) {
        // The cumulative sum of the means' deviations from mu, accumulated in long double; points
        // start at x = 0.
        c += means[j] - mu;
        s.Add(static_cast<double>(j), static_cast<double>(c));
        report(setup, static_cast<double>(j) / k);
    }
    chart.Series.push_back(std::move(s));
    return chart;
}

TUnivAxisRange FitShewhartAxis(double dataMin, double dataMax, double lcl, double ucl) {
    TUnivAxisRange r{true, dataMin, dataMax};
    // A 1 % margin beyond a limit outside the data; taken from the limit's magnitude so that a
    // negative limit lands outside the range as well.
    if (r.Minimum > lcl) r.Minimum = lcl - 0.01 * std::fabs(lcl);
    if (r.Maximum < ucl) r.Maximum = ucl + 0.01 * std::fabs(ucl);
    return r;
}

TUnivAxisRange FitEwmaAxis(double dataMin, double dataMax, double mean, double stdDev, double lambda) {
    // A spread of 3.2 asymptotic sigmas, slightly beyond the 3-sigma limits of the subtitle.
    const double spread = 3.2 * stdDev * std::sqrt(lambda / (2 - lambda));
    return FitAxisToLimits(dataMin, dataMax, mean - spread, mean + spread);
}

TUnivAxisRange FitAxisToLimits(double dataMin, double dataMax, double lo, double hi) {
    TUnivAxisRange r{true, dataMin, dataMax};
    // Widens the range to the limits with no margin; limits inside the data change nothing.
    if (lo < r.Minimum) r.Minimum = lo;
    if (hi > r.Maximum) r.Maximum = hi;
    return r;
}

}  // namespace korb
