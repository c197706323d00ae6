// A kernel chart description (uUnivGrpCalc) as chart-library series: title and subtitle, panels
// on custom vertical axes, the control-chart series with their statistics, point colours and
// labels. The univariate screen adds its tool and handlers on top; the benchmark renders it.
#pragma once

#include <vector>

#include "platform/kchart/Chart.h"
#include "univariate/uUnivGrpCalc.h"

namespace korb {

// Fills an empty chart; answers the chart's series in the description's order.
std::vector<kchart::Series*> FillUnivChart(kchart::Chart& chart, const TUnivChart& description);

}  // namespace korb
