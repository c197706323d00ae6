/*
 * Computes, for a matrix of numeric columns, per-group counts, means, extremes, standard
 * deviations, skewness, kurtosis, covariances and correlations, then turns them into HTML analysis
 * pages, worklog reports and grid cell texts. ComputeExpStats splits rows into groups with
 * GroupRowsByText and runs ComputeGroupStats once per group. ComputeGroupStats makes two passes
 * over each group's rows: the first finds counts, extremes and means, and the second sums
 * deviations from those means. ExpStatsAnalysisLines ranks correlations through RankCorrelations
 * and tests them with CorrelationSignificant. ExpStatsAnalysisPage, ExpStatsReportLines and the
 * cell functions all read the finished TExpStats and never change it.
 */
#include "univariate/uExpStat_Calc.h"

#include <algorithm>
#include <cmath>

#include "core/zelstats.h"
#include "platform/rtl/AccurateSum.h"
#include "platform/rtl/Stop.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"

namespace korb {

namespace {

// Folds only A to Z, so bytes outside ASCII keep their case and group keys that differ only in
// such letters stay apart.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string lowerText(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = lowerAscii(c);
    return out;
}

// Missing values are held as numbers at or above kExPresentBelow, so one comparison tells a
// present value from a missing one.
bool present(double x) { return x < kExPresentBelow; }

}  // namespace

// Returns nullptr for any index outside Groups instead of throwing.
const TExGroupStats* TExpStats::GetGroup(int index) const {
    if (index < 0 || size_t(index) >= Groups.size()) return nullptr;
    return &Groups[size_t(index)];
}

// rows lists the matrix rows belonging to this group. Counts is p by p, with the diagonal holding
// each variable's own count and cell [i, j] the count of rows where both i and j are present.
// StopPoint is checked once per block of rows in each pass, so a stop request ends the work
// between blocks.
TExGroupStats ComputeGroupStats(const TZelMatrix& data, const std::vector<int32_t>& rows, bool excludeMissing,
                                std::stop_token stop) {
    const int32_t p = data.Cols();
    const size_t pp = size_t(p) * size_t(p);
    TExGroupStats g;
    g.P = p;
    g.Counts.assign(pp, 0);
    // A variable with no present value keeps these starting extremes and kExBlank as its mean.
    // ExpStatsGeneralCells reads those as "no value".
    g.Minimum.assign(size_t(p), kExBlank);
    g.Maximum.assign(size_t(p), -kExBlank);
    g.Mean.assign(size_t(p), kExBlank);
    g.Skewness.assign(size_t(p), 0);
    g.Kurtosis.assign(size_t(p), 0);
    g.Covariance.assign(pp, 0);
    g.StdDev.assign(size_t(p), 0);
    g.Correlation.assign(pp, kExBlank);
    // Row-major index into the p by p matrices.
    auto at = [p](int i, int j) { return size_t(i) * size_t(p) + size_t(j); };

    // With excludeMissing, a row missing any variable is skipped in both passes. incomplete then
    // never becomes true, and every pair count equals the variable counts.
    auto skipRow = [&](const double* x) {
        if (!excludeMissing) return false;
        for (int i = 0; i < p; ++i)
            if (!present(x[i])) return true;
        return false;
    };

    // Sums run in doubles over blocks of rows, each block's sums added into extended totals:
    // nearly the accuracy of extended sums throughout, at the speed of double arithmetic.
    constexpr int kBlockRows = 256;

    // First pass: counts, extremes and the sums of the differences from each variable's first
    // value (exact for data far from zero). A row with a value missing adds to missCount and
    // missSum at [i, j] what it holds of i while j is missing, so that the pair counts and pair
    // sums (x_i over the rows where x_j is present too) are the variable's own less those;
    // complete rows cost nothing per pair.
    std::vector<double> origin(static_cast<size_t>(p), 0), block(static_cast<size_t>(p), 0);
    // missSum and missCount stay empty until the first incomplete row, so complete data never
    // allocates the two p by p tables.
    std::vector<Extended> total(static_cast<size_t>(p), 0), missSum;
    std::vector<int64_t> missCount;
    // held collects, in ascending order, the indices of the variables present in the current row.
    std::vector<int> held(static_cast<size_t>(p));
    bool incomplete = false;
    int inBlock = 0;
    double *first = origin.data(), *sums = block.data(), *low = g.Minimum.data(), *high = g.Maximum.data();
    // Each block's double sums are added into the Extended totals and reset. Every flush is also a
    // point where a stop request is honoured.
    auto flushSums = [&] {
        for (int i = 0; i < p; ++i) {
            total[size_t(i)] += block[size_t(i)];
            block[size_t(i)] = 0;
        }
        inBlock = 0;
        StopPoint(stop);
    };
    for (int32_t r : rows) {
        const double* x = data.RowData(r);
        if (skipRow(x)) continue;
        int count = 0;
        for (int i = 0; i < p; ++i) {
            if (!present(x[i])) continue;
            held[size_t(count++)] = i;
            // The first present value of each variable becomes its origin, so every later value is
            // summed as its difference from that origin.
            if (g.Counts[at(i, i)]++ == 0) first[i] = x[i];
            sums[i] += x[i] - first[i];
            if (x[i] < low[i]) low[i] = x[i];
            if (x[i] > high[i]) high[i] = x[i];
        }
        // inBlock counts the rows taken, not the values, so a block is 256 rows however many of
        // them hold gaps.
        if (++inBlock == kBlockRows) flushSums();
        if (count == p) continue;
        if (!incomplete) {
            incomplete = true;
            missSum.assign(pp, 0);
            missCount.assign(pp, 0);
        }
        // Example: with j missing, a row holding x_i = 14 with origin 10 adds 1 to missCount[i, j]
        // and 4 to missSum[i, j].
        for (int a = 0; a < count; ++a) {
            const int i = held[size_t(a)];
            for (int j = 0; j < p; ++j) {
                if (present(x[j])) continue;
                ++missCount[at(i, j)];
                missSum[at(i, j)] += x[i] - origin[size_t(i)];
            }
        }
    }
    // The last partial block must be flushed before the totals are read.
    flushSums();
    // Each variable is centred on its mean as a centre (see TDoubleCentre); a pair's values of i
    // on i's mean over the pair's rows, as the offset pairShift[i, j] from the variable's own.
    // The deviations are summed over the power of two of each variable's range (see
    // SpreadExponent): their powers stay finite for any finite range, with the roundings the
    // unscaled sums would have.
    std::vector<TDoubleCentre> centre(static_cast<size_t>(p));
    // pairShift exists only when some row was incomplete. In complete data a pair's mean of i is
    // the variable's own mean.
    std::vector<double> pairShift(incomplete ? pp : 0, 0);
    std::vector<int> scale(size_t(p), 0);
    std::vector<double> down(size_t(p), 1);
    for (int i = 0; i < p; ++i) {
        const int64_t n = g.Counts[at(i, i)];
        // own is the mean as an offset from the origin. Example: values 10, 12, 14 give origin 10,
        // total 6, n 3 and own 2.
        const Extended own = n > 0 ? total[size_t(i)] / Extended(n) : 0;
        centre[size_t(i)] = {origin[size_t(i)], double(own)};
        // With fewer than two values the range is 0 or meaningless, so no scaling is applied.
        scale[size_t(i)] = n > 1 ? SpreadExponent(g.Maximum[size_t(i)] - g.Minimum[size_t(i)]) : 0;
        down[size_t(i)] = std::ldexp(1.0, -scale[size_t(i)]);
        for (int j = 0; j < p; ++j) {
            if (j == i) continue;
            // Off-diagonal counts were never touched in the first pass. Here each becomes the
            // variable's count less the rows where the partner was missing.
            const int64_t nij = n - (incomplete ? missCount[at(i, j)] : 0);
            g.Counts[at(i, j)] = nij;
            // Continuing the example, with j missing only on the 14 row: nij = 2, the pair's mean
            // offset is (6 - 4) / 2 = 1, so pairShift[i, j] = (1 - 2) * down.
            if (incomplete && nij > 0)
                pairShift[at(i, j)] = double((total[size_t(i)] - missSum[at(i, j)]) / Extended(nij) - own) * down[size_t(i)];
        }
    }

    // Second pass: sums of the powers of each variable's deviations d; per pair the cross
    // products (and, with missing values, the pair's own sums of d and d^2). The exact means and
    // central sums follow by the corrected two-pass formulas.
    std::vector<Extended> s1(size_t(p), 0), s2(size_t(p), 0), s3(size_t(p), 0), s4(size_t(p), 0);
    std::vector<double> b1(size_t(p), 0), b2(size_t(p), 0), b3(size_t(p), 0), b4(size_t(p), 0);
    // The pair tables are sized only when incomplete, so flushBlock's loop over blockS1 does
    // nothing for complete data.
    std::vector<Extended> cross(pp, 0), pairS1(incomplete ? pp : 0, 0), pairS2(incomplete ? pp : 0, 0);
    std::vector<double> blockCross(pp, 0), blockS1(incomplete ? pp : 0, 0), blockS2(incomplete ? pp : 0, 0);
    std::vector<double> dev(size_t(p), 0);
    auto flushBlock = [&] {
        for (int i = 0; i < p; ++i) {
            s1[size_t(i)] += b1[size_t(i)], s2[size_t(i)] += b2[size_t(i)];
            s3[size_t(i)] += b3[size_t(i)], s4[size_t(i)] += b4[size_t(i)];
            b1[size_t(i)] = b2[size_t(i)] = b3[size_t(i)] = b4[size_t(i)] = 0;
        }
        for (size_t k = 0; k < pp; ++k) {
            cross[k] += blockCross[k];
            blockCross[k] = 0;
        }
        for (size_t k = 0; k < blockS1.size(); ++k) {
            pairS1[k] += blockS1[k];
            pairS2[k] += blockS2[k];
            blockS1[k] = blockS2[k] = 0;
        }
        inBlock = 0;
        StopPoint(stop);
    };
    const TDoubleCentre* centres = centre.data();
    const double* downs = down.data();
    double *sum1 = b1.data(), *sum2 = b2.data(), *sum3 = b3.data(), *sum4 = b4.data(), *devs = dev.data();
    for (int32_t r : rows) {
        const double* x = data.RowData(r);
        if (skipRow(x)) continue;
        int count = 0;
        for (int i = 0; i < p; ++i) {
            if (!present(x[i])) continue;
            held[size_t(count++)] = i;
            // d is the scaled deviation from the mean found in the first pass, so its sums are
            // near zero and lose little to cancellation.
            const double d = centres[i].Deviation(x[i]) * downs[i], d2 = d * d;
            devs[i] = d;
            sum1[i] += d;
            sum2[i] += d2;
            sum3[i] += d2 * d;
            sum4[i] += d2 * d2;
        }
        // Without incomplete rows every row holds all p values, so devs is fully set and only the
        // upper triangle j > i is summed.
        if (!incomplete) {
            for (int i = 0; i < p; ++i) {
                double* row = &blockCross[at(i, 0)];
                const double di = devs[i];
                for (int j = i + 1; j < p; ++j) row[j] += di * devs[j];
            }
        } else {
            // held is ascending, so a is always before b and cross again fills only cells with i <
            // j.
            for (int a = 0; a < count; ++a) {
                const int i = held[size_t(a)];
                for (int b = a + 1; b < count; ++b) {
                    const int j = held[size_t(b)];
                    // Shifting by pairShift measures each value from the pair's own mean of that
                    // variable, not from the variable's overall mean.
                    const double di = dev[size_t(i)] - pairShift[at(i, j)];
                    const double dj = dev[size_t(j)] - pairShift[at(j, i)];
                    blockS1[at(i, j)] += di;
                    blockS1[at(j, i)] += dj;
                    blockS2[at(i, j)] += di * di;
                    blockS2[at(j, i)] += dj * dj;
                    blockCross[at(i, j)] += di * dj;
                }
            }
        }
        if (++inBlock == kBlockRows) flushBlock();
    }
    // Flushes the last partial block of the second pass.
    flushBlock();

    std::vector<Extended> ss(size_t(p), 0);
    for (int i = 0; i < p; ++i) {
        const Extended n = Extended(g.Counts[at(i, i)]);
        ss[size_t(i)] = CentralSum2(n, s1[size_t(i)], s2[size_t(i)]);
        // s1 / n is the small residual mean of the scaled deviations. ldexp returns it to data
        // units before it is added to the first-pass mean.
        if (n > 0)
            g.Mean[size_t(i)] = double(centre[size_t(i)].Origin +
                                       (Extended(centre[size_t(i)].Offset) + std::ldexp(s1[size_t(i)], scale[size_t(i)]) / n));
    }
    // The centred sum of squares of i over the pair's rows, and the centred cross product.
    auto pairSquares = [&](int i, int j) {
        // Without incomplete rows a pair's rows are all of the variable's rows, so its own sum of
        // squares serves.
        if (!incomplete) return ss[size_t(i)];
        return CentralSum2(Extended(g.Counts[at(i, j)]), pairS1[at(i, j)], pairS2[at(i, j)]);
    };
    auto pairCross = [&](int i, int j) {
        const Extended nij = Extended(g.Counts[at(i, j)]);
        if (!incomplete) return CentralCross(nij, s1[size_t(i)], s1[size_t(j)], cross[at(i, j)]);
        return CentralCross(nij, pairS1[at(i, j)], pairS1[at(j, i)], cross[at(i, j)]);
    };
    // Sums over 2^(scale i + scale j) back to the data's units.
    auto unscaled = [&](Extended v, int i, int j) { return std::ldexp(v, scale[size_t(i)] + scale[size_t(j)]); };
    // A variance or covariance into both cells; one that is not 0 but that no double holds (it
    // would read as 0) is marked to be said in words.
    auto putCovariance = [&](int i, int j, Extended v) {
        // The cell is written at both [i, j] and [j, i], so the matrix stays symmetric.
        // CovBelowRange is allocated only when the first such value appears.
        const double held = double(v);
        g.Covariance[at(i, j)] = g.Covariance[at(j, i)] = held;
        if (held == 0 && v != 0) {
            if (g.CovBelowRange.empty()) g.CovBelowRange.assign(pp, 0);
            g.CovBelowRange[at(i, j)] = g.CovBelowRange[at(j, i)] = 1;
        }
    };
    // Covariances are written only from a variable with n > 1 and nonzero spread. For any other
    // variable the Covariance cells keep their starting 0.
    for (int i = 0; i < p; ++i) {
        const Extended n = Extended(g.Counts[at(i, i)]);
        if (n > 1 && ss[size_t(i)] != 0) {
            // Skewness and kurtosis do not change with the scale: from the scaled sums.
            const Extended v = ss[size_t(i)] / (n - 1), sd = std::sqrt(v);
            const Extended m3 = CentralSum3(n, s1[size_t(i)], s2[size_t(i)], s3[size_t(i)]);
            const Extended m4 = CentralSum4(n, s1[size_t(i)], s2[size_t(i)], s3[size_t(i)], s4[size_t(i)]);
            putCovariance(i, i, unscaled(v, i, i));
            g.StdDev[size_t(i)] = RootOfExtended(unscaled(v, i, i));
            // Skewness is the third central sum over sd cubed, times n / ((n - 1)(n - 2)).
            g.Skewness[size_t(i)] = double(m3 / (sd * sd * sd) * n / ((n - 1) * (n - 2)));
            // Excess kurtosis: the fourth central sum over the squared variance, times n(n + 1) /
            // ((n - 1)(n - 2)(n - 3)), less 3(n - 1)^2 / ((n - 2)(n - 3)).
            g.Kurtosis[size_t(i)] = double(m4 / (v * v) * n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) -
                                           3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3)));
            // A pair needs at least two shared rows for a covariance with nij - 1 in the
            // denominator.
            for (int j = i + 1; j < p; ++j) {
                const int64_t nij = g.Counts[at(i, j)];
                if (nij >= 2) putCovariance(i, j, unscaled(pairCross(i, j) / Extended(nij - 1), i, j));
            }
        }
        // The factors divide by n - 2 and n - 3: fewer values have no skewness or kurtosis.
        if (n < 3) g.Skewness[size_t(i)] = kExBlank;
        if (n < 4) g.Kurtosis[size_t(i)] = kExBlank;
        // Correlation is taken from the scaled sums, where the 2^(scale i + scale j) factors
        // cancel between the cross product and the root of the squares. Only the 1e-30 test needs
        // data units.
        for (int j = i + 1; j < p; ++j) {
            const Extended ui = pairSquares(i, j), uj = pairSquares(j, i);
            // A pair where either side has no spread over its shared rows keeps kExBlank, shown as
            // "N/A".
            if (unscaled(ui, i, i) > 1e-30L && unscaled(uj, j, j) > 1e-30L)
                g.Correlation[at(i, j)] = g.Correlation[at(j, i)] = double(pairCross(i, j) / std::sqrt(ui * uj));
        }
    }
    return g;
}

// texts is indexed by row. Rows with empty text belong to no group.
std::vector<TExGroupRows> GroupRowsByText(const std::vector<std::string>& texts, std::stop_token stop) {
    std::vector<TExGroupRows> groups;
    std::vector<std::string> keys;
    for (size_t r = 0; r < texts.size(); ++r) {
        if (r % 4096 == 0) StopPoint(stop);
        // Groups are matched without regard to ASCII case. Each group keeps the spelling of its
        // first row and the order of first appearance. Finding a key is a linear search over the
        // groups seen so far.
        if (texts[r].empty()) continue;
        const std::string key = lowerText(texts[r]);
        size_t g = 0;
        while (g < keys.size() && keys[g] != key) ++g;
        if (g == keys.size()) {
            keys.push_back(key);
            groups.push_back({texts[r], {}});
        }
        // Rows are appended in increasing order, which is the order the passes in
        // ComputeGroupStats visit them.
        groups[g].Rows.push_back(int32_t(r));
    }
    return groups;
}

TExpStats ComputeExpStats(const TZelMatrix& data, const std::vector<std::string>& names,
                          const std::vector<int32_t>& fieldTypes, const std::string& groupField,
                          const std::vector<std::string>& groupTexts, bool excludeMissing, std::stop_token stop) {
    TExpStats stats(data.Cols());
    stats.VariableNames = names;
    stats.FieldTypes = fieldTypes;
    // Without grouping texts all rows form one group, and GroupField is left as constructed, which
    // the report code reads as ungrouped.
    if (groupTexts.empty()) {
        std::vector<int32_t> all(size_t(data.Rows()));
        for (int32_t r = 0; r < data.Rows(); ++r) all[size_t(r)] = r;
        stats.Groups.push_back(ComputeGroupStats(data, all, excludeMissing, stop));
        return stats;
    }
    // If every grouping text is empty, no group is produced and Groups stays empty.
    stats.GroupField = groupField;
    for (const TExGroupRows& gr : GroupRowsByText(groupTexts, stop)) {
        stats.Groups.push_back(ComputeGroupStats(data, gr.Rows, excludeMissing, stop));
        stats.Groups.back().GroupValue = gr.Value;
    }
    return stats;
}

// Two-sided test of a correlation r over n values at level alpha, with alpha halved for the
// InverseTDist lookup. Example: r = 0.6 and n = 11 give t = 0.6 * sqrt(9 / 0.64) = 2.25.
bool CorrelationSignificant(double r, int64_t n, double alpha) {
    if (n < 3 || !std::isfinite(r)) return false;
    const double ar = std::fabs(r);
    // A perfect correlation would divide by 1 - r^2 = 0 below, so it is counted as significant
    // directly.
    if (ar >= 1) return true;
    const double t = ar * std::sqrt(double(n - 2) / (1 - r * r));
    const double crit = std::fabs(double(InverseTDist(alpha / 2, double(n - 1))));
    return t >= crit;
}

// Uses the pair's shared row count. The analysis table instead passes the smaller of the two
// variables' own counts.
bool GridCorrelationSignificant(const TExGroupStats& g, int i, int j, double alpha) {
    if (i == j || g.Corr(i, j) == kExBlank) return false;
    return CorrelationSignificant(g.Corr(i, j), g.Count(i, j), alpha);
}

// top is kept sorted by falling magnitude and has a fixed length. A new entry goes before the
// first entry of strictly smaller magnitude, and the last entry drops off. Example: magnitudes
// 0.9, 0.5, 0.3 become 0.9, 0.7, 0.5 when 0.7 is inserted. An entry that beats none is discarded,
// and ties stay in insertion order.
void InsertTopCorrelation(std::vector<TTopCorrelation>& top, double r, int32_t i, int32_t j) {
    const double ar = std::fabs(r);
    for (size_t k = 0; k < top.size(); ++k) {
        if (std::fabs(top[k].R) < ar) {
            for (size_t m = top.size() - 1; m > k; --m) top[m] = top[m - 1];
            top[k] = {r, i, j};
            return;
        }
    }
}

std::vector<TTopCorrelation> RankCorrelations(const TExGroupStats& g) {
    // p * p default entries are more than the p(p - 1) / 2 pairs. Slots no pair reaches keep their
    // default value, and the analysis loop filters them by magnitude.
    std::vector<TTopCorrelation> top(size_t(g.P) * size_t(g.P));
    for (int i = 0; i < g.P; ++i)
        for (int j = i + 1; j < g.P; ++j)
            if (g.Corr(i, j) != kExBlank) InsertTopCorrelation(top, g.Corr(i, j), i, j);
    return top;
}

namespace {

// The texts are shown verbatim in the analysis HTML, with line breaks embedded.
const char* const kZeroVarianceText =
    "A variable with a zero variance indicates that all the \r\nvalues for the variable are equal or are all "
    "missing. If the variable is \r\nidentified in the following section (Blank Variable Warning), then all "
    "the\r\n values are missing. If this is unexpected, check data source for possible\r\n error.";
const char* const kBlankVariableText =
    "A blank variable is a variable in which all records \r\nare empty. Possible causes are electronic transfer "
    "or data import \r\nproblems. Verify that all values should be missing.";
const char* const kOutlierText =
    "Outliers and extreme values are observations beyond the \r\nexpected range of values. Outliers are "
    "observations with values that are\r\n more than 4 and less than 6 standard deviations away from the mean. "
    "\r\nOutliers and extreme values can be influential and significantly affect \r\nstatistical modeling "
    "results. Outliers and extreme values should be \r\nthoroughly evaluated to determine if they should be "
    "removed from \r\nconsideration.";
// Windows-1252: \x96 is the en dash of "-1.0".
const char* const kCorrelationText =
    "The following table summarizes the %s\r\nlinear correlations greater than %g. A linear correlation "
    "coefficient measures \r\nthe amount of agreement between two variables. Large absolute numbers \r\nclose "
    "to 1.0 indicate a strong linear relationship while small absolute \r\nnumbers near 0.0 indicate a weak or "
    "no linear relationship. A absolute \r\nlinear correlation coefficient between 0.65 and 1.0 indicate a "
    "strong \r\nrelationship, 0.35 and 0.65 is a moderate relationship, and less than \r\n0.35 is a weak "
    "relationship. Correlation coefficients very close to 1.0 \r\n(e.g., &gt;0.999) are an indicator of potential "
    "collinearity. A correlation \r\ncoefficient equal to 1.0 or \x96" "1.0 indicates a perfect linear "
    "relationship.\r\n Variables with a perfect correlation are redundant and only one of the \r\nvariables "
    "needs to be considered in the analysis.";

// "<br>"-joined escaped names.
std::string nameList(const TExpStats& stats, const std::vector<int>& which) {
    // The indices in which must be valid positions in VariableNames.
    std::string s;
    for (size_t k = 0; k < which.size(); ++k) {
        if (k > 0) s += "<br>";
        s += HtmlEscape(stats.VariableNames[size_t(which[k])]);
    }
    return s;
}

}  // namespace

// Builds the data-quality and correlation sections for one group. o.Report picks the heading
// level, and o.FormatCorr, when set, replaces the fixed four-decimal correlation format.
std::vector<std::string> ExpStatsAnalysisLines(const TExpStats& stats, const TExGroupStats& g,
                                               const TExAnalysisOptions& o, const FormatSettings& fs) {
    std::vector<std::string> lines;
    // The report nests these headings under its own H2 section titles, so it uses H2 where the
    // screen page uses H1.
    auto top = [&](const char* text) {
        lines.push_back(o.Report ? HtmlH2(text) : HtmlH1(text));
        if (!o.AfterTopHeading.empty()) lines.push_back(o.AfterTopHeading);
    };
    auto block = [&](const char* title, const char* description, const std::vector<int>& which) {
        lines.push_back(HtmlH3(title));
        lines.push_back(std::string("<p><b>Description:</b> ") + description + "</p>");
        lines.push_back("<blockquote>");
        lines.push_back("<p>");
        lines.push_back(which.empty() ? std::string("none found") : nameList(stats, which));
        lines.push_back("</p>");
        lines.push_back("</blockquote>");
    };

    const int p = g.P;
    std::vector<int> zeroVar, blank, outliers, extremes;
    for (int i = 0; i < p; ++i) {
        // Variables with one value or none keep a StdDev of 0, so blank variables are listed here
        // as well.
        if (g.StdDev[size_t(i)] == 0) zeroVar.push_back(i);
        if (g.Count(i, i) == 0) blank.push_back(i);
        const double m = g.Mean[size_t(i)], s = g.StdDev[size_t(i)];
        const double lo = g.Minimum[size_t(i)], hi = g.Maximum[size_t(i)];
        // Outliers lie between 4 and 6 standard deviations from the mean, on either side. Example:
        // mean 50 and sd 5 make a minimum of 25 (5 sd below) an outlier.
        if ((m - 6 * s < lo && lo < m - 4 * s) || (m + 4 * s < hi && hi < m + 6 * s)) outliers.push_back(i);
        // Beyond 6 standard deviations counts as extreme. With the example above, a minimum of 15
        // (7 sd below) is extreme.
        if (lo < m - 6 * s || hi > m + 6 * s) extremes.push_back(i);
    }

    top("Potential Data Quality Issues");
    block("Zero Variance Warnings", kZeroVarianceText, zeroVar);
    block("Blank Variable Warnings", kBlankVariableText, blank);
    lines.push_back(HtmlH3("Outliers and Extreme Values"));
    lines.push_back(std::string("<p><b>Description:</b> ") + kOutlierText + "</p>");
    lines.push_back("<blockquote>");
    lines.push_back("<p><strong>Outliers</strong><br>");
    lines.push_back(outliers.empty() ? std::string("none found</p>") : nameList(stats, outliers) + "</p>");
    lines.push_back("<p><strong>Extreme Values</strong><br>");
    lines.push_back(extremes.empty() ? std::string("none found</p>") : nameList(stats, extremes) + "</p>");
    lines.push_back("</blockquote>");

    top("Special Data Relationships");
    lines.push_back(HtmlH3("Significant Correlations"));
    // The %s takes "significant " or nothing, and %g takes the tolerance.
    lines.push_back("<p><b>Information:</b> " +
                    Format(LocalDecimals(kCorrelationText, fs), {o.Significant ? "significant " : "", o.Tolerance},
                           fs) +
                    "</p>");
    lines.push_back(HtmlTableStart(true, true));
    lines.push_back("<tr>" + HtmlTH("#", haCenter) + HtmlTH("Variable 1", haCenter) + HtmlTH("Variable 2", haCenter) +
                    HtmlTH("Corr", haCenter) + "</tr>");
    const std::vector<TTopCorrelation> ranking = RankCorrelations(g);
    bool any = false;
    for (size_t k = 0; k < ranking.size(); ++k) {
        const TTopCorrelation& e = ranking[k];
        const double ar = std::fabs(e.R);
        // The significance test here uses the smaller of the two variables' counts, not the pair's
        // shared count.
        const int64_t n = std::min(g.Count(e.I, e.I), g.Count(e.J, e.J));
        const bool sig = CorrelationSignificant(e.R, n, o.Alpha);
        // A row is shown only when its magnitude exceeds the tolerance (and 1e-30). When
        // o.Significant is set it must also pass the test.
        if (!((sig || !o.Significant) && ar > 1e-30 && ar > o.Tolerance)) continue;
        any = true;
        // The rank is the pair's place in the full ranking, so the numbers shown can skip filtered
        // pairs. The star marks significance only when all pairs are listed.
        const std::string rank = Format("%d", {int64_t(k + 1)}, fs) + (sig && !o.Significant ? "*" : "");
        const std::string r = o.FormatCorr ? o.FormatCorr(e.R) : Format("%.4f", {e.R}, fs);
        lines.push_back("<tr>" + HtmlTD(rank, haCenter) + HtmlTD(HtmlEscape(stats.VariableNames[size_t(e.I)]), haLeft) +
                        HtmlTD(HtmlEscape(stats.VariableNames[size_t(e.J)]), haLeft) + HtmlTD(r, haRight) + "</tr>");
    }
    if (!any) lines.push_back("<tr>" + HtmlTD("none found", haLeft) + "</tr>");
    lines.push_back("</table>");
    // The footnote appears only when the starred rank numbers can appear.
    if (!o.Significant) lines.push_back("<P>* - Significant correlations</P>");
    return lines;
}

// Builds the screen's analysis page: one section per group, each under its group value when
// grouped, all wrapped in one HTML header and footer.
std::vector<std::string> ExpStatsAnalysisPage(const TExpStats& stats, const TExAnalysisOptions& options,
                                              const FormatSettings& fs) {
    TExAnalysisOptions o = options;
    o.Report = false;
    // After each top heading, the closing font tag is inserted through AfterTopHeading.
    o.AfterTopHeading = "</FONT>";
    std::vector<std::string> lines{HtmlHeader(), "<FONT FACE=\"Arial\">"};
    const bool grouped = !stats.GroupField.empty();
    for (size_t k = 0; k < stats.Groups.size(); ++k) {
        if (grouped) {
            // A horizontal rule separates groups, starting from the second.
            if (k > 0) lines.push_back("<hr noshade color=\"#000000\">");
            lines.push_back("<h1>Group Value: " + HtmlEscape(stats.Groups[k].GroupValue) + "</h1>");
        }
        for (std::string& l : ExpStatsAnalysisLines(stats, stats.Groups[k], o, fs)) lines.push_back(std::move(l));
    }
    lines.push_back(HtmlFooter());
    return lines;
}

}  // namespace korb

namespace korb {

namespace {

// Holds references to the statistics, options, format settings and the output lines, and appends
// to those lines. It must not outlive the call that creates it.
struct ReportWriter {
    const TExpStats& stats;
    const TExReportOptions& o;
    const FormatSettings& fs;
    std::vector<std::string>& lines;

    // Non-finite values are written in words. With SpecifyDecimals the given number of decimals is
    // fixed; otherwise general format uses precision significant digits.
    std::string number(double v, int precision, int decimals) const {
        if (!std::isfinite(v)) return NonFiniteInWords(v);
        return o.SpecifyDecimals ? FloatToStrF(v, FloatFormat::Fixed, precision, decimals, fs)
                                 : FloatToStrF(v, FloatFormat::General, precision, 0, fs);
    }
    std::string general8(double v) const {
        return std::isfinite(v) ? FloatToStrF(v, FloatFormat::General, 8, 0, fs) : NonFiniteInWords(v);
    }
    // Mean and extremes of a DateTime variable read as dates, as the screen's grid shows them.
    std::string location(int i, double v) const {
        return stats.IsDate(i) && std::isfinite(v) ? FormatDateTime("c", v, fs) : general8(v);
    }
    std::string name(int i) const { return HtmlEscape(stats.VariableNames[size_t(i)]); }

    // General statistics table: one row per variable. Mean and extremes are left empty when the
    // variable has no values, and skewness and kurtosis when they are kExBlank.
    void general(const TExGroupStats& g) const {
        lines.push_back(HtmlTableStart(true, true));
        std::string head = "<tr>";
        for (const char* h : {"Variable", "N", "Mean", "Minimum", "Maximum", "Std Dev", "Skewness", "Kurtosis"})
            head += HtmlTH(h, haCenter);
        lines.push_back(head + "</tr>");
        for (int i = 0; i < g.P; ++i) {
            const size_t k = size_t(i);
            const bool has = g.Count(i, i) > 0;
            std::string row = "<tr>" + HtmlTH(name(i), haRight) + HtmlTD(IntToStr(g.Count(i, i)), haLeft);
            row += HtmlTD(has ? location(i, g.Mean[k]) : "", haLeft) + HtmlTD(has ? location(i, g.Minimum[k]) : "", haLeft) +
                   HtmlTD(has ? location(i, g.Maximum[k]) : "", haLeft);
            row += HtmlTD(number(g.StdDev[k], 8, o.VarDecimals), haLeft);
            row += HtmlTD(g.Skewness[k] == kExBlank ? "" : number(g.Skewness[k], 8, o.SkewDecimals), haLeft);
            row += HtmlTD(g.Kurtosis[k] == kExBlank ? "" : number(g.Kurtosis[k], 8, o.SkewDecimals), haLeft);
            lines.push_back(row + "</tr>");
        }
        lines.push_back("</table>");
    }

    // Writes a p by p table with variable names as column and row headers. cell(i, j) supplies
    // each cell's text.
    template <class Cell>
    void matrix(const TExGroupStats& g, Cell cell) const {
        lines.push_back(HtmlTableStart(true, true));
        std::string head = "<tr>" + HtmlTH("&nbsp;", haCenter);
        for (int j = 0; j < g.P; ++j) head += HtmlTH(name(j), haCenter);
        lines.push_back(head + "</tr>");
        for (int i = 0; i < g.P; ++i) {
            std::string row = "<tr>" + HtmlTH(name(i), haRight);
            for (int j = 0; j < g.P; ++j) row += HtmlTD(cell(i, j), haLeft);
            lines.push_back(row + "</tr>");
        }
        lines.push_back("</table>");
    }

    // Covariances too small for a double are written as the kExBelowRange text rather than as 0.
    void varCovar(const TExGroupStats& g) const {
        matrix(g, [&](int i, int j) {
            return g.CovTooSmall(i, j) ? std::string(kExBelowRange) : number(g.Cov(i, j), 12, o.VarDecimals);
        });
    }
    void correlation(const TExGroupStats& g) const {
        matrix(g, [&](int i, int j) -> std::string {
            // The diagonal is always shown as 1.0, even for a variable whose correlations are
            // blank.
            if (i == j) return LocalDecimals("1.0", fs);
            if (g.Corr(i, j) == kExBlank) return "N/A";
            return number(g.Corr(i, j), 12, o.CorrDecimals);
        });
    }
    // Passes the report's alpha, tolerance and filter through, and makes correlations follow the
    // report's decimal settings through FormatCorr.
    void analysis(const TExGroupStats& g) const {
        TExAnalysisOptions a;
        a.Alpha = o.Alpha;
        a.Tolerance = o.Tolerance;
        a.Significant = o.Significant;
        a.Report = true;
        // The lambda captures this and is used only within the ExpStatsAnalysisLines call below.
        a.FormatCorr = [this](double r) { return number(r, 8, o.CorrDecimals); };
        for (std::string& l : ExpStatsAnalysisLines(stats, g, a, fs)) lines.push_back(std::move(l));
    }
};

}  // namespace

// Writes the enabled sections in a fixed order: general statistics, covariance, correlation,
// analysis.
std::vector<std::string> ExpStatsReportLines(const TExpStats& stats, const TExReportOptions& o,
                                             const FormatSettings& fs) {
    std::vector<std::string> lines{HtmlHeader()};
    const ReportWriter w{stats, o, fs, lines};
    const bool grouped = !stats.GroupField.empty();
    using Section = void (ReportWriter::*)(const TExGroupStats&) const;
    struct Entry {
        bool on;
        const char* title;  // none for the analysis
        Section write;
    };
    // Each entry pairs an option flag and title with the ReportWriter member that writes its body.
    const Entry sections[] = {{o.GeneralStatistics, "General Statistics", &ReportWriter::general},
                              {o.VarCovar, "Variance / Covariance Matrix", &ReportWriter::varCovar},
                              {o.Correlation, "Correlation Matrix", &ReportWriter::correlation},
                              {o.Analysis, nullptr, &ReportWriter::analysis}};
    // With KeepTogether, output is group by group, each group's heading followed by all its
    // sections.
    if (grouped && o.KeepTogether) {
        for (const TExGroupStats& g : stats.Groups) {
            lines.push_back(HtmlH1("Group: " + HtmlEscape(g.GroupValue)));
            for (const Entry& s : sections) {
                if (!s.on) continue;
                if (s.title) lines.push_back(HtmlH2(s.title));
                (w.*s.write)(g);
            }
        }
    } else {
        // Otherwise output is section by section, each section heading followed by every group's
        // table.
        for (const Entry& s : sections) {
            if (!s.on) continue;
            if (s.title) lines.push_back(HtmlH2(s.title));
            for (const TExGroupStats& g : stats.Groups) {
                if (grouped) lines.push_back(HtmlH2("Group: " + HtmlEscape(g.GroupValue)));
                (w.*s.write)(g);
            }
        }
    }
    lines.push_back(HtmlFooter());
    return lines;
}

}  // namespace korb

namespace korb {

namespace {

// Grid cells show six significant digits, with non-finite values in words.
std::string general6(double v, const FormatSettings& fs) {
    return std::isfinite(v) ? FloatToStrF(v, FloatFormat::General, 6, 0, fs) : NonFiniteInWords(v);
}

}  // namespace

// Returns seven texts for row i of the statistics grid: count, mean, minimum, maximum, standard
// deviation, skewness and kurtosis.
std::vector<std::string> ExpStatsGeneralCells(const TExpStats& stats, const TExGroupStats& g, int i,
                                              const FormatSettings& fs) {
    const size_t k = size_t(i);
    const bool date = stats.IsDate(i);
    auto value = [&](double v, bool exists) {
        if (!exists) return std::string();
        return date ? FormatDateTime("c", v, fs) : general6(v, fs);
    };
    auto moment = [&](double v) { return v == kExBlank ? std::string() : general6(v, fs); };
    // A mean or extreme is shown only when it differs from its starting value. Minimum and mean
    // start at kExBlank, maximum at its negative, so each is compared against the matching bound.
    return {IntToStr(g.Count(i, i)),
            value(g.Mean[k], g.Mean[k] < kExPresentBelow),
            value(g.Minimum[k], g.Minimum[k] < kExPresentBelow),
            value(g.Maximum[k], g.Maximum[k] > -kExPresentBelow),
            general6(g.StdDev[k], fs),
            moment(g.Skewness[k]),
            moment(g.Kurtosis[k])};
}

// Same rule as the report, with the grid's six digits.
std::string ExpStatsCovCell(const TExGroupStats& g, int i, int j, const FormatSettings& fs) {
    return g.CovTooSmall(i, j) ? std::string(kExBelowRange) : general6(g.Cov(i, j), fs);
}

// Same cells as the report's correlation matrix, with the grid's six digits.
std::string ExpStatsCorrCell(const TExGroupStats& g, int i, int j, const FormatSettings& fs) {
    if (i == j) return LocalDecimals("1.0", fs);
    if (g.Corr(i, j) == kExBlank) return "N/A";
    return general6(g.Corr(i, j), fs);
}

}  // namespace korb
