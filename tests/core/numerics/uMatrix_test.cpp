#include "core/uMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ExpectError.h"
#include "OracleFile.h"

namespace korb {
namespace {

using test::raises;
using test::readOracle;

constexpr double kBlank = 1.7e308;

TZelMatrix fromRows(const std::vector<std::vector<double>>& rows) {
    TZelMatrix m(static_cast<int32_t>(rows.size()), rows.empty() ? 0 : static_cast<int32_t>(rows[0].size()));
    for (int32_t i = 0; i < m.Rows(); ++i)
        for (int32_t j = 0; j < m.Cols(); ++j) m.SetValue(i, j, rows[i][j]);
    return m;
}

std::vector<std::vector<double>> toRows(const TZelMatrix& m) {
    std::vector<std::vector<double>> rows(m.Rows(), std::vector<double>(m.Cols()));
    for (int32_t i = 0; i < m.Rows(); ++i)
        for (int32_t j = 0; j < m.Cols(); ++j) rows[i][j] = m.GetValue(i, j);
    return rows;
}

double maxAbs(const TZelMatrix& m) {
    double big = 0;
    for (int32_t i = 0; i < m.Rows(); ++i)
        for (int32_t j = 0; j < m.Cols(); ++j) big = std::max(big, std::fabs(m.GetValue(i, j)));
    return big;
}

// One case of matrices.txt: input, numpy's inverse and determinant, a symmetric matrix and its
// eigenpairs by decreasing |lambda|.
struct MatrixCase {
    std::string name;
    int n = 0;
    std::vector<std::vector<double>> a, inv, sym;
    double det = 0;
    std::vector<double> lambda;
    std::vector<std::vector<double>> vectors;
};

std::vector<MatrixCase> readMatrixCases() {
    std::vector<MatrixCase> cases;
    for (const auto& r : readOracle("matrices.txt")) {
        if (r.tag() == "case") {
            cases.push_back({});
            cases.back().name = r.fields[1];
            cases.back().n = std::stoi(r.fields[2]);
        } else if (r.tag() == "a") {
            cases.back().a.push_back(r.numbers(2));
        } else if (r.tag() == "inv") {
            cases.back().inv.push_back(r.numbers(2));
        } else if (r.tag() == "sym") {
            cases.back().sym.push_back(r.numbers(2));
        } else if (r.tag() == "det") {
            cases.back().det = r.number(1);
        } else if (r.tag() == "eig") {
            cases.back().lambda.push_back(r.number(2));
            cases.back().vectors.push_back(r.numbers(3));
        }
    }
    return cases;
}

TEST(ZelMatrix, InverseDeterminantAndEigenAgreeWithNumpy) {
    const auto cases = readMatrixCases();
    ASSERT_GE(cases.size(), 10u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TZelMatrix a = fromRows(c.a);

        TZelMatrix inv = a.Clone();
        inv.Invert();
        const TZelMatrix expectedInv = fromRows(c.inv);
        const double invTol = 1e-9 * std::max(1.0, maxAbs(expectedInv));
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j) EXPECT_NEAR(inv.GetValue(i, j), c.inv[i][j], invTol) << i << "," << j;

        EXPECT_NEAR(a.Determinant(), c.det, 1e-9 * std::fabs(c.det));

        const TZelMatrix sym = fromRows(c.sym);
        const TZelMatrix eig = sym.Eigen();
        ASSERT_EQ(eig.Rows(), c.n + 1);
        const double scale = std::max(1.0, std::fabs(c.lambda[0]));
        for (int j = 0; j < c.n; ++j) {
            EXPECT_NEAR(eig.GetValue(0, j), c.lambda[j], 1e-10 * scale) << "eigenvalue " << j;
            // Eigenvectors are unique up to sign: align on the largest component of numpy's.
            int big = 0;
            for (int i = 1; i < c.n; ++i)
                if (std::fabs(c.vectors[j][i]) > std::fabs(c.vectors[j][big])) big = i;
            const double sign = (eig.GetValue(big + 1, j) >= 0) == (c.vectors[j][big] >= 0) ? 1.0 : -1.0;
            for (int i = 0; i < c.n; ++i)
                EXPECT_NEAR(sign * eig.GetValue(i + 1, j), c.vectors[j][i], 1e-8) << "vector " << j << "[" << i << "]";
        }
    }
}

TEST(ZelMatrix, ColumnStatisticsAgreeWithScipy) {
    const auto records = readOracle("colstats.txt");
    std::vector<std::vector<double>> rows;
    std::vector<std::vector<double>> expected;  // mean, min, max, skew, kurt, cov rows
    std::string name;
    int checked = 0;
    for (const auto& r : records) {
        if (r.tag() == "case") {
            name = r.fields[1];
            rows.clear();
            expected.clear();
        } else if (r.tag() == "x") {
            rows.push_back(r.numbers(2));
        } else if (r.tag() == "cov") {
            expected.push_back(r.numbers(2));
        } else if (r.tag() == "end") {
            SCOPED_TRACE(name);
            const TZelMatrix stats = TZelMatrix::ColumnStatistics(fromRows(rows));
            const int p = static_cast<int>(rows[0].size());
            ASSERT_EQ(stats.Rows(), p + 5);
            for (int i = 0; i < p + 5; ++i)
                for (int j = 0; j < p; ++j) {
                    const double e = expected[i][j];
                    EXPECT_NEAR(stats.GetValue(i, j), e, 1e-10 * std::max(1.0, std::fabs(e))) << "row " << i << " col " << j;
                }
            ++checked;
        } else {
            expected.push_back(r.numbers(1));
        }
    }
    EXPECT_EQ(checked, 3);
}

TEST(ZelMatrix, ColumnStatisticsWorkedExampleWithBlank) {
    const TZelMatrix m = fromRows({{1, 2}, {2, kBlank}, {3, 6}, {4, 4}, {5, 8}});
    const auto s = toRows(TZelMatrix::ColumnStatistics(m));
    const std::vector<std::vector<double>> expected = {
        {3, 5}, {1, 2}, {5, 8}, {0, 0}, {-1.2, -1.2}, {2.5, 11.0 / 3}, {11.0 / 3, 20.0 / 3}};
    ASSERT_EQ(s.size(), expected.size());
    for (size_t i = 0; i < s.size(); ++i)
        for (size_t j = 0; j < 2; ++j) EXPECT_NEAR(s[i][j], expected[i][j], 1e-12) << i << "," << j;
}

TEST(ZelMatrix, ColumnStatisticsDegenerateColumns) {
    // column 0 all blank, column 1 a single value, column 2 two values, column 3 three values
    const TZelMatrix m = fromRows({{kBlank, 7, 1, 1}, {kBlank, kBlank, 3, 2}, {std::nan(""), kBlank, kBlank, 6}});
    const TZelMatrix s = TZelMatrix::ColumnStatistics(m);
    EXPECT_EQ(s.GetValue(0, 0), 0);
    EXPECT_EQ(s.GetValue(1, 0), 1.7e308);
    EXPECT_EQ(s.GetValue(2, 0), -1.7e308);
    EXPECT_EQ(s.GetValue(5, 0), 0);
    EXPECT_EQ(s.GetValue(0, 1), 7);
    EXPECT_EQ(s.GetValue(6, 1), 0);  // one value: no variance
    EXPECT_EQ(s.GetValue(7, 2), 2);  // variance of {1, 3}
    // Skewness needs three values and kurtosis four: 0 below, never a NaN or infinity.
    EXPECT_EQ(s.GetValue(3, 2), 0);
    EXPECT_EQ(s.GetValue(4, 2), 0);
    EXPECT_NEAR(s.GetValue(3, 3), 1.4578629673213046, 1e-12);  // {1, 2, 6}, scipy
    EXPECT_EQ(s.GetValue(4, 3), 0);
    // Covariance of columns 2 and 3 over their two common rows, about each column's own mean.
    EXPECT_NEAR(s.GetValue(5 + 2, 3), ((1 - 2) * (1 - 3) + (3 - 2) * (2 - 3)) / 1.0, 1e-12);
}

// Columns scaled by powers of two far beyond 1e154 (their squares leave the doubles): means and
// standard deviations are the ordinary columns' scaled exactly, skewness and kurtosis the same,
// covariances scaled by both powers or infinite where no double holds them; standardized values
// the same. With a blank, and against the exact standard deviation of decimal data near 1e200.
TEST(ZelMatrix, ColumnStatisticsNearTheDoubleLimitsScaleExactly) {
    const int k[] = {640, 700, 0};
    const int32_t n = 25;
    TZelMatrix base(n, 3), big(n, 3);
    for (int32_t r = 0; r < n; ++r) {
        const double t = r * 0.41;
        const double row[] = {7 + std::sin(t), 3 + std::cos(1.7 * t) + 0.3 * std::sin(t), r == 6 ? kBlank : 0.05 * r * r};
        for (int c = 0; c < 3; ++c) {
            base.SetValue(r, c, row[c]);
            big.SetValue(r, c, row[c] == kBlank ? kBlank : std::ldexp(row[c], k[c]));
        }
    }
    std::vector<double> sa, sb;
    const TZelMatrix a = TZelMatrix::ColumnStatistics(base, &sa), b = TZelMatrix::ColumnStatistics(big, &sb);
    ASSERT_EQ(sb.size(), 3u);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(std::ldexp(a.GetValue(0, j), k[j]), b.GetValue(0, j)) << j;
        EXPECT_EQ(std::ldexp(sa[size_t(j)], k[j]), sb[size_t(j)]) << j;
        EXPECT_EQ(std::sqrt(a.GetValue(5 + j, j)), sa[size_t(j)]) << j;
        EXPECT_EQ(a.GetValue(3, j), b.GetValue(3, j)) << j;
        EXPECT_EQ(a.GetValue(4, j), b.GetValue(4, j)) << j;
        for (int i = 0; i < 3; ++i) {
            const double want = std::ldexp(a.GetValue(5 + i, j), k[i] + k[j]);  // infinite past doubles
            EXPECT_EQ(want, b.GetValue(5 + i, j)) << i << "," << j;
        }
    }
    EXPECT_TRUE(std::isinf(b.GetValue(6, 1)));
    TZelMatrix sbase = base, sbig = big;
    sbase.Standardize();
    sbig.Standardize();
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(sbase.GetValue(r, c), sbig.GetValue(r, c)) << r << "," << c;

    const TZelMatrix d = fromRows({{1e200}, {3e200}, {2e200}, {5e200}, {4e200}});
    std::vector<double> sd;
    const TZelMatrix s = TZelMatrix::ColumnStatistics(d, &sd);
    EXPECT_NEAR(sd[0], std::sqrt(2.5) * 1e200, 4e-16 * std::sqrt(2.5) * 1e200);
    EXPECT_NEAR(s.GetValue(0, 0), 3e200, 1e-16 * 3e200);
    EXPECT_NEAR(s.GetValue(3, 0), 0, 1e-15);
    EXPECT_NEAR(s.GetValue(4, 0), -1.2, 1e-14);
}

TEST(ZelMatrix, InvertSpecialCases) {
    TZelMatrix exchange = fromRows({{0, 1}, {1, 0}});
    exchange.Invert();
    EXPECT_EQ(toRows(exchange), (std::vector<std::vector<double>>{{0, 1}, {1, 0}}));

    // A failed inversion leaves the matrix as it was.
    TZelMatrix singular = fromRows({{1, 2}, {2, 4}});
    EXPECT_TRUE(raises<Exception>([&] { singular.Invert(); }, "Singular Matrix"));
    EXPECT_EQ(toRows(singular), (std::vector<std::vector<double>>{{1, 2}, {2, 4}}));

    TZelMatrix zero = fromRows({{0}});
    EXPECT_TRUE(raises<EZeroDivide>([&] { zero.Invert(); }, "Division by Zero"));
    TZelMatrix four = fromRows({{4}});
    four.Invert();
    EXPECT_EQ(four.GetValue(0, 0), 0.25);
    TZelMatrix wide(2, 3);
    EXPECT_TRUE(raises<Exception>([&] { wide.Invert(); }, "Cannot invert a non-square matrix"));
}

TEST(ZelMatrix, Determinant) {
    EXPECT_DOUBLE_EQ(fromRows({{1, 2}, {3, 4}}).Determinant(), -2);
    // A zero pivot needs a row exchange; without one the result is NaN.
    EXPECT_DOUBLE_EQ(fromRows({{0, 1}, {1, 0}}).Determinant(), -1);
    EXPECT_DOUBLE_EQ(fromRows({{0, 2, 1}, {0, 0, 3}, {4, 1, 1}}).Determinant(), 24);
    EXPECT_EQ(fromRows({{0, 1}, {0, 5}}).Determinant(), 0);
    const TZelMatrix m = fromRows({{2, 1}, {1, 3}});
    EXPECT_DOUBLE_EQ(m.Determinant(), 5);
    EXPECT_EQ(m.GetValue(0, 0), 2);  // works on a copy
    EXPECT_TRUE(raises<Exception>([] { TZelMatrix(0, 0).Determinant(); }, "Empty matrix."));
    EXPECT_TRUE(raises<Exception>([] { TZelMatrix(2, 3).Determinant(); }, "Matrix is not square."));
}

TEST(ZelMatrix, EigenOrderingSignsAndErrors) {
    const TZelMatrix e = fromRows({{2, 0}, {0, -3}}).Eigen();
    EXPECT_EQ(e.GetValue(0, 0), -3);
    EXPECT_EQ(e.GetValue(0, 1), 2);
    EXPECT_EQ(std::fabs(e.GetValue(1, 0)), 0);
    EXPECT_EQ(std::fabs(e.GetValue(2, 0)), 1);
    EXPECT_EQ(std::fabs(e.GetValue(1, 1)), 1);
    EXPECT_EQ(std::fabs(e.GetValue(2, 1)), 0);

    // Equal magnitudes: the eigenvalue the QL sweep found later comes first.
    const TZelMatrix tie = fromRows({{2, 0}, {0, -2}}).Eigen();
    EXPECT_EQ(tie.GetValue(0, 0), -2);
    EXPECT_EQ(tie.GetValue(0, 1), 2);

    // Only the lower triangle is read.
    const TZelMatrix full = fromRows({{4, 1, 2}, {1, 3, 0.5}, {2, 0.5, 5}});
    const TZelMatrix lower = fromRows({{4, 99, -7}, {1, 3, 1e9}, {2, 0.5, 5}});
    EXPECT_EQ(toRows(full.Eigen()), toRows(lower.Eigen()));

    EXPECT_TRUE(raises<Exception>([] { fromRows({{std::nan("")}}).Eigen(); }, "Error calculating Eigenvalues"));
    EXPECT_TRUE(raises<Exception>([] { fromRows({{1, 0}, {std::nan(""), 1}}).Eigen(); }, "Too many iterations."));
    EXPECT_TRUE(raises<Exception>([] { TZelMatrix(2, 3).Eigen(); }, "Matrix is not square."));
}

TEST(ZelMatrix, IndexErrors) {
    TZelMatrix m(3, 2);
    EXPECT_TRUE(raises<EInvalidIndex>([&] { m.GetValue(-1, 0); }, "Invalid Row or Column Index"));
    EXPECT_TRUE(raises<EInvalidIndex>([&] { m.GetValue(3, 0); }, "Invalid Row or Column Index"));
    EXPECT_TRUE(raises<EInvalidIndex>([&] { m.SetValue(0, 2, 1); }, "Invalid Row or Column Index"));
    EXPECT_TRUE(raises<EInvalidIndex>([&] { m.SubMatrix(2, 1, 0, 0); }, "Invalid Row Index"));
    EXPECT_TRUE(raises<EInvalidIndex>([&] { m.SubMatrix(0, 3, 0, 0); }, "Invalid Row Index"));
    EXPECT_TRUE(raises<EInvalidIndex>([&] { m.SubMatrix(0, 1, 1, 0); }, "Invalid Column Index"));
    const std::vector<int32_t> badRows{0, 3}, goodRows{2, 0}, badCols{5};
    // rows are tested before columns
    EXPECT_TRUE(raises<EInvalidIndex>([&] { m.SelectRowsCols(badRows, 2, badCols, 1); }, "Invalid Row Index"));
    EXPECT_TRUE(raises<EInvalidIndex>([&] { m.SelectRowsCols(goodRows, 2, badCols, 1); }, "Invalid Column Index"));
    EXPECT_TRUE(raises<EInvalidIndex>([&] { m.SelectRowsCols(goodRows, 3, badCols, 0); }, "Invalid Row Index"));
    EXPECT_TRUE(raises<EInvalidIndex>([&] { m.DeleteColumn(2); }, "Invalid column number"));
    EXPECT_TRUE(raises<EInvalidIndex>([&] { m.DeleteRow(-1); }, "Invalid Row number"));
    EXPECT_TRUE(raises<Exception>([&] { m.Multiply(m); }, "Incompatible Matrices"));
}

TEST(ZelMatrix, ShapeOperations) {
    const TZelMatrix m = fromRows({{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(toRows(m.Multiply(fromRows({{1, 0}, {0, 1}, {1, 1}}))),
              (std::vector<std::vector<double>>{{4, 5}, {10, 11}}));
    const std::vector<int32_t> rows{1, 1, 0, 99}, cols{2, 0};
    EXPECT_EQ(toRows(m.SelectRowsCols(rows, 3, cols, 2)),
              (std::vector<std::vector<double>>{{6, 4}, {6, 4}, {3, 1}}));  // only the first 3 rows
    EXPECT_EQ(toRows(m.SubMatrix(0, 1, 1, 2)), (std::vector<std::vector<double>>{{2, 3}, {5, 6}}));

    TZelMatrix t = m.Clone();
    t.Transpose();
    EXPECT_EQ(toRows(t), (std::vector<std::vector<double>>{{1, 4}, {2, 5}, {3, 6}}));
    t.Scale(-2);
    EXPECT_EQ(t.GetValue(2, 1), -12);
    t.DeleteRow(1);
    EXPECT_EQ(toRows(t), (std::vector<std::vector<double>>{{-2, -8}, {-6, -12}}));
    t.DeleteColumn(0);
    EXPECT_EQ(toRows(t), (std::vector<std::vector<double>>{{-8}, {-12}}));
    EXPECT_EQ(m.GetValue(1, 2), 6);  // the clone was independent
    EXPECT_TRUE(raises<EInvalidIndex>([] { TZelMatrix(-1, 2); }, "Invalid Row or Column Index"));
}

TEST(ZelMatrix, Standardize) {
    TZelMatrix m = fromRows({{1, 10}, {2, kBlank}, {3, 30}, {6, 20}});
    m.Standardize();
    // column 0: mean 3, sd sqrt(14/3); column 1: mean 20, sd 10; blanks stay blank
    const double sd0 = std::sqrt(14.0 / 3);
    EXPECT_NEAR(m.GetValue(0, 0), -2 / sd0, 1e-15);
    EXPECT_NEAR(m.GetValue(3, 0), 3 / sd0, 1e-15);
    EXPECT_DOUBLE_EQ(m.GetValue(0, 1), -1);
    EXPECT_DOUBLE_EQ(m.GetValue(2, 1), 1);
    EXPECT_EQ(m.GetValue(1, 1), kBlank);

    // A constant column cannot be standardized; the matrix is left unchanged.
    TZelMatrix flat = fromRows({{1, 5}, {2, 5}, {3, 5}});
    EXPECT_TRUE(raises<Exception>([&] { flat.Standardize(); }, "Cannot standardize a column whose variance is 0"));
    EXPECT_EQ(toRows(flat), (std::vector<std::vector<double>>{{1, 5}, {2, 5}, {3, 5}}));
}

TEST(ZelMatrix, BlankValues) {
    EXPECT_FALSE(IsBlankValue(1.69e307));
    EXPECT_TRUE(IsBlankValue(1.7e307));
    EXPECT_TRUE(IsBlankValue(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(IsBlankValue(std::nan("")));
    EXPECT_FALSE(IsBlankValue(-1.7e308));
}

}  // namespace
}  // namespace korb
