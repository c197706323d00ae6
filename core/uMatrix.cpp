#include "core/uMatrix.h"

#include "platform/rtl/AccurateSum.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>

namespace korb {

namespace {

constexpr char kInvalidIndex[] = "Invalid Row or Column Index";
constexpr char kInvalidRowIndex[] = "Invalid Row Index";
constexpr char kInvalidColumnIndex[] = "Invalid Column Index";
constexpr char kNotSquare[] = "Matrix is not square.";
constexpr char kSingular[] = "Singular Matrix";

// Pivots and 1 x 1 inverses below this magnitude count as zero.
constexpr double kTiny = 1e-30;

// Start values of the column extremes, so a column without present values keeps them.
constexpr double kMinStart = 1.7e308;
constexpr double kMaxStart = -1.7e308;

// Rows of the statistics matrix.
constexpr int kMeanRow = 0, kMinRow = 1, kMaxRow = 2, kSkewRow = 3, kKurtRow = 4, kCovRow = 5;

// Row-major n x n scratch matrix for the in-place algorithms.
struct Square {
    int n;
    std::vector<double>& a;
    double& operator()(int r, int c) { return a[static_cast<size_t>(r) * n + c]; }
};

void swapRows(Square m, int r1, int r2) {
    std::swap_ranges(m.a.begin() + static_cast<ptrdiff_t>(r1) * m.n,
                     m.a.begin() + static_cast<ptrdiff_t>(r1 + 1) * m.n,
                     m.a.begin() + static_cast<ptrdiff_t>(r2) * m.n);
}

// Gauss-Jordan elimination with full pivoting on a (n >= 2), in place. The classic bookkeeping:
// a pivot counter per column, a row exchange that brings the pivot onto the diagonal, and the
// column exchanges undone last to first. Among elements of equal magnitude the later one wins.
void gaussJordanInvert(Square a) {
    const int n = a.n;
    std::vector<int> pivotCount(n, 0), pivotRow(n), pivotCol(n);
    for (int step = 0; step < n; ++step) {
        double big = 0;
        int irow = 0, icol = 0;
        for (int j = 0; j < n; ++j) {
            if (pivotCount[j] == 1) continue;
            for (int k = 0; k < n; ++k) {
                if (pivotCount[k] == 0) {
                    if (std::fabs(a(j, k)) >= big) {
                        big = std::fabs(a(j, k));
                        irow = j;
                        icol = k;
                    }
                } else if (pivotCount[k] > 1) {
                    throw Exception(kSingular);
                }
            }
        }
        ++pivotCount[icol];
        if (irow != icol) swapRows(a, irow, icol);
        pivotRow[step] = irow;
        pivotCol[step] = icol;
        if (!(std::fabs(a(icol, icol)) >= kTiny)) throw Exception(kSingular);  // NaN too
        const double pivotInverse = 1.0 / a(icol, icol);
        a(icol, icol) = 1.0;
        for (int k = 0; k < n; ++k) a(icol, k) *= pivotInverse;
        for (int r = 0; r < n; ++r) {
            if (r == icol) continue;
            const double factor = a(r, icol);
            a(r, icol) = 0.0;
            for (int k = 0; k < n; ++k) a(r, k) -= a(icol, k) * factor;
        }
    }
    for (int step = n - 1; step >= 0; --step) {
        if (pivotRow[step] == pivotCol[step]) continue;
        for (int r = 0; r < n; ++r) std::swap(a(r, pivotRow[step]), a(r, pivotCol[step]));
    }
}

// Householder reduction of the symmetric matrix z (lower triangle read) to tridiagonal form:
// diagonal d, sub-diagonal e (e[0] = 0); z becomes the accumulated orthogonal transformation.
// Each row is scaled by the sum of its absolute values first; a zero scale skips the row.
void householderTridiagonal(Square z, std::vector<double>& d, std::vector<double>& e) {
    const int n = z.n;
    for (int i = n - 1; i > 0; --i) {
        const int l = i - 1;
        double h = 0.0;
        if (l > 0) {
            double scale = 0.0;
            for (int k = 0; k <= l; ++k) scale += std::fabs(z(i, k));
            if (scale == 0.0) {
                e[i] = z(i, l);
            } else {
                for (int k = 0; k <= l; ++k) {
                    z(i, k) /= scale;
                    h += z(i, k) * z(i, k);
                }
                double f = z(i, l);
                double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                z(i, l) = f - g;
                f = 0.0;
                for (int j = 0; j <= l; ++j) {
                    z(j, i) = z(i, j) / h;
                    g = 0.0;
                    for (int k = 0; k <= j; ++k) g += z(j, k) * z(i, k);
                    for (int k = j + 1; k <= l; ++k) g += z(k, j) * z(i, k);
                    e[j] = g / h;
                    f += e[j] * z(i, j);
                }
                const double hh = f / (h + h);
                for (int j = 0; j <= l; ++j) {
                    f = z(i, j);
                    g = e[j] - hh * f;
                    e[j] = g;
                    for (int k = 0; k <= j; ++k) z(j, k) -= f * e[k] + g * z(i, k);
                }
            }
        } else {
            e[i] = z(i, l);
        }
        d[i] = h;
    }
    d[0] = 0.0;
    e[0] = 0.0;
    for (int i = 0; i < n; ++i) {
        if (d[i] != 0.0) {
            for (int j = 0; j < i; ++j) {
                double g = 0.0;
                for (int k = 0; k < i; ++k) g += z(i, k) * z(k, j);
                for (int k = 0; k < i; ++k) z(k, j) -= g * z(k, i);
            }
        }
        d[i] = z(i, i);
        z(i, i) = 1.0;
        for (int j = 0; j < i; ++j) z(j, i) = z(i, j) = 0.0;
    }
}

// QL with implicit shifts on the tridiagonal (d, e), rotations applied to z. On return d holds
// the eigenvalues and column k of z the eigenvector of d[k]. An off-diagonal element is zero
// when adding it to its diagonal neighbours' magnitudes leaves their sum unchanged; each
// eigenvalue gets 29 iterations.
void implicitQL(Square z, std::vector<double>& d, std::vector<double>& e) {
    constexpr int kMaxIterations = 29;
    const int n = z.n;
    for (int i = 1; i < n; ++i) e[i - 1] = e[i];
    e[n - 1] = 0.0;
    for (int l = 0; l < n; ++l) {
        int iterations = 0;
        int m;
        do {
            for (m = l; m < n - 1; ++m) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) + dd == dd) break;
            }
            if (m == l) break;
            if (iterations == kMaxIterations) throw Exception("Too many iterations.");
            ++iterations;
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = std::hypot(g, 1.0);
            g = d[m] - d[l] + e[l] / (g + (g >= 0.0 ? std::fabs(r) : -std::fabs(r)));
            double s = 1.0, c = 1.0, p = 0.0;
            bool underflow = false;
            for (int i = m - 1; i >= l; --i) {
                const double f = s * e[i];
                const double b = c * e[i];
                r = std::hypot(f, g);
                e[i + 1] = r;
                if (r == 0.0) {
                    // Underflow: the rotation is the identity; deflate and start again.
                    d[i + 1] -= p;
                    e[m] = 0.0;
                    underflow = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                for (int k = 0; k < n; ++k) {
                    const double zk = z(k, i + 1);
                    z(k, i + 1) = s * z(k, i) + c * zk;
                    z(k, i) = c * z(k, i) - s * zk;
                }
            }
            if (underflow) continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0;
        } while (true);
    }
}

}  // namespace

size_t TZelMatrix::checkedRowOffset(int32_t row) const {
    if (row < 0 || row >= rows_ || cols_ == 0) throw EInvalidIndex(kInvalidIndex);
    return static_cast<size_t>(row) * cols_;
}

TZelMatrix::TZelMatrix(int32_t rows, int32_t cols) {
    if (rows < 0 || cols < 0) throw EInvalidIndex(kInvalidIndex);
    rows_ = rows;
    cols_ = cols;
    ResizeZeroed(elements_, static_cast<size_t>(rows) * static_cast<size_t>(cols));
}

double TZelMatrix::GetValue(int32_t row, int32_t col) const {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) throw EInvalidIndex(kInvalidIndex);
    return at(row, col);
}

void TZelMatrix::SetValue(int32_t row, int32_t col, double value) {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) throw EInvalidIndex(kInvalidIndex);
    at(row, col) = value;
}

TZelMatrix TZelMatrix::Multiply(const TZelMatrix& b) const {
    if (cols_ != b.rows_) throw Exception("Incompatible Matrices");
    TZelMatrix product(rows_, b.cols_);
    for (int32_t i = 0; i < rows_; ++i) {
        for (int32_t j = 0; j < b.cols_; ++j) {
            long double sum = 0;  // extended accumulator, summed from k = 0 upward
            for (int32_t k = 0; k < cols_; ++k) sum += static_cast<long double>(at(i, k)) * b.at(k, j);
            product.at(i, j) = static_cast<double>(sum);
        }
    }
    return product;
}

TZelMatrix TZelMatrix::SelectRowsCols(std::span<const int32_t> rowList, int32_t rowCount,
                                      std::span<const int32_t> colList, int32_t colCount) const {
    // A count beyond its list would read past it: report it as the list's index error.
    if (rowCount < 0 || static_cast<size_t>(rowCount) > rowList.size()) throw EInvalidIndex(kInvalidRowIndex);
    for (int32_t i = 0; i < rowCount; ++i)
        if (rowList[i] < 0 || rowList[i] >= rows_) throw EInvalidIndex(kInvalidRowIndex);
    if (colCount < 0 || static_cast<size_t>(colCount) > colList.size()) throw EInvalidIndex(kInvalidColumnIndex);
    for (int32_t j = 0; j < colCount; ++j)
        if (colList[j] < 0 || colList[j] >= cols_) throw EInvalidIndex(kInvalidColumnIndex);
    TZelMatrix result(rowCount, colCount);
    for (int32_t i = 0; i < rowCount; ++i)
        for (int32_t j = 0; j < colCount; ++j) result.at(i, j) = at(rowList[i], colList[j]);
    return result;
}

TZelMatrix TZelMatrix::SubMatrix(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol) const {
    if (!(0 <= firstRow && firstRow <= lastRow && lastRow < rows_)) throw EInvalidIndex(kInvalidRowIndex);
    if (!(0 <= firstCol && firstCol <= lastCol && lastCol < cols_)) throw EInvalidIndex(kInvalidColumnIndex);
    TZelMatrix result(lastRow - firstRow + 1, lastCol - firstCol + 1);
    for (int32_t i = 0; i < result.rows_; ++i)
        for (int32_t j = 0; j < result.cols_; ++j) result.at(i, j) = at(firstRow + i, firstCol + j);
    return result;
}

TZelMatrix TZelMatrix::ColumnStatistics(const TZelMatrix& m, std::vector<double>* stdDevs,
                                         std::vector<double>* correlations) {
    const int32_t n = m.rows_;
    const int32_t p = m.cols_;
    const size_t pp = static_cast<size_t>(p) * p;
    TZelMatrix result(p + 5, p);

    // Pass 1: pair counts, sums and extremes. Rows with every value present (the usual case) are
    // only counted; their contribution to every pair count is added once at the end.
    std::vector<int64_t> pairCount(pp, 0);
    std::vector<long double> sum(p, 0);
    std::vector<double> minimum(p, kMinStart), maximum(p, kMaxStart);
    std::vector<int32_t> present(p);
    int64_t completeRows = 0;
    for (int32_t r = 0; r < n; ++r) {
        const double* row = &m.elements_[static_cast<size_t>(r) * p];
        int32_t count = 0;
        for (int32_t j = 0; j < p; ++j) {
            const double x = row[j];
            if (IsBlankValue(x)) continue;
            present[count++] = j;
            sum[j] += x;
            if (x < minimum[j]) minimum[j] = x;
            if (x > maximum[j]) maximum[j] = x;
        }
        if (count == p) {
            ++completeRows;
            continue;
        }
        for (int32_t a = 0; a < count; ++a)
            for (int32_t b = 0; b < count; ++b) ++pairCount[static_cast<size_t>(present[a]) * p + present[b]];
    }
    if (completeRows > 0)
        for (auto& c : pairCount) c += completeRows;

    auto count = [&](int32_t j, int32_t k) { return pairCount[static_cast<size_t>(j) * p + k]; };
    std::vector<long double> mean(p, 0);
    for (int32_t j = 0; j < p; ++j)
        if (count(j, j) > 0) mean[j] = sum[j] / count(j, j);
    // Each column's deviations are summed over the power of two of its range (see
    // SpreadExponent): their fourth powers stay finite for any finite range, with the roundings
    // the unscaled sums would have.
    std::vector<int> scale(p, 0);
    std::vector<double> down(p, 1);
    for (int32_t j = 0; j < p; ++j) {
        scale[j] = count(j, j) > 1 ? SpreadExponent(maximum[j] - minimum[j]) : 0;
        down[j] = std::ldexp(1.0, -scale[j]);
    }

    // Pass 2: central moments about each column's own mean, cross products over the rows where
    // both values are present. Products are summed in doubles over blocks of rows and each
    // block's sums are added into extended totals: nearly the accuracy of extended sums
    // throughout, at the speed of double arithmetic. The deviations are taken from the first
    // mean; their sum (and, for a pair with values missing, the part of it on rows where the
    // other value is missing) corrects the mean and every central sum to the exact mean.
    constexpr int32_t kBlockRows = 256;
    std::vector<long double> sum1(p, 0), sum2(p, 0), sum3(p, 0), sum4(p, 0), cross(pp, 0), missing1;
    std::vector<double> block1(p, 0), block2(p, 0), block3(p, 0), block4(p, 0), blockCross(pp, 0), u(p);
    auto flushBlock = [&] {
        for (int32_t j = 0; j < p; ++j) {
            sum1[j] += block1[j];
            sum2[j] += block2[j];
            sum3[j] += block3[j];
            sum4[j] += block4[j];
            block1[j] = block2[j] = block3[j] = block4[j] = 0;
        }
        for (size_t i = 0; i < pp; ++i) {
            cross[i] += blockCross[i];
            blockCross[i] = 0;
        }
    };
    for (int32_t r = 0; r < n; ++r) {
        const double* row = &m.elements_[static_cast<size_t>(r) * p];
        int32_t cnt = 0;
        for (int32_t j = 0; j < p; ++j) {
            if (IsBlankValue(row[j])) continue;
            const double d = static_cast<double>(row[j] - mean[j]) * down[j];
            const double d2 = d * d;
            u[j] = d;
            block1[j] += d;
            block2[j] += d2;
            block3[j] += d2 * d;
            block4[j] += d2 * d2;
            present[cnt++] = j;
        }
        if (cnt == p) {
            for (int32_t j = 0; j < p; ++j) {
                double* crossRow = &blockCross[static_cast<size_t>(j) * p];
                const double uj = u[j];
                for (int32_t k = j + 1; k < p; ++k) crossRow[k] += uj * u[k];
            }
        } else {
            for (int32_t a = 0; a < cnt; ++a) {
                const int32_t j = present[a];
                double* crossRow = &blockCross[static_cast<size_t>(j) * p];
                const double uj = u[j];
                for (int32_t b = a + 1; b < cnt; ++b) crossRow[present[b]] += uj * u[present[b]];
            }
            // missing1[k, j]: the deviations of j on the rows where k is missing.
            if (missing1.empty()) missing1.assign(pp, 0);
            for (int32_t k = 0, a = 0; k < p; ++k) {
                if (a < cnt && present[a] == k) {
                    ++a;
                    continue;
                }
                for (int32_t b = 0; b < cnt; ++b) missing1[static_cast<size_t>(k) * p + present[b]] += u[present[b]];
            }
        }
        if ((r + 1) % kBlockRows == 0) flushBlock();
    }
    flushBlock();
    // The deviations of j summed over the rows where k is present too.
    auto pairSum1 = [&](int32_t j, int32_t k) {
        return missing1.empty() ? sum1[j] : sum1[j] - missing1[static_cast<size_t>(k) * p + j];
    };

    if (stdDevs) stdDevs->assign(static_cast<size_t>(p), 0.0);
    // The scaled variances and covariances, for the correlations.
    std::vector<long double> scaledCov(correlations ? pp : 0, 0);
    for (int32_t j = 0; j < p; ++j) {
        const long double nj = static_cast<long double>(count(j, j));
        const long double shift = nj > 0 ? sum1[j] / nj : 0;
        result.at(kMeanRow, j) = static_cast<double>(mean[j] + std::ldexp(shift, scale[j]));
        result.at(kMinRow, j) = minimum[j];
        result.at(kMaxRow, j) = maximum[j];
        // m2, m3, m4 and the variance over powers of 2^scale; skewness and kurtosis are free of it.
        const long double m2 = CentralSum2(nj, sum1[j], sum2[j]);
        long double skew = 0, kurt = 0, variance = 0;
        if (std::ldexp(m2, 2 * scale[j]) >= 1e-30L) {
            variance = nj > 1 ? m2 / (nj - 1) : 0;
            const long double s = std::sqrt(variance);
            const long double m3 = CentralSum3(nj, sum1[j], sum2[j], sum3[j]);
            const long double m4 = CentralSum4(nj, sum1[j], sum2[j], sum3[j], sum4[j]);
            // The bias-corrected forms divide by n - 2 and n - 3: below three (four) values the
            // statistic is undefined and reported as 0, like a column without spread.
            if (nj > 2) skew = (m3 / (s * s * s)) * nj / ((nj - 1) * (nj - 2));
            if (nj > 3)
                kurt = (m4 / (variance * variance)) * nj * (nj + 1) / ((nj - 1) * (nj - 2) * (nj - 3)) -
                       3 * (nj - 1) * (nj - 1) / ((nj - 2) * (nj - 3));
        }
        result.at(kSkewRow, j) = static_cast<double>(skew);
        result.at(kKurtRow, j) = static_cast<double>(kurt);
        // Infinite where the variance is beyond doubles; the standard deviation stays finite.
        result.at(kCovRow + j, j) = static_cast<double>(std::ldexp(variance, 2 * scale[j]));
        if (stdDevs) (*stdDevs)[static_cast<size_t>(j)] = std::ldexp(std::sqrt(static_cast<double>(variance)), scale[j]);
        if (correlations) scaledCov[static_cast<size_t>(j) * p + j] = variance;
        for (int32_t k = j + 1; k < p; ++k) {
            const int64_t c = count(j, k);
            // About each column's own exact mean: cross - cj sum(dk) - ck sum(dj) + c cj ck.
            const long double cj = shift, ck = count(k, k) > 0 ? sum1[k] / count(k, k) : 0;
            const long double centred = cross[static_cast<size_t>(j) * p + k] - cj * pairSum1(k, j) -
                                        ck * pairSum1(j, k) + c * cj * ck;
            if (correlations && c > 1) scaledCov[static_cast<size_t>(j) * p + k] = centred / (c - 1);
            const double cov = c > 1 ? static_cast<double>(std::ldexp(centred / (c - 1), scale[j] + scale[k])) : 0.0;
            result.at(kCovRow + j, k) = cov;
            result.at(kCovRow + k, j) = cov;
        }
    }
    if (correlations) {
        correlations->assign(pp, 0.0);
        for (int32_t j = 0; j < p; ++j)
            for (int32_t k = j; k < p; ++k) {
                const long double vj = scaledCov[static_cast<size_t>(j) * p + j], vk = scaledCov[static_cast<size_t>(k) * p + k];
                if (!(vj > 0 && vk > 0)) continue;
                const double r = static_cast<double>(scaledCov[static_cast<size_t>(j) * p + k] / std::sqrt(vj * vk));
                (*correlations)[static_cast<size_t>(j) * p + k] = (*correlations)[static_cast<size_t>(k) * p + j] = r;
            }
    }
    return result;
}

void TZelMatrix::Standardize() {
    std::vector<double> sd;
    const TZelMatrix stats = ColumnStatistics(*this, &sd);
    for (int32_t j = 0; j < cols_; ++j) {
        // Dividing by a zero spread would fill the column with infinities and NaNs.
        if (!(sd[static_cast<size_t>(j)] > 0)) throw Exception("Cannot standardize a column whose variance is 0");
    }
    for (int32_t r = 0; r < rows_; ++r) {
        for (int32_t j = 0; j < cols_; ++j) {
            double& x = at(r, j);
            if (!IsBlankValue(x)) x = (x - stats.at(kMeanRow, j)) / sd[j];
        }
    }
}

void TZelMatrix::Transpose() {
    decltype(elements_) t(elements_.size());
    for (int32_t r = 0; r < rows_; ++r)
        for (int32_t c = 0; c < cols_; ++c) t[static_cast<size_t>(c) * rows_ + r] = at(r, c);
    elements_ = std::move(t);
    std::swap(rows_, cols_);
}

void TZelMatrix::Invert() {
    if (rows_ != cols_) throw Exception("Cannot invert a non-square matrix");
    if (rows_ == 0) return;
    if (rows_ == 1) {
        if (std::fabs(elements_[0]) < kTiny) throw EZeroDivide("Division by Zero");
        elements_[0] = 1.0 / elements_[0];
        return;
    }
    // Work on a copy so a singular matrix is left as it was.
    std::vector<double> work(elements_.begin(), elements_.end());
    gaussJordanInvert(Square{rows_, work});
    elements_.assign(work.begin(), work.end());
}

void TZelMatrix::Scale(double factor) {
    for (double& x : elements_) x *= factor;
}

bool TZelMatrix::AllFinite() const {
    return std::all_of(elements_.begin(), elements_.end(), [](double v) { return std::isfinite(v); });
}

double TZelMatrix::Determinant() const {
    if (rows_ != cols_) throw Exception(kNotSquare);
    if (rows_ == 0) throw Exception("Empty matrix.");
    const int n = rows_;
    std::vector<double> work(elements_.begin(), elements_.end());
    Square a{n, work};
    double sign = 1.0;
    for (int i = 0; i < n - 1; ++i) {
        if (a(i, i) == 0.0) {
            // A zero pivot with a non-zero element below it: exchange with the row of the largest
            // such element (each exchange flips the sign). Without it the elimination divides by
            // zero and the determinant of, say, [[0, 1], [1, 0]] comes out NaN.
            int best = i;
            for (int r = i + 1; r < n; ++r)
                if (std::fabs(a(r, i)) > std::fabs(a(best, i))) best = r;
            if (best != i) {
                swapRows(a, i, best);
                sign = -sign;
            }
        }
        for (int r = i + 1; r < n; ++r) {
            if (a(r, i) == 0.0) continue;
            const double factor = a(r, i) / a(i, i);
            for (int k = 0; k < n; ++k) a(r, k) -= factor * a(i, k);
        }
    }
    double det = sign;
    for (int i = 0; i < n; ++i) det *= a(i, i);
    return det;
}

TZelMatrix TZelMatrix::Eigen() const {
    if (rows_ != cols_) throw Exception(kNotSquare);
    const int n = rows_;
    TZelMatrix result(n + 1, n);
    if (n == 0) return result;
    std::vector<double> work(elements_.begin(), elements_.end());
    Square z{n, work};
    std::vector<double> d(n), e(n);
    householderTridiagonal(z, d, e);
    implicitQL(z, d, e);

    if (std::any_of(d.begin(), d.end(), [](double v) { return std::isnan(v); }))
        throw Exception("Error calculating Eigenvalues");
    // Decreasing absolute value; among equal magnitudes the eigenvalue found later comes first.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const double fa = std::fabs(d[a]), fb = std::fabs(d[b]);
        return fa != fb ? fa > fb : a > b;
    });
    for (int j = 0; j < n; ++j) {
        const int k = order[j];
        result.at(0, j) = d[k];
        for (int i = 0; i < n; ++i) result.at(i + 1, j) = z(i, k);
    }
    return result;
}

void TZelMatrix::DeleteColumn(int32_t col) {
    if (col < 0 || col >= cols_) throw EInvalidIndex("Invalid column number");
    decltype(elements_) kept;
    kept.reserve(static_cast<size_t>(rows_) * (cols_ - 1));
    for (int32_t r = 0; r < rows_; ++r)
        for (int32_t c = 0; c < cols_; ++c)
            if (c != col) kept.push_back(at(r, c));
    elements_ = std::move(kept);
    --cols_;
}

void TZelMatrix::DeleteRow(int32_t row) {
    if (row < 0 || row >= rows_) throw EInvalidIndex("Invalid Row number");
    const auto first = elements_.begin() + static_cast<ptrdiff_t>(row) * cols_;
    elements_.erase(first, first + cols_);
    --rows_;
}

}  // namespace korb
