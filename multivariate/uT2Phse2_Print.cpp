// The phase 2 screen's current page printed, previewed or added to the worklog.
#include "multivariate/uT2Phse2.h"

#include <QTabWidget>

#include <optional>

#include "platform/kchart/ChartWidget.h"
#include "platform/ui/HtmlViewer.h"

namespace korb {

bool TfrmT2Phase2::CanPrint() {
    QWidget* page = pctrlT2ECharts->currentWidget();
    if (page == tsT2EChart) return chT2EValues->chart().seriesCount() > 0;
    for (kchart::ChartWidget* w : chartsOf(page))
        if (w->chart().seriesCount() > 0) return true;
    return ReportOf(page) != nullptr;
}

void TfrmT2Phase2::Print() {
    QWidget* page = pctrlT2ECharts->currentWidget();
    for (kchart::ChartWidget* w : chartsOf(page)) PreviewChart(w->chart());
    if (HtmlViewer* v = viewerOf(page)) PrintHtml(v);
}

void TfrmT2Phase2::PrintPreview() {
    QWidget* page = pctrlT2ECharts->currentWidget();
    for (kchart::ChartWidget* w : chartsOf(page)) PreviewChart(w->chart());
    if (HtmlViewer* v = viewerOf(page)) PreviewHtml(v);
}

void TfrmT2Phase2::AddToWorklog() {
    QWidget* page = pctrlT2ECharts->currentWidget();
    kchart::ChartWidget* w = ChartOf(page);
    // The chart travels as a stream: its double-click handler is not part of it.
    AddWorklogEntry("T\xB2 Analysis", ReportOf(page), w ? &w->chart() : nullptr, std::nullopt);
}

}  // namespace korb
