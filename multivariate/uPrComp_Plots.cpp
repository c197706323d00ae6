// The principal components screen's pictures and export: the 3-D plot of two or three
// components' scores with the confidence ellipse, the chart of squared scores with control
// limits, the bar chart of loadings, the score table, and their hints and status texts.
#include "multivariate/uPrComp.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLayout>
#include <QListWidget>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include "charts/ChartPls.h"
#include "charts/ChkList.h"
#include "charts/SpinGraph.h"
#include "charts/uSelNearTool.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Stop.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uDataDialogs.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uVwPlot.h"

namespace korb {

namespace {


// The colour variable's field name, kept with the PCA chart's nearest-point tool for its hints.
class TChartInfo : public TToolInfo {
public:
    // Keeps the colour variable's name as it stood when the PCA chart was built, so PointHint
    // reads the field of that chart even after the combo box changes; the contribution chart's
    // tool carries no such info.
    explicit TChartInfo(std::string fieldName) : FieldName(std::move(fieldName)) {}
    std::string FieldName;
};

// Seven marker shapes: checked component i of the PCA chart takes kPointerStyles[i % 7], so an
// eighth checked component repeats the circle.
constexpr kchart::PointerStyle kPointerStyles[7] = {
    kchart::PointerStyle::Circle, kchart::PointerStyle::Rectangle, kchart::PointerStyle::Triangle,
    kchart::PointerStyle::DownTriangle, kchart::PointerStyle::Cross, kchart::PointerStyle::DiagCross,
    kchart::PointerStyle::Star};

// Colour of series slot `index` from the application options, used for chart series and, through
// groupColors, for the group slots.
TColor seriesColor(int index) { return static_cast<TColor>(TAppOptions::SeriesColor(index)); }

// The colours of the group slots, taken on the window's thread for a worker to use.
std::array<TColor, kGroupColorSlots> groupColors() {
    // Reading every slot here lets the fill lambdas take a copy of the array and never read the
    // options from the worker thread.
    std::array<TColor, kGroupColorSlots> colors{};
    for (size_t i = 0; i < colors.size(); ++i) colors[i] = seriesColor(static_cast<int>(i));
    return colors;
}

// Runs fill(from, to) over records 0 .. rows - 1, in order, on a worker behind the processing
// dialog; the first thirty-second timed alone gives the estimate. False once Cancel was pressed:
// the worker then stops before its next slice of records.
bool pointsOnWorker(QWidget* parent, std::function<void(double)> progress, int32_t rows,
                    const std::function<void(int32_t, int32_t)>& fill) {
    // The run shows the processing dialog and forwards the progress; RunOnWorker's result is what
    // this function returns.
    TProcessingRun run(parent, std::move(progress));
    TWorkEstimate estimate;
    auto work = [&](std::stop_token stop) {
        // With a sample of zero rows no estimate is made and the loop below starts at record 0, so
        // some call to fill always begins at 0, which the fill lambdas use to reserve their
        // storage.
        const int32_t sample = TWorkEstimate::SampleRows(rows);
        QElapsedTimer t;
        t.start();
        if (sample > 0) {
            fill(0, sample);
            // The time of the sample, scaled over all rows, becomes the estimate the dialog shows.
            estimate.FromSample(t.elapsed(), sample, rows);
        }
        // Between stop checks: with rows 40,000 and a sample of 1,000 the calls are 0..1,000, then
        // 1,000..17,384, 17,384..33,768 and 33,768..40,000.
        constexpr int32_t kSlice = 16384;
        int32_t from = sample;
        // A do-while, so fill runs at least once even when rows is 0, and the stop is checked
        // before each slice but not during the sample.
        do {
            StopPoint(stop);
            const int32_t to = std::min(rows, from + kSlice);
            fill(from, to);
            from = to;
        } while (from < rows);
    };
    return RunOnWorker(run, work, estimate, 0, 1);
}

// The hourglass and a frozen result page while a picture is rebuilt; both undone on every exit.
class PictureBuild {
public:
    // Updates of the result pages stay off for the object's lifetime, so the rebuilt charts are
    // painted once when the destructor turns them back on.
    explicit PictureBuild(QWidget* pages) : pages_(pages) { pages_->setUpdatesEnabled(false); }
    ~PictureBuild() { pages_->setUpdatesEnabled(true); }

private:
    // Members are destroyed after the destructor's body, so the pages are unfrozen before the
    // hourglass goes.
    BusyGuard busy_;
    QWidget* pages_;
};

// A label that is a non-negative whole number: the record number it names.
}  // namespace

// Null until a plot has been built, since bbtnPCACreatePlotClick makes the graph as a child of
// tsPlot; every caller checks.
TSpinGraph* TfrmPrincipalComp::SpinGraph() const { return tsPlot->findChild<TSpinGraph*>(); }

// Fills out.Data (and, when grouped with a colour field, the group labels and indices) from the
// selected variables, then the scores; false when building failed, the run was cancelled, or no
// scores could be made.
bool TfrmPrincipalComp::scoreData(TScoreData& out, bool grouped, TProcessingRun* run) {
    std::vector<std::string> variables = SelectedVariables();
    const int32_t p = static_cast<int32_t>(variables.size());
    std::string colorField;
    // Entry 0 of the colour combo stands for no colour field, so only a later entry groups the
    // points.
    if (grouped && cmboxColorField->currentIndex() > 0) colorField = toCp1252(cmboxColorField->currentText());
    bool scored = false;
    // A baseline may name a variable the data set does not have: the builder's error is shown.
    guarded([&] {
        if (grouped)
            BuildDataMatrixEx(variables, out.Data, &recordNumbers_, {ftInteger, ftFloat, ftDateTime}, colorField,
                              colorField.empty() ? nullptr : &out.GroupLabels,
                              colorField.empty() ? nullptr : &out.GroupIndex, false);
        else
            BuildDataMatrix(variables, out.Data, &recordNumbers_, {ftInteger, ftFloat, ftDateTime}, false);
        if (run && run->Cancelled()) return;  // the builder stopped short
        // No decomposition, or one made for a different number of variables: scored stays false
        // and the callers draw a picture without points.
        if (!eigen_ || out.Data.Cols() != eigen_->Cols()) return;
        // Without a run the scores are computed here on the window's thread.
        if (!run) {
            out.Scores = ComponentScores(out.Data, *eigen_, eigenSource());
        } else if (!scoresOnWorker(out, *run)) {
            return;
        }
        scored = true;
    }, messageBetween(QString()));
    if (!scored) return false;
    // Only the correlation source with limits switched on gets a constant; otherwise LimitConstant
    // stays empty and neither the ellipse nor the chart's limit lines are drawn.
    if (Options && Options->ShowLimits && eigenSource() == esCorrelation)
        out.LimitConstant = ComponentLimitConstant(Options->PCAAlpha, out.Data.Rows(), p);
    return true;
}

// The scores on a worker thread, which stops at Cancel; a sample of the first rows timed alone
// gives the estimate.
bool TfrmPrincipalComp::scoresOnWorker(TScoreData& out, TProcessingRun& run) {
    const TZelMatrix& data = out.Data;
    const TZelMatrix& eigen = *eigen_;
    const int32_t source = eigenSource();
    TZelMatrix scores;
    TWorkEstimate estimate;
    auto work = [&](std::stop_token stop) {
        if (const int32_t sample = TWorkEstimate::SampleRows(data.Rows())) {
            QElapsedTimer t;
            t.start();
            try {
                // The sample's scores are thrown away; only the time they took is kept.
                ComponentScores(data.SubMatrix(0, sample - 1, 0, data.Cols() - 1), eigen, source, stop);
                estimate.FromSample(t.elapsed(), sample, data.Rows());
            } catch (const std::exception&) {
                // a sample may hold a constant column the whole does not: no estimate
            }
        }
        // The full computation gets the stop token, so Cancel ends it within a block of rows
        // through WorkStopped.
        scores = ComponentScores(data, eigen, source, stop);
    };
    // out.Scores is replaced only when the work ran to its end.
    if (!RunOnWorker(run, work, estimate, 0.1, 0.5)) return false;
    out.Scores = std::move(scores);
    return true;
}

// `have` tells whether scores were made; false is returned only after Cancel, so the callers still
// build an empty picture when scores were merely unavailable.
bool TfrmPrincipalComp::pictureScores(TScoreData& out, bool& have) {
    BusyGuard busy;
    TProcessingRun run(this, [this](double f) { SetProgress(f); });
    have = scoreData(out, true, &run);
    return have || !run.Cancelled();  // the run puts the progress back to 0 as it ends
}

// ---------------------------------------------------------------- 3-D plot

void TfrmPrincipalComp::bbtnPCACreatePlotClick() {
    // True while another picture or export holds a BusyGuard; a click reaching here through the
    // event loop then does nothing.
    if (BusyGuard::isBusy()) return;
    const std::vector<int> checked = checkedComponents();
    if (checked.size() < 2 || checked.size() > 3) {
        prompter().showError(QStringLiteral("Select the 2 or 3 components to plot."));
        return;
    }
    TScoreData s;
    bool haveScores = false;
    // Cancelled: nothing has been replaced yet, so the old plot stays.
    if (!pictureScores(s, haveScores)) return;
    const bool three = checked.size() == 3;
    // Every record's point and the confidence ellipse, made on a worker: a million points take a
    // noticeable time.
    auto points = std::make_shared<std::vector<TDataPoint>>();
    bool alphaTitle = false;
    if (haveScores) {
        auto scores = std::make_shared<const TScoreData>(std::move(s));
        auto records = std::make_shared<const TZelMatrix>(recordNumbers_);
        const TColor dataColor = Options ? static_cast<TColor>(Options->DataColor) : clNavy;
        const int32_t n = scores->Scores.Rows();
        // The ellipse, when drawn: its colour and size, and the lambdas of the plotted components.
        struct Ellipse {
            TColor color;
            int32_t size;
            std::array<double, 3> lambdas;
        };
        std::optional<Ellipse> ellipse;
        // The ellipse needs a limit constant and at least one point, since its centre divides by
        // n.
        if (scores->LimitConstant && n > 0) {
            // Options is set here, because LimitConstant is only filled when Options is.
            ellipse = Ellipse{static_cast<TColor>(Options->LimitColor), Options->LimitSize, {}};
            // Row 0 of eigen_ holds the eigenvalues; with two components lambdas[2] stays 0 and is
            // not passed on.
            for (size_t k = 0; k < checked.size(); ++k) ellipse->lambdas[k] = eigen_->GetValue(0, checked[k]);
        }
        // `mutable` lets sums grow across the slices, since the one stored callable is called for
        // every slice.
        auto fill = [scores, records, points, checked, three, dataColor, n, ellipse, sums = std::array<double, 3>{},
                     colors = groupColors()](int32_t from, int32_t to) mutable {
            if (from == 0) {
                // Room for every record and the largest ellipse, reserved on the first slice only.
                ReserveToWrite(*points, size_t(n) + (ellipse ? kEllipsePointsMax : 0));
            }
            const bool groups = !scores->GroupLabels.empty();
            for (int32_t r = from; r < to; ++r) {
                const double x = scores->Scores.GetValue(r, checked[0]);
                const double y = scores->Scores.GetValue(r, checked[1]);
                const double z = three ? scores->Scores.GetValue(r, checked[2]) : 0.0;
                // The record number becomes the point's tag; one that does not round to an int32
                // gives 0.
                const int32_t record = roundToInt32(records->GetValue(r, 0)).value_or(0);
                TColor color = dataColor;
                std::string label = std::to_string(record);
                if (groups) {
                    const double group = scores->GroupIndex.GetValue(r, 0);
                    // GroupColorSlot keeps the slot within 0..16, so the colour index is always in
                    // range; the label is empty when the rounded index falls outside GroupLabels.
                    color = colors[static_cast<size_t>(GroupColorSlot(group))];
                    const auto index = roundToInt32(group).value_or(-1);
                    label = index >= 0 && index < static_cast<int32_t>(scores->GroupLabels.size())
                                ? scores->GroupLabels[static_cast<size_t>(index)]
                                : std::string();
                }
                points->push_back({x, y, z, color, 2, record, std::move(label)});
                sums[0] += x;
                sums[1] += y;
                sums[2] += z;
            }
            // Only the slice that reaches the last record adds the ellipse, centred on the means
            // of all plotted coordinates: x scores 1, 2 and 6 give a centre of 3.
            if (to < n || !ellipse) return;
            const std::array<double, 3> means{sums[0] / n, sums[1] / n, sums[2] / n};
            const auto& l = ellipse->lambdas;
            for (const auto& pt : EllipsePoints(l[0], l[1], three ? std::optional(l[2]) : std::nullopt,
                                                *scores->LimitConstant, means))
                points->push_back({pt[0], pt[1], pt[2], ellipse->color, ellipse->size, -1, std::string()});
        };
        // Cancelled: the old plot has not been touched and stays.
        if (!pointsOnWorker(this, [this](double f) { SetProgress(f); }, n, std::move(fill))) return;
        // The title names alpha only when an ellipse was made.
        alphaTitle = ellipse.has_value();
    }
    PictureBuild build(pgctrlPCA);

    // All direct children of the tab are deleted, so SpinGraph afterwards finds only the new
    // graph.
    qDeleteAll(tsPlot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* spin = new TSpinGraph(tsPlot);
    spin->setObjectName(QStringLiteral("spinPCA"));
    tsPlot->layout()->addWidget(spin);
    spin->show();
    const TColor back = static_cast<TColor>(ChartStyle().BackgroundColor);
    TSpinData& d = spin->Data();
    d.AxisVisible = true;
    d.Standardized = false;
    d.ShowToolbar = true;
    d.BackColor = back;
    d.Labels.Font.Name = "Arial";
    d.AxisX.Caption = "PC" + std::to_string(checked[0] + 1);
    d.AxisY.Caption = "PC" + std::to_string(checked[1] + 1);
    if (three) {
        d.AxisZ.Caption = "PC" + std::to_string(checked[2] + 1);
    } else {
        d.AxisZ.Caption.clear();
        // With two components the Z axis takes the background colour so that it does not show.
        d.AxisZ.Color = back;
    }
    d.Title.Text = {"Principal Component Plot"};
    d.Title.Font = ChartStyle().TitleFont;
    spin->setPopupMenu(pmenuSpinPopup);

    spin->BeginUpdate();
    // All points go in one append between BeginUpdate and EndUpdate.
    d.AppendPoints(std::move(*points));
    if (alphaTitle)
        d.Title.Text = {"Principal Component Plot" + Format(" (Alpha=%f)", {Options->PCAAlpha}, settings())};
    spin->EndUpdate();
    // The signals are connected to the new graph; the old one was deleted with its connections.
    connect(spin, &TSpinGraph::OverPoint, this, guardedSlot(this, &TfrmPrincipalComp::SpinPointClicked));
    connect(spin, &TSpinGraph::DoubleClicked, this, guardedSlot(this, &TfrmPrincipalComp::SpinGraphDblClick));
    showResultTab(tsPlot);
    SetProgress(0);
}

void TfrmPrincipalComp::SpinPointClicked(int pointIndex) {
    TSpinGraph* spin = SpinGraph();
    double x, y, z;
    std::string label;
    int tag = 0;
    // A negative tag marks an ellipse point, which names no record.
    if (!spin || pointIndex < 0 || !spin->GetPoint(pointIndex, x, y, z, label, tag) || tag < 0) return;
    QString status = QStringLiteral("Observation ") + QString::number(tag);
    // An ungrouped point's label is its record number, so the bracket only appears for group
    // labels: tag 12 with label "A" shows "Observation 12 (A)".
    if (label != std::to_string(tag)) status += QStringLiteral(" (") + q(label) + QStringLiteral(")");
    ShowStatus(status);
    // Moves the data set to the clicked record.
    if (DataSet) DataSet->GotoRecordNumber(tag);
}

void TfrmPrincipalComp::SpinGraphDblClick() {
    TSpinGraph* spin = SpinGraph();
    if (!spin) return;
    TfrmViewPlot view(this);
    // The dialog's plot area receives a copy of the graph through Assign before the modal dialog
    // runs.
    if (QWidget* target = view.plotMain()) spin->Assign(target);
    prompter().execDialog(view);
}

// ---------------------------------------------------------------- PCA chart

void TfrmPrincipalComp::bbtnPCACreateGraphClick() {
    if (BusyGuard::isBusy()) return;
    const std::vector<int> checked = checkedComponents();
    if (checked.empty()) {
        prompter().showError(QStringLiteral("Select at lease one component to graph."));
        return;
    }
    TScoreData s;
    bool haveScores = false;
    if (!pictureScores(s, haveScores)) return;
    const FormatSettings fs = settings();
    double top = 0;
    // The series are made on the window's thread and filled by the worker; they join the chart
    // only after the fill has run to its end.
    auto made = std::make_shared<std::vector<std::unique_ptr<TTSquareSeries>>>();
    for (size_t i = 0; i < checked.size(); ++i) {
        const int k = checked[i];
        auto series = std::make_unique<TTSquareSeries>();
        series->pointer.visible = true;
        series->pointer.style = kPointerStyles[i % 7];
        series->HighlightPoint(-1);
        series->color = seriesColor(static_cast<int>(i));
        double limit = 0;
        // The limit of component k is lambda_k times c: lambda 2.5 and c 7.8 give 19.5, drawn in
        // the series' colour.
        if (s.LimitConstant && eigen_) {
            limit = eigen_->GetValue(0, k) * *s.LimitConstant;
            series->ControlLimit = limit;
            series->ControlLimitColor = series->color;
        }
        series->title = q(ComponentSeriesTitle(k + 1, limit, fs));
        // top starts at the largest limit so the axis covers the limit line even when all squared
        // scores lie below it.
        top = std::max(top, limit);
        made->push_back(std::move(series));
    }
    // Every record's point in each series, made on a worker: a million of them take a noticeable
    // time. Cancelled, the chart stays as it was.
    if (haveScores) {
        auto scores = std::make_shared<const TScoreData>(std::move(s));
        auto records = std::make_shared<const TZelMatrix>(recordNumbers_);
        const int32_t n = scores->Scores.Rows();
        // X is the 1-based row, Y the squared score, the label the record number and the colour
        // the group's slot, or clDefault without groups.
        auto fill = [scores, records, made, checked, n, colors = groupColors()](int32_t from, int32_t to) {
            const bool groups = !scores->GroupLabels.empty();
            if (from == 0)
                for (auto& series : *made) series->reserve(n);
            for (int32_t r = from; r < to; ++r) {
                const QString label = QString::number(roundToInt32(records->GetValue(r, 0)).value_or(0));
                const TColor color =
                    groups ? colors[static_cast<size_t>(GroupColorSlot(scores->GroupIndex.GetValue(r, 0)))] : clDefault;
                for (size_t i = 0; i < checked.size(); ++i) {
                    const double score = scores->Scores.GetValue(r, checked[i]);
                    (*made)[i]->addXY(r + 1, score * score, label, color);
                }
            }
        };
        if (!pointsOnWorker(this, [this](double f) { SetProgress(f); }, n, std::move(fill))) return;
    }
    // Hints of the old chart are hidden before its series and tools are cleared.
    HidePointHints();
    PictureBuild build(pgctrlPCA);
    kchart::Chart& chart = ctPCAChart->chart();
    chart.clearTools();
    chart.clearSeries();
    ApplyChartDefaults(chart, true);
    chart.legend.visible = checked.size() > 1;
    // Remembered for the nearest tool's info, which attachNearestTool copies into TChartInfo.
    colorVariable_ = cmboxColorField->currentIndex() > 0 ? toCp1252(cmboxColorField->currentText()) : std::string();
    std::vector<kchart::Series*> all;
    for (auto& series : *made) {
        // The axis maximum is the larger of the limits and the largest squared score; an empty
        // series is skipped.
        if (series->count() > 0) top = std::max(top, series->maxYValue());
        all.push_back(chart.addSeries(std::move(series)));
    }
    // From zero, since squared scores are never negative.
    chart.leftAxis().setMinMax(0, top);
    attachNearestTool(ctPCAChart, true);
    ctPCAChart->refresh();
    showResultTab(tsGraph);
    SetProgress(0);
}

// The tool covers the series already on the chart, so it must be attached after they are added;
// the point tool gives PointHint's text and clears the status, the other gives contribution hints
// in a rectangle.
void TfrmPrincipalComp::attachNearestTool(kchart::ChartWidget* w, bool pointTool) {
    kchart::Chart& chart = w->chart();
    auto tool = std::make_unique<TSelectNearestTool>();
    for (int i = 0; i < chart.seriesCount(); ++i) tool->SeriesList.push_back(chart.series(i));
    StyleNearestTool(*tool);
    if (pointTool) {
        tool->Info = std::make_unique<TChartInfo>(colorVariable_);
        tool->OnGetText = [this](TSelectNearestTool& t, QString& text) {
            const QString hint = PointHint(t);
            // A null hint leaves the tool's own text in place.
            if (!hint.isNull()) text = hint;
        };
        tool->OnSelectionChange = [this](TSelectNearestTool& t) { PCAChartSelectionChange(t); };
    } else {
        tool->setStyle(TNearestToolStyle::hsRectangle);
        tool->OnGetText = [this](TSelectNearestTool& t, QString& text) {
            const QString hint = ContributionHintText(t);
            if (!hint.isNull()) text = hint;
        };
    }
    tool->OnAnchorClicked = [this](TSelectNearestTool&, const QString& anchor) { HtmlLinkClick(anchor); };
    chart.addTool(std::move(tool));
}

// Null when no point is near or the label names no record, which keeps the tool's own text.
QString TfrmPrincipalComp::PointHint(TSelectNearestTool& tool) {
    if (!tool.Series || tool.NearestIndex < 0 || tool.NearestIndex >= tool.Series->count()) return {};
    const QString label = tool.Series->label(tool.NearestIndex);
    const auto record = recordOfLabel(label);
    if (!record) {
        ShowStatus(QString());
        return {};
    }
    const auto* info = dynamic_cast<const TChartInfo*>(tool.Info.get());
    const std::string field = info ? info->FieldName : std::string();
    std::string value;
    if (DataSet) {
        // Moving the data set to the record lets the colour field's value be read from it there.
        DataSet->GotoRecordNumber(*record);
        if (!field.empty())
            if (TField* f = DataSet->FindField(field)) value = f->AsString();
    }
    QString status = QStringLiteral("Observation: ") + label;
    if (!value.empty()) status += QStringLiteral(" (") + q(value) + QStringLiteral(")");
    ShowStatus(status);
    // The owner's watch-list HTML goes into the hint as it comes; without an owner it is empty.
    const std::string watch = Owner() ? Owner()->WatchListHtml() : std::string();
    return q(ComponentPointHint(toCp1252(tool.Series->title),
                                toCp1252(tool.Series->formatValue(tool.Series->yValue(tool.NearestIndex))),
                                toCp1252(label), field.empty() ? std::nullopt : std::optional(value), watch));
}

void TfrmPrincipalComp::PCAChartSelectionChange(TSelectNearestTool& tool) {
    // Nothing selected: the status of the last point is cleared.
    if (tool.SelectedCount() == 0) ShowStatus(QString());
}

// ---------------------------------------------------------------- contributions

void TfrmPrincipalComp::bbtnContributionsClick() {
    if (BusyGuard::isBusy()) return;
    const std::vector<int> checked = checkedComponents();
    if (checked.empty()) {
        prompter().showError(QStringLiteral("Select the component(s) to graph."));
        return;
    }
    // Asked before the chart is cleared; Yes draws |loading| instead of the signed loading.
    const bool absolute = prompter().ask(QStringLiteral("Use absolute values of contributions?")) == ModalResult::Yes;
    HidePointHints();
    PictureBuild build(pgctrlPCA);
    kchart::Chart& chart = ctContributions->chart();
    chart.clearTools();
    chart.clearSeries();
    chart.legend.visible = checked.size() > 1;
    ApplyChartDefaults(chart, true);
    // Headings of the eigen grid's row 0; variable v's heading is column v + 4, after the grid's
    // first four columns.
    const std::vector<std::string> headings = gridTexts_.empty() ? std::vector<std::string>() : gridTexts_[0];
    for (size_t j = 0; j < checked.size(); ++j) {
        const int k = checked[j];
        auto bars = std::make_unique<kchart::BarSeries>();
        // The series takes the check-list item's text, e.g. "PCA 2 (1.37)".
        bars->title = clbPCAList->item(k)->text();
        bars->marks.visible = j == 0;
        bars->color = seriesColor(k);
        // With absolute values every second series is drawn against the right axis.
        if (absolute && j % 2 == 1) bars->vertAxis = kchart::VertAxisChoice::Right;
        if (eigen_)
            for (int32_t v = 0; v < eigen_->Cols(); ++v) {
                try {
                    // Rows 1..p of eigen_ hold the loadings, so v + 1 skips the eigenvalue row.
                    const double loading = eigen_->GetValue(v + 1, k);
                    const size_t column = static_cast<size_t>(v) + 4;
                    const std::string name = column < headings.size() ? headings[column] : std::string();
                    bars->add(absolute ? std::fabs(loading) : loading, q(name));
                } catch (const std::exception&) {
                    // a bar that cannot be added is left out
                }
            }
        chart.addSeries(std::move(bars));
    }
    attachNearestTool(ctContributions, false);
    ctContributions->refresh();
    showResultTab(tsContrib);
    SetProgress(0);
}

QString TfrmPrincipalComp::ContributionHintText(TSelectNearestTool& tool) {
    // Null when no bar is near, which keeps the tool's own text.
    if (!tool.Series || tool.NearestIndex < 0 || tool.NearestIndex >= tool.Series->count()) return {};
    return q(ContributionHint(toCp1252(tool.Series->label(tool.NearestIndex)),
                              toCp1252(tool.Series->formatValue(tool.Series->yValue(tool.NearestIndex))),
                              toCp1252(tool.Series->title)));
}

// ---------------------------------------------------------------- export

void TfrmPrincipalComp::bbtnSavePCAClick() {
    if (!eigen_) {
        prompter().showInformation(QStringLiteral("Calculate a Principal Component Space before attempting a save."));
        return;
    }
    // Checked after the eigen test, so a missing decomposition is reported even while busy.
    if (BusyGuard::isBusy()) return;  // no re-entry through the event loop
    // Declared outside the block so that it outlives the run and the BusyGuard and reaches the
    // exporter after both have ended.
    TStatDataSet table;
    {
        // Behind the processing dialog; a cancelled run exports nothing.
        BusyGuard busy;
        TProcessingRun run(this, [this](double f) { SetProgress(f); });
        TScoreData s;
        // Ungrouped scores; a build failure, Cancel or a decomposition that does not fit exports
        // nothing.
        if (!scoreData(s, false, &run)) return;
        try {
            // The fill's share maps onto the second half of the dialog's range: done 0.4 shows
            // 0.7.
            FillScoreDataSet(
                table, s.Scores, recordNumbers_, [&run](double done) { run.Step(0.5 + 0.5 * done); },
                run.StopToken());
        } catch (const WorkStopped&) {
            return;
        }
    }
    // Without an exporter the filled table is simply discarded.
    if (ScoreExporter()) ScoreExporter()(this, table);
}

// Hints of the page being left are hidden on every page change.
void TfrmPrincipalComp::pgctrlPCAChange() { HidePointHints(); }

}  // namespace korb
