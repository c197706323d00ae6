// The arithmetic of the control-chart and statistical series, apart from any drawing: which
// sigma zone a value falls in, the EWMA limits, the height of a histogram's normal curve and the
// R-squared text of a regression line. Qt-free, so it is tested and measured on its own.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/rtl/FormatSettings.h"

namespace korb {

// The zone of Y among the six bands of one standard deviation around the mean: zone i runs from
// MeanValue + (i - 3) * StdDevValue to MeanValue + (i - 2) * StdDevValue, zone 0 also takes every
// value below MeanValue - 2 sigma and zone 5 every value from MeanValue + 2 sigma up. The ratio is
// compared in double before it becomes an integer. -1 when StdDevValue <= 0 or an argument is not
// finite (such a value counts nowhere).
inline int ZoneIndex(double Y, double MeanValue, double StdDevValue) {
    if (!std::isfinite(Y) || !std::isfinite(MeanValue) || !std::isfinite(StdDevValue)) return -1;
    if (!(StdDevValue > 0)) return -1;
    // Trunc(z) >= 5 and Trunc(z) <= 0 decided on the double, so no conversion sees a huge z.
    const double z = (Y - MeanValue) / StdDevValue + 3;
    if (z >= 5) return 5;
    if (z < 1) return 0;
    return static_cast<int>(z);  // 1 <= z < 5
}

// The values of `y` counted by zone (ZoneIndex), those that count nowhere left out.
std::array<int, 6> CountZones(const std::vector<double>& y, double MeanValue, double StdDevValue);

// The EWMA control limit of point Index (0-based) for the weight CoeffValue (lambda):
// MeanValue +- 3 * StdDevValue * sqrt(lambda / (2 - lambda)) * sqrt(1 - (1 - lambda)^(2 (Index + 1))),
// the upper limit when Upper. The variance of the weighted mean after Index + 1 values.
double EWMALimit(double MeanValue, double StdDevValue, double CoeffValue, int Index, bool Upper);

// The height in counts of a histogram's fitted normal curve at the mean: half the observations
// times the probability of lying within one bin width of the mean, rounded half to even.
// 0 when StdDev <= 0 or the result is not a finite count.
int HistogramCurveHeight(double RangeValue, double StdDev, double CountValue);

// "R²=" (Windows-1252, the superscript two is byte 0xB2) followed by CovXY^2 / (VarX * VarY) in
// fixed notation with 4 decimals; empty when VarY is 0.
std::string RSquaredText(double CovXY, double VarX, double VarY, const FormatSettings& fs);

}  // namespace korb
