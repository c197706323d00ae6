// The phase 2 screen's charts under the mouse: point texts, selection and the popup commands.
#include "multivariate/uT2Phse2.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>

#include <algorithm>
#include <functional>
#include <limits>

#include "charts/ChartPls.h"
#include "multivariate/uT2Phse2_Shared.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/QtText.h"
#include "shell/uKorbFrm.h"

namespace korb {

using namespace t2phase2;

namespace {

kchart::Series* seriesOfClass(const kchart::Chart& c, const QString& className) {
    // The first series whose class name matches, or nullptr when there is none.
    for (int i = 0; i < c.seriesCount(); ++i)
        if (c.series(i)->className() == className) return c.series(i);
    return nullptr;
}

}  // namespace

TSelectNearestTool* TfrmT2Phase2::ChartTool() const { return FindSelectNearestTool(chT2EValues->chart()); }

// The record number is not used. The value is read at the data set's current record, so callers
// move to the record first. Returns nullopt when no grouping field is chosen, and an empty string
// when the field is missing.
std::optional<std::string> TfrmT2Phase2::groupText(int32_t) {
    const std::string field = comboChoice(cmboxGroupingVar);
    if (field.empty() || !DataSet) return std::nullopt;
    const TField* f = DataSet->FindField(field);
    return f ? f->AsString() : std::string();
}

std::optional<std::string> TfrmT2Phase2::batchText() {
    const std::string field = comboChoice(cmboxBatchVar);
    if (field.empty() || !DataSet) return std::nullopt;
    const TField* f = DataSet->FindField(field);
    return f ? f->AsString() : std::string();
}

void TfrmT2Phase2::attachTool(kchart::ChartWidget* w, kchart::Series* series, TNearestToolStyle style,
                              std::function<QString(TSelectNearestTool&)> hint) {
    auto tool = std::make_unique<TSelectNearestTool>();
    StyleNearestTool(*tool);
    tool->setStyle(style);
    tool->SeriesList = {series};
    tool->OnGetText = [hint = std::move(hint)](TSelectNearestTool& t, QString& text) {
        // The hint runs only while the nearest index lies inside the tool's series; otherwise the
        // text is left as the tool passed it.
        if (t.Series && t.NearestIndex >= 0 && t.NearestIndex < t.Series->count()) text = hint(t);
    };
    tool->OnAnchorClicked = [this](TSelectNearestTool&, const QString& anchor) { HtmlLinkClick(anchor); };
    w->chart().addTool(std::move(tool));
}

// ---------------------------------------------------------------- point texts

QString TfrmT2Phase2::T2PointHint(int index) {
    ensureSource();
    if (!t2Series_ || !criticalSeries_ || index < 0 || index >= int(recordNumbers_.size()) ||
        index >= t2Series_->count() || !DataSet)
        return {};
    const int32_t num = recordNumbers_[size_t(index)];
    // The data set's current record moves to the pointed record, which groupText, batchText and
    // the decomposition below all read.
    DataSet->GotoRecordNumber(num);
    const double value = t2Series_->yValue(index);
    std::string component;
    // A point at or above its limit counts as a signal. Example: a value of 12.3 against a limit
    // of 10.5 is decomposed, while 9.8 is not.
    if (cboxAutoDecomp->isChecked() && !(value < criticalSeries_->yValue(index)) && baseline_ && source_) {
        BusyGuard busy;
        try {
            THotellingTSquare engine = scorer();
            // Decomposes the current record and sorts the results, so result 0 is taken as the
            // largest term. Its first variable's value, or 0 when null or missing, feeds the text.
            engine.DecomposeRecord(*source_, true, false, batchFieldForScoring());
            engine.SortResults();
            if (const std::optional<TMvResult> largest = engine.GetResult(0); largest && !largest->Variables.empty()) {
                const TField* f = DataSet->FindField(largest->Variables[0]);
                const double x = f && !f->IsNull() ? f->AsFloat() : 0.0;
                component = LargestComponentText(*largest, *baseline_, x, settings());
            }
        } catch (const std::exception&) {
            // No decomposition for this record (a batch without mean): the text goes without it.
        }
    }
    const std::string text = PointText(toCp1252(t2Series_->formatValue(value)), std::to_string(num), groupText(num),
                                       batchText(), component, Owner() ? Owner()->WatchListHtml() : std::string());
    return q(text);
}

QString TfrmT2Phase2::ComponentPointHint(kchart::Series* series, int index) {
    if (!series || index < 0 || index >= series->count() || !DataSet) return {};
    const QString label = series->label(index);
    bool ok = false;
    // Component charts label each point with its record number. Example: " 17" gives record 17. A
    // label that does not parse, or is negative, is shown escaped as it is.
    const int num = label.trimmed().toInt(&ok);
    if (!ok || num < 0) return label.toHtmlEscaped();
    DataSet->GotoRecordNumber(num);
    return q(PointText(toCp1252(series->formatValue(series->yValue(index))), toCp1252(label), groupText(num),
                       batchText(), std::string(), Owner() ? Owner()->WatchListHtml() : std::string()));
}

// ---------------------------------------------------------------- chart commands

void TfrmT2Phase2::ChartDoubleClicked() {
    TSelectNearestTool* tool = ChartTool();
    const int s = tool ? tool->SelectedIndex() : -1;
    // Without a valid selection on the T2 series, the chart's generic double-click handling runs
    // instead.
    if (s < 0 || !t2Series_ || !criticalSeries_ || s >= t2Series_->count()) {
        ChartDblClick(chT2EValues);
        return;
    }
    // A selected point below its limit is no signal and does nothing.
    if (t2Series_->yValue(s) < criticalSeries_->yValue(s)) return;
    DecomposeSignal(true, true, true);
}

void TfrmT2Phase2::UpdateChartMenu(kchart::ChartWidget* chart) {
    TSelectNearestTool* tool = chart ? FindSelectNearestTool(chart->chart()) : nullptr;
    menuHideObservations->setEnabled(tool && tool->SelectedCount() > 0);
    // Selecting all signals needs a T2 series to be the selected series.
    menuSelectAllSignals->setEnabled(tool && tool->SelectedSeries() &&
                                     tool->SelectedSeries()->className() == QStringLiteral("TTSquareSeries"));
    updateActions();
}

void TfrmT2Phase2::HideObservations(kchart::ChartWidget* chart) {
    HidePointHints();
    if (!chart || !DataSet) return;
    TSelectNearestTool* tool = FindSelectNearestTool(chart->chart());
    if (!tool || tool->SelectedCount() == 0) return;
    std::vector<int> indexes;
    for (int i = 0; i < tool->SelectedCount(); ++i) {
        kchart::Series* s = tool->SelectedSeriesAt(i);
        const int index = tool->SelectedIndexAt(i);
        if (!s || index < 0 || index >= s->count()) continue;
        bool ok = false;
        const int num = s->label(index).trimmed().toInt(&ok);
        // Only labels that parse to a positive record number hide a record. The index is still
        // collected for the component chart below.
        if (ok && num > 0) DataSet->SetRecordVisible(num, false);
        indexes.push_back(index);
    }
    tool->ClearSelection();
    if (chart != chT2EValues) {
        // A component chart keeps its points otherwise: take the hidden ones out of every series.
        std::sort(indexes.begin(), indexes.end(), std::greater<int>());
        indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
        kchart::Chart& c = chart->chart();
        for (int s = 0; s < c.seriesCount(); ++s)
            for (int index : indexes)
                if (index < c.series(s)->count()) c.series(s)->deleteValue(index);
        chart->refresh();
    }
    DataSet->Refresh();
    if (Owner()) Owner()->sdsMainAfterPost();
}

void TfrmT2Phase2::SelectAllSignals(kchart::ChartWidget* chart) {
    HidePointHints();
    if (!chart) return;
    kchart::Chart& c = chart->chart();
    TSelectNearestTool* tool = FindSelectNearestTool(c);
    if (!tool) return;
    // The selection is cleared first, so afterwards it holds exactly the signals.
    tool->ClearSelection();
    kchart::Series* t2 = seriesOfClass(c, QStringLiteral("TTSquareSeries"));
    kchart::Series* line = seriesOfClass(c, QStringLiteral("LineSeries"));
    if (t2 && line) {
        std::vector<double> values(size_t(t2->count())), limits(size_t(line->count()));
        for (int i = 0; i < t2->count(); ++i) values[size_t(i)] = t2->yValue(i);
        // A point without limit is no signal.
        for (int i = 0; i < line->count(); ++i)
            limits[size_t(i)] = line->isNull(i) ? std::numeric_limits<double>::quiet_NaN() : line->yValue(i);
        // SignalIndexes picks the points from the values and their limits; each is selected on the
        // T2 series.
        for (int32_t i : SignalIndexes(values, limits)) tool->AddSelection(t2, i);
    }
    chart->refresh();
}

}  // namespace korb
