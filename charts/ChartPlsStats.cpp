#include "charts/ChartPlsStats.h"

#include <cmath>
#include <limits>

#include "core/zelstats.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

int ZoneIndex(double Y, double MeanValue, double StdDevValue) {
    if (!std::isfinite(Y) || !std::isfinite(MeanValue) || !std::isfinite(StdDevValue)) return -1;
    if (!(StdDevValue > 0)) return -1;
    // Trunc(z) >= 5 and Trunc(z) <= 0 decided on the double, so no conversion sees a huge z.
    const double z = (Y - MeanValue) / StdDevValue + 3;
    if (z >= 5) return 5;
    if (z < 1) return 0;
    return static_cast<int>(z);  // 1 <= z < 5
}

double EWMALimit(double MeanValue, double StdDevValue, double CoeffValue, int Index, bool Upper) {
    const double lambda = CoeffValue;
    const double decay = std::pow(1 - lambda, 2.0 * (double(Index) + 1));
    const double width = 3 * StdDevValue * std::sqrt(lambda / (2 - lambda)) * std::sqrt(1 - decay);
    return Upper ? MeanValue + width : MeanValue - width;
}

int HistogramCurveHeight(double RangeValue, double StdDev, double CountValue) {
    if (!(StdDev > 0)) return 0;
    const double k = RangeValue / StdDev;
    if (std::isnan(k)) return 0;
    const double p = double(NormalProbBetween(-k, k));
    return roundToInt32(p * CountValue / 2).value_or(0);
}

std::string RSquaredText(double CovXY, double VarX, double VarY, const FormatSettings& fs) {
    if (VarY == 0) return {};
    return "R\xB2=" + FloatToStrF(CovXY * CovXY / (VarX * VarY), FloatFormat::Fixed, 5, 4, fs);
}

}  // namespace korb
