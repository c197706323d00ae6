// The Q-Q plot matrix and the signal analysis of the phase-1 screen (see uT2Phse1_Model.h).
#include "multivariate/uT2Phse1_Model.h"

#include "multivariate/uT2Phse2_Model.h"  // term labels and Pareto counts, shared with phase 2

#include "core/zelstats.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Parallel.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace korb {

namespace {

// ---- beta quantiles, each from its neighbour

// I_x(a, b) as zelstats computes it (same normalising constant, same continued fraction), with
// its density at x, which the Newton step needs.
struct BetaShape {
    Extended a, b, lnNorm;
    BetaShape(Extended a_, Extended b_) : a(a_), b(b_), lnNorm(LnGamma(a_ + b_) - LnGamma(a_) - LnGamma(b_)) {}

    Extended cdf(Extended x, Extended& density) const {
        if (x <= 0) { density = 0; return 0; }
        if (x >= 1) { density = 0; return 1; }
        const Extended bt = std::exp(lnNorm + a * std::log(x) + b * std::log(1 - x));
        density = bt / (x * (1 - x));
        if (x < (a + 1) / (a + b + 2)) return bt * IncompleteBetaCF(a, b, x) / a;
        return 1 - bt * IncompleteBetaCF(b, a, 1 - x) / b;
    }
};

// The x with I_x = target by Newton's method from `start`; a full inversion when the steps do
// not settle. `density` receives the density at the answer (for the next predictor).
Extended quantileFrom(const BetaShape& s, Extended target, Extended start, Extended& density) {
    Extended x = std::clamp<Extended>(start, 1e-300L, 1 - 1e-18L);
    Extended best = x, bestDiff = std::numeric_limits<Extended>::infinity();
    for (int iteration = 0; iteration < 30; ++iteration) {
        const Extended diff = s.cdf(x, density) - target;
        if (std::fabs(diff) < bestDiff) {
            bestDiff = std::fabs(diff);
            best = x;
        }
        if (!(density > 0) || !std::isfinite(diff)) break;
        Extended next = x - diff / density;
        if (next <= 0) next = x / 2;
        if (next >= 1) next = (x + 1) / 2;
        if (std::fabs(next - x) <= 1e-15L * x) return next;
        x = next;
    }
    // The continued fraction's own tolerance is 3e-7: an answer that close is the one a full
    // inversion would give.
    if (bestDiff < 3e-7L) {
        s.cdf(best, density);
        return best;
    }
    const Extended full = InverseBetaDist(1 - target, s.a, s.b);
    s.cdf(full, density);
    return full;
}

// Quantiles of the probabilities (first + 0.5)/n .. (last + 0.5)/n into out[first..last]: the
// first by a full inversion, each next one predicted from its neighbour by the second-order
// expansion of the inverse (dx/dt = 1/f, d2x/dt2 = -f'/f^3) and polished by Newton.
void quantileRun(const BetaShape& s, int32_t n, int32_t first, int32_t last, double* out) {
    Extended target = (first + 0.5L) / n;
    Extended density = 0;
    Extended x = quantileFrom(s, target, InverseBetaDist(1 - target, s.a, s.b), density);
    out[first] = static_cast<double>(x);
    for (int32_t i = first + 1; i <= last; ++i) {
        const Extended next = (i + 0.5L) / n;
        Extended guess = x;
        if (density > 0) {
            const Extended h = (next - target) / density;
            const Extended logSlope = (s.a - 1) / x - (s.b - 1) / (1 - x);  // f'/f
            guess = x + h - h * h * logSlope / 2;
            if (!(guess > 0 && guess < 1)) guess = x;
        }
        x = quantileFrom(s, next, guess, density);
        target = next;
        out[i] = static_cast<double>(x);
    }
}

}  // namespace

TQQPlot ComputeQQPlot(const std::vector<double>& t2, const std::vector<int32_t>& recordNumbers, int32_t p) {
    const int32_t n = static_cast<int32_t>(t2.size());
    TQQPlot plot;
    plot.Data = TZelMatrix(n, qqColumns);
    if (n == 0) return plot;

    // Ascending T-squared; equal values keep their order, a NaN goes last.
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
        if (std::isnan(t2[y])) return !std::isnan(t2[x]);
        if (std::isnan(t2[x])) return false;
        return t2[x] < t2[y];
    });
    const double scale = static_cast<double>(n) / ((static_cast<double>(n) - 1) * (n - 1));
    std::vector<double> quantiles(static_cast<size_t>(n), std::nan(""));
    for (int32_t i = 0; i < n; ++i) {
        double* row = plot.Data.RowData(i);
        const int32_t k = order[static_cast<size_t>(i)];
        row[qqT2] = t2[k];
        row[qqBetaValue] = scale * t2[k];
        row[qqRecord] = static_cast<size_t>(k) < recordNumbers.size() ? recordNumbers[k] : 0;
    }

    const Extended a = p / 2.0L, b = (static_cast<Extended>(n) - p - 1) / 2;
    plot.Valid = p > 0 && a > 0 && b > 0 && n > 1;
    if (plot.Valid) {
        try {
            const BetaShape shape(a, b);
            // Independent runs, each seeded by a full inversion; a run is long enough that the
            // seed's cost is small beside the Newton steps.
            constexpr size_t kMinRun = 4096;
            RunInParts(static_cast<size_t>(n), kMinRun, 8, [&](size_t from, size_t to) {
                quantileRun(shape, n, static_cast<int32_t>(from), static_cast<int32_t>(to) - 1, quantiles.data());
            });
        } catch (const std::exception&) {
            plot.Valid = false;
            std::fill(quantiles.begin(), quantiles.end(), std::nan(""));
        }
    }
    for (int32_t i = 0; i < n; ++i) plot.Data.SetValue(i, qqQuantile, quantiles[static_cast<size_t>(i)]);

    // Sample moments of quantile (x) and beta value (y), about their means.
    long double sx = 0, sy = 0;
    for (int32_t i = 0; i < n; ++i) {
        sx += plot.Data.GetValue(i, qqQuantile);
        sy += plot.Data.GetValue(i, qqBetaValue);
    }
    const long double mx = sx / n, my = sy / n;
    long double sxx = 0, syy = 0, sxy = 0;
    for (int32_t i = 0; i < n; ++i) {
        const long double dx = plot.Data.GetValue(i, qqQuantile) - mx;
        const long double dy = plot.Data.GetValue(i, qqBetaValue) - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    const long double df = n > 1 ? n - 1 : std::numeric_limits<long double>::quiet_NaN();
    plot.MeanX = static_cast<double>(mx);
    plot.MeanY = static_cast<double>(my);
    plot.CovXY = static_cast<double>(sxy / df);
    plot.VarX = static_cast<double>(sxx / df);
    plot.Correlation = static_cast<double>(sxy / (std::sqrt(sxx) * std::sqrt(syy)));
    return plot;
}

// ---------------------------------------------------------------------------------------------
// Signal analysis

void TSignalAnalysis::Decompose(const TMvBaseline& baseline, TMvRecordSource& dataSet, double alpha,
                                const std::string& batchField, const std::function<void()>& pulse) {
    Results.Clear();
    Kept.clear();
    ShortLabels.clear();
    LongLabels.clear();
    Pareto.clear();
    ZTable.clear();
    FooterItems.clear();

    THotellingTSquare scorer;
    scorer.SetBaseline(&baseline);
    scorer.Alpha = alpha;
    // The engine reports every 64 terms; the main window's bar moves about every 1002.
    constexpr int64_t kPulseTerms = 1002;
    int64_t nextPulse = kPulseTerms;
    scorer.OnTermsDone = [&](int64_t done, int64_t) {
        if (done >= nextPulse) {
            if (pulse) pulse();
            nextPulse = done + kPulseTerms;
        }
    };
    scorer.DecomposeRecord(dataSet, true, false, batchField);
    Results = std::move(scorer.Results);
    if (pulse) pulse();

    // Counted in the order the engine found the terms (equal counts keep that order), then shown
    // largest first.
    TParetoCounts counts;
    for (uint32_t i : Results.Shown(true)) {
        const TMvResult term = Results.Result(i);
        counts.Count(term.Value, term.Limit, term.Variables, term.ConditionedOn);
    }
    Results.Sort();
    Kept = Results.Shown(true);
    for (size_t k = 0; k < Kept.size(); ++k) {
        const TMvResult term = KeptTerm(k);
        ShortLabels.push_back(TermLabel(baseline, term));
        LongLabels.push_back(TermNameText(term.Variables.at(0), term.ConditionedOn));
    }
    for (size_t i = 0; i < baseline.VariableNames.size(); ++i)
        FooterItems.push_back(std::to_string(i + 1) + "=" + baseline.VariableNames[i]);
    if (pulse) pulse();

    Pareto = counts.Ordered();
    if (pulse) pulse();

    // The variable table: each value against the baseline's mean, or with a batch baseline
    // against the mean of the record's own batch (the baseline's stored means are then 0).
    const bool batched = !baseline.BatchField.empty();
    int32_t group = -1;
    if (batched && baseline.GroupMeans) {
        const int32_t field = dataSet.FindField(batchField);
        if (field >= 0 && !dataSet.IsNull(field))
            group = IndexOfName(baseline.GroupNames, UpperCase(dataSet.AsText(field)));
    }
    for (int32_t i = 0; i < baseline.GetVariableCount(); ++i) {
        TSignalZRow row;
        row.Name = baseline.VariableNames[static_cast<size_t>(i)];
        const int32_t field = dataSet.FindField(row.Name);
        row.Missing = field < 0 || dataSet.IsNull(field);
        if (!row.Missing) row.Value = dataSet.AsFloat(field);
        row.StdDev = baseline.Covariance ? std::sqrt(baseline.Covariance->GetValue(i, i)) : std::nan("");
        if (batched) {
            if (group >= 0 && i < baseline.GroupMeans->Cols()) row.Mean = baseline.GroupMeans->GetValue(group, i);
            else row.NoMean = true;
        } else {
            row.Mean = baseline.GetMean(i);
        }
        if (!row.Missing && !row.NoMean) {
            row.Z = (row.Value - row.Mean) / row.StdDev;
            row.P = static_cast<double>(0.5L - NormalProbBetween(0, std::fabs(static_cast<Extended>(row.Z))));
        }
        ZTable.push_back(std::move(row));
    }
}

std::string TSignalAnalysis::LongLabel(const std::string& shortLabel) const {
    for (size_t k = 0; k < ShortLabels.size(); ++k)
        if (ShortLabels[k] == shortLabel) return LongLabels[k];
    return {};
}

namespace {

// Lines top first: before a piece is appended, a line that would grow beyond `width` moves to
// the top and a new line starts.
TStringList wrapPieces(const TStringList& pieces, int width, const TTextWidth& textWidth) {
    TStringList lines;
    std::string line;
    for (const std::string& piece : pieces) {
        if (!line.empty() && textWidth(line + piece) > width) {
            lines.insert(lines.begin(), line);
            line.clear();
        }
        line += piece;
    }
    lines.insert(lines.begin(), line);
    return lines;
}

}  // namespace

TStringList WrapFooterItems(const TStringList& items, int width, const TTextWidth& textWidth) {
    TStringList pieces;
    for (size_t i = 0; i < items.size(); ++i) pieces.push_back(items[i] + (i + 1 < items.size() ? ", " : ""));
    return wrapPieces(pieces, width, textWidth);
}

TStringList RewrapFooter(const TStringList& lines, int width, const TTextWidth& textWidth) {
    std::string all;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) all += *it;
    TStringList pieces;
    size_t start = 0;
    while (start < all.size()) {
        const size_t comma = all.find(',', start);
        const size_t end = comma == std::string::npos ? all.size() : comma + 1;
        pieces.push_back(all.substr(start, end - start));
        start = end;
    }
    return wrapPieces(pieces, width, textWidth);
}

std::vector<std::string> VariableAnalysisReport(const std::vector<TSignalZRow>& rows, const FormatSettings& fs) {
    std::vector<std::string> lines{HtmlHeader(), HtmlH1("Distribution of Individual Values"),
                                   HtmlTableStart(true, true)};
    lines.push_back("<tr>" + HtmlTH("Variable", haCenter) + HtmlTH("Value", haCenter) +
                    HtmlTH("Historical<br>Mean", haCenter) + HtmlTH("Historical<br>Std Dev", haCenter) +
                    HtmlTH("Z", haCenter) + HtmlTH("Prob of Z", haCenter) + "</tr>");
    for (const TSignalZRow& r : rows) {
        std::string line = "<tr>" + HtmlTD(HtmlEscape(r.Name), haLeft);
        line += HtmlTD(r.Missing ? std::string("Missing") : FloatToStr(r.Value, fs), haCenter);
        line += HtmlTD(r.NoMean ? std::string("N/A") : FloatToStrF(r.Mean, FloatFormat::Fixed, 15, 4, fs), haCenter);
        line += HtmlTD(FloatToStrF(r.StdDev, FloatFormat::Fixed, 15, 4, fs), haCenter);
        if (r.Missing || r.NoMean) {
            line += HtmlTD("N/A", haCenter) + HtmlTD("N/A", haCenter);
        } else {
            const std::string z = FloatToStrF(r.Z, FloatFormat::Fixed, 8, 4, fs);
            const bool small = r.P < 0.0001;
            line += HtmlTD(small ? "<b>" + z + "</b>" : z, haCenter);
            line += HtmlTD(small ? LocalDecimals("&lt;0.0001", fs) : FloatToStrF(r.P, FloatFormat::Fixed, 6, 4, fs), haCenter);
        }
        lines.push_back(line + "</tr>");
    }
    lines.push_back("</table>");
    lines.push_back(HtmlFooter());
    return lines;
}

}  // namespace korb
