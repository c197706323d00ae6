/*
 * Computes the numbers behind the chart screen without any widgets: histogram bins and counts,
 * box-and-whisker statistics with outlier classes, per-observation and XY series with their
 * regression moments, and the grid placement of matrix thumbnails. Each Build function reads a
 * TZelMatrix whose rows are observations and whose columns follow `names`, plus an optional
 * group-index column and its labels. rowsByGroup splits the rows into groups once per call, and
 * SortedLabelOrder fixes the order of the box-plot groups. No state is kept between calls; of the
 * inputs, only ComputeBoxStats and StandardizeColumns change the data they are given.
 */
#include "univariate/uGGraphsCalc.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/rtl/AccurateSum.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

// Rows of ColumnStatistics.
constexpr int32_t kMeanRow = 0;
constexpr int32_t kMinRow = 1;
constexpr int32_t kMaxRow = 2;
// Row kCovRow + i holds column i's covariances, so the variance of column c is at (kCovRow + c,
// c).
constexpr int32_t kCovRow = 5;

// NaN and negative variances both fail the test and give 0.
double rootOfVariance(double variance) { return variance > 0 ? std::sqrt(variance) : 0.0; }

// When recordNumbers has fewer rows than `row` needs, the record is the 1-based row number. For
// example, row 4 with an empty matrix gives 5.
int32_t recordOf(const TZelMatrix& recordNumbers, int32_t row) {
    return row < recordNumbers.Rows() ? clampToInt(recordNumbers.GetValue(row, 0), INT32_MIN, INT32_MAX) : row + 1;
}

// The means, variances and covariance of columns x and y that the series' line and R² use, from
// ColumnStatistics with its standard deviations and correlations. Where a variance or the
// covariance is beyond doubles (spreads beyond 1e154) the three are given over sd(x) sd(y):
// the line's slope and R² are their ratios, unchanged.
void setLineMoments(TXYSeriesData& s, const TZelMatrix& stats, const std::vector<double>& sd,
                    const std::vector<double>& corr, int32_t x, int32_t y) {
    s.MeanX = stats.GetValue(kMeanRow, x);
    s.MeanY = stats.GetValue(kMeanRow, y);
    s.CovXY = stats.GetValue(kCovRow + x, y);
    s.VarX = stats.GetValue(kCovRow + x, x);
    s.VarY = stats.GetValue(kCovRow + y, y);
    // The usual case: all three moments are finite and are used as they are.
    if (std::isfinite(s.CovXY) && std::isfinite(s.VarX) && std::isfinite(s.VarY)) return;
    // The fallback sets CovXY = corr, VarX = sx/sy and VarY = sy/sx, reading corr as a p × p
    // row-major matrix. With sx 2, sy 4 and corr 0.5 this gives CovXY 0.5 and VarX 0.5, so the
    // slope is 1, the same as cov 4 over var 4. A zero sd gives 0 for its own term and 1 for the
    // other.
    const double sx = sd[size_t(x)], sy = sd[size_t(y)];
    const size_t p = sd.size();
    s.CovXY = corr[size_t(x) * p + size_t(y)];
    s.VarX = sx > 0 && sy > 0 ? sx / sy : sx > 0 ? 1.0 : 0.0;
    s.VarY = sx > 0 && sy > 0 ? sy / sx : sy > 0 ? 1.0 : 0.0;
}

// What a histogram needs of one column of present values, as the column statistics define it
// (mean, extremes, standard deviation with n - 1, finite for any finite spread), in two passes without the higher moments and pairs that
// make the full column statistics several times slower on a million rows.
struct TMoments {
    // The extremes start beyond any finite value, so the first present value replaces both. A
    // column with no present values keeps them, with Mean and StdDev at 0.
    double Mean = 0, Min = 1.7e308, Max = -1.7e308, StdDev = 0;
};

TMoments columnMoments(const TZelMatrix& data, int32_t col) {
    TMoments m;
    const int32_t rows = data.Rows();
    if (rows == 0) return m;
    // The data is row-major, so the column is walked with a stride of Cols() from its first cell.
    const double* cells = data.RowData(0) + col;
    const size_t stride = size_t(data.Cols());
    long double sum = 0;
    int64_t n = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const double x = cells[size_t(r) * stride];
        if (IsBlankValue(x)) continue;
        sum += x;
        ++n;
        m.Min = std::min(m.Min, x);
        m.Max = std::max(m.Max, x);
    }
    // An all-blank column returns before the division by n.
    if (n == 0) return m;
    // The second pass about the first mean; the deviations' sum corrects both (see TCentredSums).
    const long double base = sum / n;
    long double s1 = 0, s2 = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const double x = cells[size_t(r) * stride];
        if (IsBlankValue(x)) continue;
        const long double d = x - base;
        s1 += d;
        s2 += d * d;
    }
    const long double squares = CentralSum2(n, s1, s2);
    // Adding the mean deviation s1/n corrects any rounding in the first-pass mean.
    m.Mean = static_cast<double>(base + s1 / n);
    // Below 1e-30 the column has no spread, as in the column statistics.
    m.StdDev = n > 1 && squares >= 1e-30L ? RootOfExtended(squares / (n - 1)) : 0.0;
    return m;
}

// The rows of each group, in row order; a row whose index is outside the labels is in none.
std::vector<std::vector<int32_t>> rowsByGroup(const TZelMatrix& groupIndex, size_t groups) {
    std::vector<std::vector<int32_t>> rows(groups);
    for (int32_t r = 0; r < groupIndex.Rows(); ++r) {
        const double g = groupIndex.GetValue(r, 0);
        // A fractional index such as 1.5 is truncated into group 1. NaN fails both comparisons and
        // lands in no group.
        if (g >= 0 && g < double(groups)) rows[size_t(g)].push_back(r);
    }
    return rows;
}

// Reports fraction done / total whenever its whole percent changes.
class PercentReporter {
public:
    // Keeps a reference to `report`, so the reporter must not outlive the caller's function
    // object. Because next_ starts at 0, the first at() call always reports.
    PercentReporter(const std::function<void(double)>& report, int64_t total) : report_(report), total_(total) {}
    // Cheap for the values between two reports: one comparison.
    void at(int64_t done) {
        if (done < next_ || !report_ || total_ <= 0) return;
        const int64_t percent = done * 100 / total_;
        // This is the ceiling of (percent + 1) × total / 100. With total 3: done 1 sets next 2,
        // done 2 sets next 3, and done 3 sets next 4, so each call crosses a whole percent.
        next_ = ((percent + 1) * total_ + 99) / 100;  // the first count of the next whole percent
        report_(double(done) / double(total_));
    }

private:
    const std::function<void(double)>& report_;
    int64_t total_;
    int64_t next_ = 0;
};

// Each point sits at the centre of its bin. With MinValue 10 and width 2, the centres are 11, 13
// and so on. Labels are made only when `fs` is given, so the matrix histogram has none.
void addHistogramPoints(THistogramSeriesData& s, const std::vector<int64_t>& counts, long double width,
                        const FormatSettings* fs) {
    const double w = static_cast<double>(width);
    s.X.reserve(counts.size());
    s.Counts.reserve(counts.size());
    for (size_t k = 0; k < counts.size(); ++k) {
        const double x = (double(k) + 0.5) * w + s.MinValue;
        s.X.push_back(x);
        s.Counts.push_back(double(counts[k]));
        if (fs) s.Labels.push_back(FloatToStrF(x, FloatFormat::General, 6, 0, *fs));
    }
}

}  // namespace

// ---------------------------------------------------------------- histogram

int32_t HistogramIntervalCount(int32_t intervals, int64_t rows, int64_t groups) {
    // An interval count above 0 is taken as it is. Otherwise the count comes from the rows per
    // group: 1000 rows in one group gives round(3.3 × 3) + 1 = 11, and 100 rows in 4 groups gives
    // round(4.61) + 1 = 6.
    double e = intervals;
    if (intervals <= 0) {
        const double perGroup = double(rows) / double(std::max<int64_t>(groups, 1));
        e = roundHalfEven(3.3 * std::log10(perGroup)) + 1;
    }
    // log10 of no rows is -inf: clamped like any other count outside 1 .. 20.
    return clampToInt(e, 1, kMaxHistogramIntervals, 1);
}

// The division is done in long double and never by less than 1. For example, min 10, max 30 and 4
// intervals give 5.
long double HistogramWidth(double minValue, double maxValue, int32_t intervals) {
    return (static_cast<long double>(maxValue) - minValue) / std::max(intervals, 1);
}

// A zero or non-finite width, or a single interval, puts every value in bin 0.
int32_t HistogramBin(double v, double minValue, long double width, int32_t intervals) {
    if (width == 0 || !std::isfinite(width) || intervals <= 1) return 0;
    const long double ratio = (static_cast<long double>(v) - minValue) / width;
    if (!(ratio >= 0)) return 0;  // NaN, or below the minimum
    // The maximum and anything above it fall into the last bin. With min 10, width 5 and 4
    // intervals, 24.9 goes to bin 2 while 25 and 30 go to bin 3.
    if (ratio >= intervals - 1) return intervals - 1;
    return static_cast<int32_t>(ratio);  // 0 <= ratio < intervals - 1
}

THistogramData BuildHistogramData(const TZelMatrix& data, const std::vector<std::string>& names,
                                  const TZelMatrix* groupIndex, const std::vector<std::string>* labels,
                                  int32_t intervals, const FormatSettings& fs,
                                  const std::function<void(double)>& progress) {
    THistogramData out;
    // Unlike the box plot, grouping here also needs at least one label.
    const bool grouped = groupIndex && labels && !labels->empty();
    const int32_t rows = data.Rows();
    out.Intervals = HistogramIntervalCount(intervals, rows, grouped ? int64_t(labels->size()) : 1);
    const int32_t e = out.Intervals;
    // With no rows, only the interval count is returned and there are no series.
    if (rows == 0) return out;
    std::vector<std::vector<int32_t>> groupRows;
    if (grouped) groupRows = rowsByGroup(*groupIndex, labels->size());

    // Here `r` walks columns, up to whichever is fewer of the data columns and the names.
    for (int32_t r = 0; r < data.Cols() && r < int32_t(names.size()); ++r) {
        const TMoments stats = columnMoments(data, r);
        const double minValue = stats.Min;
        const double maxValue = stats.Max;
        // The extremes, mean and spread come from all rows of the column. Every group's series of
        // one variable therefore shares the same bins and statistics.
        const long double width = HistogramWidth(minValue, maxValue, e);
        const size_t columns = grouped ? groupRows.size() : 1;
        for (size_t c = 0; c < columns; ++c) {
            THistogramSeriesData s;
            s.Variable = r;
            s.Title = grouped ? names[size_t(r)] + ", \"" + (*labels)[c] + "\"" : names[size_t(r)];
            s.Mean = stats.Mean;
            s.StdDev = stats.StdDev;
            s.MinValue = minValue;
            s.MaxValue = maxValue;
            s.RangeValue = static_cast<double>(width);
            std::vector<int64_t> counts(size_t(e), 0);
            const int64_t n = grouped ? int64_t(groupRows[c].size()) : rows;
            // Progress restarts at 0 for each series, so the callback sees one 0-to-1 run per
            // variable and group.
            PercentReporter report(progress, n);
            const double* cells = data.RowData(0) + r;  // row-major: row i's value at i * cols
            const size_t stride = size_t(data.Cols());
            for (int64_t i = 0; i < n; ++i) {
                const size_t row = grouped ? size_t(groupRows[c][size_t(i)]) : size_t(i);
                ++counts[size_t(HistogramBin(cells[row * stride], minValue, width, e))];
                report.at(i + 1);
            }
            s.CountValue = double(n);
            // A constant column, or one with no present values, gives a width that is not above 0.
            // Its series then has its statistics but no points.
            if (width > 0) addHistogramPoints(s, counts, width, &fs);
            out.Series.push_back(std::move(s));
        }
    }
    return out;
}

// Unlike BuildHistogramData, this takes the mean, extremes and variance from precomputed
// ColumnStatistics and always picks the interval count automatically from all rows.
THistogramSeriesData BuildMatrixHistogram(const TZelMatrix& data, const TZelMatrix& stats, int32_t col,
                                          const std::string& name) {
    THistogramSeriesData s;
    s.Variable = col;
    s.Title = "Histogram of " + name;
    const int32_t rows = data.Rows();
    const int32_t e = HistogramIntervalCount(-1, rows, 1);
    s.MinValue = stats.GetValue(kMinRow, col);
    s.MaxValue = stats.GetValue(kMaxRow, col);
    const long double width = HistogramWidth(s.MinValue, s.MaxValue, e);
    s.Mean = stats.GetValue(kMeanRow, col);
    // A variance beyond doubles (a spread beyond 1e154) still has its finite root.
    const double variance = stats.GetValue(kCovRow + col, col);
    s.StdDev = rootOfVariance(variance);
    if (std::isinf(variance)) {
        std::vector<double> sd;
        TZelMatrix::ColumnStatistics(data.SubMatrix(0, data.Rows() - 1, col, col), &sd);
        s.StdDev = sd[0];
    }
    s.RangeValue = static_cast<double>(width);
    s.CountValue = rows;
    std::vector<int64_t> counts(size_t(e), 0);
    for (int32_t r = 0; r < rows; ++r) {
        const double v = data.RowData(r)[col];
        if (!IsBlankValue(v)) ++counts[size_t(HistogramBin(v, s.MinValue, width, e))];
    }
    // Points are added even when the width is 0. Every count then falls in bin 0, and every centre
    // equals MinValue.
    addHistogramPoints(s, counts, width, nullptr);
    return s;
}

// ---------------------------------------------------------------- box and whiskers

std::optional<TBoxStats> ComputeBoxStats(std::vector<double>& values) {
    // The caller's vector loses its blank values and is partly reordered. Fewer than two present
    // values give no statistics.
    std::erase_if(values, [](double v) { return IsBlankValue(v); });
    const int64_t n = int64_t(values.size());
    if (n < 2) return std::nullopt;
    TBoxStats b;
    b.Count = n;
    b.Mean = static_cast<double>(AccurateSumOf(values) / n);

    // The sorted positions the statistics read, selected in ascending order so that each
    // selection only searches the part above the previous one.
    auto position = [n](double onePlusBased) {
        // Turns a 1-based position into a clamped index. For n 10, q1 is at 3 (index 2) and q3 at
        // 8 (index 7). For n 5, 1.75 and 4.25 round to indices 1 and 3.
        return std::clamp<int64_t>(int64_t(roundHalfEven(onePlusBased)) - 1, 0, n - 1);
    };
    const int64_t q1 = position(0.25 * double(n) + 0.5);
    const int64_t q3 = position(0.75 * double(n) + 0.5);
    const int64_t half = n / 2;
    const int64_t upStart = std::max<int64_t>(half - 1, 0);  // the upward scan's first index
    const int64_t downStart = half;                          // the downward scan's first index
    // The list also holds the indices next to the whisker scans' starting points, because the
    // whiskers may read r(upStart - 1) and r(downStart + 1).
    std::vector<int64_t> wanted{q1, q3, half, half - 1, upStart - 1, downStart + 1};
    std::erase_if(wanted, [n](int64_t p) { return p < 0 || p >= n; });
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    int64_t from = 0;
    // Each nth_element leaves only larger values after p, so the next search starts at p + 1.
    // Every wanted index then holds its fully sorted value.
    for (int64_t p : wanted) {
        std::nth_element(values.begin() + from, values.begin() + p, values.end());
        from = p + 1;
    }
    auto r = [&](int64_t i) { return values[size_t(i)]; };

    // For the values 1, 2, 3, 4, half is 2 and the median is (2 + 3) / 2 = 2.5.
    b.Median = n % 2 ? r(half) : (r(half - 1) + r(half)) / 2;
    b.Q1 = r(q1);
    b.Q3 = r(q3);
    b.IQR = b.Q3 - b.Q1;
    // The fences are measured from the median, not from the quartiles. For example, median 10 and
    // IQR 4 give inner fences 4 and 16 and outer fences -2 and 22.
    b.LowerInner = b.Median - 1.5 * b.IQR;
    b.UpperInner = b.Median + 1.5 * b.IQR;
    b.LowerOuter = b.Median - 3 * b.IQR;
    b.UpperOuter = b.Median + 3 * b.IQR;

    // On the sorted values, the values below the upper outer fence are a prefix of length
    // below, and those not above the lower outer fence a prefix of length notAbove; the scans
    // stop where those prefixes end, or at once when their starting value already fails.
    int64_t below = 0, notAbove = 0;
    bool above = false;
    double maxBelow = 0, minAbove = 0, minimum = values[0], maximum = values[0];
    for (double v : values) {
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
        // `below++` is 0 on the first value under the fence, so that value seeds maxBelow.
        if (v < b.UpperOuter) maxBelow = below++ ? std::max(maxBelow, v) : v;
        if (v > b.LowerOuter) {
            minAbove = above ? std::min(minAbove, v) : v;
            above = true;
        } else {
            ++notAbove;
        }
    }
    // Upper: j = the first index from upStart on whose value is at or above the fence (n: none).
    const int64_t j = std::max(upStart, below);
    if (j > 0 && j < n)
        b.HighWhisker = j == below ? maxBelow : r(j - 1);
    else
        b.HighWhisker = maximum;
    // Lower: k = the first index from downStart down whose value is at or below the fence (-1: none).
    const int64_t k = std::min(downStart, notAbove - 1);
    // In the same example the lower outer fence is -3 and notAbove is 0. That makes k -1, so
    // LowWhisker is the minimum, 1.
    if (k >= 0 && k < n - 1)
        b.LowWhisker = k == notAbove - 1 ? minAbove : r(k + 1);
    else
        b.LowWhisker = minimum;
    return b;
}

TOutlierClass ClassifyOutlier(double v, const TBoxStats& box) {
    // With IQR 0 every fence equals the median. Any other value is then Extreme, and Outlier is
    // never returned.
    if (box.IQR == 0) {
        if (v < box.LowerOuter || v > box.UpperOuter) return TOutlierClass::Extreme;
        if (v < box.LowerInner || v > box.UpperInner) return TOutlierClass::Outlier;
        return TOutlierClass::None;
    }
    // Here a value on a fence counts as beyond it. For example, median 10 and IQR 4 make 16 an
    // Outlier, 22 Extreme and 15.9 None.
    if (v <= box.LowerOuter || v >= box.UpperOuter) return TOutlierClass::Extreme;
    if (v <= box.LowerInner || v >= box.UpperInner) return TOutlierClass::Outlier;
    return TOutlierClass::None;
}

int CompareGroupLabelsNumeric(const std::string& a, const std::string& b) {
    // A label that is not an integer compares as 0. SortedLabelOrder's stable sort keeps tied
    // labels in their original order.
    const int64_t x = TryStrToInt(a).value_or(0);
    const int64_t y = TryStrToInt(b).value_or(0);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Returns a permutation of label indices rather than the sorted labels, so callers can still reach
// each group's rows by index.
std::vector<int32_t> SortedLabelOrder(const std::vector<std::string>& labels, bool numeric) {
    std::vector<int32_t> order(labels.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const std::string& x = labels[size_t(a)];
        const std::string& y = labels[size_t(b)];
        return (numeric ? CompareGroupLabelsNumeric(x, y) : CompareText(x, y)) < 0;
    });
    return order;
}

TBoxPlotData BuildBoxPlotData(const TZelMatrix& data, const std::vector<std::string>& names,
                              const TZelMatrix* groupIndex, const std::vector<std::string>* labels,
                              bool numericLabels, bool classifyOutliers) {
    TBoxPlotData out;
    // Grouping needs only both pointers. Every label gets an entry in sorted order, and a group
    // with fewer than two present values gets an entry whose Box is empty.
    const bool grouped = groupIndex && labels;
    std::vector<std::vector<int32_t>> groupRows;
    std::vector<int32_t> order;
    if (grouped) {
        groupRows = rowsByGroup(*groupIndex, labels->size());
        order = SortedLabelOrder(*labels, numericLabels);
    }
    for (int32_t p = 0; p < data.Cols() && p < int32_t(names.size()); ++p) {
        TBoxVariableData var;
        var.Name = names[size_t(p)];
        const size_t entries = grouped ? order.size() : 1;
        for (size_t e = 0; e < entries; ++e) {
            TBoxEntry entry;
            std::vector<double> values;
            if (grouped) {
                const int32_t g = order[e];
                entry.Name = (*labels)[size_t(g)];
                for (int32_t row : groupRows[size_t(g)]) values.push_back(data.RowData(row)[p]);
            } else {
                entry.Name = var.Name;
                values.resize(size_t(data.Rows()));
                for (int32_t row = 0; row < data.Rows(); ++row) values[size_t(row)] = data.RowData(row)[p];
            }
            // ComputeBoxStats erases and reorders its vector, so it gets a copy when the untouched
            // values must still be classified afterwards. Otherwise the values are moved in.
            std::vector<double> work = classifyOutliers ? values : std::move(values);
            entry.Box = ComputeBoxStats(work);
            if (classifyOutliers && entry.Box) {
                for (double v : values) {
                    const TOutlierClass c = ClassifyOutlier(v, *entry.Box);
                    // The outlier's x coordinate is the variable's index p, which places it on
                    // that variable's box.
                    if (c == TOutlierClass::Extreme) out.Extreme.push_back({double(p), v, entry.Name});
                    if (c == TOutlierClass::Outlier) out.Outliers.push_back({double(p), v, entry.Name});
                }
            }
            var.Entries.push_back(std::move(entry));
        }
        out.Variables.push_back(std::move(var));
    }
    return out;
}

// ---------------------------------------------------------------- observation and XY charts

int32_t GroupColorIndex(double groupIndex) { return clampToInt(groupIndex, 0, kLastGroupColor, 0); }

std::vector<TObsSeriesData> BuildObservationSeries(const TZelMatrix& data, int32_t variableCount,
                                                   const std::vector<std::string>& names,
                                                   const TZelMatrix& recordNumbers,
                                                   const TZelMatrix* groupIndex, bool hasDateColumn) {
    std::vector<TObsSeriesData> out;
    const int32_t rows = data.Rows();
    // When hasDateColumn is set, the last data column holds the dates. variableCount keeps that
    // column out of the series.
    const int32_t dateCol = data.Cols() - 1;
    const int32_t n = std::min({variableCount, data.Cols(), int32_t(names.size())});
    for (int32_t i = 0; i < n; ++i) {
        TObsSeriesData s;
        s.Title = names[size_t(i)];
        s.Variable = i;
        s.PointerStyle = i % kPointerStyleCount;
        s.X.resize(size_t(rows));
        s.Y.resize(size_t(rows));
        s.Records.resize(size_t(rows));
        if (groupIndex) s.ColorIndex.resize(size_t(rows));
        for (int32_t j = 0; j < rows; ++j) {
            const double* row = data.RowData(j);
            // Without dates, X is the 1-based row number.
            s.X[size_t(j)] = hasDateColumn && dateCol >= 0 ? row[dateCol] : double(j + 1);
            s.Y[size_t(j)] = row[i];
            s.Records[size_t(j)] = recordOf(recordNumbers, j);
            // Rows past the group column keep colour index 0.
            if (groupIndex && j < groupIndex->Rows())
                s.ColorIndex[size_t(j)] = int8_t(GroupColorIndex(groupIndex->GetValue(j, 0)));
        }
        out.push_back(std::move(s));
    }
    return out;
}

TXYChartData BuildXYChartData(const TZelMatrix& data, const std::vector<std::string>& names,
                              const std::string& xName, const TZelMatrix& recordNumbers,
                              const TZelMatrix* groupIndex, const std::vector<std::string>* labels,
                              bool splitGroups) {
    TXYChartData out;
    const int32_t p = std::min(data.Cols(), int32_t(names.size()));
    if (p == 0) return out;
    // The X variable is found by name. An empty or unknown name falls back to column 0.
    int32_t d = 0;
    if (!xName.empty()) {
        for (int32_t i = 0; i < p; ++i)
            if (names[size_t(i)] == xName) {
                d = i;
                break;
            }
    }
    out.XIndex = d;
    const bool grouped = groupIndex && labels;
    const bool split = grouped && splitGroups;
    const int32_t rows = data.Rows();
    std::vector<double> sd, corr;
    // The statistics are computed once over all rows. Split groups compute their own below, so
    // each group gets its own line.
    const TZelMatrix stats = TZelMatrix::ColumnStatistics(data, &sd, &corr);
    // The last variable other than X goes on the right axis. For example, with p 3 and X at column
    // 2, that is column 1.
    const int32_t lastOther = d == p - 1 ? p - 2 : p - 1;
    std::vector<std::vector<int32_t>> groupRows;
    if (split) groupRows = rowsByGroup(*groupIndex, labels->size());

    for (int32_t q = 0; q < p; ++q) {
        if (q == d) continue;
        if (split) {
            for (size_t g = 0; g < groupRows.size(); ++g) {
                TXYSeriesData s;
                s.Title = names[size_t(q)] + " Group " + (*labels)[g];
                s.Variable = q;
                s.RightAxis = q == lastOther;
                const auto& rowsOf = groupRows[g];
                // This two-column matrix of X and Y for the group's rows gives the group its own
                // moments, read at columns 0 and 1.
                TZelMatrix pair(int32_t(rowsOf.size()), 2);
                for (size_t i = 0; i < rowsOf.size(); ++i) {
                    const double* row = data.RowData(rowsOf[i]);
                    pair.SetValue(int32_t(i), 0, row[d]);
                    pair.SetValue(int32_t(i), 1, row[q]);
                    s.X.push_back(row[d]);
                    s.Y.push_back(row[q]);
                    s.Records.push_back(recordOf(recordNumbers, rowsOf[i]));
                }
                std::vector<double> psd, pcorr;
                const TZelMatrix ps = TZelMatrix::ColumnStatistics(pair, &psd, &pcorr);
                setLineMoments(s, ps, psd, pcorr, 0, 1);
                out.Series.push_back(std::move(s));
            }
            continue;
        }
        TXYSeriesData s;
        s.Title = names[size_t(q)];
        s.Variable = q;
        s.RightAxis = q == lastOther;
        // Unsplit grouped series are drawn in black with a rotating pointer style, and their
        // points are coloured per row through ColorIndex.
        s.Black = grouped;
        s.PointerStyle = grouped ? int32_t(out.Series.size()) % kPointerStyleCount : 0;
        setLineMoments(s, stats, sd, corr, d, q);
        s.X.resize(size_t(rows));
        s.Y.resize(size_t(rows));
        s.Records.resize(size_t(rows));
        if (grouped) s.ColorIndex.resize(size_t(rows));
        for (int32_t r = 0; r < rows; ++r) {
            const double* row = data.RowData(r);
            s.X[size_t(r)] = row[d];
            s.Y[size_t(r)] = row[q];
            s.Records[size_t(r)] = recordOf(recordNumbers, r);
            if (grouped && r < groupIndex->Rows())
                s.ColorIndex[size_t(r)] = int8_t(GroupColorIndex(groupIndex->GetValue(r, 0)));
        }
        out.Series.push_back(std::move(s));
    }
    return out;
}

bool StandardizeColumns(TZelMatrix& data) {
    // Only Exception is turned into false. Any other exception type passes through.
    try {
        data.Standardize();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// ---------------------------------------------------------------- matrix views

TThumbnailGrid LayoutThumbnails(int32_t count, int32_t thumbnailSize, int32_t tabWidth) {
    TThumbnailGrid g;
    // Cells start in grid row 1, so row 0 never holds a thumbnail. Each cell takes the thumbnail
    // size plus 10 pixels.
    const int64_t step = int64_t(thumbnailSize) + 10;
    int64_t x = 0;
    int32_t row = 1, col = 0;
    for (int32_t q = 0; q < count; ++q) {
        g.Cells.push_back({row, col});
        g.Rows = std::max(g.Rows, row + 1);
        g.Cols = std::max(g.Cols, col + 1);
        x += step;
        ++col;
        // A new row starts when the next thumbnail's right edge would pass the tab width. For size
        // 100 and width 350, three fit per row: 4 thumbnails give cells (1,0), (1,1), (1,2) and
        // (2,0), with Rows 3, Cols 3 and LastRowMergeFrom 1.
        if (x + thumbnailSize > tabWidth) {
            x = 0;
            col = 0;
            ++row;
        }
    }
    if (!g.Cells.empty() && g.Cells.back().Col + 1 < g.Cols) g.LastRowMergeFrom = g.Cells.back().Col + 1;
    return g;
}

// With all variables, every pair gets a cell, the diagonal included. For example, 5 variables give
// 25 graphs.
int64_t XYMatrixGraphCount(int64_t variables, bool allVariables) {
    return allVariables ? variables * variables : variables;
}

// The warning needs both the setting and more than 25 graphs, so exactly 25 never warns.
bool NeedsExcessTimeWarning(int64_t graphs, bool warnSetting) { return warnSetting && graphs > 25; }

std::string ExcessTimeWarningText(int64_t graphs) {
    return "The option will create " + std::to_string(graphs) +
           " graphs. This may take an excessive amount of time. Do you want to continue?";
}

}  // namespace korb
