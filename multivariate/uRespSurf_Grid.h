// Response surfaces: two variables binned into a grid of cells, per cell the count of records or
// a statistic of a third variable, and the grid of drawn points, optionally smoothed by natural
// cubic splines along both directions.
#pragma once

#include "core/uMatrix.h"
#include "platform/rtl/AccurateSum.h"
#include "platform/rtl/FormatSettings.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace korb {

// Maps a value of a variable to a bin, and a drawn position back to a label.
class TVariableGrouping {
public:
    virtual ~TVariableGrouping() = default;
    virtual int32_t Count() const = 0;
    // The bin of a value, -1 when it belongs to none (the record is then left out).
    virtual int32_t BinIndex(double x) const = 0;
    virtual std::string BinLabel(double position) const = 0;

    int32_t Smoothing = 1;  // drawn steps per bin, 1 to 3
};

// Equal-width bins between the variable's minimum and maximum; the maximum falls in the last
// bin. A zero-width range puts every value in bin 0; a value below the range goes to bin 0 and
// one above to the last; NaN belongs to no bin.
class TVariableRanges : public TVariableGrouping {
public:
    TVariableRanges(int32_t intervals, double minimum, double maximum, const FormatSettings& fs)
        : Intervals(intervals), Minimum(minimum), Maximum(maximum), fs_(fs) {}
    int32_t Count() const override { return Intervals; }
    int32_t BinIndex(double x) const override;
    // The lower edge of position p as general text.
    std::string BinLabel(double position) const override;

    int32_t Intervals;
    double Minimum;
    double Maximum;

private:
    FormatSettings fs_;
};

// One bin per distinct integer value, in order of first appearance.
class TVariableCategories : public TVariableGrouping {
public:
    // Values from the rounded values of a column (blanks and NaN are left out).
    TVariableCategories(std::string variableName, const TZelMatrix& data, int32_t column);
    int32_t Count() const override { return static_cast<int32_t>(Values.size()); }
    // The index of Trunc(x)'s integer text, -1 when that is not a category.
    int32_t BinIndex(double x) const override;
    // Values[Trunc(p)] when -1 < p < Count, else ''.
    std::string BinLabel(double position) const override;

    std::string VariableName;
    std::vector<std::string> Values;

private:
    std::unordered_map<std::string, int32_t> index_;
};

enum class TResponseFunction { Count, Mean, Minimum, Maximum, Sum };

// Cells (i, j), i along X, j along Y.
class TResponseCells {
public:
    TResponseCells(int32_t countX, int32_t countY, bool hasZ);
    int32_t CountX() const { return countX_; }
    int32_t CountY() const { return countY_; }
    bool HasZ() const { return hasZ_; }
    void Add(int32_t i, int32_t j, double z);

    int64_t Count(int32_t i, int32_t j) const { return counts_[at(i, j)]; }
    // Count: the count; Mean: sum / count (0 when empty); Minimum and Maximum: 1.7e308 and
    // -1.7e308 for an empty cell; Sum: the sum. Without a Z variable every function is the count.
    double Value(int32_t i, int32_t j, TResponseFunction function) const;

private:
    size_t at(int32_t i, int32_t j) const { return static_cast<size_t>(i) * countY_ + j; }
    int32_t countX_, countY_;
    bool hasZ_;
    std::vector<int64_t> counts_;
    std::vector<TAccurateSum> sums_;
    std::vector<double> minima_, maxima_;
};

// Bins the rows of data: X in column 0, Y in column 1, Z in zColumn (-1: count only).
TResponseCells BinResponse(const TZelMatrix& data, int32_t zColumn, const TVariableGrouping& xGrouping,
                           const TVariableGrouping& yGrouping);

struct TSurfacePoint {
    double X;  // drawn row r
    double Y;  // value
    double Z;  // drawn column c
};

// The drawn grid: CountX * s rows by CountY * s columns, s the smoothing. A spline along Y per X
// bin and along X per Y bin runs through the cells holding a value (strictly between -1.7e307
// and 1.7e307); rows between bins take a spline along Y through the along-X splines' values.
// Every spline is evaluated at positions clamped into its knots. With omitEmpty a point is drawn
// only where its cell holds a value other than 0.
std::vector<TSurfacePoint> BuildSurfacePoints(const TResponseCells& cells, TResponseFunction function,
                                              int32_t smoothing, bool omitEmpty);

}  // namespace korb
