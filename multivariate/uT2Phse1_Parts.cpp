/*
 * Builds what the phase-1 screens share: a nearest-point tool bound to a single candidate series,
 * and a tab page that stacks a toolbar over a chart, with the chart taking the remaining height.
 */
#include "multivariate/uT2Phse1_Parts.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "charts/ZelChartBar.h"
#include "platform/kchart/ChartWidget.h"

namespace korb {

std::unique_ptr<TSelectNearestTool> MakePhase1NearestTool(kchart::Series* candidate, TNearestToolStyle style) {
    auto tool = std::make_unique<TSelectNearestTool>();
    StyleNearestTool(*tool);
    // This runs after StyleNearestTool, so the marker style passed in is the last one set and the
    // one that stands.
    tool->setStyle(style);
    tool->SeriesList = {candidate};
    return tool;
}

kchart::ChartWidget* AddPhase1ChartPage(QTabWidget& pages, QWidget*& page, const char* pageName, const QString& caption,
                                        TChartBar*& bar, const char* barName, const char* chartName) {
    page = new QWidget;
    page->setObjectName(QString::fromLatin1(pageName));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar = new TChartBar(page);
    bar->setObjectName(QString::fromLatin1(barName));
    auto* chart = new kchart::ChartWidget(page);
    chart->setObjectName(QString::fromLatin1(chartName));
    // The bar is bound to its chart before either joins the layout; the chart's stretch of 1 gives
    // it all spare height while the bar keeps its own.
    bar->setPanel(chart);
    layout->addWidget(bar);
    layout->addWidget(chart, 1);
    pages.addTab(page, caption);
    return chart;
}

}  // namespace korb
