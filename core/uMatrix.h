// TZelMatrix: the dense row-major matrix of doubles that every analysis computes on. The data-matrix
// builders fill one with records in rows and variables in columns; the analyses take column
// statistics, covariance, inverses, determinants and eigen decompositions from it.
//
// Missing values travel inside a matrix as blanks: any value of 1.7e307 or more (or NaN).
// Operations that return a matrix return a new one, owned by the caller; the in-place operations
// (Standardize, Transpose, Invert, Scale, DeleteColumn, DeleteRow) change this one.
// Every failure is an exception carrying a fixed text: EInvalidIndex for bad indexes, EZeroDivide
// for a 1 x 1 inverse of zero, Exception otherwise.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/rtl/Errors.h"
#include "platform/rtl/LargeBuffer.h"

namespace korb {

// A cell at or above this value is missing.
inline constexpr double kBlankThreshold = 1.7e307;

// True for a missing value: X >= 1.7e307, or X not a number.
inline bool IsBlankValue(double x) { return !(x < kBlankThreshold); }

class TZelMatrix {
public:
    // An empty 0 x 0 matrix, to be assigned later.
    TZelMatrix() = default;
    // A rows x cols matrix with every element 0. Negative dimensions raise EInvalidIndex.
    TZelMatrix(int32_t rows, int32_t cols);

    int32_t Rows() const { return rows_; }
    int32_t Cols() const { return cols_; }

    // 0-based element access; "Invalid Row or Column Index" (EInvalidIndex) outside the matrix.
    double GetValue(int32_t row, int32_t col) const;
    void SetValue(int32_t row, int32_t col, double value);

    TZelMatrix Clone() const { return *this; }

    // The Cols() contiguous elements of one row (storage is row-major), for loops over many
    // rows that would otherwise pay a checked call per element. EInvalidIndex outside.
    const double* RowData(int32_t row) const { return &elements_[checkedRowOffset(row)]; }
    double* RowData(int32_t row) { return &elements_[checkedRowOffset(row)]; }

    // self x B, each element summed over k from 0 upward. "Incompatible Matrices" when
    // Cols() != B.Rows().
    TZelMatrix Multiply(const TZelMatrix& b) const;

    // RowCount x ColCount matrix of self(RowList[i], ColList[j]); only the first RowCount and
    // ColCount entries of the lists are used. "Invalid Row Index" / "Invalid Column Index"
    // (EInvalidIndex) for an entry outside the matrix (or a count beyond its list), rows first.
    TZelMatrix SelectRowsCols(std::span<const int32_t> rowList, int32_t rowCount,
                              std::span<const int32_t> colList, int32_t colCount) const;

    // The block of the inclusive ranges. "Invalid Row Index" unless 0 <= FirstRow <= LastRow <
    // Rows(); "Invalid Column Index" unless 0 <= FirstCol <= LastCol < Cols() (EInvalidIndex).
    TZelMatrix SubMatrix(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol) const;

    // (p + 5) x p statistics of M's p columns over their present values:
    //   row 0 means, 1 minima, 2 maxima, 3 skewness, 4 excess kurtosis,
    //   rows 5 .. p + 4 the covariance matrix (row 5 + i holds variable i's covariances),
    // each covariance taken over the rows where both values are present, about each column's
    // own mean. A column without present values has mean 0, minimum 1.7e308, maximum -1.7e308.
    // A variance or covariance beyond the range of doubles (a spread beyond 1e154) is infinite;
    // stdDevs, when given, receives each column's standard deviation, finite for any finite
    // spread (0 where the variance is); correlations, when given, the p x p correlations (row
    // major) of the covariances with the standard deviations, finite for any finite spreads (0
    // where a standard deviation is).
    static TZelMatrix ColumnStatistics(const TZelMatrix& m, std::vector<double>* stdDevs = nullptr,
                                       std::vector<double>* correlations = nullptr);

    // In place: x -> (x - column mean) / column standard deviation, from ColumnStatistics.
    // Blanks stay blank. A column whose variance is 0 raises an Exception and leaves the matrix
    // unchanged.
    void Standardize();

    // In place: Rows() and Cols() exchanged.
    void Transpose();

    // In place inverse by Gauss-Jordan elimination with full pivoting.
    // "Cannot invert a non-square matrix", "Singular Matrix", "Division by Zero" (EZeroDivide,
    // a 1 x 1 matrix below 1e-30 in magnitude). On failure the matrix is left unchanged.
    void Invert();

    // In place: every element multiplied by factor.
    void Scale(double factor);

    // Determinant by Gaussian elimination. "Matrix is not square.", "Empty matrix.".
    double Determinant() const;
    // True when every element is a finite number.
    bool AllFinite() const;

    // (p + 1) x p eigen decomposition of this symmetric p x p matrix (its upper triangle is not
    // read): row 0 the eigenvalues by decreasing absolute value, column j of rows 1 .. p the unit
    // eigenvector of eigenvalue j. "Too many iterations.", "Error calculating Eigenvalues",
    // "Matrix is not square.".
    TZelMatrix Eigen() const;

    // In place removal. "Invalid column number" / "Invalid Row number" (EInvalidIndex).
    void DeleteColumn(int32_t col);
    void DeleteRow(int32_t row);

private:
    size_t checkedRowOffset(int32_t row) const;
    double& at(int32_t row, int32_t col) { return elements_[static_cast<size_t>(row) * cols_ + col]; }
    double at(int32_t row, int32_t col) const { return elements_[static_cast<size_t>(row) * cols_ + col]; }

    int32_t rows_ = 0;
    int32_t cols_ = 0;
    LargeBuffer<double> elements_;
};

}  // namespace korb
