#include "multivariate/uT2Phse1_Model.h"

#include "core/zelstats.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"

#include <algorithm>
#include <cmath>

namespace korb {

namespace {

constexpr double kNoValue = 1.7e308;

const char* const kAllRemoved = "All points have been removed.";
const char* const kNotEnoughPoints = "Not enough points for calculation.";
const char* const kCalculationError =
    "Calculation of T\xB2 resulted in an Error either due to a singularity in the variance/covariance "
    "matrix or too few observations.";
const char* const kSingularity =
    "Calculation of T\xB2 resulted in an Error due to a singularity in the variance/covariance matrix. "
    "This usually indicates that 2 or more variables are highly correlated.";
const char* const kNotEnoughRemaining = "Not enough observations remaining to remove outliers.";

}  // namespace

void TT2Phase1Model::Prepare(const TZelMatrix& data, const std::vector<int32_t>& recordNumbers,
                             const TStringList& names, const std::vector<int32_t>& batchIndex,
                             const TStringList& batchLabels, const std::vector<double>& dates) {
    const int32_t n = data.Rows();
    Step = 1;
    CriticalValue = kNoValue;
    RemovedRecords.clear();
    Names = names;
    DataMatrix = data;
    BatchLabels = batchLabels;
    BatchCount = static_cast<int32_t>(batchLabels.size());
    Results = TZelMatrix(n, t2ResultColumns);
    for (int32_t i = 0; i < n; ++i) {
        double* row = Results->RowData(i);
        row[t2Sequence] = i;
        row[t2Value] = 0;
        row[t2RecordNumber] = i < static_cast<int32_t>(recordNumbers.size()) ? recordNumbers[i] : 0;
        row[t2Batch] = i < static_cast<int32_t>(batchIndex.size()) ? batchIndex[i] : 0;
        row[t2Date] = i < static_cast<int32_t>(dates.size()) ? dates[i] : kNoValue;
    }
    computedOnRows_ = false;
    LastError.clear();
}

int32_t TT2Phase1Model::ComputeT2() {
    computedOnRows_ = false;
    if (!DataMatrix) return -1;
    const int32_t n = DataMatrix->Rows();
    const int32_t p = DataMatrix->Cols();
    TZelMatrix x = *DataMatrix;

    // Batch mode: every row centred on its own batch's means.
    const bool batched = !BatchField.empty();
    if (batched) {
        const int32_t groups = std::max(BatchCount, 1);
        std::vector<double> sums(static_cast<size_t>(groups) * p, 0.0);
        std::vector<int32_t> counts(static_cast<size_t>(groups), 0);
        auto groupOf = [&](int32_t i) {
            const double g = Results->GetValue(i, t2Batch);
            return (g >= 0 && g < groups) ? static_cast<int32_t>(g) : -1;
        };
        for (int32_t i = 0; i < n; ++i) {
            const int32_t g = groupOf(i);
            if (g < 0) continue;
            ++counts[g];
            for (int32_t j = 0; j < p; ++j) sums[static_cast<size_t>(g) * p + j] += x.GetValue(i, j);
        }
        for (int32_t i = 0; i < n; ++i) {
            const int32_t g = groupOf(i);
            if (g < 0 || counts[g] == 0) continue;
            double* row = x.RowData(i);
            for (int32_t j = 0; j < p; ++j) row[j] -= sums[static_cast<size_t>(g) * p + j] / counts[g];
        }
    }

    Baseline.Alpha = Alpha;
    Baseline.Compute(x, Names);
    Baseline.BatchField = BatchField;
    if (batched) {
        for (int32_t j = 0; j < p; ++j) Baseline.Means->SetValue(0, j, 0.0);
        if (!Baseline.IsReady() && GroupSource) Baseline.ComputeGroupMeans(*GroupSource);
    }

    if (ManualLimit > 0) {
        CriticalValue = ManualLimit;
    } else {
        const double beta = static_cast<double>(InverseBetaDist(Alpha, p / 2.0, (n - p - 1) / 2.0));
        CriticalValue = (static_cast<double>(n) - 1) * (n - 1) / n * beta;
    }

    TZelMatrix sinv = *Baseline.Covariance;
    try {
        sinv.Invert();
    } catch (const Exception&) {
        return -1;
    }
    std::vector<double> d(static_cast<size_t>(p)), w(static_cast<size_t>(p));
    int32_t signals = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (Progress && i % 10 == 0) Progress(static_cast<double>(i) / n);
        const double* row = x.RowData(i);
        for (int32_t j = 0; j < p; ++j) d[j] = row[j] - Baseline.Means->GetValue(0, j);
        double q = 0;
        for (int32_t a = 0; a < p; ++a) {
            const double* s = sinv.RowData(a);
            double v = 0;
            for (int32_t b = 0; b < p; ++b) v += s[b] * d[b];
            q += d[a] * v;
        }
        Results->SetValue(i, t2Value, q);
        if (q > CriticalValue) ++signals;
    }
    if (Progress) Progress(0);
    computedOnRows_ = true;
    return signals;
}

int32_t TT2Phase1Model::SignalCount() const {
    if (!Results) return 0;
    int32_t s = 0;
    for (int32_t i = 0; i < Results->Rows(); ++i)
        if (Results->GetValue(i, t2Value) > CriticalValue) ++s;
    return s;
}

std::string TT2Phase1Model::Build() {
    LastError.clear();
    const int32_t n = RowCount();
    const int32_t p = VariableCount();
    if (n == 0 && !RemovedRecords.empty()) return LastError = kAllRemoved;
    // The beta limit has shape (n - p - 1) / 2, which must be above 0.
    if (n < p + 2) return LastError = kNotEnoughPoints;
    int32_t result;
    try {
        result = ComputeT2();
    } catch (const Exception&) {
        return LastError = kCalculationError;
    }
    bool bad = result < 0;
    for (int32_t i = 0; i < n && !bad; ++i) {
        const double t2 = Results->GetValue(i, t2Value);
        bad = !(t2 >= 0);
    }
    if (bad) {
        computedOnRows_ = false;
        return LastError = kSingularity;
    }
    return LastError;
}

void TT2Phase1Model::removeRows(const std::vector<int32_t>& rows) {
    const int32_t n = RowCount();
    const int32_t p = VariableCount();
    std::vector<uint8_t> drop(static_cast<size_t>(n), 0);
    for (int32_t r : rows)
        if (r >= 0 && r < n && !drop[r]) {
            drop[r] = 1;
            RemovedRecords.push_back(static_cast<int32_t>(Results->GetValue(r, t2RecordNumber)));
        }
    // One compaction pass over both matrices.
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) kept += drop[i] ? 0 : 1;
    TZelMatrix data(kept, p), results(kept, t2ResultColumns);
    for (int32_t i = 0, k = 0; i < n; ++i) {
        if (drop[i]) continue;
        if (p > 0) std::copy_n(DataMatrix->RowData(i), p, data.RowData(k));
        std::copy_n(Results->RowData(i), t2ResultColumns, results.RowData(k));
        ++k;
    }
    DataMatrix = std::move(data);
    Results = std::move(results);
    computedOnRows_ = false;
}

std::string TT2Phase1Model::ChartStatus() const {
    const int32_t signals = SignalCount();
    return std::to_string(RowCount()) + " Rows(s), " + std::to_string(signals) + " Outlier(s), " +
           std::to_string(signals + static_cast<int32_t>(RemovedRecords.size())) + " Total Outlier(s)";
}

std::string TT2Phase1Model::RemoveAllSignals() {
    if (!Results) return std::string();
    const int32_t signals = SignalCount();
    if (signals == 0) return std::string();
    if (RowCount() - signals < VariableCount() + 2) return kNotEnoughRemaining;
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < RowCount(); ++i)
        if (Results->GetValue(i, t2Value) > CriticalValue) rows.push_back(i);
    removeRows(rows);
    ++Step;
    Build();
    return std::string();
}

std::string TT2Phase1Model::RemoveSelected(const std::vector<int32_t>& rows) {
    if (!Results || rows.empty()) return std::string();
    if (RowCount() - static_cast<int32_t>(rows.size()) < VariableCount() + 2) return kNotEnoughRemaining;
    removeRows(rows);
    ++Step;
    Build();
    return std::string();
}

std::string TT2Phase1Model::AutoRemove() {
    if (!Results) return std::string();
    const int32_t p = VariableCount();
    const int32_t first = SignalCount();
    if (first == 0) return std::string();
    if (RowCount() - first < p + 2) return kNotEnoughRemaining;
    auto removeSignals = [&] {
        std::vector<int32_t> rows;
        for (int32_t i = 0; i < RowCount(); ++i)
            if (Results->GetValue(i, t2Value) > CriticalValue) rows.push_back(i);
        removeRows(rows);
        ++Step;
    };
    removeSignals();
    int32_t s = ComputeT2();
    while (s > 0) {
        if (RowCount() - s < p + 2) break;
        removeSignals();
        s = ComputeT2();
    }
    if (s > 0) return "To few observations to continue.";
    if (s < 0) return "Singularity in the data at step " + std::to_string(Step);
    return std::string();
}

bool TT2Phase1Model::CanSaveBaseline() const {
    return computedOnRows_ && RowCount() >= VariableCount() + 2 && Baseline.Means.has_value();
}

std::optional<double> TT2Phase1Model::ManualLimitAlpha(double limit, int32_t n, int32_t p) {
    if (n < 2) return std::nullopt;
    const double x = limit * n / ((static_cast<double>(n) - 1) * (n - 1));
    try {
        const double ib = static_cast<double>(IncompleteBeta(p / 2.0, (n - p - 1) / 2.0, x));
        if (!std::isfinite(ib)) return std::nullopt;
        return 1 - ib;
    } catch (const Exception&) {
        return std::nullopt;
    }
}

std::string TT2Phase1Model::AlphaLevelText(std::optional<double> alpha, const FormatSettings& fs) {
    if (!alpha) return "Alpha Level = N/A";
    return "Alpha Level = " + FloatToStrF(*alpha, FloatFormat::Fixed, 10, 5, fs);
}

namespace {

const char* const kBatchSingularity =
    "An error occured in the computation: batch singularity exists. Verify the quality of the data.";

// Per-batch means (K x p) and row counts of the rows of data.
TZelMatrix batchMeans(const TZelMatrix& data, const std::vector<int32_t>& batchIndex, int32_t k,
                      std::vector<int32_t>& counts) {
    const int32_t p = data.Cols();
    TZelMatrix means(k, p);
    counts.assign(static_cast<size_t>(k), 0);
    for (int32_t i = 0; i < data.Rows(); ++i) {
        const int32_t g = batchIndex[static_cast<size_t>(i)];
        if (g < 0 || g >= k) continue;
        ++counts[g];
        for (int32_t j = 0; j < p; ++j) means.SetValue(g, j, means.GetValue(g, j) + data.GetValue(i, j));
    }
    for (int32_t g = 0; g < k; ++g)
        for (int32_t j = 0; j < p; ++j)
            means.SetValue(g, j, counts[g] ? means.GetValue(g, j) / counts[g] : std::nan(""));
    return means;
}

double covarianceDeterminant(const TZelMatrix& rows) {
    const int32_t p = rows.Cols();
    const TZelMatrix stats = TZelMatrix::ColumnStatistics(rows);
    return stats.SubMatrix(5, 4 + p, 0, p - 1).Determinant();
}

}  // namespace

TBatchMeanTest BatchMeanTest(const TZelMatrix& data, const std::vector<int32_t>& batchIndex,
                             int32_t batchCount, double alpha) {
    const int32_t n = data.Rows();
    const int32_t p = data.Cols();
    // K batch means span at most K - 1 directions: with K <= p their covariance is singular,
    // whatever rounding leaves of its smallest pivots.
    if (static_cast<int32_t>(batchIndex.size()) < n || batchCount <= p || p < 1) throw Exception(kBatchSingularity);
    std::vector<int32_t> counts;
    const TZelMatrix b = batchMeans(data, batchIndex, batchCount, counts);
    try {
        TMvBaseline means;
        TStringList names(static_cast<size_t>(p));
        means.Compute(b, names);
        TZelMatrix s = *means.Covariance;
        s.Scale(static_cast<double>(n) / batchCount);
        s.Invert();
        TBatchMeanTest t;
        for (int32_t g = 0; g < batchCount; ++g) {
            double q = 0;
            for (int32_t a = 0; a < p; ++a) {
                double v = 0;
                for (int32_t c = 0; c < p; ++c)
                    v += s.GetValue(a, c) * (b.GetValue(g, c) - means.Means->GetValue(0, c));
                q += (b.GetValue(g, a) - means.Means->GetValue(0, a)) * v;
            }
            t.Values.push_back(q);
        }
        const double f = static_cast<double>(InverseFDist(alpha, p, n - p));
        t.Limit = f * 2.0 * p * (n - 1.0) / (static_cast<double>(n) * (n - p));
        return t;
    } catch (const Exception&) {
        throw Exception(kBatchSingularity);
    }
}

TBatchVarianceTest BatchVarianceTest(const TZelMatrix& data, const std::vector<int32_t>& batchIndex,
                                     int32_t batchCount, double alpha) {
    const int32_t n = data.Rows();
    const int32_t p = data.Cols();
    TBatchVarianceTest t;
    if (static_cast<int32_t>(batchIndex.size()) < n || batchCount < 1 || p < 1) return t;
    std::vector<int32_t> counts;
    const TZelMatrix b = batchMeans(data, batchIndex, batchCount, counts);
    TZelMatrix w = data;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t g = batchIndex[static_cast<size_t>(i)];
        if (g < 0 || g >= batchCount) continue;
        for (int32_t j = 0; j < p; ++j) w.SetValue(i, j, w.GetValue(i, j) - b.GetValue(g, j));
    }
    const double d = covarianceDeterminant(w);
    const double m = static_cast<double>(n) / batchCount - 1;
    try {
        const double chi = static_cast<double>(InverseChiSquareDist(1 - alpha, m * p));
        t.Limit = std::exp(-chi / (m * batchCount - (p + 1 - m) / 2));
    } catch (const Exception&) {
        t.Limit = -1;
    }
    // A zero or undefined overall determinant leaves every ratio undefined.
    const bool usable = std::isfinite(d) && d != 0;
    for (int32_t g = 0; g < batchCount; ++g) {
        std::vector<int32_t> rows;
        for (int32_t i = 0; i < n; ++i)
            if (batchIndex[static_cast<size_t>(i)] != g) rows.push_back(i);
        double r = std::nan("");
        if (!rows.empty() && usable) {
            TZelMatrix u(static_cast<int32_t>(rows.size()), p);
            for (size_t k = 0; k < rows.size(); ++k) std::copy_n(w.RowData(rows[k]), p, u.RowData(static_cast<int32_t>(k)));
            r = covarianceDeterminant(u) / d;
        }
        t.Values.push_back(r);
        if (!(t.Limit >= 0) || !usable || !std::isfinite(r)) t.Results.push_back("N/A");
        else if (t.Limit <= r) t.Results.push_back("Not significant");
        else t.Results.push_back("Significant difference in batch variance");
    }
    return t;
}

std::vector<std::string> BatchVarianceReport(const TBatchVarianceTest& test, const TStringList& labels,
                                             const FormatSettings& fs) {
    std::vector<std::string> lines{HtmlHeader(), HtmlH2("Batch Variance Analysis")};
    lines.push_back(test.Limit < 0 ? std::string("<p>Unable to compute control limit.</p>")
                                   : "<p>Lower Control Limit = " + FloatToStr(test.Limit, fs) + "</p>");
    lines.push_back(HtmlTableStart(true, false));
    lines.push_back("<tr>" + HtmlTH("Batch", haCenter) + HtmlTH("R Value", haCenter) + HtmlTH("Result", haCenter) +
                    "</tr>");
    for (size_t g = 0; g < test.Values.size(); ++g) {
        const std::string label = g < labels.size() ? labels[g] : std::string();
        const double r = test.Values[g];
        lines.push_back("<tr>" + HtmlTD("Batch " + std::to_string(g + 1) + " [" + HtmlEscape(label) + "]", haLeft) +
                        HtmlTD(std::isfinite(r) ? FloatToStr(r, fs) : std::string("N/A"), haRight) +
                        HtmlTD(test.Results[g], haLeft) + "</tr>");
    }
    lines.push_back("</table>");
    lines.push_back(HtmlFooter());
    return lines;
}

}  // namespace korb
