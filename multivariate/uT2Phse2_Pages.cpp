// The phase 2 screen's output pages: made, filled, found and closed; dropped when their output fails.
#include "multivariate/uT2Phse2.h"

#include <QFont>
#include <QPalette>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "charts/ChartPls.h"
#include "charts/ZelChartBar.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/rtl/Stop.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/HtmlViewer.h"
#include "shell/uOptions.h"
#include "shell/uOptions_Dialog.h"

namespace korb {

QWidget* TfrmT2Phase2::newPage(const QString& caption, bool chart, kchart::ChartWidget** chartOut,
                               HtmlViewer** viewerOut) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsOutput%1").arg(pctrlT2ECharts->count()));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    *chartOut = nullptr;
    *viewerOut = nullptr;
    if (chart) {
        auto* bar = new TChartBar(page);
        bar->setObjectName(QStringLiteral("cbOutput"));
        auto* w = new kchart::ChartWidget(page);
        w->setObjectName(QStringLiteral("chOutput"));
        bar->setPanel(w);
        layout->addWidget(bar);
        layout->addWidget(w, 1);
        kchart::Chart& c = w->chart();
        ApplyChartDefaults(c, true);
        c.view.view3D = false;
        c.zoomAllowed = false;
        c.legend.visible = false;
        c.border.visible = false;
        c.maxPointsPerPage = 0;
        w->setVisible(false);
        connect(w, &kchart::ChartWidget::mousePressed, this,
                guardedSlot([this, w](const kchart::ChartMouseEvent&) { menuChart_ = w; }));
        connect(w, &kchart::ChartWidget::doubleClicked, this,
                guardedSlot([this, w](const kchart::ChartMouseEvent&) { ChartDblClick(w); }));
        *chartOut = w;
    } else {
        auto* viewer = new HtmlViewer(page);
        viewer->setObjectName(QStringLiteral("htmlOutput"));
        viewer->setFont(QFont(QStringLiteral("Arial"), 10));
        QPalette p = viewer->palette();
        p.setColor(QPalette::Base, Qt::white);
        viewer->setPalette(p);
        layout->addWidget(viewer);
        *viewerOut = viewer;
    }
    pctrlT2ECharts->addTab(page, caption);
    return page;
}

void TfrmT2Phase2::finishPage(QWidget* page, kchart::ChartWidget* chart, HtmlViewer* viewer,
                              std::vector<std::string> lines) {
    if (viewer) {
        viewer->setLines(lines);
        reports_.emplace_back(page, std::move(lines));
    }
    if (chart) {
        chart->setVisible(true);
        chart->refresh();
    }
    pctrlT2ECharts->setCurrentWidget(page);
    if (viewer) viewer->setFocus();
    updateActions();
}

std::vector<kchart::ChartWidget*> TfrmT2Phase2::chartsOf(QWidget* page) const {
    if (page == tsT2EChart) return {chT2EValues};
    std::vector<kchart::ChartWidget*> charts;
    if (page)
        for (kchart::ChartWidget* w : page->findChildren<kchart::ChartWidget*>()) charts.push_back(w);
    return charts;
}

HtmlViewer* TfrmT2Phase2::viewerOf(QWidget* page) const { return page ? page->findChild<HtmlViewer*>() : nullptr; }

const std::vector<std::string>* TfrmT2Phase2::ReportOf(QWidget* page) const {
    for (const auto& [p, lines] : reports_)
        if (p == page) return &lines;
    return nullptr;
}

kchart::ChartWidget* TfrmT2Phase2::ChartOf(QWidget* page) const {
    const auto charts = chartsOf(page);
    return charts.empty() ? nullptr : charts.back();
}

// Runs an output: its page goes again when the output fails, and the failure reaches the user.
void TfrmT2Phase2::runOutput(QWidget*& page, const std::function<void()>& build) {
    const auto dropPage = [&] {
        if (!page) return;
        pctrlT2ECharts->removeTab(pctrlT2ECharts->indexOf(page));
        delete page;
        page = nullptr;
    };
    guarded([&] {
        try {
            build();
        } catch (const WorkStopped&) {
            dropPage();  // cancelled: nothing to tell
        } catch (const std::exception&) {
            dropPage();
            throw;
        }
    });
}

void TfrmT2Phase2::actCloseTabExecute() {
    HidePointHints();
    const int at = pctrlT2ECharts->currentIndex();
    QWidget* page = pctrlT2ECharts->currentWidget();
    if (pctrlT2ECharts->count() <= 1 || !page || page == tsT2EChart) return;
    reports_.erase(std::remove_if(reports_.begin(), reports_.end(), [page](const auto& r) { return r.first == page; }),
                   reports_.end());
    if (menuChart_ && page->isAncestorOf(menuChart_)) menuChart_ = nullptr;
    pctrlT2ECharts->removeTab(at);
    page->deleteLater();
    pctrlT2ECharts->setCurrentIndex(std::max(0, at - 1));
    updateActions();
}

}  // namespace korb
