// Arbitrary doubles through the exploration kernels: exploratory statistics (grouped or not,
// incomplete rows excluded or not) with the ranking, the analysis page and the worklog report; the
// Mann-Kendall test (S checked against the plain double loop on short series) and its report;
// the correlogram at any lags; and the Add Field name and expression built from arbitrary bytes,
// which must compile in the expression language or be refused. Values include blanks, NaN,
// infinities, +-1.7e308, constants and single values.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/StatData.h"
#include "core/uMatrix.h"
#include "univariate/uCorrelogram_Calc.h"
#include "univariate/uExpStat_Calc.h"
#include "univariate/uMKTest_Calc.h"

namespace {

using namespace korb;

// A value from one byte of choice and eight bytes of double: a few bytes select the edge cases.
double pick(const uint8_t* p) {
    switch (p[0] % 8) {
        case 0: return kExBlank;
        case 1: return 1.7e308 * ((p[1] & 1) ? -1 : 1);
        case 2: return double(p[1] % 4);  // heavy ties and constants
        default: {
            double v;
            std::memcpy(&v, p + 1, 8);
            return v;
        }
    }
}

int64_t plainS(const std::vector<double>& v) {
    int64_t s = 0;
    for (size_t k = 0; k + 1 < v.size(); ++k)
        for (size_t j = k + 1; j < v.size(); ++j) s += (v[j] > v[k]) - (v[j] < v[k]);
    return s;
}

// The lag field against a data set holding one column of that name, in both decimal-separator
// settings. It may still not compile (a field named LAG hides the function), which the screen
// checks before it adds the field; here it must only never crash.
void lagField(const std::string& name, int lag) {
    const auto expr = LagFieldExpression(name, lag);
    if (!expr) {
        if (name.find('"') == std::string::npos) std::abort();  // refused without a quote
        return;
    }
    TStatDataSet ds;
    try {
        ds.DataStore()->AddField(name, "", ftFloat, 8, -1, "");
    } catch (const EDatabaseError&) {
        return;  // a name the store does not take
    }
    for (char sep : {'.', ','}) {
        ds.DataStore()->Settings.decimalSeparator = sep;
        (void)ds.DataStore()->CheckExpression(*expr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const int32_t p = 1 + data[0] % 5;
    const bool grouped = data[1] & 1;
    const bool exclude = data[1] & 2;
    const int lagPast = data[2] % 12, lagFuture = data[3] % 12;
    const size_t nameLen = data[4] % 16;
    const uint8_t* in = data + 5;
    size_t left = size - 5;
    const std::string name(reinterpret_cast<const char*>(in), std::min(nameLen, left));
    in += name.size();
    left -= name.size();

    const int32_t rows = int32_t(left / (9 * size_t(p) + 1));
    TZelMatrix m(rows, p);
    std::vector<std::string> texts;
    std::vector<std::vector<double>> cols(static_cast<size_t>(p), std::vector<double>(static_cast<size_t>(rows)));
    for (int32_t r = 0; r < rows; ++r) {
        texts.push_back(in[0] % 4 == 3 ? std::string() : std::string(1, char('a' + in[0] % 3)));
        ++in;
        for (int32_t c = 0; c < p; ++c, in += 9) m.SetValue(r, c, cols[size_t(c)][size_t(r)] = pick(in));
    }

    std::vector<std::string> names;
    for (int32_t c = 0; c < p; ++c) names.push_back("V" + std::to_string(c));
    const TExpStats stats = ComputeExpStats(m, names, std::vector<int32_t>(size_t(p), data[1] & 4 ? 11 : 6),
                                            grouped ? "G" : "", grouped ? texts : std::vector<std::string>{}, exclude);
    const FormatSettings fs = FormatSettings::english();
    for (const TExGroupStats& g : stats.Groups) {
        (void)RankCorrelations(g);
        for (int i = 0; i < p; ++i) {
            (void)ExpStatsGeneralCells(stats, g, i, fs);
            for (int j = 0; j < p; ++j) {
                (void)ExpStatsCovCell(g, i, j, fs);
                (void)ExpStatsCorrCell(g, i, j, fs);
                (void)GridCorrelationSignificant(g, i, j, 0.05);
            }
        }
    }
    (void)ExpStatsAnalysisPage(stats, {}, fs);
    TExReportOptions ro;
    ro.SpecifyDecimals = data[1] & 8;
    ro.KeepTogether = grouped;
    (void)ExpStatsReportLines(stats, ro, fs);

    // Trends: the present values of each column; NaN is no present value for the screen either.
    std::vector<TMKSeries> series;
    for (int32_t c = 0; c < p; ++c) {
        TMKSeries s{names[size_t(c)], {}};
        for (double v : cols[size_t(c)])
            if (v < 1.7e307 && !std::isnan(v)) s.Values.push_back(v);
        if (s.Values.size() <= 200 && MannKendallS(s.Values) != plainS(s.Values)) std::abort();
        (void)LinearTrendStats(s.Values);
        series.push_back(std::move(s));
    }
    (void)MannKendallReportLines(series, 0.05, 0.1, fs);

    std::vector<TCorrelogramVariable> vars;
    for (int32_t c = 0; c < p; ++c) vars.push_back({&cols[size_t(c)], c == 0});
    (void)ComputeCorrelogram(cols[0], vars, lagPast, lagFuture);

    lagField(name, int(data[2]) - 128);
    return 0;
}
