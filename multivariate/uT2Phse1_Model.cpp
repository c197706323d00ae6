/*
 * Computes the Hotelling T-squared phase 1 model and the batch tests. Prepare loads the data and
 * one result row per observation. Build checks the row count, then ComputeT2 scores every row
 * against the mean and covariance of the rows still kept, and derives the baseline statistics from
 * that same pass. The removal commands (all signals, the picked rows, or the automatic loop)
 * compact the data and result matrices together, raise Step and score again. stats_ is shared
 * between scoreRows and computeBaseline and is guarded by its Rows count, while computedOnRows_
 * and baselineRows_ let CanSaveBaseline confirm that the baseline belongs to the current rows.
 */
#include "multivariate/uT2Phse1_Model.h"

#include "core/zelstats.h"
#include "platform/rtl/AccurateSum.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"

#include <algorithm>
#include <cmath>

namespace korb {

namespace {

// Used as CriticalValue before any scoring and as the t2Date of rows that were given no date.
constexpr double kNoValue = 1.7e308;

// These messages are what Build stores in LastError and what the removal commands return; a
// successful call leaves an empty string.
const char* const kAllRemoved = "All points have been removed.";
const char* const kNotEnoughPoints = "Not enough points for calculation.";
const char* const kCalculationError =
    "Calculation of T\xB2 resulted in an Error either due to a singularity in the variance/covariance "
    "matrix or too few observations.";
const char* const kSingularity =
    "Calculation of T\xB2 resulted in an Error due to a singularity in the variance/covariance matrix. "
    "This usually indicates that 2 or more variables are highly correlated.";
const char* const kBeyondRange =
    "Calculation of T\xB2 is not possible: the variances or sums of squares of the data are beyond the range "
    "of numbers.";
const char* const kNotEnoughRemaining = "Not enough observations remaining to remove outliers.";

// Rows scored together, held column by column.
constexpr int32_t kScoreBlock = 64;

// L^-1 (lower triangular, row-major p x p) for S = cross / divisor = L L'; false when S is not
// positive definite in floating point.
bool InverseCholeskyFactor(const std::vector<double>& cross, int32_t p, double divisor, std::vector<double>& linv) {
    // Row by row, each L[i][j] subtracts the dot product of the earlier columns of rows i and j.
    // Example, p = 1, cross = 8, divisor 2: S = 4, L = 2, L^-1 = 0.5, and a deviation of 3 scores
    // (0.5*3)^2 = 2.25 = 9/4.
    std::vector<double> l(static_cast<size_t>(p) * p, 0.0);
    for (int32_t i = 0; i < p; ++i)
        for (int32_t j = 0; j <= i; ++j) {
            double sum = cross[static_cast<size_t>(i) * p + j] / divisor;
            for (int32_t k = 0; k < j; ++k) sum -= l[static_cast<size_t>(i) * p + k] * l[static_cast<size_t>(j) * p + k];
            if (i == j) {
                // Written as !(sum > 0) so that a NaN pivot is also rejected, not only zero or
                // negative ones.
                if (!(sum > 0)) return false;
                l[static_cast<size_t>(i) * p + i] = std::sqrt(sum);
            } else {
                l[static_cast<size_t>(i) * p + j] = sum / l[static_cast<size_t>(j) * p + j];
            }
        }
    // Forward substitution for each column of the identity.
    linv.assign(static_cast<size_t>(p) * p, 0.0);
    // L^-1 is lower triangular like L, so entries above the diagonal stay 0 and each column c is
    // solved only from row c downwards.
    for (int32_t c = 0; c < p; ++c)
        for (int32_t i = c; i < p; ++i) {
            double sum = i == c ? 1.0 : 0.0;
            for (int32_t k = c; k < i; ++k) sum -= l[static_cast<size_t>(i) * p + k] * linv[static_cast<size_t>(k) * p + c];
            linv[static_cast<size_t>(i) * p + c] = sum / l[static_cast<size_t>(i) * p + i];
        }
    return true;
}

}  // namespace

// Input vectors shorter than the data give 0 for the record number and batch, and kNoValue for the
// date. Removal history and Step restart here.
void TT2Phase1Model::Prepare(TZelMatrix data, const std::vector<int32_t>& recordNumbers,
                             const TStringList& names, const std::vector<int32_t>& batchIndex,
                             const TStringList& batchLabels, const std::vector<double>& dates) {
    const int32_t n = data.Rows();
    Step = 1;
    CriticalValue = kNoValue;
    RemovedRecords.clear();
    Names = names;
    DataMatrix = std::move(data);
    BatchLabels = batchLabels;
    BatchCount = static_cast<int32_t>(batchLabels.size());
    Results = TZelMatrix(n, t2ResultColumns);
    for (int32_t i = 0; i < n; ++i) {
        double* row = Results->RowData(i);
        // The original position is kept in the result row, so it survives removeRows, which copies
        // whole result rows.
        row[t2Sequence] = i;
        row[t2Value] = 0;
        row[t2RecordNumber] = i < static_cast<int32_t>(recordNumbers.size()) ? recordNumbers[i] : 0;
        row[t2Batch] = i < static_cast<int32_t>(batchIndex.size()) ? batchIndex[i] : 0;
        row[t2Date] = i < static_cast<int32_t>(dates.size()) ? dates[i] : kNoValue;
    }
    // Nothing is scored yet, so CanSaveBaseline stays false until a Build succeeds.
    computedOnRows_ = false;
    baselineRows_ = -1;
    LastError.clear();
}

// The baseline is derived from the stats_ that scoreRows just filled. It returns the number of
// signals, or -1 when there is no data or the covariance does not invert.
int32_t TT2Phase1Model::ComputeT2() {
    const int32_t signals = scoreRows();
    computeBaseline();
    return signals;
}

const double* TT2Phase1Model::analysisRows() {
    const int32_t n = DataMatrix->Rows();
    const int32_t p = DataMatrix->Cols();
    // Without a batch field the rows are used as they stand. The scorer then reads them as n
    // consecutive rows of p values from this pointer.
    if (BatchField.empty() || n == 0) return n > 0 ? DataMatrix->RowData(0) : nullptr;
    // Batch mode: every row centred on its own batch's means, in a buffer kept between steps.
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
        const double* row = DataMatrix->RowData(i);
        for (int32_t j = 0; j < p; ++j) sums[static_cast<size_t>(g) * p + j] += row[j];
    }
    // centred_ is a member, so after removals shrink n the buffer is resized rather than allocated
    // again.
    centred_.resize(static_cast<size_t>(n) * p);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t g = groupOf(i);
        const double* row = DataMatrix->RowData(i);
        double* out = centred_.data() + static_cast<size_t>(i) * p;
        for (int32_t j = 0; j < p; ++j)
            out[j] = (g < 0 || counts[g] == 0) ? row[j] : row[j] - sums[static_cast<size_t>(g) * p + j] / counts[g];
    }
    return centred_.data();
}

int32_t TT2Phase1Model::scoreRows() {
    // The flags are reset first, so an early return or an exception leaves the model unsaveable.
    computedOnRows_ = false;
    baselineRows_ = -1;
    stats_.Rows = -1;
    if (!DataMatrix) return -1;
    const int32_t n = DataMatrix->Rows();
    const int32_t p = DataMatrix->Cols();
    const bool batched = !BatchField.empty();
    const double* x = analysisRows();

    // Means and covariance (divisor n - 1) of the rows analysed, about the column means: one pass
    // for the sums, one for the centred cross products (the full square, so that every update is
    // an independent multiply-add).
    std::vector<double>& mean = stats_.Mean;
    std::vector<double>& cross = stats_.Cross;
    mean.assign(static_cast<size_t>(p), 0.0);
    cross.assign(static_cast<size_t>(p) * p, 0.0);
    stats_.Minimum.assign(static_cast<size_t>(p), 1.7e308);
    stats_.Maximum.assign(static_cast<size_t>(p), -1.7e308);
    stats_.Rows = n;
    std::vector<double> d(static_cast<size_t>(p)), w(static_cast<size_t>(p));
    // The means as centres (see TDoubleCentre): the differences from the first row added in
    // extended precision over blocks of rows summed in doubles, so that data far from zero keep
    // the digits of their spread.
    std::vector<long double> offset(static_cast<size_t>(p), 0.0L);
    // Sums are taken as differences from the first row. Example: 1000001 and 1000003 give
    // differences 0 and 2, an offset of 2, and a mean of 1000001 + 2/2 = 1000002.
    const double* origin = x;
    // Each block of up to 64 rows is summed in doubles, and only the block totals go into the long
    // double offsets.
    for (int32_t first = 0; first < n; first += kScoreBlock) {
        std::fill(d.begin(), d.end(), 0.0);
        for (int32_t i = first; i < std::min(n, first + kScoreBlock); ++i) {
            const double* row = x + static_cast<size_t>(i) * p;
            for (int32_t j = 0; j < p; ++j) {
                d[j] += row[j] - origin[j];
                stats_.Minimum[j] = std::min(stats_.Minimum[j], row[j]);
                stats_.Maximum[j] = std::max(stats_.Maximum[j], row[j]);
            }
        }
        for (int32_t j = 0; j < p; ++j) offset[j] += d[j];
    }
    std::vector<TDoubleCentre> centre(static_cast<size_t>(p));
    for (int32_t j = 0; j < p; ++j) {
        // origin is read only when rows exist, because x is null when n is 0.
        const double o = n > 0 ? origin[j] : 0.0;
        centre[j] = {o, static_cast<double>(offset[j] / n)};
        mean[j] = static_cast<double>(o + offset[j] / n);
    }
    // Centred cross products over blocks of rows held column by column: each pair is a dot
    // product over the block in two interleaved sums, the block's sum then added to the total.
    std::vector<double> block(static_cast<size_t>(p) * kScoreBlock);
    // Copies count rows into the column-major block: column a starts at a*kScoreBlock. The values
    // are deviations from the centres when centred is set, raw values otherwise.
    auto loadBlock = [&](int32_t first, int32_t count, bool centred) {
        for (int32_t r = 0; r < count; ++r) {
            const double* row = x + static_cast<size_t>(first + r) * p;
            for (int32_t a = 0; a < p; ++a)
                block[static_cast<size_t>(a) * kScoreBlock + r] = centred ? centre[a].Deviation(row[a]) : row[a];
        }
    };
    for (int32_t first = 0; first < n; first += kScoreBlock) {
        const int32_t count = std::min(kScoreBlock, n - first);
        loadBlock(first, count, true);
        for (int32_t a = 0; a < p; ++a) {
            const double* xa = block.data() + static_cast<size_t>(a) * kScoreBlock;
            // Only the upper triangle (b >= a) is accumulated; the loop at the end mirrors it into
            // the lower half.
            for (int32_t b = a; b < p; ++b) {
                const double* xb = block.data() + static_cast<size_t>(b) * kScoreBlock;
                double s0 = 0, s1 = 0;
                int32_t r = 0;
                // Two accumulators take alternate rows, and an odd last row goes to s0. Example,
                // count = 5: pairs (0,1) and (2,3), then row 4 alone.
                for (; r + 1 < count; r += 2) {
                    s0 += xa[r] * xb[r];
                    s1 += xa[r + 1] * xb[r + 1];
                }
                if (r < count) s0 += xa[r] * xb[r];
                cross[static_cast<size_t>(a) * p + b] += s0 + s1;
            }
        }
    }
    for (int32_t a = 0; a < p; ++a)
        for (int32_t b = 0; b < a; ++b) cross[static_cast<size_t>(a) * p + b] = cross[static_cast<size_t>(b) * p + a];

    // A positive ManualLimit replaces the computed limit. Otherwise the limit is recomputed from
    // the current n on every scoring, because removals change n.
    if (ManualLimit > 0) {
        CriticalValue = ManualLimit;
    } else {
        CriticalValue = PhaseIUCL(n, p, Alpha);
    }

    // The inverse is needed by the fallback path, and the inversion also serves as the singularity
    // check: failure returns -1 before any T-squared value is written.
    TZelMatrix sinv(p, p);
    for (int32_t a = 0; a < p; ++a)
        for (int32_t b = 0; b < p; ++b) sinv.SetValue(a, b, cross[static_cast<size_t>(a) * p + b] / (n - 1.0));
    try {
        sinv.Invert();
    } catch (const Exception&) {
        return -1;
    }
    // d S^-1 d' per row; in batch mode the rows are already centred on their batch (the
    // baseline's means are 0 there). With S = L L', d S^-1 d' = |L^-1 d|^2: over a block of rows
    // held column by column, y = L^-1 d is a sum of whole-column multiply-adds.
    std::vector<double> linv;
    // Uses the same divisor n - 1 as sinv. When the factor fails, the rows are scored through sinv
    // instead.
    const bool cholesky = InverseCholeskyFactor(cross, p, n - 1.0, linv);
    double* results = n > 0 ? Results->RowData(0) : nullptr;
    std::vector<double> y(static_cast<size_t>(kScoreBlock)), q(static_cast<size_t>(kScoreBlock));
    int32_t signals = 0;
    for (int32_t first = 0; first < n; first += kScoreBlock) {
        const int32_t count = std::min(kScoreBlock, n - first);
        if (Progress)
            for (int32_t i = first + (10 - first % 10) % 10; i < first + count; i += 10) Progress(static_cast<double>(i) / n);
        if (cholesky) {
            // In batch mode the rows are already centred on their batch, so raw values are loaded;
            // otherwise the deviations from the overall means are loaded.
            loadBlock(first, count, !batched);
            std::fill(q.begin(), q.begin() + count, 0.0);
            // For component a, y = sum over b <= a of L^-1[a][b] * x_b, and q collects y squared
            // across the components.
            for (int32_t a = 0; a < p; ++a) {
                std::fill(y.begin(), y.begin() + count, 0.0);
                for (int32_t b = 0; b <= a; ++b) {
                    const double l = linv[static_cast<size_t>(a) * p + b];
                    const double* xb = block.data() + static_cast<size_t>(b) * kScoreBlock;
                    for (int32_t r = 0; r < count; ++r) y[r] += l * xb[r];
                }
                for (int32_t r = 0; r < count; ++r) q[r] += y[r] * y[r];
            }
        } else {
            // Not positive definite in rounding, though invertible: the inverse itself.
            for (int32_t r = 0; r < count; ++r) {
                const double* row = x + static_cast<size_t>(first + r) * p;
                for (int32_t j = 0; j < p; ++j) d[j] = batched ? row[j] : centre[j].Deviation(row[j]);
                std::fill(w.begin(), w.end(), 0.0);
                for (int32_t a = 0; a < p; ++a) {
                    const double* sr = sinv.RowData(a);
                    for (int32_t b = 0; b < p; ++b) w[b] += sr[b] * d[a];
                }
                double v = 0;
                for (int32_t j = 0; j < p; ++j) v += d[j] * w[j];
                q[r] = v;
            }
        }
        for (int32_t r = 0; r < count; ++r) {
            results[static_cast<size_t>(first + r) * t2ResultColumns + t2Value] = q[r];
            // Only a value strictly above the limit is a signal; SignalCount uses the same rule.
            if (q[r] > CriticalValue) ++signals;
        }
    }
    if (Progress) Progress(0);
    // Set only after every row is scored, so a partial pass never counts as computed.
    computedOnRows_ = true;
    return signals;
}

void TT2Phase1Model::computeBaseline() {
    // After removeRows the row count no longer matches stats_.Rows, so stale statistics are never
    // turned into a baseline.
    if (!DataMatrix || stats_.Rows != DataMatrix->Rows()) return;
    // The statistics of the rows just scored, as TMvBaseline::Compute would give them, from the
    // scoring pass's sums: the raw cross products are the centred ones plus n times the means'
    // product (the centred values sum to 0).
    const int32_t n = stats_.Rows;
    const int32_t p = static_cast<int32_t>(stats_.Mean.size());
    TMvBaseline& b = Baseline;
    b.Clear();
    b.Version = kBaselineFileVersion;
    b.ObservationCount = n;
    b.Alpha = Alpha;
    b.VariableNames = Names;
    b.MatchingNames = Names;
    b.Means = TZelMatrix(1, p);
    b.Minima = TZelMatrix(1, p);
    b.Maxima = TZelMatrix(1, p);
    b.Covariance = TZelMatrix(p, p);
    b.SSCP = TZelMatrix(p + 1, p + 1);
    b.SSCP->SetValue(0, 0, n);
    for (int32_t i = 0; i < p; ++i) {
        const double m = stats_.Mean[static_cast<size_t>(i)];
        b.Means->SetValue(0, i, m);
        b.Minima->SetValue(0, i, n > 0 ? stats_.Minimum[static_cast<size_t>(i)] : 1.7e308);
        b.Maxima->SetValue(0, i, n > 0 ? stats_.Maximum[static_cast<size_t>(i)] : -1.7e308);
        b.SSCP->SetValue(0, i + 1, m * n);
        b.SSCP->SetValue(i + 1, 0, m * n);
        for (int32_t j = 0; j < p; ++j) {
            const double c = stats_.Cross[static_cast<size_t>(i) * p + j];
            b.Covariance->SetValue(i, j, c / (n - 1.0));
            b.SSCP->SetValue(i + 1, j + 1, c + n * m * stats_.Mean[static_cast<size_t>(j)]);
        }
    }
    b.BatchField = BatchField;
    // Rows were centred on their batch, so the stored means are 0. Group means are computed from
    // GroupSource when one is set and IsReady reports false.
    if (!BatchField.empty()) {
        for (int32_t j = 0; j < p; ++j) b.Means->SetValue(0, j, 0.0);
        if (!b.IsReady() && GroupSource) b.ComputeGroupMeans(*GroupSource);
    }
    // Records which row count this baseline describes, for CanSaveBaseline.
    baselineRows_ = n;
}

int32_t TT2Phase1Model::SignalCount() const {
    // Counts against the current CriticalValue, so a changed limit changes the count without
    // scoring again.
    if (!Results) return 0;
    int32_t s = 0;
    for (int32_t i = 0; i < Results->Rows(); ++i)
        if (Results->GetValue(i, t2Value) > CriticalValue) ++s;
    return s;
}

bool TT2Phase1Model::baselineFinite() const {
    for (double c : stats_.Cross)
        if (!std::isfinite(c)) return false;
    // Only matrices that are present are checked.
    for (const auto* m : {&Baseline.Covariance, &Baseline.SSCP})
        if (m->has_value() && !(*m)->AllFinite()) return false;
    return true;
}

std::string TT2Phase1Model::Build() {
    LastError.clear();
    const int32_t n = RowCount();
    const int32_t p = VariableCount();
    // Checked before the row-count rule, so removing every row gives its own message.
    if (n == 0 && !RemovedRecords.empty()) return LastError = kAllRemoved;
    // The beta limit has shape (n - p - 1) / 2, which must be above 0.
    if (n < p + 2) return LastError = kNotEnoughPoints;
    int32_t result;
    try {
        result = ComputeT2();
    } catch (const Exception&) {
        // An exception is classed as a range problem when the statistics hold non-finite values,
        // and as a calculation error otherwise.
        return LastError = baselineFinite() ? kCalculationError : kBeyondRange;
    }
    // Values beyond 1e154 (or a spread beyond it) have squares no double holds: neither the
    // covariance nor the baseline's cross products can be stored, whatever T-squared would be.
    if (!baselineFinite()) {
        computedOnRows_ = false;
        return LastError = kBeyondRange;
    }
    // A failed inversion, or any negative or NaN T-squared value (!(t2 >= 0) catches NaN), is
    // reported as a singularity.
    bool bad = result < 0;
    for (int32_t i = 0; i < n && !bad; ++i) {
        const double t2 = Results->GetValue(i, t2Value);
        bad = !(t2 >= 0);
    }
    if (bad) {
        computedOnRows_ = false;
        return LastError = kSingularity;
    }
    // Empty on success.
    return LastError;
}

void TT2Phase1Model::removeRows(const std::vector<int32_t>& rows) {
    const int32_t n = RowCount();
    const int32_t p = VariableCount();
    std::vector<uint8_t> drop(static_cast<size_t>(n), 0);
    // Out-of-range and repeated indices are skipped. Each removed row's record number is appended
    // once, in the order the rows are given.
    for (int32_t r : rows)
        if (r >= 0 && r < n && !drop[r]) {
            drop[r] = 1;
            RemovedRecords.push_back(static_cast<int32_t>(Results->GetValue(r, t2RecordNumber)));
        }
    // One compaction pass over both matrices in place; the tail rows then go from the end,
    // which frees nothing and moves nothing.
    int32_t kept = 0;
    // Kept rows move down in their original order. Example, n = 5 dropping 1 and 3: rows 0, 2 and
    // 4 land at 0, 1 and 2, then rows 4 and 3 are deleted from the end.
    for (int32_t i = 0; i < n; ++i) {
        if (drop[i]) continue;
        if (kept != i) {
            if (p > 0) std::copy_n(DataMatrix->RowData(i), p, DataMatrix->RowData(kept));
            std::copy_n(Results->RowData(i), t2ResultColumns, Results->RowData(kept));
        }
        ++kept;
    }
    for (int32_t i = n - 1; i >= kept; --i) {
        DataMatrix->DeleteRow(i);
        Results->DeleteRow(i);
    }
    // The rows changed, so the old scores and baseline no longer apply.
    computedOnRows_ = false;
    baselineRows_ = -1;
}

std::string TT2Phase1Model::ChartStatus() const {
    const int32_t signals = SignalCount();
    // The total adds the current signals to all rows removed in earlier steps.
    return std::to_string(RowCount()) + " Rows(s), " + std::to_string(signals) + " Outlier(s), " +
           std::to_string(signals + static_cast<int32_t>(RemovedRecords.size())) + " Total Outlier(s)";
}

std::string TT2Phase1Model::RemoveAllSignals() {
    if (!Results) return std::string();
    const int32_t signals = SignalCount();
    // Empty when there is nothing to remove. Build's own error is left in LastError rather than
    // returned.
    if (signals == 0) return std::string();
    // Refuses when fewer than p + 2 rows would remain, the minimum Build needs.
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
    // The count uses rows.size() as given, including any entries that removeRows would skip.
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
    // Collects every row above the current limit and removes it as one step.
    auto removeSignals = [&] {
        std::vector<int32_t> rows;
        for (int32_t i = 0; i < RowCount(); ++i)
            if (Results->GetValue(i, t2Value) > CriticalValue) rows.push_back(i);
        removeRows(rows);
        ++Step;
    };
    // The steps in between only score; the baseline is that of the last computation's rows.
    removeSignals();
    int32_t s = scoreRows();
    // Keeps removing until a scoring shows no signal, fails (-1), or the next removal would leave
    // fewer than p + 2 rows.
    while (s > 0) {
        if (RowCount() - s < p + 2) break;
        removeSignals();
        s = scoreRows();
    }
    // Only the final scoring's statistics become the baseline; the steps in between only score.
    computeBaseline();
    // A remaining positive count means the loop stopped on the row minimum.
    if (s > 0) return "To few observations to continue.";
    if (s < 0) return "Singularity in the data at step " + std::to_string(Step);
    return std::string();
}

bool TT2Phase1Model::CanSaveBaseline() const {
    // The baseline must come from a completed scoring of exactly the current rows, enough rows
    // must remain, and the means must exist.
    return computedOnRows_ && baselineRows_ == RowCount() && RowCount() >= VariableCount() + 2 &&
           Baseline.Means.has_value();
}

std::optional<double> TT2Phase1Model::ManualLimitAlpha(double limit, int32_t n, int32_t p) {
    if (n < 2) return std::nullopt;
    // x = limit * n / (n - 1)^2, and alpha = 1 - I_x(p/2, (n - p - 1)/2). Example, n = 11, limit
    // 5: x = 55/100 = 0.55.
    const double x = limit * n / ((static_cast<double>(n) - 1) * (n - 1));
    try {
        const double ib = static_cast<double>(IncompleteBeta(p / 2.0, (n - p - 1) / 2.0, x));
        // A non-finite result or an exception from the function gives no alpha, which
        // AlphaLevelText shows as N/A.
        if (!std::isfinite(ib)) return std::nullopt;
        return 1 - ib;
    } catch (const Exception&) {
        return std::nullopt;
    }
}

std::string TT2Phase1Model::AlphaLevelText(std::optional<double> alpha, const FormatSettings& fs) {
    if (!alpha) return "Alpha Level = N/A";
    // Fixed notation with 5 decimals.
    return "Alpha Level = " + FloatToStrF(*alpha, FloatFormat::Fixed, 10, 5, fs);
}

namespace {

// Per-batch means (K x p) and row counts of the rows of data.
TZelMatrix batchMeans(const TZelMatrix& data, const std::vector<int32_t>& batchIndex, int32_t k,
                      std::vector<int32_t>& counts) {
    // Rows whose batch index lies outside [0, k) are skipped. A batch with no rows gets NaN means.
    // batchIndex must have an entry for every data row.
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
    // Takes rows 5 to 4 + p, columns 0 to p - 1, of the column statistics and returns the
    // determinant of that p x p block.
    return stats.SubMatrix(5, 4 + p, 0, p - 1).Determinant();
}

}  // namespace

TBatchMeanTest BatchMeanTest(const TZelMatrix& data, const std::vector<int32_t>& batchIndex,
                             int32_t batchCount, double alpha) {
    const int32_t n = data.Rows();
    const int32_t p = data.Cols();
    // K batch means span at most K - 1 directions: with K <= p their covariance is singular,
    // whatever rounding leaves of its smallest pivots.
    if (static_cast<int32_t>(batchIndex.size()) < n || batchCount <= p || p < 1) throw Exception(kBatchSingularityError);
    std::vector<int32_t> counts;
    const TZelMatrix b = batchMeans(data, batchIndex, batchCount, counts);
    TMvBaseline means;
    TStringList names(static_cast<size_t>(p));
    means.Compute(b, names);  // batch means beyond the range of squares: said as such
    try {
        TZelMatrix s = *means.Covariance;
        // The covariance of the batch means is scaled by n/K before inversion.
        s.Scale(static_cast<double>(n) / batchCount);
        s.Invert();
        TBatchMeanTest t;
        for (int32_t g = 0; g < batchCount; ++g) {
            // Per batch, q = (mean_g - grand mean)' S^-1 (mean_g - grand mean).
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
        // Limit = F * 2p(n - 1) / (n(n - p)), where F comes from InverseFDist(alpha, p, n - p).
        t.Limit = f * 2.0 * p * (n - 1.0) / (static_cast<double>(n) * (n - p));
        return t;
    } catch (const Exception&) {
        // Any failure in inversion or in the F quantile is reported as the batch singularity
        // error.
        throw Exception(kBatchSingularityError);
    }
}

TBatchVarianceTest BatchVarianceTest(const TZelMatrix& data, const std::vector<int32_t>& batchIndex,
                                     int32_t batchCount, double alpha) {
    const int32_t n = data.Rows();
    const int32_t p = data.Cols();
    TBatchVarianceTest t;
    // Too few batch indices, no batches, or no variables give an empty result.
    if (static_cast<int32_t>(batchIndex.size()) < n || batchCount < 1 || p < 1) return t;
    std::vector<int32_t> counts;
    const TZelMatrix b = batchMeans(data, batchIndex, batchCount, counts);
    // w holds each row's deviation from its own batch mean; rows outside any batch keep their raw
    // values.
    TZelMatrix w = data;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t g = batchIndex[static_cast<size_t>(i)];
        if (g < 0 || g >= batchCount) continue;
        for (int32_t j = 0; j < p; ++j) w.SetValue(i, j, w.GetValue(i, j) - b.GetValue(g, j));
    }
    const double d = covarianceDeterminant(w);
    // Example, n = 30, K = 3, p = 2: m = 9 and the exponent's divisor is 27 - (3 - 9)/2 = 30.
    const double m = static_cast<double>(n) / batchCount - 1;
    try {
        const double chi = static_cast<double>(InverseChiSquareDist(1 - alpha, m * p));
        t.Limit = std::exp(-chi / (m * batchCount - (p + 1 - m) / 2));
    } catch (const Exception&) {
        // -1 marks a limit that could not be computed; the report prints it as such.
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
        // A ratio at or above the lower limit is not significant; below it the batch variance
        // differs. A missing limit or ratio gives N/A.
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
        // A missing label prints as empty brackets. Batches are numbered from 1.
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
