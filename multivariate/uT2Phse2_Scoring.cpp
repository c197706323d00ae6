// The phase 2 screen's scoring: every record's T-squared against its limit, drawn on the main chart.
#include "multivariate/uT2Phse2.h"

#include <QComboBox>

#include <algorithm>

#include "charts/ChartPls.h"
#include "charts/ZelChartBar.h"
#include "multivariate/uT2Chart.h"
#include "multivariate/uT2Phse2_Shared.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/rtl/Stop.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uCancel.h"
#include "shell/uOptions.h"
#include "shell/uOptions_Dialog.h"

namespace korb {

using namespace t2phase2;

void TfrmT2Phase2::clearMainChart() {
    HidePointHints();
    kchart::Chart& c = chT2EValues->chart();
    c.clearTools();
    c.clearSeries();
    t2Series_ = nullptr;
    criticalSeries_ = nullptr;
    recordNumbers_.clear();
    chT2EValues->refresh();
    updateActions();
}

TT2ScoreOptions TfrmT2Phase2::scoreOptions(TProcessingRun& run, double share) {
    TT2ScoreOptions o;
    o.DateField = comboChoice(cmboxDateVar);
    o.GroupField = comboChoice(cmboxGroupingVar);
    const int32_t total = std::max(1, RecordCount());
    // The walk's share of the progress bar; Cancel in the processing dialog stops it.
    o.Progress = [&run, total, share](int32_t visited) { run.Step(share * visited / total); };
    o.Stop = run.StopToken();
    o.ExpectedRecords = RecordCount();
    return o;
}

void TfrmT2Phase2::prepareBatchMeans() {
    if (!baseline_ || baseline_->BatchField.empty() || !source_) return;
    // Recomputed from the chosen field every time the data are scored: the combo or the data
    // may have changed since.
    batchMeansField_ = comboChoice(cmboxBatchVar);
    ComputeBatchMeans(*baseline_, *source_, batchMeansField_);
}

// A failed scoring leaves the main chart empty, and the failure reaches the user.
void TfrmT2Phase2::ScoreData() {
    guarded([this] {
        try {
            rescoreQuietly();
        } catch (const std::exception&) {
            clearMainChart();
            throw;
        }
    });
}

// Scores and draws; raises what the scoring raises, with the data set and cursor restored.
void TfrmT2Phase2::rescoreQuietly() {
    kchart::Chart& c = chT2EValues->chart();
    if (!baselineMatches()) {
        clearMainChart();
        c.title.lines = QStringList{q(baseline_ ? kNotValid : kMustSelect)};
        chT2EValues->refresh();
        return;
    }
    ensureSource();
    if (!source_) return;
    TScreenWorkGuard guard(*this);
    THotellingTSquare engine = scorer();
    clearMainChart();
    ApplyChartDefaults(c, true);
    c.title.lines = QStringList{QStringLiteral("T\u00B2 Values for Observations")};
    c.subTitle.lines.clear();
    c.legend.visible = false;
    c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Value;
    // Record positions are whole numbers: no labels between them.
    c.bottomAxis().increment = comboChoice(cmboxDateVar).empty() ? 1 : 0;

    auto [critical, t2] = MakeT2ChartSeries(QStringLiteral("T\u00B2 Values"));
    critical->stairs = true;  // each record's limit holds until the next record
    t2->ControlLimit = -1;    // the stepped line is the critical series

    prepareBatchMeans();
    // A million records take a second: behind the processing dialog; cancelled, the chart
    // stays empty.
    TProcessingRun run(this, [this](double f) { SetProgress(f); });
    TT2Scores scores;
    try {
        scores = ScoreRecords(engine, *source_, batchFieldForScoring(), scoreOptions(run, 1.0));
    } catch (const WorkStopped&) {
        chT2EValues->refresh();
        return;
    }
    for (const TT2Point& p : scores.Points) {
        const TColor colour = p.Group >= 0 ? static_cast<TColor>(TAppOptions::SeriesColor(p.Group)) : clDefault;
        t2->addXY(p.X, p.Value, QString::number(p.RecordNumber), colour);
        if (p.Limit == kMvBlankResult)
            critical->addNullXY(p.X, 0);
        else
            critical->addXY(p.X, p.Limit);
        recordNumbers_.push_back(p.RecordNumber);
    }
    const bool dated = !comboChoice(cmboxDateVar).empty();
    t2->xValues().dateTime = dated;
    critical->xValues().dateTime = dated;
    maxLimit_ = scores.MaxLimit;
    criticalSeries_ = static_cast<kchart::LineSeries*>(c.addSeries(std::move(critical)));
    t2Series_ = static_cast<TTSquareSeries*>(c.addSeries(std::move(t2)));
    c.subTitle.lines = QStringList{QStringLiteral("Maximum Critical value = ") + fixed94(maxLimit_, settings())};

    FitT2ValueAxis(c, maxLimit_);
    attachTool(chT2EValues, t2Series_, TNearestToolStyle::hsCircle,
               [this](TSelectNearestTool& t) { return T2PointHint(t.NearestIndex); });
    cbT2EValues->setPanel(chT2EValues);
    c.invalidate();
    chT2EValues->refresh();
    ShowStatus(q(ScoreStatusText(scores)));
    updateActions();
}

}  // namespace korb
