// What the T-squared charts of both phases share: their two series as they look (the critical
// value as a red line without points, the T-squared values as circles in the first series
// colour), and a value axis from 0 that always reaches the limit.
#pragma once

#include <QString>

#include <memory>

#include "charts/ChartPls.h"
#include "platform/kchart/StandardSeries.h"

namespace korb {

namespace kchart {
class Chart;
}

struct TT2ChartSeries {
    std::unique_ptr<kchart::LineSeries> Critical;
    std::unique_ptr<TTSquareSeries> Values;
};
// Made, not yet added to a chart: a caller adds them (the critical line first) when it has them.
TT2ChartSeries MakeT2ChartSeries(const QString& valuesTitle);
// The T-squared values series alone (a chart whose limit is the series' own ControlLimit).
std::unique_ptr<TTSquareSeries> MakeT2ValuesSeries(const QString& title);

// The left axis from 0 to the data's maximum, or to `limit` when the data stay below it; then
// fixed.
void FitT2ValueAxis(kchart::Chart& c, double limit);

}  // namespace korb
