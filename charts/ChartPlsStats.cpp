#include "charts/ChartPlsStats.h"

#include <cmath>
#include <limits>

#include "core/zelstats.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

std::array<int, 6> CountZones(const std::vector<double>& y, double MeanValue, double StdDevValue) {
    std::array<int, 6> counts{};
    if (!std::isfinite(MeanValue) || !(StdDevValue > 0) || !std::isfinite(StdDevValue)) return counts;
    for (const double v : y) {
        const int z = ZoneIndex(v, MeanValue, StdDevValue);
        if (z >= 0) ++counts[size_t(z)];
    }
    return counts;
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
