/*
 * Builds the matrix a principal-component decomposition starts from, either from a blank-free data
 * matrix or from a stored baseline covariance, and turns the decomposition back into scores,
 * control limits, ellipse points and the texts of the grid, report and hints. The eigen result
 * used throughout holds the eigenvalues in row 0 and, in rows 1 to p, the loading of each variable
 * on the component of that column. Moments are summed in blocks of rows: each block in double, the
 * blocks added in long double, after centring on the first row and dividing each column by a power
 * of two. ComponentScores standardises only for the correlation source, so it must be given the
 * same eigen source the matrix was built with. The report, grid and hint functions only format,
 * recomputing percentages from row 0 each time.
 */
#include "multivariate/uPrComp_Model.h"

#include "core/zelstats.h"
#include "platform/rtl/AccurateSum.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Parallel.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Stop.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korb {

namespace {

// Rows per block. Each block's sums stay in double and are added to long double totals, and stop
// requests are checked once per block.
constexpr int32_t kBlockRows = 256;
// Scores use more threads only when each gets at least this many multiply-adds.
constexpr int64_t kRowsTimesPerThread = 50'000'000;
// Upper bound on scoring threads, whatever the core count.
constexpr int64_t kMaxThreads = 8;

std::string fixedText(double v, int precision, int digits, const FormatSettings& fs) {
    return FloatToStrF(v, FloatFormat::Fixed, precision, digits, fs);
}

// Adds the products of one centred row into the upper triangle of acc (p x p, row-major).
// The inner loop updates distinct elements, so it vectorises without reassociating sums.
__attribute__((target_clones("avx2", "default")))
void addOuterProduct(const double* __restrict centred, int32_t p, double* __restrict acc) {
    // Only j >= i is written; the lower half of acc stays zero, and the caller mirrors the upper
    // triangle.
    for (int32_t i = 0; i < p; ++i) {
        const double xi = centred[i];
        double* row = acc + static_cast<size_t>(i) * p;
        for (int32_t j = i; j < p; ++j) row[j] += xi * centred[j];
    }
}

// Four rows of scores at a time: z holds four rows of p (standardised) values, e the loadings
// with row j = variable j and its columns padded with zeros to `stride` (a multiple of 8). Each
// output is summed over j from 0 upward, as a plain row times matrix would, so blocking changes
// no result; the 4 x 8 accumulators stay in registers while e streams past.
using v4d = double __attribute__((vector_size(32)));

// Needs stride to be a multiple of 8, the padding columns of e to be zero and z to hold four full
// rows; out gets four rows of stride values, with zeros past column p.
__attribute__((target_clones("avx2", "default")))
void fourRowsTimesMatrix(const double* __restrict z, const double* __restrict e, int32_t p, int32_t stride,
                         double* __restrict out) {
    const double* z0 = z;
    const double* z1 = z + p;
    const double* z2 = z + 2 * static_cast<size_t>(p);
    const double* z3 = z + 3 * static_cast<size_t>(p);
    // Each pass yields eight output columns for all four rows. For example, p = 10 gives stride
    // 16: two passes, and columns 10 to 15 come out zero because e's padding is zero.
    for (int32_t c = 0; c < stride; c += 8) {
        v4d a00 = {}, a01 = {}, a10 = {}, a11 = {}, a20 = {}, a21 = {}, a30 = {}, a31 = {};
        for (int32_t j = 0; j < p; ++j) {
            const double* ej = e + static_cast<size_t>(j) * stride + c;
            v4d e0, e1;
            // Loads through memcpy, since ej need not be aligned to the vector's size.
            std::memcpy(&e0, ej, sizeof e0);
            std::memcpy(&e1, ej + 4, sizeof e1);
            // Each row's j-th value is broadcast across a vector, so one multiply covers four
            // output columns.
            const v4d x0 = {z0[j], z0[j], z0[j], z0[j]};
            const v4d x1 = {z1[j], z1[j], z1[j], z1[j]};
            const v4d x2 = {z2[j], z2[j], z2[j], z2[j]};
            const v4d x3 = {z3[j], z3[j], z3[j], z3[j]};
            a00 += x0 * e0;
            a01 += x0 * e1;
            a10 += x1 * e0;
            a11 += x1 * e1;
            a20 += x2 * e0;
            a21 += x2 * e1;
            a30 += x3 * e0;
            a31 += x3 * e1;
        }
        const v4d* rows[4][2] = {{&a00, &a01}, {&a10, &a11}, {&a20, &a21}, {&a30, &a31}};
        for (int r = 0; r < 4; ++r) {
            double* o = out + static_cast<size_t>(r) * stride + c;
            // Stores through memcpy for the same alignment reason as the loads.
            std::memcpy(o, rows[r][0], sizeof(v4d));
            std::memcpy(o + 4, rows[r][1], sizeof(v4d));
        }
    }
}

// Collects every variable whose diagonal entry is below 1e-30, in matrix order, and throws once
// naming all of them, e.g. "(A, C)". names needs at least cov.Rows() entries.
void zeroVarianceCheck(const TZelMatrix& cov, const std::vector<std::string>& names) {
    std::string zero;
    for (int32_t i = 0; i < cov.Rows(); ++i) {
        if (cov.GetValue(i, i) < 1e-30) {
            if (!zero.empty()) zero += ", ";
            zero += names[static_cast<size_t>(i)];
        }
    }
    if (!zero.empty())
        throw Exception("Eigenvalues cannot be computed due to a zero variance (" + zero + ").");
}

// A covariance matrix of variables whose spread is beyond 1e154 has no double for its entries.
void requireFiniteCovariance(const TZelMatrix& cov, const std::vector<std::string>& names) {
    std::string large;
    for (int32_t i = 0; i < cov.Rows(); ++i) {
        // An infinite or NaN variance adds the variable to the list.
        if (std::isfinite(cov.GetValue(i, i))) continue;
        if (!large.empty()) large += ", ";
        large += names[static_cast<size_t>(i)];
    }
    if (!large.empty())
        throw Exception("Eigenvalues of the covariance matrix cannot be computed: the variances of " + large +
                        " are beyond the range of numbers. Use the correlation matrix.");
}

// Divides by the product of the two square roots rather than the root of the product, so huge
// variances do not overflow. Because of this, a covariance whose entries are divided by 2^(si+sj)
// gives the same correlation: the powers of two cancel.
TZelMatrix toCorrelation(const TZelMatrix& s) {
    const int32_t p = s.Rows();
    TZelMatrix m(p, p);
    for (int32_t i = 0; i < p; ++i)
        for (int32_t j = 0; j < p; ++j)
            m.SetValue(i, j, s.GetValue(i, j) / (std::sqrt(s.GetValue(i, i)) * std::sqrt(s.GetValue(j, j))));
    return m;
}

// Signed sum of row 0, i.e. of all eigenvalues; it is the denominator of every percentage.
double eigenTotal(const TZelMatrix& eigen) {
    double t = 0;
    for (int32_t k = 0; k < eigen.Cols(); ++k) t += eigen.GetValue(0, k);
    return t;
}

// Loading texts of component k tagged with their variable index, by decreasing absolute value
// of the number each text shows (a stable sort: equal values keep variable order).
std::vector<std::pair<std::string, int32_t>> sortedLoadings(const TZelMatrix& eigen, int32_t k,
                                                            const FormatSettings& fs) {
    // Sorting on the parsed displayed text means loadings that print alike tie. For example,
    // 0.50001 and -0.49999 both show 0.5000 in magnitude, so they keep variable order.
    std::vector<std::pair<std::string, int32_t>> items;
    std::vector<double> shown;
    for (int32_t v = 0; v < eigen.Cols(); ++v) {
        items.emplace_back(fixedText(eigen.GetValue(v + 1, k), 8, 4, fs), v);
        // A text that does not parse counts as 0 and sorts with the zeros.
        shown.push_back(std::fabs(TryStrToFloat(items.back().first, fs).value_or(0.0)));
    }
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return shown[a] > shown[b]; });
    std::vector<std::pair<std::string, int32_t>> sorted;
    for (size_t i : order) sorted.push_back(items[i]);
    return sorted;
}

}  // namespace

namespace {

// Column means of a blank-free matrix as centres: the differences from the first row summed in
// double over blocks, the blocks added in extended precision.
std::vector<TDoubleCentre> columnCentres(const TZelMatrix& data, const std::stop_token& stop = {}) {
    const int32_t n = data.Rows();
    const int32_t p = data.Cols();
    std::vector<TDoubleCentre> centres(static_cast<size_t>(p));
    // With no rows the centres stay default-constructed.
    if (n == 0) return centres;
    // The first row is the origin, so the sums are of differences from it. For data near 1e9 with
    // spread 1, the summed values stay near 1, and rounding follows the spread rather than the
    // magnitude.
    const double* origin = data.RowData(0);
    std::vector<double> block(static_cast<size_t>(p));
    std::vector<long double> total(static_cast<size_t>(p), 0.0L);
    for (int32_t r0 = 0; r0 < n; r0 += kBlockRows) {
        // Lets a requested stop end the work between blocks.
        StopPoint(stop);
        std::fill(block.begin(), block.end(), 0.0);
        const int32_t r1 = std::min(n, r0 + kBlockRows);
        for (int32_t r = r0; r < r1; ++r) {
            const double* x = data.RowData(r);
            for (int32_t j = 0; j < p; ++j) block[j] += x[j] - origin[j];
        }
        for (int32_t j = 0; j < p; ++j) total[j] += block[j];
    }
    // Keeps the origin and the mean difference apart; the division by n is done in long double
    // before rounding to double.
    for (int32_t j = 0; j < p; ++j) centres[j] = {origin[j], static_cast<double>(total[j] / n)};
    return centres;
}

// The power of two of each column's range (0 for ordinary spreads).
std::vector<int> columnScales(const TZelMatrix& data, const std::stop_token& stop = {}) {
    const int32_t n = data.Rows();
    const int32_t p = data.Cols();
    std::vector<int> scale(static_cast<size_t>(p), 0);
    if (n == 0) return scale;
    // low and high start at row 0, so the loop starts at row 1.
    std::vector<double> low(data.RowData(0), data.RowData(0) + p), high = low;
    for (int32_t r = 1; r < n; ++r) {
        // Stop checks every kBlockRows rows, as in the other passes.
        if (r % kBlockRows == 0) StopPoint(stop);
        const double* x = data.RowData(r);
        for (int32_t j = 0; j < p; ++j) {
            low[j] = std::min(low[j], x[j]);
            high[j] = std::max(high[j], x[j]);
        }
    }
    // Only the exponent of each range is kept; the division uses it as an exact power of two.
    for (int32_t j = 0; j < p; ++j) scale[j] = SpreadExponent(high[j] - low[j]);
    return scale;
}

// Sums of centred products over the rows, the upper triangle (all pairs) or the diagonal only.
// Each column's deviations are divided by 2^scale[j] (exact; see SpreadExponent), so that their
// products stay finite for any finite spread; the sums come out over 2^(scale[i] + scale[j]).
std::vector<long double> centredCrossProducts(const TZelMatrix& data, const std::vector<TDoubleCentre>& centres,
                                              const std::vector<int>& scale, bool diagonalOnly,
                                              const std::stop_token& stop = {}) {
    const int32_t n = data.Rows();
    const int32_t p = data.Cols();
    std::vector<double> row(static_cast<size_t>(p));
    std::vector<double> down(static_cast<size_t>(p));
    // down[j] = 2^-scale[j], the factor applied to every deviation in column j.
    for (int32_t j = 0; j < p; ++j) down[j] = std::ldexp(1.0, -scale[j]);
    // diagonalOnly needs p accumulators for the squares; otherwise p*p, of which addOuterProduct
    // fills the upper triangle.
    std::vector<double> acc(diagonalOnly ? static_cast<size_t>(p) : static_cast<size_t>(p) * p);
    std::vector<long double> cross(acc.size(), 0.0L);
    for (int32_t r0 = 0; r0 < n; r0 += kBlockRows) {
        StopPoint(stop);
        std::fill(acc.begin(), acc.end(), 0.0);
        const int32_t r1 = std::min(n, r0 + kBlockRows);
        for (int32_t r = r0; r < r1; ++r) {
            const double* x = data.RowData(r);
            for (int32_t j = 0; j < p; ++j) row[j] = centres[j].Deviation(x[j]) * down[j];
            if (diagonalOnly) {
                for (int32_t j = 0; j < p; ++j) acc[j] += row[j] * row[j];
            } else {
                addOuterProduct(row.data(), p, acc.data());
            }
        }
        // Folds the block's double sums into the long double totals, then the next block starts
        // from zero.
        for (size_t i = 0; i < acc.size(); ++i) cross[i] += acc[i];
    }
    return cross;
}

}  // namespace

TColumnMoments CompleteColumnMoments(const TZelMatrix& data) {
    const int32_t n = data.Rows();
    const int32_t p = data.Cols();
    TColumnMoments m;
    m.Means.assign(static_cast<size_t>(p), 0.0);
    m.Covariance = TZelMatrix(p, p);
    m.Scale.assign(static_cast<size_t>(p), 0);
    m.ScaledCovariance = TZelMatrix(p, p);
    // No rows or no columns: zero means, zero matrices and zero scales.
    if (n == 0 || p == 0) return m;
    const std::vector<TDoubleCentre> centres = columnCentres(data);
    for (int32_t j = 0; j < p; ++j) m.Means[j] = centres[j].Mean();
    m.Scale = columnScales(data);
    const std::vector<long double> cross = centredCrossProducts(data, centres, m.Scale, false);
    for (int32_t i = 0; i < p; ++i)
        for (int32_t j = i; j < p; ++j) {
            // Sample covariance (divided by n - 1) in scaled units, then scaled back in long
            // double. The cast to double can give infinity when the true covariance is beyond
            // double range, while ScaledCovariance stays finite; requireFiniteCovariance relies on
            // that.
            const long double scaled = cross[static_cast<size_t>(i) * p + j] / (n - 1);
            const double c = static_cast<double>(std::ldexp(scaled, m.Scale[i] + m.Scale[j]));
            m.Covariance.SetValue(i, j, c);
            m.Covariance.SetValue(j, i, c);
            m.ScaledCovariance.SetValue(i, j, static_cast<double>(scaled));
            m.ScaledCovariance.SetValue(j, i, static_cast<double>(scaled));
        }
    return m;
}

TZelMatrix ComponentMatrixFromData(const TZelMatrix& data, const TStringList& names, int32_t eigenSource) {
    // Needs at least as many rows as variables: 3 rows of 4 variables throw, 4 rows of 4 pass.
    if (data.Rows() < data.Cols()) throw Exception("Not enough data to calculate Eigenvalues.");
    const TColumnMoments moments = CompleteColumnMoments(data);
    // The zero-variance check runs for both sources on the unscaled covariance.
    zeroVarianceCheck(moments.Covariance, names);
    // The correlation comes from the scaled covariance, where the powers of two cancel, so it can
    // be computed even when the unscaled covariance overflowed; only the covariance source needs
    // the finiteness check.
    if (eigenSource != esCovariance) return toCorrelation(moments.ScaledCovariance);
    requireFiniteCovariance(moments.Covariance, names);
    return moments.Covariance;
}

// Case-insensitive match on the baseline's names; the first match wins, and -1 means absent.
int32_t BaselineVariableIndex(const TMvBaseline& baseline, const std::string& name) {
    for (size_t i = 0; i < baseline.MatchingNames.size(); ++i)
        if (SameText(baseline.MatchingNames[i], name)) return static_cast<int32_t>(i);
    return -1;
}

TZelMatrix ComponentMatrixFromBaseline(const TMvBaseline& baseline, const TStringList& names,
                                       int32_t eigenSource) {
    const auto p = static_cast<int32_t>(names.size());
    std::vector<int32_t> index(names.size());
    for (int32_t i = 0; i < p; ++i) {
        index[i] = BaselineVariableIndex(baseline, names[i]);
        // Any selected name missing from the baseline, a baseline without a covariance, or an
        // index past its rows stops the whole computation.
        if (index[i] < 0 || !baseline.Covariance || index[i] >= baseline.Covariance->Rows())
            throw Exception("Unlinked variable in history file.");
    }
    TZelMatrix s(p, p);
    for (int32_t i = 0; i < p; ++i)
        for (int32_t j = 0; j < p; ++j) s.SetValue(i, j, baseline.Covariance->GetValue(index[i], index[j]));
    zeroVarianceCheck(s, names);
    requireFiniteCovariance(s, names);
    // Unlike the data path, the finite check runs for both sources here.
    return eigenSource == esCovariance ? s : toCorrelation(s);
}

// Absolute eigenvalue over the signed total, as a percentage: eigenvalues 3 and 1 give 75 and 25.
double ComponentPercent(const TZelMatrix& eigen, int32_t k) {
    return std::fabs(eigen.GetValue(0, k)) / eigenTotal(eigen) * 100;
}

// All three counts start at p, which stands when no eigenvalue drops below 1 or the running sum
// never reaches a threshold. Example: eigenvalues 2.5, 1.2, 0.3 (total 4) give AboveOne 2; the
// running percentages 62.5 and 92.5 give Explain80 = 2 and Explain90 = 2.
TDimensionCounts DimensionCounts(const TZelMatrix& eigen) {
    const int32_t p = eigen.Cols();
    TDimensionCounts counts{p, p, p};
    for (int32_t k = 0; k < p; ++k)
        if (eigen.GetValue(0, k) < 1) {
            // AboveOne is the index of the first eigenvalue below 1, i.e. how many lead it.
            counts.AboveOne = k;
            break;
        }
    double running = 0;
    bool reached80 = false, reached90 = false;
    for (int32_t k = 0; k < p; ++k) {
        running += ComponentPercent(eigen, k);
        if (!reached80 && running >= 80) { counts.Explain80 = k + 1; reached80 = true; }
        if (!reached90 && running >= 90) { counts.Explain90 = k + 1; reached90 = true; }
    }
    return counts;
}

// Walks back from the last component while its share of the total is at most 0.001, stopping at
// the first larger share or a NaN share. Below 1e-6 is "True", below 0.001 "Strong", and exactly
// 0.001 "Moderate". Rows come out from the last component backwards.
std::vector<TSingularityRow> SingularityRows(const TZelMatrix& eigen) {
    const double total = eigenTotal(eigen);
    std::vector<TSingularityRow> rows;
    for (int32_t k = eigen.Cols() - 1; k >= 0; --k) {
        const double r = eigen.GetValue(0, k) / total;
        if (r > 0.001 || std::isnan(r)) break;
        rows.push_back({k, r < 1e-6 ? "True" : r < 0.001 ? "Strong" : "Moderate", r});
    }
    return rows;
}

TZelMatrix ComponentScores(const TZelMatrix& data, const TZelMatrix& eigen, int32_t eigenSource,
                           std::stop_token stop) {
    const int32_t n = data.Rows();
    const int32_t p = data.Cols();
    // Empty input gives an empty result of the same shape.
    if (n == 0 || p == 0) return TZelMatrix(n, p);
    // Threads = cores capped by n*p*p / 5e7, then clamped to 1..8. For example, n = 1e6 and p = 20
    // allow 8; n = 10000 and p = 10 give 0, raised to 1.
    const int32_t threads = static_cast<int32_t>(std::clamp<int64_t>(
        std::min<int64_t>(UsableCores(), static_cast<int64_t>(n) * p * p / kRowsTimesPerThread), 1,
        kMaxThreads));
    // The result is filled by the scoring threads once the centring below has read the data.
    TZelMatrix scores(n, p);
    FillAfterWork mapping(scores.RowData(0), static_cast<size_t>(n) * static_cast<size_t>(p) * sizeof(double),
                          static_cast<size_t>(threads));
    // For the covariance source the centres stay default-constructed and every scale stays 1; only
    // the correlation source is standardised here.
    std::vector<TDoubleCentre> centres(static_cast<size_t>(p));
    std::vector<double> scale(static_cast<size_t>(p), 1.0);
    if (eigenSource != esCovariance) {
        centres = columnCentres(data, stop);
        const std::vector<int> exponent = columnScales(data, stop);
        const std::vector<long double> squares = centredCrossProducts(data, centres, exponent, true, stop);
        for (int32_t j = 0; j < p; ++j) {
            // The same block sums as the moments, diagonal only, in scaled units.
            const double variance = static_cast<double>(squares[j] / (n - 1));  // over 2^(2 exponent)
            // Written as !(variance > 0) so that a NaN variance also throws.
            if (!(variance > 0)) throw Exception("Cannot standardize a column whose variance is 0");
            // Undoes the scaling: exponent 3 with scaled variance 0.25 gives sd 0.5 * 8 = 4.
            scale[j] = std::ldexp(std::sqrt(variance), exponent[j]);
        }
    }
    // p rounded up to a multiple of 8: p = 10 gives 16, p = 8 stays 8.
    const int32_t stride = (p + 7) / 8 * 8;
    // The zero padding is what fourRowsTimesMatrix needs for its extra columns.
    std::vector<double> vectors(static_cast<size_t>(p) * stride, 0.0);  // row j: loadings of variable j
    for (int32_t j = 0; j < p; ++j)
        for (int32_t k = 0; k < p; ++k) vectors[static_cast<size_t>(j) * stride + k] = eigen.GetValue(j + 1, k);
    mapping.Done();
    // Rows in blocks of four, the blocks taken by the threads in chunks, each thread its next
    // chunk as it finishes one: a core the machine gives less time, or one that meets more of the
    // result's unmapped pages, does less of the work. Every row is computed alone, so the split
    // changes no result.
    const int32_t blocks = (n + 3) / 4;
    // About 16 chunks per thread, kept to 64..1024 blocks. For example, 250000 blocks on 8 threads
    // give 1953, clamped to 1024.
    const size_t chunk = std::clamp<size_t>(static_cast<size_t>(blocks) / (static_cast<size_t>(threads) * 16), 64, 1024);
    RunInChunks(static_cast<size_t>(blocks), chunk, static_cast<unsigned>(threads), [&](size_t firstBlock, size_t lastBlock) {
        std::vector<double> z(static_cast<size_t>(4) * p), out(static_cast<size_t>(4) * stride);
        for (auto b = static_cast<int32_t>(firstBlock); b < static_cast<int32_t>(lastBlock); ++b) {
            // Checks for a stop every 64 blocks, counted from the chunk's first block.
            if ((static_cast<size_t>(b) - firstBlock) % 64 == 0) StopPoint(stop);  // on every helper thread
            const int32_t r0 = b * 4;
            // The last block can hold fewer than four rows.
            const int32_t rows = std::min(4, n - r0);
            // Zeroing leaves unused rows as zeros, and their outputs are never copied.
            std::fill(z.begin(), z.end(), 0.0);
            for (int32_t i = 0; i < rows; ++i) {
                const double* row = data.RowData(r0 + i);
                for (int32_t j = 0; j < p; ++j) z[static_cast<size_t>(i) * p + j] = centres[j].Deviation(row[j]) / scale[j];
            }
            fourRowsTimesMatrix(z.data(), vectors.data(), p, stride, out.data());
            // Only the real rows, and only the first p of each output row's stride values, reach
            // the result.
            for (int32_t i = 0; i < rows; ++i)
                std::copy_n(out.data() + static_cast<size_t>(i) * stride, p, scores.RowData(r0 + i));
        }
    });
    return scores;
}

std::optional<double> ComponentLimitConstant(double alpha, int32_t n, int32_t p) {
    // No limit without at least one variable and more observations than variables, since the F
    // distribution's second degrees of freedom, n - p, must be positive.
    if (n <= p || p < 1) return std::nullopt;
    const double f = static_cast<double>(InverseFDist(alpha, p, n - p));
    const double nn = n;
    // F(alpha; p, n-p) times (n+1)p(n-1) / (n(n-p)). For n = 21 and p = 2 the factor is 22*2*20 /
    // (21*19), about 2.205.
    return f * (nn + 1) * p * (nn - 1) / (nn * (nn - p));
}

std::string ComponentSeriesTitle(int32_t component, double limit, const FormatSettings& fs) {
    // For example, component 2 with limit 9.2134 reads "PCA 2 (UCL=9.21)", with the settings'
    // decimal separator.
    return "PCA " + std::to_string(component) + " (UCL=" + fixedText(limit, 8, 2, fs) + ")";
}

std::vector<std::array<double, 3>> EllipsePoints(double lambdaX, double lambdaY,
                                                 std::optional<double> lambdaZ, double c,
                                                 const std::array<double, 3>& means) {
    // With hy/50 as the step, i = 0 gives -hy and i = 100 gives +hy. This yields 202 points, or
    // 606 with a third axis.
    constexpr int kSteps = 100;  // 101 points from -h to +h
    std::vector<std::array<double, 3>> points;
    // A slightly negative product from rounding at the ends clamps to 0 instead of giving NaN.
    auto half = [](double w) { return w >= 0 ? std::sqrt(w) : 0.0; };
    const double hy = std::sqrt(lambdaY * c);
    for (int i = 0; i <= kSteps; ++i) {
        const double y = -hy + i * (hy / 50);
        // x solves x²/lambdaX + y²/lambdaY = c, taken with both signs in the next two points.
        const double x = half(lambdaX * (c - y * y / lambdaY));
        points.push_back({x, y, means[2]});
        points.push_back({-x, y, means[2]});
    }
    // With a third eigenvalue, two more sections are added: the x-z one at y = means[1] and the
    // y-z one at x = means[0].
    if (lambdaZ) {
        const double hz = std::sqrt(*lambdaZ * c);
        for (int i = 0; i <= kSteps; ++i) {
            const double z = -hz + i * (hz / 50);
            const double x = half(lambdaX * (c - z * z / *lambdaZ));
            points.push_back({x, means[1], z});
            points.push_back({-x, means[1], z});
        }
        for (int i = 0; i <= kSteps; ++i) {
            const double z = -hz + i * (hz / 50);
            const double y = half(lambdaY * (c - z * z / *lambdaZ));
            points.push_back({means[0], y, z});
            points.push_back({means[0], -y, z});
        }
    }
    return points;
}

std::string ComponentListText(int32_t component, double eigenvalue, const FormatSettings& fs) {
    // For example, component 3 with eigenvalue 1.234 gives "PCA 3 (1.23)".
    return Format("PCA %d (%.2f)", {component, eigenvalue}, fs);
}

std::vector<std::vector<std::string>> EigenGridTexts(const TZelMatrix& eigen, const TStringList& names,
                                                     const FormatSettings& fs) {
    const int32_t p = eigen.Cols();
    // p + 1 rows (headers, then one per component) by p + 4 columns (number, eigenvalue, percent,
    // running percent, then one loading per variable); names needs p entries.
    std::vector<std::vector<std::string>> grid(static_cast<size_t>(p) + 1,
                                               std::vector<std::string>(static_cast<size_t>(p) + 4));
    grid[0][0] = "#";
    grid[0][1] = "Eigenvalue";
    grid[0][2] = "% of Total";
    grid[0][3] = "Cumm %";
    for (int32_t v = 0; v < p; ++v) grid[0][4 + v] = names[static_cast<size_t>(v)];
    double running = 0;
    for (int32_t k = 0; k < p; ++k) {
        auto& row = grid[static_cast<size_t>(k) + 1];
        const double percent = ComponentPercent(eigen, k);
        running += percent;
        row[0] = std::to_string(k + 1);
        row[1] = fixedText(eigen.GetValue(0, k), 8, 4, fs);
        row[2] = fixedText(percent, 4, 2, fs);
        row[3] = fixedText(running, 4, 2, fs);
        for (int32_t v = 0; v < p; ++v) row[4 + v] = fixedText(eigen.GetValue(v + 1, k), 8, 4, fs);
    }
    return grid;
}

std::vector<std::string> EigenReportBody(const TZelMatrix& eigen, const TStringList& names,
                                         const FormatSettings& fs) {
    const int32_t p = eigen.Cols();
    std::vector<std::string> lines;
    const TDimensionCounts counts = DimensionCounts(eigen);
    lines.push_back(HtmlH2("Dimensionality of Variable Space"));
    lines.push_back("<p>Number of Eigenvalues greater than 1: " + std::to_string(counts.AboveOne) + "<br>");
    lines.push_back("Number of Eigenvalues that explain 80 percent of variation: " +
                    std::to_string(counts.Explain80) + "<br>");
    lines.push_back("Number of Eigenvalues that explain 90 percent of variation: " +
                    std::to_string(counts.Explain90) + "</p>");

    lines.push_back(HtmlTableStart(true, false));
    lines.push_back("<tr>" + HtmlTH("#", haCenter) + HtmlTH("Eigenvalue", haCenter) +
                    HtmlTH("% Variation", haCenter) + HtmlTH("Cummulative<br>% Variation", haCenter) +
                    HtmlTH("% Unexplained<br>Variation", haCenter) + "</tr>");
    // Each row fills the same Format pattern; the last cell, 100 minus the running percent, is the
    // unexplained share.
    const std::string rowPattern = "<tr>" + HtmlTD("%d", haCenter) + HtmlTD("%8.4f", haRight) +
                                   HtmlTD("%4.2f", haCenter) + HtmlTD("%4.2f", haCenter) +
                                   HtmlTD("%4.2f", haCenter) + "</tr>";
    double running = 0;
    for (int32_t k = 0; k < p; ++k) {
        const double percent = ComponentPercent(eigen, k);
        running += percent;
        lines.push_back(Format(rowPattern, {k + 1, eigen.GetValue(0, k), percent, running, 100 - running}, fs));
    }
    lines.push_back("</table>");

    lines.push_back(HtmlH2("Top 5 Components"));
    lines.push_back(HtmlTableStart(true, true));
    lines.push_back("<tr>" + HtmlTH("PCA", haCenter) + HtmlTH("Components", haCenter, "colspan=10 ") + "</tr>");
    std::string numbers = "<tr>" + HtmlTH("#", haCenter);
    // The header always names five places; components of fewer than five variables leave the rest
    // of the row empty.
    for (int i = 1; i <= 5; ++i) numbers += HtmlTH(std::to_string(i), haCenter, "colspan=2 ");
    lines.push_back(numbers + "</tr>");
    for (int32_t k = 0; k < p; ++k) {
        const auto sorted = sortedLoadings(eigen, k, fs);
        std::string row = "<tr>" + HtmlTD(std::to_string(k + 1), haCenter);
        for (size_t i = 0; i < sorted.size() && i < 5; ++i)
            row += HtmlTD(HtmlEscape(names[static_cast<size_t>(sorted[i].second)]), haCenter) +
                   HtmlTD(sorted[i].first, haRight);
        lines.push_back(row + "</tr>");
    }
    lines.push_back("</table>");

    lines.push_back(HtmlH2("Singularity"));
    lines.push_back(HtmlTableStart(true, true));
    lines.push_back("<tr>" + HtmlTH("Singularity Level", haCenter, "rowspan=2 ") +
                    HtmlTH("Eigenvalue", haCenter, "rowspan=2 ") + HtmlTH("Ratio", haCenter, "rowspan=2 ") +
                    HtmlTH("Components", haCenter, "colspan=6 ") + "</tr>");
    lines.push_back("<tr>" + HtmlTH("1", haCenter, "colspan=2 ") + HtmlTH("2", haCenter, "colspan=2 ") +
                    HtmlTH("3", haCenter, "colspan=2 ") + "</tr>");
    // Each singular component shows its three largest loadings, ordered as in the top-5 table.
    for (const TSingularityRow& s : SingularityRows(eigen)) {
        std::string row = "<tr>" + HtmlTD(s.Level, haLeft) +
                          HtmlTD(fixedText(eigen.GetValue(0, s.Component), 8, 4, fs), haRight) +
                          HtmlTD(fixedText(s.Ratio, 8, 4, fs), haRight);
        const auto sorted = sortedLoadings(eigen, s.Component, fs);
        for (size_t i = 0; i < sorted.size() && i < 3; ++i)
            row += HtmlTD(HtmlEscape(names[static_cast<size_t>(sorted[i].second)]), haCenter) +
                   HtmlTD(sorted[i].first, haRight);
        lines.push_back(row + "</tr>");
    }
    lines.push_back("</table>");
    return lines;
}

std::vector<std::string> WriteEigenReport(const TZelMatrix& eigen, const TStringList& names,
                                          const FormatSettings& fs) {
    std::vector<std::string> lines{HtmlHeader()};
    for (std::string& l : EigenReportBody(eigen, names, fs)) lines.push_back(std::move(l));
    lines.push_back(HtmlFooter());
    return lines;
}

std::string EigenRowStatus(const std::vector<std::vector<std::string>>& grid, size_t row,
                           const FormatSettings& fs) {
    // A grid without a data row, a row past its end, or rows too short for an eigenvalue give an
    // empty status; so does the header row, whose eigenvalue cell does not parse.
    if (grid.size() < 2 || row >= grid.size() || grid[1].size() < 2 || grid[row].size() < 2) return {};
    if (grid[row][1].empty() || grid[1][1].empty()) return {};
    const auto first = TryStrToFloat(grid[1][1], fs);
    const auto own = TryStrToFloat(grid[row][1], fs);
    if (!first || !own) return {};
    const std::vector<std::string>& cells = grid[row];
    size_t loaded = 0;
    double largest = -1;
    // Finds the loading column with the largest magnitude; the strict comparison keeps the first
    // of equal values, and any loading text that does not parse gives an empty status.
    for (size_t c = 4; c < cells.size() && c < grid[0].size(); ++c) {
        const auto v = TryStrToFloat(cells[c], fs);
        if (!v) return {};
        if (std::fabs(*v) > largest) {
            largest = std::fabs(*v);
            loaded = c;
        }
    }
    // Without loading columns no variable is named. Example: first eigenvalue 4.0 and this row's
    // 0.5 give "Max/Min Ratio: 8.00".
    const std::string name = loaded ? grid[0][loaded] : std::string();
    return "Max/Min Ratio: " + fixedText(*first / *own, 10, 2, fs) + ", Loaded on variable: " + name;
}

int32_t GroupColorSlot(double groupIndex) {
    // A group index that does not round to an int32 uses slot 0; indices past the last slot share
    // the last slot.
    const int32_t slot = roundToInt32(groupIndex).value_or(0);
    return std::clamp(slot, 0, kGroupColorSlots - 1);
}

std::string ComponentPointHint(const std::string& seriesTitle, const std::string& valueText,
                               const std::string& label, const std::optional<std::string>& group,
                               const std::string& watchListHtml) {
    // Every shown text is escaped; watchListHtml is appended as given.
    std::string text = "Variable: " + HtmlEscape(seriesTitle) + "<br>" + "Value: " + HtmlEscape(valueText) +
                       "<br>" + "Observation: " + HtmlEscape(label);
    if (group) text += "<br>Group: " + HtmlEscape(*group);
    return text + watchListHtml;
}

std::string ContributionHint(const std::string& label, const std::string& valueText,
                             const std::string& seriesTitle) {
    return "Variable: " + HtmlEscape(label) + "<br>" + "Value: " + HtmlEscape(valueText) + "<br>" +
           "Component: " + HtmlEscape(seriesTitle);
}

void FillScoreDataSet(TStatDataSet& ds, const TZelMatrix& scores, const TZelMatrix& recordNumbers,
                      const std::function<void(double)>& progress, const std::stop_token& stop) {
    const int32_t p = scores.Cols();
    ds.SetShowRecordNumber(false);
    // One integer "Obs" column, then PCA1 to PCAp as floats.
    ds.AddField("Obs", "", ftInteger, 0, 0, "");
    for (int32_t k = 1; k <= p; ++k) ds.AddField("PCA" + std::to_string(k), "", ftFloat, 8, 0, "");
    ds.Open();
    ds.DisableControls();
    for (int32_t r = 0; r < scores.Rows(); ++r) {
        ds.Append();
        // Rows beyond the given record numbers are numbered from 1 by position.
        const double record = r < recordNumbers.Rows() ? recordNumbers.GetValue(r, 0) : r + 1.0;
        ds.Field(0).SetAsInteger(roundToInt32(record).value_or(0));
        for (int32_t k = 0; k < p; ++k) ds.Field(k + 1).SetAsFloat(scores.GetValue(r, k));
        ds.Post();
        // Every 1024 rows: reports progress as a fraction of all rows and checks for a stop. A
        // stop re-enables the controls before throwing, so rows appended so far stay in the data
        // set.
        if (r % 1024 == 1023) {
            if (progress) progress(double(r + 1) / scores.Rows());
            if (stop.stop_requested()) {
                ds.EnableControls();
                ThrowWorkStopped();
            }
        }
    }
    // Moves to the first record before re-enabling the controls.
    ds.First();
    ds.EnableControls();
}

}  // namespace korb
