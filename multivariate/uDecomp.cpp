/*
 * Builds the Signal Analysis dialog and fills it from a TSignalAnalysis: Close and Worklog
 * buttons, three tabs (decomposition chart, Pareto chart, variable-analysis HTML) and a status
 * bar. Decompose clears the three series and runs the analysis on Baseline and the current record
 * of DataSet. It then adds one bar and one limit point per kept term, a footer wrapped to the
 * chart width, hover tools, the Pareto bars and the report. The caller sets Baseline, DataSet,
 * Alpha and BatchField before calling Decompose; without Baseline or DataSet the series stay
 * empty. An event filter re-wraps the footer on each chart resize, and the window placement is
 * read on construction and written on destruction.
 */
#include "multivariate/uDecomp.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "charts/ZelChartBar.h"
#include "charts/uSelNearTool.h"
#include "multivariate/uMvSPC_DataSet.h"
#include "multivariate/uT2Phse1_Parts.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/PageKeys.h"
#include "platform/ui/QtText.h"
#include "shell/uDataDialogs.h"
#include "shell/uFormMan.h"
#include "shell/uOptions.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uVarParm.h"

namespace korb {

namespace {
// Pixels kept free when a resize re-wraps the footer: a chart 700 pixels wide wraps to 660.
constexpr int kFooterMargin = 40;
}

TfrmDecomp::TfrmDecomp(TKorbinetChildForm* owner) : QDialog(owner), owner_(owner) {
    setObjectName(QStringLiteral("frmDecomp"));
    setWindowTitle(QStringLiteral("Signal Analysis"));
    // Minimize, maximize and close buttons in the title bar, so the dialog can be resized for its
    // charts.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(700, 520);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(4, 4, 4, 4);
    bbtnClose = MakeDialogButton(this, "bbtnClose", "Close");
    bbtnWorklogAdd = MakeDialogButton(this, "bbtnWorklogAdd", "Worklog");
    top->addWidget(bbtnClose);
    top->addWidget(bbtnWorklogAdd);
    top->addStretch();
    root->addLayout(top);

    pgctrlViews = new QTabWidget(this);
    pgctrlViews->setObjectName(QStringLiteral("pgctrlViews"));
    // Adds a chart tab through AddPhase1ChartPage and applies the shared chart defaults. It then
    // turns off the legend, the 3D view and zooming for these charts.
    auto chartPage = [&](QWidget*& page, const char* pageName, const char* caption, TChartBar*& bar,
                         const char* barName, kchart::ChartWidget*& chart, const char* chartName) {
        chart = AddPhase1ChartPage(*pgctrlViews, page, pageName, QString::fromLatin1(caption), bar, barName, chartName);
        ApplyChartDefaults(chart->chart(), true);
        chart->chart().legend.visible = false;
        chart->chart().view.view3D = false;
        chart->chart().zoomAllowed = false;
        chart->chart().maxPointsPerPage = 0;
    };
    // The tabs are 0 decomposition, 1 Pareto and 2 variable analysis; bbtnWorklogAddClick picks
    // its entry by these indices.
    chartPage(tsChart, "tsChart", "Decomposition Chart", cbDecompose, "cbDecompose", ctDecompose, "ctDecompose");
    chartPage(tsPareto, "tsPareto", "Pareto Chart", cbPareto, "cbPareto", ctPareto, "ctPareto");
    tsAnalysis = new QWidget;
    tsAnalysis->setObjectName(QStringLiteral("tsAnalysis"));
    auto* analysisLayout = new QVBoxLayout(tsAnalysis);
    analysisLayout->setContentsMargins(0, 0, 0, 0);
    htmlAnalysis = new HtmlViewer(tsAnalysis);
    htmlAnalysis->setObjectName(QStringLiteral("htmlAnalysis"));
    htmlAnalysis->setFont(QFont(QStringLiteral("Arial"), 10));
    analysisLayout->addWidget(htmlAnalysis);
    pgctrlViews->addTab(tsAnalysis, QStringLiteral("Variable Analysis"));
    root->addWidget(pgctrlViews, 1);
    InstallPageKeys(*pgctrlViews);
    sbarDecomp = new QStatusBar(this);
    sbarDecomp->setObjectName(QStringLiteral("sbarDecomp"));
    root->addWidget(sbarDecomp);

    kchart::Chart& d = ctDecompose->chart();
    d.title.lines = QStringList{QStringLiteral("T\u00B2 Decomposition")};
    d.bottomAxis().title = QStringLiteral("T\u00B2 Component");
    d.bottomAxis().labelsAngle = 90;
    // The chart takes the series over through the unique_ptr. bsValues keeps the pointer that
    // addSeries returns.
    auto values = std::make_unique<kchart::BarSeries>();
    values->name = QStringLiteral("bsValues");
    values->title = QStringLiteral("T\u00B2 Values");
    values->marks.visible = true;
    values->barWidthPercent = 80;
    values->color = static_cast<TColor>(TAppOptions::SeriesColor(0));
    bsValues = static_cast<kchart::BarSeries*>(d.addSeries(std::move(values)));
    // Added after the bars; its points share the bars' x positions and mark each term's limit.
    auto limits = std::make_unique<kchart::LineSeries>();
    limits->name = QStringLiteral("lsLimits");
    limits->title = QStringLiteral("Critical Limit");
    limits->pointer.visible = false;
    lsLimits = static_cast<kchart::LineSeries*>(d.addSeries(std::move(limits)));

    kchart::Chart& p = ctPareto->chart();
    p.title.lines = QStringList{QStringLiteral("Pareto Analysis of Decomposed Components")};
    auto pareto = std::make_unique<kchart::BarSeries>();
    pareto->name = QStringLiteral("bsPareto");
    pareto->marks.visible = true;
    pareto->color = static_cast<TColor>(TAppOptions::SeriesColor(0));
    bsPareto = static_cast<kchart::BarSeries*>(p.addSeries(std::move(pareto)));

    // Measures a text, after fromCp1252, in the footer font. Both wrapping calls take this
    // function, so the wrap follows the font the chart draws with.
    TextWidth = [this](const std::string& text) {
        return QFontMetrics(kchart::toQFont(ctDecompose->chart().footer.font)).horizontalAdvance(fromCp1252(text));
    };
    // The filter receives the chart's resize events; see eventFilter.
    ctDecompose->installEventFilter(this);
    // Switching tabs hides any point hint left from the previous chart.
    connect(pgctrlViews, &QTabWidget::currentChanged, this, guardedSlot([] { HidePointHints(); }));
    connect(bbtnClose, &QPushButton::clicked, this, guardedSlot(this, &QDialog::accept));
    connect(bbtnWorklogAdd, &QPushButton::clicked, this, guardedSlot(this, &TfrmDecomp::bbtnWorklogAddClick));
    pgctrlViews->setCurrentIndex(0);
    ReadPlacement(*this, kDecomposeFormKey);
}

// Hides any point hint before storing the window placement.
TfrmDecomp::~TfrmDecomp() {
    HidePointHints();
    WritePlacement(*this, kDecomposeFormKey);
}

// Only resizes of the decomposition chart are handled, and the event still goes to the base, so
// the chart resizes as usual.
bool TfrmDecomp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ctDecompose && event->type() == QEvent::Resize) guarded([this] { ctDecomposeResize(); });
    return QDialog::eventFilter(watched, event);
}

void TfrmDecomp::Decompose() {
    // Starts on the chart tab and clears all three series. An early return or an exception from
    // the engine therefore leaves empty series rather than a previous record's.
    pgctrlViews->setCurrentIndex(0);
    for (kchart::Series* s : {static_cast<kchart::Series*>(bsValues), static_cast<kchart::Series*>(lsLimits),
                              static_cast<kchart::Series*>(bsPareto)})
        s->clear();
    if (!Baseline || !DataSet) return;
    // Passed to the engine, and also called after each chart is filled; it does nothing without an
    // owner.
    auto pulse = [this] {
        if (owner_) owner_->SetProgress(2.0);
    };
    TMvDataSetSource source(*DataSet);
    analysis_.Decompose(*Baseline, source, Alpha, BatchField, pulse);

    // Terms, largest first, each with its limit.
    for (size_t i = 0; i < analysis_.Kept.size(); ++i) {
        // Kept holds indices into Results, while ShortLabels runs parallel to Kept. With Kept =
        // {4, 1}, bar 0 is Results[4] labelled ShortLabels[0], and bar 1 is Results[1] labelled
        // ShortLabels[1].
        const TMvTermList::Term& t = analysis_.Results[analysis_.Kept[i]];
        bsValues->addXY(double(i), t.Value, fromCp1252(analysis_.ShortLabels[i]));
        lsLimits->addXY(double(i), t.Limit);
    }
    kchart::Chart& d = ctDecompose->chart();
    d.footer.lines.clear();
    // This first wrap uses the chart's full width; later resizes wrap to that width less
    // kFooterMargin.
    for (const std::string& line : WrapFooterItems(analysis_.FooterItems, ctDecompose->width(), TextWidth))
        d.footer.lines << fromCp1252(line);
    // Tools are cleared before adding, so repeated calls do not stack hover tools.
    d.clearTools();
    auto tool = MakePhase1NearestTool(bsValues, TNearestToolStyle::hsRectangle);
    tool->OnGetText = [this](TSelectNearestTool& t, QString& text) {
        // Maps the nearest bar's short label to its long label, escaped as HTML. Outside the
        // series' range the text is left as the tool made it.
        if (t.Series && t.NearestIndex >= 0 && t.NearestIndex < t.Series->count())
            text = fromCp1252(analysis_.LongLabel(toCp1252(t.Series->label(t.NearestIndex)))).toHtmlEscaped();
    };
    d.addTool(std::move(tool));
    pulse();

    // Each Pareto entry is a label and a value, drawn as bar i.
    for (size_t i = 0; i < analysis_.Pareto.size(); ++i)
        bsPareto->addXY(double(i), analysis_.Pareto[i].second, fromCp1252(analysis_.Pareto[i].first));
    ctPareto->chart().clearTools();
    ctPareto->chart().addTool(MakePhase1NearestTool(bsPareto, TNearestToolStyle::hsRectangle));
    pulse();

    // Kept in report_ so the Worklog button can add the same lines later.
    report_ = VariableAnalysisReport(analysis_.ZTable, UserFormatSettings());
    htmlAnalysis->setLines(report_);
    // The decomposition chart is invalidated after its footer and tools change, then both charts
    // redraw.
    d.invalidate();
    ctDecompose->refresh();
    ctPareto->refresh();
}

// Does nothing before the first Decompose, while the footer is empty. Otherwise it re-wraps the
// footer's current lines, which are already wrapped; RewrapFooter gets them back as bytes, not the
// analysis's footer items.
void TfrmDecomp::ctDecomposeResize() {
    kchart::Chart& d = ctDecompose->chart();
    if (d.footer.lines.isEmpty()) return;
    TStringList lines;
    for (const QString& l : d.footer.lines) lines.push_back(toCp1252(l));
    d.footer.lines.clear();
    for (const std::string& line : RewrapFooter(lines, ctDecompose->width() - kFooterMargin, TextWidth))
        d.footer.lines << fromCp1252(line);
    d.invalidate();
}

// Logs what the visible tab shows: the chart for tab 0 or 1, else the report lines. Nothing is
// logged without an owner.
void TfrmDecomp::bbtnWorklogAddClick() {
    if (!owner_) return;
    switch (pgctrlViews->currentIndex()) {
        case 0: owner_->AddWorklogEntry("T\xB2 Decomposition", nullptr, &ctDecompose->chart(), std::nullopt); break;
        case 1: owner_->AddWorklogEntry("T\xB2 Pareto Chart", nullptr, &ctPareto->chart(), std::nullopt); break;
        default: owner_->AddWorklogEntry("Observation Analysis", &report_, nullptr, std::nullopt); break;
    }
}

}  // namespace korb
