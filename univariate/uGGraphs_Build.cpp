// The charts-and-graphs screen's seven builders, the point-information texts and the chart
// handlers. Each builder validates its names, reads the data matrix, asks the kernel
// (uGGraphsCalc) for the series data and fills one tab; the cursor, the busy flag and the progress
// bar are restored on every path, and a stopped build leaves the tabs as they were.
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QHeaderView>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "charts/ChartPls.h"
#include "charts/ChkList.h"
#include "charts/SpinGraph.h"
#include "charts/ZelChartBar.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/rtl/RtlMath.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Registry.h"
#include "shell/uCancel.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uVwPlot.h"
#include "shell/uWarnDlg.h"
#include "univariate/uGGraphs.h"
#include "univariate/uGGraphsCalc.h"

namespace korb {

namespace {

// Converts a CP-1252 string to a QString and HTML-escapes it. The point hints are HTML joined with
// <br>, so field text such as a date or a group label must not be read as markup.
QString esc(const std::string& cp1252) { return q(cp1252).toHtmlEscaped(); }

constexpr const char* kNoData = "No data to graph.";
constexpr const char* kNoResources = "Non enough resources to complete the operation. Select fewer variables.";
constexpr const char* kXYGridName = "grdXYQuickGraph";
constexpr const char* kObsGridName = "grdObsQuickGraph";
// XYThumbnail pumps messages and checks for a stop once every 500 rows of a scatter thumbnail.
// This keeps a long matrix build responsive and stoppable without paying that cost on every row.
constexpr int32_t kPumpRows = 500;

// Looks up the palette colour for a series or group index in the application options. Builders
// pass the series position, and grouped points pass their group colour index.
TColor seriesColor(int i) { return static_cast<TColor>(TAppOptions::SeriesColor(i)); }

kchart::PointerStyle pointerStyle(int32_t i) {
    static const kchart::PointerStyle table[kPointerStyleCount] = {
        kchart::PointerStyle::Circle, kchart::PointerStyle::Rectangle, kchart::PointerStyle::Triangle,
        kchart::PointerStyle::DownTriangle, kchart::PointerStyle::Cross, kchart::PointerStyle::DiagCross,
        kchart::PointerStyle::Star};
    // The double modulo maps any integer, negative ones included, into 0..6. For example, i = 9
    // gives 2 (Triangle), and i = -1 gives (-1 + 7) % 7 = 6 (Star).
    return table[((i % kPointerStyleCount) + kPointerStyleCount) % kPointerStyleCount];
}

std::string join(const std::vector<std::string>& names, const std::string& sep) {
    std::string out;
    // Puts the separator before every name but the first, so {"a", "b"} joined with "," gives
    // "a,b". An empty list gives an empty string.
    for (size_t i = 0; i < names.size(); ++i) out += (i ? sep : std::string()) + names[i];
    return out;
}

// A thumbnail cell: its picture centred, or its text when it has none.
class ThumbnailDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws only the selection fill and then either the text or the picture. The base class
    // painting is not called, so nothing else of the default item look is drawn.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QImage img = index.data(Qt::DecorationRole).value<QImage>();
        if (option.state & QStyle::State_Selected) p->fillRect(option.rect, option.palette.highlight());
        // A cell whose item has no decoration image, such as the "Selected:" line or a name
        // header, shows its display text centred and word-wrapped instead.
        if (img.isNull()) {
            p->drawText(option.rect, Qt::AlignCenter | Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
            return;
        }
        const QRect r(QPoint(0, 0), img.size());
        // Centres the image by moving its rectangle's centre onto the cell's centre. A 150×150
        // image in a 160×160 cell at the origin has centres (74,74) and (79,79), so it is drawn at
        // (5,5).
        p->drawImage(r.translated(option.rect.center() - r.center()), img);
    }
};

// A builder's data matrix with its record numbers and, when grouped, the rows' group indexes and
// the group labels; stopped when the read was stopped (nothing read).
struct TGraphData {
    // data holds one column per read variable. records and groups are single-column matrices, read
    // with GetValue(row, 0), that give each data row its record number and group index.
    TZelMatrix data, records, groups;
    // The group labels, filled only when a group field was given. A row's group index refers to
    // this list.
    std::vector<std::string> labels;
    // Set only when the read threw WorkStopped. The matrices are then empty, and callers use this
    // flag to skip the "No data to graph." status.
    bool stopped = false;
};

}  // namespace

// One build: its run (the processing dialog only where a view shows it; a window closed while
// the build works stops the run), and the cursor, the progress bar and the busy flag restored on
// every path.
struct TGraphBuildScope {
    TfrmGeneralGraphs& screen;
    bool& busy;
    BusyGuard guard;
    TProcessingRun run;
    // Marks the screen busy and publishes the run through buildRun_ while the scope lives. Every
    // builder checks busy_ at entry, so a second build cannot start while this one runs.
    TGraphBuildScope(TfrmGeneralGraphs& s, bool& b)
        : screen(s), busy(b), run(&s, {}, std::numeric_limits<int>::max()) {
        busy = true;
        screen.buildRun_ = &run;
    }
    // Clears buildRun_ first, in the body, so no pointer to the run outlives it. Members are
    // destroyed only after the body, with run going before guard. The busy flag drops, and the
    // progress bar returns to 0 on every exit path, including early returns and exceptions.
    ~TGraphBuildScope() {
        screen.buildRun_ = nullptr;
        busy = false;
        screen.SetProgress(0);
    }
};

namespace {

// A thumbnail's chart: the chart defaults, flat, without axes or legend.
void setUpThumbnail(kchart::Chart& c) {
    ApplyChartDefaults(c, true);
    c.view.view3D = false;
    c.leftAxis().visible = c.bottomAxis().visible = false;
    c.legend.visible = false;
}

}  // namespace

// ---------------------------------------------------------------- shared steps

namespace {

// Reads the named columns into a TGraphData. Without a group field this is a plain read; with one
// it also fills the labels and the per-row group indexes. keepMissing is passed through (the
// matrix views keep blanks), and the default field types include date-time columns.
TGraphData readGraphData(TGraphBuildScope& scope, std::vector<std::string>& names, const std::string& groupField,
                         bool keepMissing, TFieldTypeSet types = {ftInteger, ftFloat, ftDateTime}) {
    TGraphData g;
    // The stop token of this build's run. It lets the read end early by throwing WorkStopped when
    // the run is stopped.
    const std::stop_token stop = scope.run.StopToken();
    try {
        if (groupField.empty())
            scope.screen.BuildDataMatrix(names, g.data, &g.records, types, keepMissing, stop);
        else
            scope.screen.BuildDataMatrixEx(names, g.data, &g.records, types, groupField, &g.labels, &g.groups,
                                           keepMissing, stop);
    } catch (const WorkStopped&) {
        // Throws away any partly filled matrices, so a stopped read always reaches the caller as
        // zero rows.
        g = TGraphData();
        g.stopped = true;
    }
    return g;
}

}  // namespace

// Each name must match an item of the variable list exactly. At the first one that does not, an
// error is shown and false is returned. An empty list passes.
bool TfrmGeneralGraphs::validate(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (lbCGVariables->findItems(q(name), Qt::MatchExactly).isEmpty()) {
            prompter().showError(QStringLiteral("Variable [") + q(name) + QStringLiteral("] not available."));
            return false;
        }
    return true;
}

void TfrmGeneralGraphs::reportProgress(double fraction) {
    // Rounds the fraction to a whole percent (halves to even) and clamps it to 0..100. For
    // example, 0.124 gives 12 and 0.125 gives 12.5, which rounds to 12.
    const int percent = clampToInt(roundHalfEven(fraction * 100), 0, 100);
    // Only a change of whole percent reaches the progress bar, which limits repaints during long
    // loops. The bar itself still receives the exact fraction.
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    SetProgress(fraction);
}

// Returns the page a builder fills. A new tab is created when asked for or when there is no
// current page; otherwise the current tab is emptied and renamed. lastPercent_ is reset so the
// next progress call always shows.
QWidget* TfrmGeneralGraphs::prepareTab(bool newTab, const QString& caption) {
    lastPercent_ = -1;
    QWidget* page = pgctrlGraphs->currentWidget();
    // A new page gets a zero-margin vertical layout. The chart bar and chart, the spin graph, or
    // the thumbnail grid stack in it.
    if (newTab || !page) {
        page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        pgctrlGraphs->addTab(page, caption);
    } else {
        // The replaced chart's menu target and its best-fit series are forgotten before its
        // widgets go, so no handler acts on a chart that is being deleted.
        menuChart_ = nullptr;
        bestFitSeries_.clear();
        // Only direct children are detached; their own children go with them. The page's layout is
        // not a widget and stays, so new widgets can be added to it.
        for (QWidget* child : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Later: the command may come from a menu of the chart being replaced.
            child->hide();
            // Removing the parent takes the widget off the page and out of its layout at once.
            // deleteLater defers the actual deletion until control returns to the event loop.
            child->setParent(nullptr);
            child->deleteLater();
        }
        pgctrlGraphs->setTabText(pgctrlGraphs->indexOf(page), caption);
    }
    // Once a tab exists, the update-chart and close-tab actions are available.
    actUpdateChart->setEnabled(true);
    actCloseTab->setEnabled(true);
    return page;
}

// Adds a chart bar above a chart widget and returns the chart. The chart stays hidden until
// finishChart shows it, so series are filled without repaints.
kchart::ChartWidget* TfrmGeneralGraphs::addChart(QWidget* page) {
    auto* bar = new TChartBar(page);
    bar->setObjectName(QStringLiteral("cbGraphs"));
    auto* w = new kchart::ChartWidget(page);
    w->setObjectName(QStringLiteral("ctGraphs"));
    w->hide();  // filled hidden
    kchart::Chart& c = w->chart();
    ApplyChartDefaults(c, true);
    // Zooming is switched off on every chart built here.
    c.zoomAllowed = false;
    c.border.visible = true;
    page->layout()->addWidget(bar);
    page->layout()->addWidget(w);
    bar->setPanel(w);
    return w;
}

// Gives the chart a nearest-point tool over the given series. The chart-info record is moved into
// the tool, and PointHint later reads it back by dynamic cast to choose the hint's layout by Kind.
// The returned pointer is owned by the chart.
TSelectNearestTool* TfrmGeneralGraphs::attachTool(kchart::ChartWidget* w, const std::vector<kchart::Series*>& series,
                                                  std::unique_ptr<ggraphs::TChartInfo> info, bool rectangle) {
    auto tool = std::make_unique<TSelectNearestTool>();
    tool->SeriesList = series;
    StyleNearestTool(*tool);
    // The histogram and box charts pass rectangle = true, so their tool uses the rectangle style
    // rather than the default.
    if (rectangle) tool->setStyle(TNearestToolStyle::hsRectangle);
    tool->Info = std::move(info);
    tool->OnGetText = [this](TSelectNearestTool& t, QString& text) {
        // The hint replaces the tool's own text only for a valid point index and only when
        // PointHint returns something. An unknown chart kind or a bad record label keeps the
        // default text.
        if (t.Series && t.NearestIndex >= 0 && t.NearestIndex < t.Series->count()) {
            const QString hint = PointHint(t, t.Series, t.NearestIndex);
            if (!hint.isEmpty()) text = hint;
        }
    };
    tool->OnAnchorClicked = [this](TSelectNearestTool&, const QString& anchor) { HtmlLinkClick(anchor); };
    // The chart takes ownership of the tool; the raw pointer remains valid as long as the chart
    // does.
    return static_cast<TSelectNearestTool*>(w->chart().addTool(std::move(tool)));
}

void TfrmGeneralGraphs::finishChart(QWidget* page, kchart::ChartWidget* w) {
    // The handlers are wrapped by guardedSlot and capture the chart widget, so a double-click acts
    // on the chart that received it.
    connect(w, &kchart::ChartWidget::doubleClicked, this, guardedSlot([this, w](const kchart::ChartMouseEvent&) { ChartDblClick(w); }));
    // A mouse press records which chart the popup menu commands should act on, since several tabs
    // may each hold a chart.
    connect(w, &kchart::ChartWidget::mousePressed, this, guardedSlot([this, w](const kchart::ChartMouseEvent&) { menuChart_ = w; }));
    w->setPopupMenu(pmenuChart);
    // The newest chart becomes the menu target even before it is clicked.
    menuChart_ = w;
    // Shown and refreshed only now, after every series and axis is set up.
    w->show();
    w->refresh();
    pgctrlGraphs->setCurrentWidget(page);
}

QTableWidget* TfrmGeneralGraphs::addGrid(QWidget* page) {
    auto* grid = new QTableWidget(page);
    // Cells are the thumbnail size plus 10 in both directions. This matches the cell width that
    // LayoutThumbnails uses when it decides how many thumbnails fit in a row.
    const int cell = thumbnailSize() + 10;
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setDefaultSectionSize(cell);
    grid->verticalHeader()->setDefaultSectionSize(cell);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid has edit triggers off and headers hidden; the delegate paints each cell as its
    // picture or its text.
    grid->setTabKeyNavigation(false);  // arrows move between pictures, Tab leaves
    grid->setItemDelegate(new ThumbnailDelegate(grid));
    page->layout()->addWidget(grid);
    return grid;
}

// Without options, thumbnails are 150 pixels. Otherwise the setting is clamped to 16..2000, so a
// stored value of 10 becomes 16.
int TfrmGeneralGraphs::thumbnailSize() const { return Options ? std::clamp(Options->ThumbnailSize, 16, 2000) : 150; }


// ---------------------------------------------------------------- histogram

void TfrmGeneralGraphs::CreateHistogram(bool newTab, const std::vector<std::string>* variables, int32_t intervals,
                                        const std::string& groupField) {
    // Explicit variable lists (from a matrix double-click) are checked against the variable list.
    // Ticked variables come from that list and are not checked again.
    if (busy_ || (variables && !validate(*variables))) return;
    std::vector<std::string> names = variables ? *variables : tickedVariables();
    // Without an explicit list, only the first two ticked variables are charted. With two, the
    // chart is drawn in 3D, and the second variable's series take the top axis.
    if (!variables && names.size() > 2) names.resize(2);
    if (names.empty()) return;
    TGraphBuildScope scope(*this, busy_);
    auto [data, records, groups, labels, stopped] = readGraphData(scope, names, groupField, false);
    // An empty result, or a stopped read, returns without any status message. Because the tab is
    // prepared only after this point, nothing on screen changes.
    if (data.Rows() == 0) return;
    // Bin labels are formatted with the data store's format settings, or with English settings
    // when no data store is open.
    const FormatSettings& fs = DataSet && DataSet->DataStore() ? DataSet->DataStore()->Settings : FormatSettings::english();
    // Groups and labels are passed only when a group field was given, so the builder makes one
    // series per variable rather than one per variable and label.
    const THistogramData h = BuildHistogramData(data, names, groupField.empty() ? nullptr : &groups,
                                                groupField.empty() ? nullptr : &labels, intervals, fs,
                                                [this](double f) { reportProgress(f); });
    QWidget* page = prepareTab(newTab, QStringLiteral("Histogram"));
    kchart::ChartWidget* w = addChart(page);
    kchart::Chart& c = w->chart();
    const std::string title = "Histogram of " + join(names, ",");
    c.title.lines = QStringList{q(title)};
    c.legend.colorWidth = 20;
    // Two variables or any grouping draws in 3D, so the series stand apart in depth.
    c.view.view3D = names.size() == 2 || !groupField.empty();
    std::vector<kchart::Series*> added;
    for (size_t i = 0; i < h.Series.size(); ++i) {
        const THistogramSeriesData& s = h.Series[i];
        auto* hs = c.add<TZelHistogramSeries>();
        hs->title = q(s.Title);
        hs->marks.visible = false;
        hs->multiBar = kchart::MultiBar::None;
        hs->barWidthPercent = 100;
        // Series of the second variable use the top horizontal axis, since their bins come from
        // that variable's own range.
        if (s.Variable == 1) hs->horizAxis = kchart::HorizAxisChoice::Top;
        hs->Mean = s.Mean;
        hs->StdDev = s.StdDev;
        hs->MinValue = s.MinValue;
        hs->MaxValue = s.MaxValue;
        hs->RangeValue = s.RangeValue;
        hs->CountValue = s.CountValue;
        hs->color = seriesColor(int(i));
        for (size_t k = 0; k < s.X.size(); ++k) hs->addXY(s.X[k], s.Counts[k], q(s.Labels[k]));
        added.insert(added.begin(), hs);  // the tool searches from the last series to the first
    }
    // One page shows as many points as there are intervals, so all bins of a series are on screen
    // at once.
    c.maxPointsPerPage = h.Intervals;
    c.legend.visible = c.seriesCount() > 1;
    auto info = std::make_unique<ggraphs::TChartInfo>();
    info->Kind = 0;
    info->Variables = names;
    info->GroupField = groupField;
    info->Title = title;
    // Stores the requested interval count, not the computed one. A rebuild therefore recomputes
    // the count from the data in the same way.
    info->Intervals = intervals;
    attachTool(w, added, std::move(info), true);
    finishChart(page, w);
}

// ---------------------------------------------------------------- by observation

void TfrmGeneralGraphs::CreateObservationChart(bool newTab, const std::vector<std::string>* variables,
                                               const std::string& dateField, bool stacked,
                                               const std::string& groupField) {
    if (busy_ || (variables && !validate(*variables))) return;
    std::vector<std::string> names = variables ? *variables : tickedVariables();
    if (names.empty()) return;
    std::string date = dateField;
    // With no date field given, a choice past the combo's first entry names the date column.
    if (date.empty() && cmboxObsDateVar->currentIndex() > 0) date = toCp1252(cmboxObsDateVar->currentText());
    const size_t n = names.size();
    std::vector<std::string> columns = names;
    // The date column is read last. BuildObservationSeries takes its X values from the last column
    // when hasDateColumn is set.
    if (!date.empty()) columns.push_back(date);
    TGraphBuildScope scope(*this, busy_);
    auto [data, records, groups, labels, stopped] = readGraphData(scope, columns, groupField, false);
    if (data.Rows() == 0) {
        // A stopped read leaves the status line alone; only a read that found no rows reports "No
        // data to graph.".
        if (!stopped) ShowStatus(QString::fromLatin1(kNoData));
        return;
    }
    const bool grouped = !groupField.empty();
    const std::vector<TObsSeriesData> series =
        BuildObservationSeries(data, int32_t(n), names, records, grouped ? &groups : nullptr, !date.empty());
    QWidget* page = prepareTab(newTab, QStringLiteral("By Observation"));
    kchart::ChartWidget* w = addChart(page);
    kchart::Chart& c = w->chart();
    c.view.view3D = false;
    c.title.lines = QStringList{QStringLiteral("Observation Chart")};
    if (n == 1) c.title.lines << QStringLiteral("of ") + q(names[0]);
    c.panning = kchart::PanningMode::Horizontal;
    c.legend.colorWidth = 25;
    // The progress denominator is all points of all series. With 3 variables and 200 rows, point
    // 40 of the second series reports (40 + 200) / 600 ≈ 0.4.
    const int64_t total = int64_t(n) * std::max(data.Rows(), 1);
    std::vector<kchart::Series*> added;
    for (size_t i = 0; i < series.size(); ++i) {
        const TObsSeriesData& s = series[i];
        auto* ls = c.add<kchart::LineSeries>();
        ls->title = q(s.Title);
        ls->pointer.visible = true;
        ls->pointer.style = pointerStyle(s.PointerStyle);
        // Grouped series are drawn in black, and each point takes its group's palette colour.
        // Ungrouped points keep the series colour.
        ls->color = grouped ? clBlack : seriesColor(int(i));
        const TField* f = DataSet ? DataSet->FindField(s.Title) : nullptr;
        // The Y values are shown as dates when the charted field is a date-time field.
        ls->yValues().dateTime = f && f->DataType() == ftDateTime;
        ls->xValues().dateTime = !date.empty();
        for (size_t j = 0; j < s.X.size(); ++j) {
            const TColor pc = grouped ? seriesColor(s.ColorIndex[j]) : clDefault;
            ls->addXY(s.X[j], s.Y[j], QString::number(s.Records[j]), pc);
            if (j % 20 == 0) reportProgress(double(int64_t(j) + int64_t(i) * data.Rows()) / double(total));
        }
        if (stacked) {
            kchart::Axis* axis = c.addCustomAxis();
            axis->title = q(s.Title);
            axis->titleAngle = 90;
            // Stacked, each series gets its own axis covering an equal slice of the height. With n
            // = 4, the third series (i = 2) spans 50 to 75 percent.
            axis->startPosition = double(i) * (100.0 / double(n));
            axis->endPosition = double(i + 1) * (100.0 / double(n));
            ApplyAxisFonts(*axis);
            ls->setCustomVertAxis(axis);
        } else {
            // Unstacked series alternate between the left and right axes. Each axis takes its
            // title from the first series placed on it.
            ls->vertAxis = i % 2 ? kchart::VertAxisChoice::Right : kchart::VertAxisChoice::Left;
            kchart::Axis& axis = i % 2 ? c.rightAxis() : c.leftAxis();
            if (axis.title.isEmpty()) axis.title = q(s.Title);
        }
        added.push_back(ls);
    }
    c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Value;
    // Ranges are fitted to the data once and then frozen. ChartZoom later resets the vertical axes
    // itself, so a horizontal zoom does not rescale them.
    c.adjustAxisRanges();
    for (kchart::Axis* a : {&c.leftAxis(), &c.rightAxis()}) a->setAutomatic(false);
    // A stacked chart gets a left margin of 10.
    if (stacked) c.marginLeft = 10;
    c.legend.visible = c.seriesCount() > 1;
    auto info = std::make_unique<ggraphs::TChartInfo>();
    info->Kind = 1;
    info->Variables = names;
    info->GroupField = groupField;
    info->DateField = date;
    info->Stacked = stacked;
    attachTool(w, added, std::move(info), false);
    connect(w, &kchart::ChartWidget::seriesClicked, this,
            guardedSlot([this](kchart::Series* s, int index, const kchart::ChartMouseEvent&) { ChartSeriesClick(s, index); }));
    connect(w, &kchart::ChartWidget::axisClicked, this, guardedSlot([this] { ShowStatus(QString()); }));
    connect(w, &kchart::ChartWidget::backgroundClicked, this, guardedSlot([this] { ShowStatus(QString()); }));
    connect(w, &kchart::ChartWidget::zoomed, this, guardedSlot([this, w] { ChartZoom(w); }));
    finishChart(page, w);
}

// ---------------------------------------------------------------- XY chart

void TfrmGeneralGraphs::CreateXYChart(bool newTab, const std::string& xVariable, bool standardize, bool bestFit,
                                      bool splitGroups, const std::string& groupField,
                                      const std::vector<std::string>* variables) {
    if (busy_) return;
    // An X variable and an explicit list are each validated. A name missing from the variable list
    // stops the build before any read.
    if (!xVariable.empty() && !validate({xVariable})) return;
    if (variables && !validate(*variables)) return;
    std::vector<std::string> names;
    // Only when both an X variable and a list are given is X added to that list if absent. In
    // every other case the ticked variables are charted.
    if (!xVariable.empty() && variables) {
        names = *variables;
        if (std::find(names.begin(), names.end(), xVariable) == names.end()) names.push_back(xVariable);
    } else {
        names = tickedVariables();
    }
    if (names.empty()) return;
    TGraphBuildScope scope(*this, busy_);
    auto [data, records, groups, labels, stopped] = readGraphData(scope, names, groupField, false);
    if (data.Rows() == 0) {
        if (!stopped) ShowStatus(QString::fromLatin1(kNoData));
        return;
    }
    // Standardizing works on the read matrix. A zero-variance column fails the whole chart rather
    // than charting unstandardized values.
    if (standardize && !StandardizeColumns(data)) {
        prompter().showError(QString::fromLatin1(kZeroVarianceText));  // before any tab changes
        return;
    }
    const bool grouped = !groupField.empty();
    const TXYChartData d = BuildXYChartData(data, names, xVariable, records, grouped ? &groups : nullptr,
                                            grouped ? &labels : nullptr, splitGroups);
    // XIndex is the column the builder chose as X. It falls back to the first column when
    // xVariable is empty or not among the names.
    const std::string xName = names[size_t(d.XIndex)];
    std::vector<std::string> others;
    for (size_t i = 0; i < names.size(); ++i)
        if (int32_t(i) != d.XIndex) others.push_back(names[i]);
    QWidget* page = prepareTab(newTab, QStringLiteral("XY Chart"));
    kchart::ChartWidget* w = addChart(page);
    kchart::Chart& c = w->chart();
    c.view.view3D = false;
    c.legend.colorWidth = 25;
    c.bottomAxis().title = q(xName);
    c.title.lines = QStringList{q("XY Chart of " + xName), q("by " + join(others, ", "))};
    c.panning = kchart::PanningMode::Both;
    auto isDate = [this](const std::string& name) {
        const TField* f = DataSet ? DataSet->FindField(name) : nullptr;
        return f && f->DataType() == ftDateTime;
    };
    const bool xDate = isDate(xName);
    // Progress counts rows once per non-X variable, with at least one variable and one row so the
    // fraction is never divided by 0.
    const int64_t total = int64_t(std::max<size_t>(others.size(), 1)) * std::max(data.Rows(), 1);
    std::vector<kchart::Series*> added;
    for (size_t i = 0; i < d.Series.size(); ++i) {
        const TXYSeriesData& s = d.Series[i];
        auto* rs = c.add<TRegressSeries>();
        rs->pointer.style = pointerStyle(s.PointerStyle);
        rs->marks.visible = false;
        rs->title = q(s.Title);
        rs->MeanX = s.MeanX;
        rs->MeanY = s.MeanY;
        rs->CovXY = s.CovXY;
        rs->VarX = s.VarX;
        rs->VarY = s.VarY;
        rs->HideStatOverlay = !bestFit;
        rs->ShowEquation = true;
        rs->xValues().dateTime = xDate;
        rs->yValues().dateTime = isDate(names[size_t(s.Variable)]);
        // Series marked Black (grouped without split) are drawn in black, and their points carry
        // group colours. Other series take the palette colour of their position.
        rs->color = s.Black ? clBlack : seriesColor(int(i));
        // Points done before this series: the variable's position among the non-X columns times
        // the row count. With X at column 0 and Variable 2, that is 1 × rows.
        const int64_t before = int64_t(s.Variable > d.XIndex ? s.Variable - 1 : s.Variable) * data.Rows();
        for (size_t r = 0; r < s.X.size(); ++r) {
            // Per-point colours exist only for grouped charts without split; otherwise each point
            // uses the series colour.
            const TColor pc = s.ColorIndex.empty() ? clDefault : seriesColor(s.ColorIndex[r]);
            rs->addXY(s.X[r], s.Y[r], QString::number(s.Records[r]), pc);
            if (r % 20 == 0) reportProgress(double(int64_t(r) + before) / double(total));
        }
        // A series flagged for the right axis moves there, and the right axis is titled with that
        // variable's name.
        if (s.RightAxis) {
            rs->vertAxis = kchart::VertAxisChoice::Right;
            c.rightAxis().title = q(names[size_t(s.Variable)]);
        }
        added.push_back(rs);
    }
    c.legend.visible = c.seriesCount() >= 2;
    c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Value;
    auto info = std::make_unique<ggraphs::TChartInfo>();
    info->Kind = 2;
    info->Variables = names;
    info->XVariable = xName;
    info->GroupField = groupField;
    info->Standardize = standardize;
    info->BestFit = bestFit;
    info->SplitGroups = splitGroups;
    attachTool(w, added, std::move(info), false);
    finishChart(page, w);
}

// ---------------------------------------------------------------- XYZ plot

void TfrmGeneralGraphs::CreateXYZPlot(bool newTab) {
    if (busy_) return;
    std::vector<std::string> names = tickedVariables();
    // An XYZ plot needs at least three ticked variables, and only the first three are plotted, as
    // X, Y and Z.
    if (names.size() < 3) return;
    const std::string groupField = groupFieldOfCombo();
    TGraphBuildScope scope(*this, busy_);
    auto [data, records, groups, labels, stopped] = readGraphData(scope, names, groupField, false);
    if (data.Rows() == 0) {
        if (!stopped) ShowStatus(QString::fromLatin1(kNoData));
        return;
    }
    QWidget* page = prepareTab(newTab, QStringLiteral("XYZ Plot"));
    auto* g = new TSpinGraph(page);
    g->setObjectName(QStringLiteral("spinGraphs"));
    page->layout()->addWidget(g);
    g->setAxisVisible(true);
    g->setStandardized(false);
    // The spin graph's background is converted from the chart style's background colour.
    g->setBackColor(qColorToColor(colorToQColor(static_cast<TColor>(ChartStyle().BackgroundColor))));
    g->setPopupMenu(pmenuSpinPopup);
    TSpinData& sd = g->Data();
    sd.ShowToolbar = true;
    sd.AxisX.Caption = names[0];
    sd.AxisY.Caption = names[1];
    sd.AxisZ.Caption = names[2];
    sd.Title.Text = {"XYZ Plot"};
    const TFontSpec& tf = ChartStyle().TitleFont;
    sd.Title.Font.Name = tf.Name;
    sd.Title.Font.Size = tf.Size;
    sd.Title.Font.Color = static_cast<TColor>(tf.Color);
    sd.Title.Font.Bold = tf.Bold;
    sd.Title.Font.Italic = tf.Italic;
    const bool grouped = !groupField.empty();
    // Points are added between BeginUpdate and EndUpdate, and Changed is called once they are all
    // in, so the graph is not redrawn per point.
    g->BeginUpdate();
    for (int32_t r = 0; r < data.Rows(); ++r) {
        const double* row = data.RowData(r);
        // The record number is clamped into the 32-bit range, because the spin graph keeps it as
        // an int tag.
        const int32_t rec = clampToInt(records.GetValue(r, 0), INT32_MIN, INT32_MAX);
        // Without groups, every point takes palette colour 0. With groups, a point's colour comes
        // from its group index through GroupColorIndex, capped at 15.
        const TColor color = seriesColor(grouped ? GroupColorIndex(groups.GetValue(r, 0)) : 0);
        // The record number goes in twice: as the tag that SpinPointOver navigates to, and as the
        // label text.
        g->AddPoint(row[0], row[1], row[2], color, 2, rec, std::to_string(rec));
        if (r % 20 == 0) reportProgress(double(r + 1) / data.Rows());
    }
    g->EndUpdate();
    g->Changed();
    connect(g, &TSpinGraph::OverPoint, this, guardedSlot(this, &TfrmGeneralGraphs::SpinPointOver));
    connect(g, &TSpinGraph::DoubleClicked, this, guardedSlot(this, &TfrmGeneralGraphs::ShowSpinPlot));
    pgctrlGraphs->setCurrentWidget(page);
}

void TfrmGeneralGraphs::SpinPointOver(int index) {
    TSpinGraph* g = ActiveSpinGraph();
    double x, y, z;
    std::string label;
    int tag = -1;
    // Nothing happens for a missing graph, a negative index, a failed point lookup or a negative
    // tag.
    if (!g || index < 0 || !g->GetPoint(index, x, y, z, label, tag) || tag < 0) return;
    QString text = QStringLiteral("Observation ") + QString::number(tag);
    // The label is added in parentheses only when it differs from the record number's own text.
    if (label != std::to_string(tag)) text += QStringLiteral(" (") + q(label) + QStringLiteral(")");
    ShowStatus(text);
    // Hovering moves the data set to that record, so other views follow the pointed observation.
    if (DataSet) DataSet->GotoRecordNumber(tag);
}

void TfrmGeneralGraphs::ShowSpinPlot() {
    TSpinGraph* g = ActiveSpinGraph();
    if (!g) return;
    TfrmViewPlot view(window());
    // The active spin graph is copied into the view dialog's plot widget, which is then shown
    // modally.
    if (QWidget* plot = view.plotMain()) g->Assign(plot);
    prompter().execDialog(view);
}

// ---------------------------------------------------------------- box and whiskers

void TfrmGeneralGraphs::CreateBoxWhiskerChart(bool newTab, const std::vector<std::string>* variables,
                                              const std::string& groupField) {
    if (busy_ || (variables && !validate(*variables))) return;
    std::vector<std::string> names = variables ? *variables : tickedVariables();
    if (names.empty()) return;
    TGraphBuildScope scope(*this, busy_);
    auto [data, records, groups, labels, stopped] = readGraphData(scope, names, groupField, false);
    if (data.Rows() == 0) return;
    const bool grouped = !groupField.empty();
    const TField* gf = grouped && DataSet ? DataSet->FindField(groupField) : nullptr;
    // Group labels are sorted numerically when the group field is not a text field, and as text
    // otherwise.
    const bool numericLabels = gf && gf->DataType() != ftString;
    // Outliers are classified only while the group combo shows its first entry or nothing.
    const bool withOutliers = cmboxGroup->currentIndex() <= 0;
    const TBoxPlotData d = BuildBoxPlotData(data, names, grouped ? &groups : nullptr, grouped ? &labels : nullptr,
                                            numericLabels, withOutliers);
    QWidget* page = prepareTab(newTab, QStringLiteral("Box and Whisker Plot"));
    kchart::ChartWidget* w = addChart(page);
    kchart::Chart& c = w->chart();
    c.title.lines = QStringList{QStringLiteral("Box and Whisker Plot"),
                                q(join(names, ", ") + (grouped ? " grouped by " + groupField : std::string()))};
    // Several variables with groups give one box series per variable, so a legend and 3D depth
    // tell them apart.
    const bool several = names.size() > 1 && grouped;
    c.legend.visible = several;
    c.view.view3D = several;
    c.legend.colorWidth = 20;
    kchart::PointSeries* extreme = nullptr;
    kchart::PointSeries* outlier = nullptr;
    // The outlier series are added before the box series, and their axis labels are off so the
    // boxes name the bottom axis.
    if (withOutliers) {
        extreme = c.add<kchart::PointSeries>();
        extreme->title = QStringLiteral("Extreme Outlier");
        extreme->color = clRed;
        extreme->pointer.style = kchart::PointerStyle::Star;
        extreme->axisLabels = false;  // the boxes name the bottom axis
        outlier = c.add<kchart::PointSeries>();
        outlier->title = QStringLiteral("Outlier");
        outlier->color = clYellow;
        outlier->pointer.style = kchart::PointerStyle::Circle;
        outlier->axisLabels = false;
    }
    auto* box = c.add<TBoxWiskersSeries>();
    // Grouped, the first series is titled with the first variable. Ungrouped, one series named
    // "Boxes" holds one box per variable.
    box->title = grouped ? q(names[0]) : QStringLiteral("Boxes");
    if (grouped) box->multiBar = kchart::MultiBar::None;
    box->color = seriesColor(0);
    std::vector<kchart::Series*> boxes{box};
    for (size_t p = 0; p < d.Variables.size(); ++p) {
        const TBoxVariableData& v = d.Variables[p];
        // Entries with fewer than two values have no box and are skipped, so a series can hold
        // fewer boxes than its variable has entries.
        for (const TBoxEntry& e : v.Entries)
            if (e.Box)
                box->AddBox(e.Box->Mean, e.Box->Median, e.Box->HighWhisker, e.Box->LowWhisker, e.Box->Q3, e.Box->Q1,
                            q(e.Name));
        // A new series starts for the next variable only when this variable had more than one
        // entry. Ungrouped variables, or groups with a single label, share one series; new series
        // at odd positions use the right axis.
        if (v.Entries.size() > 1 && p + 1 < d.Variables.size()) {
            box = c.add<TBoxWiskersSeries>();
            box->multiBar = kchart::MultiBar::None;
            box->title = q(d.Variables[p + 1].Name);
            box->color = seriesColor(int(p + 1));
            if ((p + 1) % 2) box->vertAxis = kchart::VertAxisChoice::Right;
            boxes.push_back(box);
        }
    }
    if (extreme)
        for (const TBoxOutlierPoint& o : d.Extreme) extreme->addXY(o.X, o.Y, q(o.Label));
    if (outlier)
        for (const TBoxOutlierPoint& o : d.Outliers) outlier->addXY(o.X, o.Y, q(o.Label));
    auto info = std::make_unique<ggraphs::TChartInfo>();
    info->Kind = 4;
    info->Variables = names;
    info->GroupField = groupField;
    attachTool(w, boxes, std::move(info), true);
    finishChart(page, w);
}

// ---------------------------------------------------------------- point hints and handlers

QString TfrmGeneralGraphs::PointHint(TSelectNearestTool& tool, kchart::Series* series, int index) {
    // Builds the HTML hover text for a point. The layout depends on the chart kind stored with the
    // tool: 0 histogram, 4 box plot, and otherwise a record-numbered point.
    if (!series || index < 0 || index >= series->count()) return {};
    const auto* info = dynamic_cast<const ggraphs::TChartInfo*>(tool.Info.get());
    if (!info) return {};
    const QString br = QStringLiteral("<br>");
    const QString title = series->title.toHtmlEscaped();
    if (info->Kind == 0)
        return QStringLiteral("Variable: ") + title + br + QStringLiteral("Observations in interval: ") +
               series->formatValue(series->yValue(index));
    if (info->Kind == 4) {
        auto* b = dynamic_cast<TBoxWiskersSeries*>(series);
        if (!b) return {};
        const QString label = series->label(index).toHtmlEscaped();
        const bool grouped = !info->GroupField.empty();
        // For grouped boxes the series title names the variable and the box label names the group.
        // Ungrouped boxes are labelled with the variable name itself.
        const QString lead = QStringLiteral("Variable: ") + (grouped ? title : label) + br;
        const QString tail = grouped ? br + QStringLiteral("Group: ") + label : QString();
        // Reads the box's value at this point's index from one of the series' value lists, such as
        // the medians or the box bounds.
        auto at = [&](const kchart::ValueList& l) { return b->formatValue(l.values[size_t(index)]); };
        return lead + QStringLiteral("Mean: ") + b->formatValue(b->yValue(index)) + br + QStringLiteral("Median: ") +
               at(b->MedianValues()) + br + QStringLiteral("Box Bounds: ") + at(b->BoxBottomValues()) +
               QStringLiteral(" to ") + at(b->BoxTopValues()) + tail;
    }
    // By observation and XY charts: the label is the record number.
    const QString label = series->label(index);
    bool ok = false;
    const int rec = label.trimmed().toInt(&ok);
    // A label that is not a whole number, a negative record, or no data set gives no hint text.
    if (!ok || rec < 0 || !DataSet) return {};
    // The data set is moved to the record first, so the date and group field texts below are that
    // observation's values.
    DataSet->GotoRecordNumber(rec);
    QString extra;
    auto fieldText = [this](const std::string& name) {
        const TField* f = DataSet->FindField(name);
        return f ? esc(f->DisplayText()) : QString();
    };
    if (!info->DateField.empty()) extra += QStringLiteral("<br>Date: ") + fieldText(info->DateField);
    // When XY series are split by group, the series title already is the group label, so the group
    // line is left out.
    if (!info->GroupField.empty() && !(info->Kind == 2 && info->SplitGroups))
        extra += QStringLiteral("<br>Group: ") + fieldText(info->GroupField);
    QString text;
    // XY regression points show both coordinates with the X variable's name; observation points
    // show only the value.
    if (info->Kind == 2 && dynamic_cast<TRegressSeries*>(series))
        text = esc(info->XVariable) + QStringLiteral(": ") + series->formatValue(series->xValue(index)) + br + title +
               QStringLiteral(": ") + series->formatValue(series->yValue(index)) + br +
               QStringLiteral("Observation: ") + label.toHtmlEscaped() + extra;
    else
        text = title + QStringLiteral(": ") + series->formatValue(series->yValue(index)) + br +
               QStringLiteral("Observation: ") + label.toHtmlEscaped() + extra;
    // The owner's watch-list HTML is appended to the hint when an owner exists.
    if (Owner()) text += q(Owner()->WatchListHtml());
    return text;
}

void TfrmGeneralGraphs::ChartSeriesClick(kchart::Series* series, int index) {
    if (!series || index < 0 || index >= series->count()) return;
    const QString label = series->label(index);
    ShowStatus(QStringLiteral("Observation ") + label);
    bool ok = false;
    // The point label is the record number. Only a label that reads as an integer moves the data
    // set.
    const int rec = label.trimmed().toInt(&ok);
    if (ok && DataSet) DataSet->GotoRecordNumber(rec);
}

void TfrmGeneralGraphs::ChartZoom(kchart::ChartWidget* w) {
    if (!w) return;
    kchart::Chart& c = w->chart();
    // Both vertical axes cover every value of their series; the zoom acts along X.
    for (kchart::Axis* a : {&c.leftAxis(), &c.rightAxis()}) {
        double lo = 0, hi = 0;
        // Each vertical axis is reset to the full data range of its series, so a zoom changes only
        // the X range.
        if (c.axisDataRange(*a, lo, hi)) a->setMinMax(lo, hi);
    }
    ShowStatus(QString());
    w->refresh();
}

// ---------------------------------------------------------------- matrix views

namespace {

QImage renderThumbnail(kchart::Chart& chart, int size) {
    // Renders the chart into a square RGB image of the given size on a white background.
    return kchart::renderToImage(chart, QSize(size, size), QImage::Format_RGB888, Qt::white);
}

QString recordLabel(const TZelMatrix& records, int32_t row) {
    // Record numbers are clamped to 0..INT32_MAX before being used as point labels.
    return QString::number(clampToInt(records.GetValue(row, 0), 0, INT32_MAX));
}

TColor groupColor(const TZelMatrix* groups, int32_t row) {
    // Without groups, points keep the series colour; with groups, each point takes its group's
    // palette colour.
    return groups ? seriesColor(GroupColorIndex(groups->GetValue(row, 0))) : clDefault;
}

}  // namespace

// Draws one column's values as a small line chart, with the variable name as a small plain title
// and no pointers. Blank values are skipped.
QImage ObservationThumbnail(const TZelMatrix& data, int32_t col, const std::string& name, const TZelMatrix& records,
                            const TZelMatrix* groups, int size) {
    kchart::Chart c;
    setUpThumbnail(c);
    c.title.lines = QStringList{q(name)};
    c.title.font.size = 8;
    c.title.font.bold = c.title.font.italic = false;
    auto* ls = c.add<kchart::LineSeries>();
    ls->title = q(name);
    ls->color = seriesColor(0);
    ls->pointer.visible = false;
    int32_t added = 0;  // missing values leave no gap
    for (int32_t r = 0; r < data.Rows(); ++r) {
        const double value = data.RowData(r)[col];
        if (!IsBlankValue(value)) ls->addXY(added++, value, recordLabel(records, r), groupColor(groups, r));
    }
    return renderThumbnail(c, size);
}

// Column s is X and column j is Y. On the diagonal the thumbnail is j's histogram; elsewhere it is
// a scatter with regression figures read from stats: row 0 as column means and rows from 5 as the
// pairwise block.
QImage XYThumbnail(const TZelMatrix& data, const TZelMatrix& stats, int32_t s, int32_t j, const std::string& name,
                   const TZelMatrix& records, const TZelMatrix* groups, int size, const std::function<void()>& pump,
                   const std::stop_token& stop) {
    kchart::Chart c;
    setUpThumbnail(c);
    c.title.visible = false;
    if (s == j) {
        const THistogramSeriesData h = BuildMatrixHistogram(data, stats, j, name);
        auto* hs = c.add<TZelHistogramSeries>();
        hs->color = seriesColor(0);
        hs->marks.visible = false;
        hs->title = q(h.Title);
        hs->barWidthPercent = 100;
        hs->Mean = h.Mean;
        hs->StdDev = h.StdDev;
        hs->MinValue = h.MinValue;
        hs->MaxValue = h.MaxValue;
        hs->RangeValue = h.RangeValue;
        hs->CountValue = h.CountValue;
        for (size_t b = 0; b < h.X.size(); ++b) hs->addXY(h.X[b], h.Counts[b]);
    } else {
        auto* rs = c.add<TRegressSeries>();
        rs->color = seriesColor(0);
        rs->pointer.horizSize = rs->pointer.vertSize = 1;
        rs->title = q(name);
        rs->MeanX = stats.GetValue(0, s);
        rs->MeanY = stats.GetValue(0, j);
        rs->CovXY = stats.GetValue(5 + s, j);
        rs->VarX = stats.GetValue(5 + s, s);
        for (int32_t r = 0; r < data.Rows(); ++r) {
            const double* values = data.RowData(r);
            // A row is plotted only when both of its values are present, since the matrix keeps
            // missing values.
            if (!IsBlankValue(values[s]) && !IsBlankValue(values[j]))
                rs->addXY(values[s], values[j], recordLabel(records, r), groupColor(groups, r));
            if ((r + 1) % kPumpRows == 0) {
                if (pump) pump();
                // Every 500 rows, messages are pumped and StopPoint is checked. A stopped run
                // throws WorkStopped, which CreateXYChartMatrix catches to remove the tab.
                StopPoint(stop);
            }
        }
        c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Value;
    }
    return renderThumbnail(c, size);
}

void TfrmGeneralGraphs::CreateObservationMatrix(bool newTab) {
    ShowStatus(QString());
    // Besides this screen's own busy flag, the shared BusyGuard state also blocks the build. An
    // empty variable list does too.
    if (busy_ || BusyGuard::isBusy() || lbCGVariables->count() == 0) return;
    TGraphBuildScope scope(*this, busy_);
    std::vector<std::string> names = tickedVariables();
    // Above 1000 records, the processing dialog is shown at once rather than waiting.
    if (RecordCount() > 1000) scope.run.ShowNow();
    const std::string groupField = groupFieldOfCombo();
    auto [data, records, groups, labels, stopped] =
        readGraphData(scope, names, groupField, true, TFieldTypeSet{ftInteger, ftFloat});
    if (data.Rows() == 0) {
        if (!stopped) ShowStatus(QString::fromLatin1(kNoData));
        return;
    }
    QWidget* page = prepareTab(newTab, QStringLiteral("By Observation Quick Graph"));
    QTableWidget* grid = addGrid(page);
    grid->setObjectName(QString::fromLatin1(kObsGridName));
    grid->setUpdatesEnabled(false);
    const int s = thumbnailSize();
    // p is the number of columns actually read, and never more than the names given.
    const int32_t p = std::min(data.Cols(), int32_t(names.size()));
    // The width passed is at least one cell, so every row holds at least one thumbnail even in a
    // narrow tab.
    const TThumbnailGrid layout = LayoutThumbnails(p, s, std::max(pgctrlGraphs->width(), s + 10));
    // The grid starts at 1 column and 2 rows, the header line plus one row, and grows as each
    // thumbnail's cell is placed.
    grid->setColumnCount(1);
    grid->setRowCount(2);
    for (int32_t v = 0; v < p; ++v) {
        const QImage image = ObservationThumbnail(data, v, names[size_t(v)], records,
                                                  groupField.empty() ? nullptr : &groups, thumbnailSize());
        reportProgress(double(v + 1) / p);
        const TGridCell cell = layout.Cells[size_t(v)];
        grid->setRowCount(std::max(grid->rowCount(), cell.Row + 1));
        grid->setColumnCount(std::max(grid->columnCount(), cell.Col + 1));
        auto* item = new QTableWidgetItem(q(names[size_t(v)]));
        item->setTextAlignment(Qt::AlignCenter);
        item->setData(Qt::DecorationRole, image);
        grid->setItem(cell.Row, cell.Col, item);
        // Pumping lets the grid paint and the processing dialog take a cancel. A cancelled run
        // removes the whole tab.
        PumpMessages();
        if (scope.run.Cancelled()) {
            removeTab(page);
            return;
        }
    }
    grid->setUpdatesEnabled(true);
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Selected:")));
    grid->setRowHeight(0, 24);
    // The "Selected:" header spans every column of row 0.
    if (grid->columnCount() > 1) grid->setSpan(0, 0, 1, grid->columnCount());
    // The empty tail of a last row that is not full is merged into one cell when it covers more
    // than one column. With 4 per row and 5 thumbnails, columns 1..3 of the last row merge; with 3
    // per row, the single empty column is left alone.
    if (layout.LastRowMergeFrom > 0 && grid->columnCount() - layout.LastRowMergeFrom > 1)
        grid->setSpan(grid->rowCount() - 1, layout.LastRowMergeFrom, 1, grid->columnCount() - layout.LastRowMergeFrom);
    connect(grid, &QTableWidget::cellClicked, this, guardedSlot(this, &TfrmGeneralGraphs::MatrixCellClick));
    connect(grid, &QTableWidget::cellDoubleClicked, this, guardedSlot(this, &TfrmGeneralGraphs::MatrixDblClick));
    pgctrlGraphs->setCurrentWidget(page);
}

void TfrmGeneralGraphs::CreateXYChartMatrix(bool newTab) {
    if (busy_ || BusyGuard::isBusy()) return;
    ShowStatus(QString());
    std::vector<std::string> names = tickedVariables();
    // With nothing ticked, the graph count is based on every variable in the list.
    const int64_t k = names.empty() ? lbCGVariables->count() : int64_t(names.size());
    if (k == 0) return;
    const bool allVariables = cmboxXYQuickAxis->currentIndex() <= 0;
    const int64_t graphs = XYMatrixGraphCount(k, allVariables);
    QSettingsStore store;
    // Grid sizes above 25 graphs ask before building; for example, 6 variables with all variables
    // as X give 36. The "show again" choice is saved whatever the answer, and declining builds
    // nothing.
    if (NeedsExcessTimeWarning(graphs, TAppOptions::GetWarnExcessTime(store))) {
        bool showAgain = true;
        const bool yes = ShowWarningDlg(q(ExcessTimeWarningText(graphs)), showAgain);
        TAppOptions::SetWarnExcessTime(store, showAgain);
        if (!yes) return;
    }
    TGraphBuildScope scope(*this, busy_);
    // Large matrices on more than 1000 records show the processing dialog immediately.
    if (graphs > 25 && RecordCount() > 1000) scope.run.ShowNow();
    const std::string groupField = groupFieldOfCombo();
    auto [data, records, groups, labels, stopped] = readGraphData(scope, names, groupField, true);
    if (data.Rows() == 0) {
        if (!stopped) ShowStatus(QString::fromLatin1(kNoData));
        return;
    }
    const int32_t p = std::min(data.Cols(), int32_t(names.size()));
    const std::string oneX = allVariables ? std::string() : toCp1252(cmboxXYQuickAxis->currentText());
    QWidget* page = prepareTab(newTab, QStringLiteral("XY Quick Graph"));
    QTableWidget* grid = addGrid(page);
    grid->setObjectName(QString::fromLatin1(kXYGridName));
    grid->hide();
    // Column 0 and row 0 hold the variable names. All variables as X gives p rows of graphs; a
    // single X gives one.
    grid->setColumnCount(p + 1);
    grid->setRowCount(allVariables ? p + 1 : 2);
    QPalette pal = grid->palette();
    // The grid's highlight colour is a fixed palette value, with black selected text.
    pal.setColor(QPalette::Highlight, colorToQColor(TColor(12639424)));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    grid->setPalette(pal);
    TZelMatrix stats;
    try {
        // If the column statistics throw, the build ends and the new tab stays with its grid
        // hidden.
        stats = TZelMatrix::ColumnStatistics(data);
    } catch (const std::exception&) {
        return;  // the tab stays with its grid hidden
    }
    auto text = [](const std::string& s) {
        auto* item = new QTableWidgetItem(q(s));
        item->setTextAlignment(Qt::AlignCenter);
        return item;
    };
    const std::stop_token stop = scope.run.StopToken();
    try {
        for (int32_t s = 0; s < p; ++s) {
            // With a single X variable, only the column whose name matches the combo text is used
            // as X.
            if (!allVariables && names[size_t(s)] != oneX) continue;
            const int32_t row = allVariables ? s + 1 : 1;
            for (int32_t j = 0; j < p; ++j) {
                grid->setItem(0, j + 1, text(names[size_t(j)]));
                const QImage img = XYThumbnail(data, stats, s, j, names[size_t(j)], records,
                                               groupField.empty() ? nullptr : &groups, thumbnailSize(),
                                               [] { PumpMessages(); }, stop);
                // Progress counts cells of a p × p grid. With p = 3, cell (s = 1, j = 2) reports
                // 6/9.
                reportProgress(double(p * s + j + 1) / double(p * p));
                // A null image means the thumbnail could not be rendered. The tab is removed and
                // the resources error is shown.
                if (img.isNull()) {
                    removeTab(page);
                    prompter().showError(QString::fromLatin1(kNoResources));
                    return;
                }
                auto* cell = text(names[size_t(j)]);
                cell->setData(Qt::DecorationRole, img);
                grid->setItem(row, j + 1, cell);
                PumpMessages();
                // A stopped run throws WorkStopped here or inside XYThumbnail. The handler below
                // removes the partly built tab.
                StopPoint(stop);
            }
            grid->setItem(row, 0, text(names[size_t(s)]));
        }
    } catch (const WorkStopped&) {
        removeTab(page);
        return;
    }
    grid->show();
    connect(grid, &QTableWidget::cellDoubleClicked, this, guardedSlot(this, &TfrmGeneralGraphs::MatrixDblClick));
    pgctrlGraphs->setCurrentWidget(page);
}

void TfrmGeneralGraphs::MatrixCellClick(int row, int col) {
    QTableWidget* grid = ActiveGrid();
    // Only the observation grid has a "Selected:" line; clicks on the XY grid are ignored here.
    if (!grid || grid->objectName() != QLatin1String(kObsGridName)) return;
    const QTableWidgetItem* item = grid->item(row, col);
    // The header shows the clicked cell's text, or only "Selected: " for an empty cell.
    if (QTableWidgetItem* head = grid->item(0, 0))
        head->setText(QStringLiteral("Selected: ") + (item ? item->text() : QString()));
}

void TfrmGeneralGraphs::MatrixDblClick(int row, int col) {
    QTableWidget* grid = ActiveGrid();
    if (!grid || busy_) return;
    const std::string group = groupFieldOfCombo();
    if (grid->objectName() == QLatin1String(kObsGridName)) {
        const QTableWidgetItem* item = grid->item(row, col);
        // The header row and empty cells do nothing. A thumbnail opens its variable's observation
        // chart in a new tab, unstacked and without a date.
        if (row < 1 || !item || item->text().isEmpty()) return;
        const std::vector<std::string> names{toCp1252(item->text())};
        CreateObservationChart(true, &names, std::string(), false, group);
        return;
    }
    // XY grid cells need both a row name and a column name; the name row and column are skipped.
    if (row < 1 || col < 1 || !grid->item(row, 0) || !grid->item(0, col)) return;
    const std::string rowName = toCp1252(grid->item(row, 0)->text());
    const std::string colName = toCp1252(grid->item(0, col)->text());
    const std::vector<std::string> names{colName};
    // A diagonal cell opens the column variable's histogram with interval count -1, so the count
    // is computed from the data. Any other cell opens an XY chart with the row variable as X,
    // without standardizing, best fit or group split.
    if (rowName == colName) CreateHistogram(true, &names, -1, group);
    else CreateXYChart(true, rowName, false, false, false, group, &names);
}

}  // namespace korb
