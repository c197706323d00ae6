// The phase 2 screen's Pareto analysis: which variables signal how often among the selected signals.
#include "multivariate/uT2Phse2.h"

#include <algorithm>

#include "charts/ChartPls.h"
#include "multivariate/uT2Phse2_Shared.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/ui/QtText.h"
#include "shell/uCancel.h"
#include "shell/uOptions.h"
#include "shell/uOptions_Dialog.h"

namespace korb {

using namespace t2phase2;

void TfrmT2Phase2::ParetoAnalysis(bool chart) {
    ensureSource();
    TSelectNearestTool* tool = ChartTool();
    if (!baseline_ || !source_ || !tool || !t2Series_ || !criticalSeries_) return;
    TScreenWorkGuard guard(*this);
    kchart::ChartWidget* w = nullptr;
    HtmlViewer* viewer = nullptr;
    QWidget* page = nullptr;
    // One partial decomposition per selected signal, behind the processing dialog.
    TProcessingRun run(this, [this](double f) { SetProgress(f); });
    runOutput(page, [&] {
        TParetoCounts counts;
        THotellingTSquare engine = scorer();
        engine.OnComponent = counts.Event();
        const std::string batch = batchFieldForScoring();
        int32_t signalCount = 0, decomposed = 0;
        const int n = std::min({t2Series_->count(), criticalSeries_->count(), int(recordNumbers_.size())});
        int i = 0;
        engine.OnTermsDone = [&](int64_t, int64_t) { run.Step(double(i) / std::max(1, n)); };
        engine.Stop = run.StopToken();
        for (; i < n; ++i) {
            run.StepOrStop(double(i) / std::max(1, n));
            if (!tool->IsSelected(i) || !(t2Series_->yValue(i) > criticalSeries_->yValue(i))) continue;
            const int32_t num = recordNumbers_[size_t(i)];
            if (num > 0) DataSet->GotoRecordNumber(num);
            engine.DecomposeRecord(*source_, true, false, batch);
            ++signalCount;
            decomposed = num;
        }
        HidePointHints();
        page = newPage(QStringLiteral("Pareto Analysis"), chart, &w, &viewer);
        const auto ordered = counts.Ordered();
        if (!chart) {
            finishPage(page, nullptr, viewer, ParetoReport(ordered, settings()));
            return;
        }
        kchart::Chart& c = w->chart();
        c.title.lines = QStringList{q(ParetoTitle(signalCount, decomposed))};
        c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Text;
        auto bars = std::make_unique<kchart::BarSeries>();
        bars->title = QStringLiteral("Pareto Analysis");
        bars->color = static_cast<TColor>(TAppOptions::SeriesColor(0));
        for (size_t i = 0; i < ordered.size(); ++i) bars->addXY(double(i), ordered[i].second, q(ordered[i].first));
        kchart::Series* s = c.addSeries(std::move(bars));
        attachTool(w, s, TNearestToolStyle::hsRectangle, [](TSelectNearestTool& t) {
            return q(ParetoBarText(toCp1252(t.Series->label(t.NearestIndex)),
                                   toCp1252(t.Series->formatValue(t.Series->yValue(t.NearestIndex)))));
        });
        finishPage(page, w, nullptr, {});
    });
}

}  // namespace korb
