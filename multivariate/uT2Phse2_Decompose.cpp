// The phase 2 screen's decomposition wizard and the decomposition of one signal, as a chart or a report.
#include "multivariate/uT2Phse2.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <functional>
#include <memory>

#include "charts/ChartPls.h"
#include "multivariate/uDcmpWiz.h"
#include "multivariate/uT2Phse2_Shared.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/rtl/Stop.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uCancel.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions.h"
#include "shell/uOptions_Dialog.h"

namespace korb {

using namespace t2phase2;

// Opens the decomposition wizard, then runs the output it chose. Nothing runs when the baseline
// does not match the data. The wizard lists the baseline's matching names, and no variable is
// preselected.
void TfrmT2Phase2::bbtnT2EDecomposeClick() {
    if (!baselineMatches()) {
        showNotValid(true);
        return;
    }
    TSelectNearestTool* tool = ChartTool();
    // This is the selected point of the chart, or -1 when nothing is selected or there is no tool.
    const int s = tool ? tool->SelectedIndex() : -1;
    TfrmDecompWiz wizard(this);
    wizard.cboxChartVar->clear();
    for (const std::string& name : baseline_->MatchingNames) wizard.cboxChartVar->addItem(q(name));
    wizard.cboxChartVar->setCurrentIndex(-1);
    // Without a selected point, the full decomposition and the Pareto output have no record to
    // work on, so only the one-component output stays open.
    if (s < 0) {
        wizard.rbtnChartAll->setEnabled(false);
        wizard.rbtnPareto->setEnabled(false);
        wizard.rbtnChartOne->setChecked(true);
    }
    wizard.edAlphaLevel->setText(q(FloatToStr(EvalAlpha(), settings())));
    // The unsquared form is offered only for baselines above version 2. UpdateDecomposeMenu keeps
    // the same rule.
    wizard.cboxUnsquared->setEnabled(baseline_->Version > 2);
    if (prompter().execDialog(wizard) != QDialog::Accepted) return;
    const TWizardChoices c = wizard.Choices();
    // An alpha that parses is stored in the options and marks the owner modified. Text that does
    // not parse leaves the stored alpha unchanged.
    if (const auto alpha = WizardAlpha(c.AlphaText, settings()); alpha && Options) {
        Options->EvalAlphaLev = *alpha;
        if (Owner()) Owner()->SetModified(true);
    }
    switch (c.Output) {
        case TWizardOutput::AllDecompositions:
            // An unchecked "complete" choice means a partial decomposition.
            DecomposeSignal(c.Chart, !c.Complete, c.SignificantOnly);
            break;
        case TWizardOutput::OneComponent:
            // The unsquared form is used only when asked for and the term has conditioning. A term
            // without conditioning is always squared.
            ComponentForAllObservations(c.Chart, !(c.Unsquared && !c.Conditioning.empty()), c.Conditioning, c.Variable);
            break;
        case TWizardOutput::Pareto:
            ParetoAnalysis(c.Chart);
            break;
    }
}

// Decomposes the record under the selected chart point into its terms and shows them as a bar
// chart or as a report.
void TfrmT2Phase2::DecomposeSignal(bool chart, bool partial, bool significantOnly) {
    ensureSource();
    // With no selected point, or a selection past the known record numbers, nothing is done.
    const std::optional<int32_t> num = selectedSignalRecord();
    if (!baseline_ || !source_ || !num) return;
    TScreenWorkGuard guard(*this);
    HidePointHints();
    QWidget* page = nullptr;
    // A complete decomposition of p variables has p 2^(p-1) terms: it runs behind the processing
    // dialog, the terms held compactly, and the page is made only once everything for it is
    // ready, so a cancelled run leaves nothing behind.
    TProcessingRun run(this, [this](double f) { SetProgress(f); });
    runOutput(page, [&] {
        THotellingTSquare engine = scorer();
        decomposeSignalTerms(engine, *num, partial, run);
        // This holds indexes into the sorted results, all of them or only the significant ones.
        const std::vector<uint32_t> shown = engine.Results.Shown(significantOnly);
        // The page's work fills progress from 0.8 to 1. The max with 1 avoids dividing by zero
        // when no term is shown.
        const std::function<void(size_t)> progress = [&](size_t i) {
            run.Step(0.8 + 0.2 * double(i) / double(std::max<size_t>(1, shown.size())));
        };
        if (chart)
            decompositionChartPage(page, engine, *num, partial, shown, progress, run.StopToken());
        else
            decompositionReportPage(page, engine.Results, *num, shown, significantOnly, progress, run.StopToken());
    });
}

// Maps the chart's selected index to the record number stored at that position. It gives no value
// when there is no selection or the index is out of range.
std::optional<int32_t> TfrmT2Phase2::selectedSignalRecord() const {
    TSelectNearestTool* tool = ChartTool();
    const int s = tool ? tool->SelectedIndex() : -1;
    if (s < 0 || s >= int(recordNumbers_.size())) return std::nullopt;
    return recordNumbers_[size_t(s)];
}

void TfrmT2Phase2::decomposeSignalTerms(THotellingTSquare& engine, int32_t recordNumber, bool partial,
                                        TProcessingRun& run) {
    // Only a positive record number moves the cursor. Otherwise the cursor is left where it is.
    if (recordNumber > 0) DataSet->GotoRecordNumber(recordNumber);
    // The terms take the first 80 percent of the bar, the page the rest.
    engine.OnTermsDone = [&run](int64_t done, int64_t most) { run.Step(0.8 * double(done) / double(most)); };
    engine.Stop = run.StopToken();
    engine.DecomposeRecord(*source_, partial, false, batchFieldForScoring());
    StopPoint(engine.Stop);  // Cancel heard in the last progress call
    // The results are sorted here, before Shown is taken from them, so the indexes follow the
    // sorted order.
    engine.SortResults();
}

void TfrmT2Phase2::decompositionReportPage(QWidget*& page, const TMvTermList& terms, int32_t recordNumber,
                                           std::span<const uint32_t> shown, bool significantOnly,
                                           const std::function<void(size_t)>& progress,
                                           const std::stop_token& stop) {
    std::vector<std::string> lines =
        DecompositionReport(recordNumber, terms, shown, significantOnly, settings(), progress, stop);
    kchart::ChartWidget* w = nullptr;
    HtmlViewer* viewer = nullptr;
    // As with the chart, the page is made only after the report lines are complete.
    page = newPage(QStringLiteral("Decomposition of Obs %1").arg(recordNumber), false, &w, &viewer);
    finishPage(page, nullptr, viewer, std::move(lines));
}

namespace {

// The series of a decomposition chart: one bar and one limit per shown term, and what each bar
// stands for.
struct DecompositionSeries {
    // The three parts are owned here until they are moved into the chart and its tool.
    std::unique_ptr<kchart::BarSeries> bars = std::make_unique<kchart::BarSeries>();
    std::unique_ptr<kchart::LineSeries> limit = std::make_unique<kchart::LineSeries>();
    std::unique_ptr<TDecompositionChartInfo> info = std::make_unique<TDecompositionChartInfo>();
};

// `progress` hears every 512th term; leaves by WorkStopped once `stop` is requested.
DecompositionSeries decompositionSeries(const TMvBaseline& baseline, const TMvTermList& terms,
                                        std::span<const uint32_t> shown, const std::function<void(size_t)>& progress,
                                        const std::stop_token& stop) {
    DecompositionSeries s;
    s.bars->title = QStringLiteral("T\u00B2 Values");
    s.bars->color = static_cast<TColor>(TAppOptions::SeriesColor(0));
    s.bars->marks.visible = false;
    s.bars->barWidthPercent = 80;
    s.limit->title = QStringLiteral("Control Limit");
    s.limit->color = clRed;
    s.limit->pointer.visible = false;
    s.info->Names = baseline.VariableNames;
    s.info->Components.reserve(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        // Progress and the stop check happen at terms 0, 512, 1024 and so on, not at every term.
        if (i % 512 == 0) {
            progress(i);
            StopPoint(stop);
        }
        // shown holds indexes into terms, not positions in the chart.
        const TMvResult term = terms.Result(shown[i]);
        s.bars->add(term.Value, q(TermLabel(baseline, term)));
        // Each bar has a limit point at the same position, so the limit line follows each term's
        // own limit.
        s.limit->add(term.Limit);
        // Components keeps, for each bar, the 0-based variable positions. The hint and the menu
        // later read them by bar index.
        s.info->Components.push_back(ComponentInfoOf(baseline, term));
    }
    return s;
}

// Titles, the footer naming the variables (lines no wider than `width`) and the axes.
void styleDecompositionChart(kchart::Chart& c, int32_t recordNumber, bool partial, const TStringList& variableNames,
                             int width) {
    c.panning = kchart::PanningMode::Horizontal;
    c.title.lines = QStringList{(partial ? QStringLiteral("Partial T\u00B2 Decomposition of Obs %1")
                                         : QStringLiteral("Complete T\u00B2 Decomposition of Obs %1"))
                                    .arg(recordNumber)};
    const QFontMetrics metrics(kchart::toQFont(c.footer.font));
    c.footer.lines.clear();
    // Lines are packed by their width in the footer's own font.
    for (const std::string& line : DecompositionFooter(
             variableNames, [&](const std::string& t) { return metrics.horizontalAdvance(q(t)); }, width))
        c.footer.lines << q(line);
    c.bottomAxis().title = QStringLiteral("T\u00B2 Component");
    // The labels stand vertical so that many T(...) labels fit side by side.
    c.bottomAxis().labelsAngle = 90;
    c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Text;
    c.leftAxis().title = QStringLiteral("T\u00B2 Value");
}

}  // namespace

void TfrmT2Phase2::decompositionChartPage(QWidget*& page, THotellingTSquare& engine, int32_t recordNumber,
                                          bool partial, std::span<const uint32_t> shown,
                                          const std::function<void(size_t)>& progress,
                                          const std::stop_token& stop) {
    // The series are built before Release, because building them reads the terms.
    DecompositionSeries series = decompositionSeries(*baseline_, engine.Results, shown, progress, stop);
    engine.Results.Release();  // the page is built without the terms
    kchart::ChartWidget* w = nullptr;
    HtmlViewer* viewer = nullptr;
    page = newPage(QStringLiteral("Decomposition of Obs %1").arg(recordNumber), true, &w, &viewer);
    kchart::Chart& c = w->chart();
    // The footer may take up to 90 percent of the tab control's width.
    styleDecompositionChart(c, recordNumber, partial, baseline_->VariableNames, int(pctrlT2ECharts->width() * 0.9));
    kchart::Series* barSeries = c.addSeries(std::move(series.bars));
    c.addSeries(std::move(series.limit));
    // The raw pointer stays valid after ownership passes to the tool below, because moving the
    // owning pointer does not move the object.
    TDecompositionChartInfo* infoPtr = series.info.get();
    attachTool(w, barSeries, TNearestToolStyle::hsRectangle, [this, infoPtr](TSelectNearestTool& t) {
        return q(DecompositionBarText(infoPtr->Names, infoPtr->Components, t.NearestIndex,
                                      toCp1252(t.Series->formatValue(t.Series->yValue(t.NearestIndex)))));
    });
    FindSelectNearestTool(c)->Info = std::move(series.info);
    w->setPopupMenu(pmenuDecomposeChart);
    finishPage(page, w, nullptr, {});
}

void TfrmT2Phase2::UpdateDecomposeMenu(kchart::ChartWidget* chart) {
    TSelectNearestTool* tool = chart ? FindSelectNearestTool(chart->chart()) : nullptr;
    auto* info = tool ? dynamic_cast<TDecompositionChartInfo*>(tool->Info.get()) : nullptr;
    const int bar = tool ? tool->SelectedIndex() : -1;
    // A single bar must be selected, and its index must lie within Components.
    const bool one = info && tool->SelectedCount() == 1 && bar >= 0 && bar < int(info->Components.size());
    menuViewComponent->setEnabled(one);
    // The unsquared view needs a conditioned term and a baseline above version 2, the same rule as
    // in the wizard.
    menuViewComponentUnsquared->setEnabled(one && !info->Components[size_t(bar)].ConditionedOn.empty() && baseline_ &&
                                           baseline_->Version > 2);
    updateActions();
}

void TfrmT2Phase2::ViewComponent(kchart::ChartWidget* chart, bool squared) {
    TSelectNearestTool* tool = chart ? FindSelectNearestTool(chart->chart()) : nullptr;
    auto* info = tool ? dynamic_cast<TDecompositionChartInfo*>(tool->Info.get()) : nullptr;
    const int bar = tool ? tool->SelectedIndex() : -1;
    if (!info || !baseline_ || bar < 0 || bar >= int(info->Components.size())) return;
    // Positions become matching names. There is no result when any position falls outside the
    // list, for example a -2 for a name that was not found.
    const auto names = ComponentNames(baseline_->MatchingNames, info->Components[size_t(bar)]);
    if (!names) return;
    // The view from a chart bar is always a chart.
    ComponentForAllObservations(true, squared, names->second, names->first);
}

}  // namespace korb
