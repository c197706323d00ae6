/*
 * Turns a data matrix into a grid of per-cell statistics, then into the points drawn for a
 * response surface. A grouping object (equal-width ranges or integer categories) maps each X and Y
 * value to a bin index, or to -1 when it belongs to none. BinResponse asks both groupings for
 * every row and feeds TResponseCells, which keeps per-cell counts and, when a Z column exists,
 * accurate sums, minima and maxima. BuildSurfacePoints then reads one statistic per cell, fits
 * clamped splines along the grid's rows and columns, and samples them at s steps per bin. So the
 * groupings must exist before binning, and the cells before the points.
 */
#include "multivariate/uRespSurf_Grid.h"

#include "core/uSpline.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korb {

namespace {

// Any magnitude at or beyond this counts as no value. The limit lies below the ±1.7e308 starting
// values of an empty cell's minimum and maximum, so those never become spline knots.
constexpr double kValueLimit = 1.7e307;

// The strict comparisons also reject NaN, because every comparison with NaN is false.
bool holdsValue(double v) { return v > -kValueLimit && v < kValueLimit; }

// The integer text of a whole-number double, also beyond the 64-bit range.
std::string integerText(double v) {
    // Inside about ±9.2e18 the cast to int64_t cannot overflow, so 42.0 gives "42". Beyond that,
    // %.0f prints the whole number, and 400 bytes hold the longest finite double (about 309 digits
    // plus a sign).
    if (v > -9.2e18 && v < 9.2e18) return std::to_string(static_cast<int64_t>(v));
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// A spline through the given knots, evaluated only inside them: beyond its last knot the spline
// is 0, which would pull the edge rows and columns of a smoothed grid down to 0.
class ClampedSpline {
public:
    void add(double x, double y) {
        spline_.AddPoint(x, y);
        // first_ and last_ start at opposite extremes, so the first knot sets both of them.
        if (first_ > x) first_ = x;
        if (last_ < x) last_ = x;
        ++count_;
    }
    double at(double x) {
        // A row or column of cells that holds no value has no knots and yields 0.
        if (count_ == 0) return 0.0;
        try {
            // Clamping into [first_, last_] holds the end values flat outside the knots: with
            // knots at 1..3, x = 4 is evaluated at 3.
            return spline_.Interpolate(std::clamp(x, first_, last_));
        } catch (const Exception&) {
            // An exception from the interpolator gives 0 for this point instead of ending the
            // whole build.
            return 0.0;
        }
    }

private:
    T2DInterpolator spline_;
    double first_ = 1.7e308;
    double last_ = -1.7e308;
    int32_t count_ = 0;
};

}  // namespace

int32_t TVariableRanges::BinIndex(double x) const {
    // With no bins, or for NaN, the value joins no bin and its record is dropped.
    if (Intervals < 1 || std::isnan(x)) return -1;
    if (!(Maximum > Minimum)) return 0;  // zero width: one bin holds everything
    // q is the distance from Minimum in bin widths. With Minimum 0, Maximum 10 and 4 intervals,
    // the width is 2.5: x = 6 gives q = 2.4, so bin 2; x = 10 gives q = 4, which is at least 3, so
    // the last bin, 3.
    const double q = (x - Minimum) / ((Maximum - Minimum) / Intervals);
    // An infinite x over an infinite width (a range too wide for a double) gives NaN, and that
    // value joins no bin.
    if (std::isnan(q)) return -1;
    if (q <= 0) return 0;
    // This upper clamp also keeps an infinite q away from the integer cast.
    if (q >= Intervals - 1) return Intervals - 1;
    return static_cast<int32_t>(q);  // 0 <= q < Intervals - 1: truncation is safe
}

std::string TVariableRanges::BinLabel(double position) const {
    // The position maps linearly onto the range. For 0..10 in 4 intervals, position 2 gives 5, and
    // a smoothed position such as 1.5 gives 3.75.
    return FloatToStr(Minimum + (Maximum - Minimum) * (position / Intervals), fs_);
}

TVariableCategories::TVariableCategories(std::string variableName, const TZelMatrix& data, int32_t column)
    : VariableName(std::move(variableName)) {
    for (int32_t r = 0; r < data.Rows(); ++r) {
        const double v = data.GetValue(r, column);
        // Blank markers and non-finite values never create a category.
        if (!std::isfinite(v) || IsBlankValue(v)) continue;
        // nearbyint in the default rounding mode sends halves to even: 2.5 becomes "2" and 3.5
        // becomes "4".
        std::string text = integerText(std::nearbyint(v));  // half to even, as Round
        // emplace fails for a text already seen, so each distinct text gets the next index exactly
        // once, in order of first appearance.
        if (index_.emplace(text, static_cast<int32_t>(Values.size())).second) Values.push_back(std::move(text));
    }
}

int32_t TVariableCategories::BinIndex(double x) const {
    if (!std::isfinite(x)) return -1;
    // The lookup truncates toward zero, so 2.7 and -2.7 look up "2" and "-2".
    const auto it = index_.find(integerText(std::trunc(x)));
    return it == index_.end() ? -1 : it->second;
}

std::string TVariableCategories::BinLabel(double position) const {
    // The negated range test also rejects a NaN position.
    if (!(position > -1 && position < Count())) return std::string();
    // Positions in (-1, 0) count as index 0.
    const auto index = static_cast<size_t>(position < 0 ? 0 : std::trunc(position));
    return index < Values.size() ? Values[index] : std::string();  // (-1, 0) with no values
}

TResponseCells::TResponseCells(int32_t countX, int32_t countY, bool hasZ)
    : countX_(std::max(countX, 0)), countY_(std::max(countY, 0)), hasZ_(hasZ) {
    // The product is taken in size_t, so a large grid does not overflow int32. A negative count,
    // clamped to 0, gives an empty grid.
    const size_t cells = static_cast<size_t>(countX_) * countY_;
    counts_.assign(cells, 0);
    if (hasZ_) {
        sums_.assign(cells, TAccurateSum());
        // These extreme starting values let the first z replace both bounds.
        minima_.assign(cells, 1.7e308);
        maxima_.assign(cells, -1.7e308);
    }
}

void TResponseCells::Add(int32_t i, int32_t j, double z) {
    const size_t k = at(i, j);
    ++counts_[k];
    if (!hasZ_) return;
    sums_[k].Add(z);
    if (z <= minima_[k]) minima_[k] = z;
    if (z >= maxima_[k]) maxima_[k] = z;
}

double TResponseCells::Value(int32_t i, int32_t j, TResponseFunction function) const {
    const size_t k = at(i, j);
    // Without Z there are no sums, minima or maxima, so every function answers with the count.
    if (!hasZ_ || function == TResponseFunction::Count) return static_cast<double>(counts_[k]);
    switch (function) {
        // The accurate sum is divided by the count, and a cell with no records gives 0 instead of
        // dividing by zero.
        case TResponseFunction::Mean: return counts_[k] < 1 ? 0.0 : static_cast<double>(sums_[k].Value() / counts_[k]);
        case TResponseFunction::Minimum: return minima_[k];
        case TResponseFunction::Maximum: return maxima_[k];
        case TResponseFunction::Sum: return static_cast<double>(sums_[k].Value());
        case TResponseFunction::Count: break;
    }
    return static_cast<double>(counts_[k]);
}

TResponseCells BinResponse(const TZelMatrix& data, int32_t zColumn, const TVariableGrouping& xGrouping,
                           const TVariableGrouping& yGrouping) {
    // A zColumn of -1 means count only: no sums or extremes are kept.
    TResponseCells cells(xGrouping.Count(), yGrouping.Count(), zColumn >= 0);
    const int32_t cols = data.Cols();
    // With fewer than two columns X or Y has no data, and a zColumn past the end would read
    // outside the row. In both cases the grid of empty cells is returned.
    if (cols < 2 || zColumn >= cols) return cells;
    for (int32_t r = 0; r < data.Rows(); ++r) {
        const double* row = data.RowData(r);
        const int32_t i = xGrouping.BinIndex(row[0]);
        const int32_t j = yGrouping.BinIndex(row[1]);
        // Rows whose bins fall outside the grid are left out along with those the groupings
        // reject.
        if (i < 0 || j < 0 || i >= cells.CountX() || j >= cells.CountY()) continue;
        cells.Add(i, j, zColumn >= 0 ? row[zColumn] : 0.0);
    }
    return cells;
}

std::vector<TSurfacePoint> BuildSurfacePoints(const TResponseCells& cells, TResponseFunction function,
                                              int32_t smoothing, bool omitEmpty) {
    const int32_t nx = cells.CountX();
    const int32_t ny = cells.CountY();
    // Smoothing outside 1..3 is clamped; s = 2 draws two steps per bin in each direction.
    const int32_t s = std::clamp(smoothing, 1, 3);
    // alongY[i] holds X bin i's cell values as a function of j, and alongX[j] holds Y bin j's
    // values as a function of i.
    std::vector<ClampedSpline> alongY(static_cast<size_t>(nx)), alongX(static_cast<size_t>(ny));
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            const double v = cells.Value(i, j, function);
            // Empty minimum or maximum cells (±1.7e308) and NaN are not used as knots, so they
            // cannot pull the splines.
            if (!holdsValue(v)) continue;
            alongY[i].add(j, v);
            alongX[j].add(i, v);
        }

    std::vector<TSurfacePoint> points;
    // A grid of 5 by 4 cells with s = 2 reserves 10 × 8 = 80 points.
    points.reserve(static_cast<size_t>(nx) * s * ny * s);
    for (int32_t r = 0; r < nx * s; ++r) {
        ClampedSpline between;
        ClampedSpline* row = &alongY[static_cast<size_t>(r / s)];
        // A row that lies on a bin (r % s == 0) uses that bin's spline along Y. Otherwise, with s
        // = 3 and r = 4 at x = 4/3, a spline along Y is built from every along-X spline's value at
        // x.
        if (r % s != 0) {
            const double x = static_cast<double>(r) / s;
            for (int32_t j = 0; j < ny; ++j) between.add(j, alongX[j].at(x));
            row = &between;
        }
        for (int32_t c = 0; c < ny * s; ++c) {
            if (omitEmpty) {
                // The raw cell under a drawn point is found by integer division: with s = 2, c = 5
                // lies in cell 2.
                const double raw = cells.Value(r / s, c / s, function);
                if (raw == 0 || !holdsValue(raw)) continue;
            }
            // X and Z are the drawn indices r and c, not bin positions; Y is the spline's value at
            // c / s.
            points.push_back({static_cast<double>(r), row->at(static_cast<double>(c) / s), static_cast<double>(c)});
        }
    }
    return points;
}

}  // namespace korb
