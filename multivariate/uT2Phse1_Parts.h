// Pieces the phase-1 screen, its signal analysis and its Q-Q plot share: the nearest-point tool as
// their charts carry it, and a chart page (toolbar over chart) of a page control.
#pragma once

#include <QString>

#include <memory>

#include "charts/uSelNearTool.h"

class QTabWidget;
class QWidget;

namespace korb {

class TChartBar;

namespace kchart {
class ChartWidget;
class Series;
}  // namespace kchart

// The tool on one candidate series: connecting line black, 1 pixel, dotted; size 6, selected
// size 8; selected pen black, solid, 2 pixels; markers of `style`.
std::unique_ptr<TSelectNearestTool> MakePhase1NearestTool(kchart::Series* candidate,
                                                          TNearestToolStyle style = TNearestToolStyle::hsCircle);

// A page named `pageName` added to `pages` with the caption, holding the toolbar `barName` at
// the top bound to the chart `chartName` below it. Returns the chart.
kchart::ChartWidget* AddPhase1ChartPage(QTabWidget& pages, QWidget*& page, const char* pageName, const QString& caption,
                                        TChartBar*& bar, const char* barName, const char* chartName);

}  // namespace korb
