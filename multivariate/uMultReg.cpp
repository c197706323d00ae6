/*
 * Builds and runs the multiple regression screen. The user picks a predicted variable and checked
 * independent variables, chooses a search procedure with optional generated terms, and presses
 * Calculate. btnRegCalcClick disables the controls and runs Calculate inside a processing run.
 * Calculate reads complete records into a matrix and hands it to a TMultiRegressWork for the term
 * search and the final fit. It then fills the HTML report, the residual charts, optional result
 * fields and the response-surface model, and releases the work object. Residual points lead back
 * to record numbers through their labels and through pointRecords_; hints, navigation and hiding
 * observations all use these. The Response Surface page evaluates surface_, built from the last
 * full fit, on a grid set by the two axis combos and the target-value grid.
 */
#include "multivariate/uMultReg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QHeaderView>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "charts/ChkList.h"
#include "charts/VisTools.h"
#include "charts/ZelChartBar.h"
#include "charts/uSelNearTool.h"
#include "multivariate/uMultReg_Report.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/kchart/SurfaceSeries.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/GridKeys.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uDataDialogs.h"
#include "shell/uFormMan_Builders.h"
#include "shell/uCancel.h"
#include "shell/uHtmlFormat.h"
#include "shell/uKorbFrame.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uScreenRegistry.h"

namespace korb {

namespace {


// A label that is a non-negative whole number: the record number it names.
// The screen's nearest-point tools: a dotted black line to the point, size 6, selected 8.
std::unique_ptr<TSelectNearestTool> styledTool() {
    // Each chart gets its own tool instance, because addTool takes ownership of the unique_ptr.
    auto tool = std::make_unique<TSelectNearestTool>();
    StyleNearestTool(*tool);
    return tool;
}

}  // namespace

// Registers the class under its name string, so the screen registry can create it by name.
void RegisterMultiRegressScreen() { RegisterScreenClass<TfrmMultiRegress>(QStringLiteral("TfrmMultiRegress")); }

TfrmMultiRegress::TfrmMultiRegress(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    setObjectName(QStringLiteral("frmMultiRegress"));
    // buildForm must run first: it creates the tab widget, the gradient and the charts that the
    // rest of the constructor uses.
    buildForm();
    pctrlRegress->setCurrentWidget(tsResults);
    // The caption strip in the application's colour scheme.
    if (owner) {
        // Start and end get the same colour, so the gradient strip is solid.
        const TColor caption = qColorToColor(owner->Frame().CaptionColor());
        gradSearchProc->setColorStart(caption);
        gradSearchProc->setColorEnd(caption);
        QPalette p = gradSearchProc->palette();
        p.setColor(QPalette::WindowText, owner->Frame().CaptionTextColor());
        gradSearchProc->setPalette(p);
    }
    setupResidualChart(ctResiduals, QStringLiteral("Residuals"));
    setupResidualChart(ctOResiduals, QStringLiteral("Time Ordered Residuals"));
}

TfrmMultiRegress::~TfrmMultiRegress() { HidePointHints(); }

void TfrmMultiRegress::buildForm() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* pnlRegTop = new QWidget(this);
    pnlRegTop->setObjectName(QStringLiteral("pnlRegTop"));
    // A fixed-height top panel with three columns of equal stretch: the predicted variable, the
    // independents and the search options.
    pnlRegTop->setFixedHeight(170);
    auto* top = new QHBoxLayout(pnlRegTop);
    top->setContentsMargins(4, 4, 4, 4);

    // Predicted variable and the Calculate button.
    auto* pnlVarPredicted = new QWidget(pnlRegTop);
    pnlVarPredicted->setObjectName(QStringLiteral("pnlVarPredicted"));
    auto* predicted = new QVBoxLayout(pnlVarPredicted);
    predicted->setContentsMargins(0, 0, 0, 0);
    predicted->addWidget(new QLabel(QStringLiteral("Predicted Variable:"), pnlVarPredicted));
    cmboxDependent = new QComboBox(pnlVarPredicted);
    cmboxDependent->setObjectName(QStringLiteral("cmboxDependent"));
    predicted->addWidget(cmboxDependent);
    btnRegCalc = new QPushButton(QStringLiteral("Calculate"), pnlVarPredicted);
    btnRegCalc->setObjectName(QStringLiteral("btnRegCalc"));
    predicted->addWidget(btnRegCalc);
    predicted->addStretch();
    top->addWidget(pnlVarPredicted, 1);

    // The independent variables.
    auto* pnlVarInd = new QWidget(pnlRegTop);
    pnlVarInd->setObjectName(QStringLiteral("pnlVarInd"));
    auto* ind = new QGridLayout(pnlVarInd);
    ind->setContentsMargins(0, 0, 0, 0);
    ind->addWidget(new QLabel(QStringLiteral("Use Checked Variables:"), pnlVarInd), 0, 0, 1, 2);
    lbVariables = new TCheckList(pnlVarInd);
    lbVariables->setObjectName(QStringLiteral("lbVariables"));
    lbVariables->setContextMenuPolicy(Qt::CustomContextMenu);
    ind->addWidget(lbVariables, 1, 0, 1, 2);
    bbtnCheckAll = new QPushButton(QStringLiteral("Select All"), pnlVarInd);
    bbtnCheckAll->setObjectName(QStringLiteral("bbtnCheckAll"));
    bbtnUnCheckAll = new QPushButton(QStringLiteral("Unselect All"), pnlVarInd);
    bbtnUnCheckAll->setObjectName(QStringLiteral("bbtnUnCheckAll"));
    ind->addWidget(bbtnCheckAll, 2, 0);
    ind->addWidget(bbtnUnCheckAll, 2, 1);
    top->addWidget(pnlVarInd, 1);

    // The search options.
    auto* pnlOtherOptions = new QWidget(pnlRegTop);
    pnlOtherOptions->setObjectName(QStringLiteral("pnlOtherOptions"));
    auto* other = new QVBoxLayout(pnlOtherOptions);
    other->setContentsMargins(0, 0, 0, 0);
    other->setSpacing(2);
    gradSearchProc = new TGradient(pnlOtherOptions);
    gradSearchProc->setObjectName(QStringLiteral("gradSearchProc"));
    gradSearchProc->setCaption(QStringLiteral(" Search Procedure for Regression:"));
    gradSearchProc->setFixedHeight(20);
    other->addWidget(gradSearchProc);
    auto* pnlRegressSearch = new QWidget(pnlOtherOptions);
    pnlRegressSearch->setObjectName(QStringLiteral("pnlRegressSearch"));
    auto* search = new QGridLayout(pnlRegressSearch);
    search->setContentsMargins(2, 0, 2, 0);
    // All four radio buttons share one handler, which reads the state of all four rather than the
    // button that was clicked.
    auto radio = [&](QRadioButton*& b, const char* name, const char* text, int row, int col) {
        b = new QRadioButton(QString::fromLatin1(text), pnlRegressSearch);
        b->setObjectName(QString::fromLatin1(name));
        search->addWidget(b, row, col);
        connect(b, &QRadioButton::clicked, this, guardedSlot(this, &TfrmMultiRegress::rbtnRegressNoneClick));
    };
    radio(rbtnRegressNone, "rbtnRegressNone", "None", 0, 0);
    radio(rbtnRegressStepwise, "rbtnRegressStepwise", "Stepwise", 1, 0);
    radio(rbtnRegressForward, "rbtnRegressForward", "Forward", 2, 0);
    radio(rbtnRegressBackward, "rbtnRegressBackward", "Backward", 3, 0);
    rbtnRegressNone->setChecked(true);
    search->addWidget(new QLabel(QStringLiteral("Include:"), pnlRegressSearch), 0, 1);
    // The generated-term boxes start disabled because None starts checked; rbtnRegressNoneClick
    // enables them for a search.
    auto box = [&](QCheckBox*& b, const char* name, const char* text, int row) {
        b = new QCheckBox(QString::fromLatin1(text), pnlRegressSearch);
        b->setObjectName(QString::fromLatin1(name));
        b->setEnabled(false);
        search->addWidget(b, row, 1);
    };
    box(cboxSqr, "cboxSqr", "Square Terms", 1);
    box(cboxLn, "cboxLn", "Logarithm Terms", 2);
    box(cboxProducts, "cboxProducts", "Product Terms", 3);
    other->addWidget(pnlRegressSearch);
    cboxNewResidualCol = new QCheckBox(QStringLiteral("Create additional fields"), pnlOtherOptions);
    cboxNewResidualCol->setObjectName(QStringLiteral("cboxNewResidualCol"));
    cboxNewResidualCol->setToolTip(QStringLiteral("Create new fields for residual statistics"));
    other->addWidget(cboxNewResidualCol);
    auto* limit = new QHBoxLayout;
    // The variable limit starts disabled; rbtnRegressNoneClick enables it only for Stepwise or
    // Forward.
    cboxVarLimit = new QCheckBox(QStringLiteral("Variable Limit"), pnlOtherOptions);
    cboxVarLimit->setObjectName(QStringLiteral("cboxVarLimit"));
    cboxVarLimit->setEnabled(false);
    updnVarLimit = new QSpinBox(pnlOtherOptions);
    updnVarLimit->setObjectName(QStringLiteral("updnVarLimit"));
    updnVarLimit->setMinimum(1);
    updnVarLimit->setMaximum(9999);
    updnVarLimit->setValue(1);
    updnVarLimit->setEnabled(false);
    limit->addWidget(cboxVarLimit);
    limit->addWidget(updnVarLimit);
    limit->addStretch();
    other->addLayout(limit);
    other->addStretch();
    top->addWidget(pnlOtherOptions, 1);
    root->addWidget(pnlRegTop);

    // The result pages.
    pctrlRegress = new QTabWidget(this);
    pctrlRegress->setObjectName(QStringLiteral("pctrlRegress"));
    // The page is created without a parent; addTab reparents it into the tab widget.
    tsResults = new QWidget;
    tsResults->setObjectName(QStringLiteral("tsResults"));
    auto* results = new QVBoxLayout(tsResults);
    results->setContentsMargins(0, 0, 0, 0);
    htmlAnalysis = new HtmlViewer(tsResults);
    htmlAnalysis->setObjectName(QStringLiteral("htmlAnalysis"));
    htmlAnalysis->setFont(QFont(QStringLiteral("Arial"), 10));
    results->addWidget(htmlAnalysis);
    pctrlRegress->addTab(tsResults, QStringLiteral("Results"));

    // Builds one chart page and sends a double click on its chart to ChartDblClick with that
    // chart.
    auto chartPage = [&](QWidget*& page, const char* pageName, const char* caption, TChartBar*& bar,
                         const char* barName, kchart::ChartWidget*& chart, const char* chartName) {
        page = new QWidget;
        page->setObjectName(QString::fromLatin1(pageName));
        chart = AddChartUnderBar(*page, bar, barName, chartName);
        pctrlRegress->addTab(page, QString::fromLatin1(caption));
        connect(chart, &kchart::ChartWidget::doubleClicked, this,
                guardedSlot([this, chart](const kchart::ChartMouseEvent&) { ChartDblClick(chart); }));
    };
    chartPage(tsTimeResidual, "tsTimeResidual", "Ordered Residual Plot", cbOResiduals, "cbOResiduals",
              ctOResiduals, "ctOResiduals");
    chartPage(tsRegressResid, "tsRegressResid", "Residual Plot", cbResiduals, "cbResiduals", ctResiduals,
              "ctResiduals");
    chartPage(tsStdErrPlot, "tsStdErrPlot", "Std Error Plot", cbStdErrPlot, "cbStdErrPlot", ctStdErrPlot,
              "ctStdErrPlot");
    // The Std Error tab stays hidden until Calculate runs a procedure other than None.
    pctrlRegress->setTabVisible(pctrlRegress->indexOf(tsStdErrPlot), false);
    buildResponsePage();
    root->addWidget(pctrlRegress, 1);

    kchart::Chart& se = ctStdErrPlot->chart();
    se.title.lines = QStringList{QStringLiteral("Standard Error of Models")};
    se.bottomAxis().title = QStringLiteral("Model (see Search Details)");
    se.leftAxis().title = QStringLiteral("Std Error");
    se.legend.visible = false;
    se.view.view3D = false;
    auto stdErr = std::make_unique<kchart::LineSeries>();
    stdErr->name = QStringLiteral("lsStdErr");
    stdErr->title = QStringLiteral("Std Error");
    stdErr->marks.visible = true;
    stdErr->pointer.visible = true;
    stdErr->pointer.style = kchart::PointerStyle::Rectangle;
    // The chart owns the series; lsStdErr is only a pointer used to clear and refill it on each
    // run.
    lsStdErr = static_cast<kchart::LineSeries*>(se.addSeries(std::move(stdErr)));

    pmenuGroupVar = new QMenu(this);
    pmenuGroupVar->setObjectName(QStringLiteral("pmenuGroupVar"));
    pmenuGroupVar->addAction(QStringLiteral("Select Variables by Group"), this, guardedSlot(this, &TfrmMultiRegress::selectVariablesByGroup));
    QAction* create = pmenuGroupVar->addAction(QStringLiteral("Create Variable Group"), this,
                                               guardedSlot(this, &TfrmMultiRegress::createVariableGroup));
    create->setStatusTip(QStringLiteral("Create a new variable group based on the list of selected variables"));
    pmenuChart = new QMenu(this);
    pmenuChart->setObjectName(QStringLiteral("pmenuChart"));
    QAction* hide = pmenuChart->addAction(QStringLiteral("Hide Observation(s)"), this,
                                          guardedSlot([this] { HideObservations(menuChart_); }));
    hide->setStatusTip(QStringLiteral("Hide the observations selected in the chart"));
    for (kchart::ChartWidget* w : {ctResiduals, ctOResiduals}) {
        w->setPopupMenu(pmenuChart);
        connect(w, &kchart::ChartWidget::mousePressed, this, guardedSlot([this, w](const kchart::ChartMouseEvent&) { menuChart_ = w; }));
        connect(w, &kchart::ChartWidget::seriesClicked, this,
                guardedSlot([this](kchart::Series* s, int index, const kchart::ChartMouseEvent&) { seriesClicked(s, index); }));
    }

    connect(lbVariables, &QWidget::customContextMenuRequested, this,
            guardedSlot([this](const QPoint& p) { pmenuGroupVar->popup(lbVariables->mapToGlobal(p)); }));
    // activated fires only for a user choice, so the programmatic changes in RefreshVariableLists
    // do not rebuild the list through this handler.
    connect(cmboxDependent, &QComboBox::activated, this, guardedSlot(this, &TfrmMultiRegress::cmboxDependentChange));
    connect(btnRegCalc, &QPushButton::clicked, this, guardedSlot(this, &TfrmMultiRegress::btnRegCalcClick));
    connect(bbtnCheckAll, &QPushButton::clicked, this, guardedSlot([this] { bbtnCheckAllClick(true); }));
    connect(bbtnUnCheckAll, &QPushButton::clicked, this, guardedSlot([this] { bbtnCheckAllClick(false); }));
    connect(cboxVarLimit, &QCheckBox::clicked, this, guardedSlot(this, &TfrmMultiRegress::cboxVarLimitClick));
    connect(pctrlRegress, &QTabWidget::currentChanged, this, guardedSlot(this, &TfrmMultiRegress::pctrlRegressChange));
}

void TfrmMultiRegress::setupResidualChart(kchart::ChartWidget* w, const QString& title) {
    kchart::Chart& c = w->chart();
    ApplyChartDefaults(c, true);
    c.title.lines = QStringList{title};
    c.bottomAxis().title = QStringLiteral("Observation");
    c.leftAxis().title = QStringLiteral("Residuals");
    c.legend.visible = false;
    c.view.view3D = false;
    c.zoomAllowed = false;
    // Zooming is off for the residual charts.
    c.maxPointsPerPage = 0;  // every point on one page
}

// ---------------------------------------------------------------- lists

std::vector<std::string> TfrmMultiRegress::checkedVariables() const {
    // Names come in list order, converted to Cp1252 for the data layer.
    std::vector<std::string> names;
    for (int i = 0; i < lbVariables->count(); ++i)
        if (lbVariables->isChecked(i)) names.push_back(toCp1252(lbVariables->item(i)->text()));
    return names;
}

void TfrmMultiRegress::DataSetChanged() {
    // Deferred while a calculation runs. The Restore guard in btnRegCalcClick calls this again
    // once busy_ clears, so a refresh requested during Calculate happens afterwards.
    if (!NeedsRefresh || busy_) return;
    RefreshVariableLists();
    NeedsRefresh = false;
}

void TfrmMultiRegress::RefreshVariableLists() {
    QStringList offered;
    if (DataSet && DataSet->Active())
        for (int32_t i = 1; i < DataSet->FieldCount(); ++i) {
            const TField& f = DataSet->Field(i);
            if ((f.DataType() == ftInteger || f.DataType() == ftFloat) && f.FieldName().rfind('#', 0) != 0)
                offered << q(f.FieldName());
        }
    // The current predicted variable is kept if it is still offered; otherwise the combo is left
    // with no selection.
    QString dependent = cmboxDependent->currentText();
    if (!offered.contains(dependent)) dependent.clear();
    {
        // Signals are blocked so the rebuild does not fire change handlers while the combo is
        // empty.
        const QSignalBlocker quiet(cmboxDependent);
        cmboxDependent->clear();
        cmboxDependent->addItems(offered);
        cmboxDependent->setCurrentIndex(dependent.isEmpty() ? -1 : int(offered.indexOf(dependent)));
    }
    // Runs backwards so takeItem indexes stay valid. Surviving items keep their check state, and
    // new fields are appended unchecked.
    for (int i = lbVariables->count() - 1; i >= 0; --i)
        if (!offered.contains(lbVariables->item(i)->text())) delete lbVariables->takeItem(i);
    for (const QString& name : offered)
        if (lbVariables->findItems(name, Qt::MatchExactly).isEmpty()) lbVariables->addItem(name);
    // The predicted variable is never offered as an independent. Example: offered A, B, C with B
    // predicted leaves A and C in the list.
    if (!dependent.isEmpty())
        for (QListWidgetItem* item : lbVariables->findItems(dependent, Qt::MatchExactly)) delete item;
}

void TfrmMultiRegress::cmboxDependentChange() {
    // Rebuilds the list from the combo without its current entry and re-checks names that were
    // checked before. The previous predicted variable returns unchecked.
    const std::vector<std::string> checked = checkedVariables();
    lbVariables->clear();
    for (int i = 0; i < cmboxDependent->count(); ++i) {
        if (i == cmboxDependent->currentIndex()) continue;
        lbVariables->addItem(cmboxDependent->itemText(i));
        const std::string name = toCp1252(cmboxDependent->itemText(i));
        if (std::find(checked.begin(), checked.end(), name) != checked.end())
            lbVariables->setChecked(lbVariables->count() - 1, true);
    }
}

void TfrmMultiRegress::rbtnRegressNoneClick() {
    // Generated terms apply only to a search, so they are cleared when None is chosen. The
    // variable limit applies only to Stepwise and Forward. The final call brings the spin box in
    // line with the limit box.
    const bool search = !rbtnRegressNone->isChecked();
    for (QCheckBox* b : {cboxSqr, cboxLn, cboxProducts}) {
        b->setEnabled(search);
        if (!search) b->setChecked(false);
    }
    const bool limited = rbtnRegressStepwise->isChecked() || rbtnRegressForward->isChecked();
    cboxVarLimit->setEnabled(limited);
    if (!limited) cboxVarLimit->setChecked(false);
    cboxVarLimitClick();
}

void TfrmMultiRegress::cboxVarLimitClick() { updnVarLimit->setEnabled(cboxVarLimit->isChecked()); }

void TfrmMultiRegress::bbtnCheckAllClick(bool check) {
    lbVariables->SetAllChecked(check);
}

void TfrmMultiRegress::selectVariablesByGroup() {
    if (!Owner()) return;
    std::vector<std::string> listed, members;
    // Every listed name is passed, so the group dialog sees only variables that can currently be
    // checked.
    for (int i = 0; i < lbVariables->count(); ++i) listed.push_back(toCp1252(lbVariables->item(i)->text()));
    if (!SelectVariableGroup(*Owner(), listed, members)) return;
    QStringList names;
    for (const std::string& m : members) names << q(m);
    lbVariables->SetCheckedNames(names);
}

void TfrmMultiRegress::createVariableGroup() {
    if (Owner()) CreateVariableGroupFrom(*Owner(), checkedVariables());
}

void TfrmMultiRegress::pctrlRegressChange() {
    // Hints are hidden on a page change, and the new page's chart, if any, is redrawn; the Results
    // page has none.
    HidePointHints();
    if (kchart::ChartWidget* w = chartOfActivePage()) w->refresh();
}

// ---------------------------------------------------------------- Calculate

void TfrmMultiRegress::setControlsEnabled(bool on) {
    // Only these controls are disabled. The variable list and the predicted-variable combo stay
    // enabled while busy_ is set.
    for (QWidget* w : std::initializer_list<QWidget*>{rbtnRegressNone, rbtnRegressStepwise, rbtnRegressForward,
                                                      rbtnRegressBackward, cboxNewResidualCol, btnRegCalc})
        w->setEnabled(on);
}

void TfrmMultiRegress::btnRegCalcClick() {
    HidePointHints();
    // Both checks run before busy_ is set, so a rejected click changes nothing.
    if (cmboxDependent->currentIndex() < 0 || cmboxDependent->currentText().isEmpty()) {
        prompter().showError(QStringLiteral("A Dependent variable must be selected."));
        return;
    }
    if (checkedVariables().empty()) {
        prompter().showError(QStringLiteral("A least 1 independent variable must be selected."));
        return;
    }
    // Set first so DataSetChanged defers any refresh until the calculation is over.
    busy_ = true;
    setControlsEnabled(false);
    // Restore's destructor runs on every exit from this method, including exceptions not caught
    // below. It re-enables the controls, clears busy_ and applies a deferred refresh. Because it
    // is declared before busy and run, it is destroyed after them.
    struct Restore {
        TfrmMultiRegress& s;
        ~Restore() {
            s.setControlsEnabled(true);
            s.busy_ = false;
            s.DataSetChanged();
        }
    } restore{*this};
    BusyGuard busy;
    // The processing dialog from the start: a calculation may take long at any step.
    TProcessingRun run(this);
    run.ShowNow();
    // Only WorkStopped is handled here; any other exception leaves this method after the guards
    // have run.
    try {
        Calculate(run);
    } catch (const WorkStopped&) {
        // Stopped before anything of the data set or the screen's results was replaced: the
        // last report stays as it was; the residual charts were cleared by the run's reset.
        ShowStatus(readingData_ ? QStringLiteral("Cancelled before calculation started.") : QString());
        readingData_ = false;
        FreeWorkData();
    }
}

void TfrmMultiRegress::readData(std::vector<std::string>& names, std::vector<int32_t>& records, TZelMatrix& x,
                                TProcessingRun& run) {
    // The outputs are reset first, so an inactive data set yields an empty matrix, which Calculate
    // then reports as not enough observations.
    x = TZelMatrix();
    records.clear();
    if (!DataSet || !DataSet->DataStore() || !DataSet->Active()) return;
    // A record with an empty value in any of the variables is left out, whatever the
    // missing-data option says.
    TZelMatrix recordNumbers;
    // Record numbers come back as a one-column matrix and are converted to int32 below. Row r of x
    // belongs to records[r]. The pump and stop token let the user cancel during reading.
    korb::BuildDataMatrix(*DataSet, kMissingSkip, names, x, &recordNumbers, {ftInteger, ftFloat}, false,
                          [&run] { run.Step(0); }, run.StopToken());
    records.reserve(size_t(recordNumbers.Rows()));
    for (int32_t r = 0; r < recordNumbers.Rows(); ++r) records.push_back(int32_t(recordNumbers.GetValue(r, 0)));
}

void TfrmMultiRegress::Calculate(TProcessingRun& run) {
    // Number formatting follows the data store's settings, or English ones when there is no store.
    const FormatSettings& fs = DataSet && DataSet->DataStore() ? DataSet->DataStore()->Settings : FormatSettings::english();
    // 1. Reset.
    work_ = std::make_unique<TMultiRegressWork>();
    lsStdErr->clear();
    ShowStatus(QString());
    SetProgress(2);
    clearResidualCharts();
    for (kchart::ChartWidget* w : {ctResiduals, ctOResiduals, ctStdErrPlot}) ApplyChartDefaults(w->chart(), true);

    // 2. Data.
    ShowStatus(QStringLiteral("Caching data..."));
    const std::string dependent = toCp1252(cmboxDependent->currentText());
    // Column order is the dependent first, then the checked independents in list order.
    std::vector<std::string> names{dependent};
    const std::vector<std::string> independents = checkedVariables();
    names.insert(names.end(), independents.begin(), independents.end());
    std::vector<int32_t> records;
    TZelMatrix x;
    // True only around readData. When readData throws WorkStopped, the reset below is skipped and
    // the catch in btnRegCalcClick clears it.
    readingData_ = true;
    readData(names, records, x, run);
    readingData_ = false;

    // 3. Enough observations for the procedure.
    TSearchProcedure procedure = TSearchProcedure::None;
    // The radio buttons are exclusive, so at most one of these changes procedure.
    if (rbtnRegressStepwise->isChecked()) procedure = TSearchProcedure::Stepwise;
    if (rbtnRegressForward->isChecked()) procedure = TSearchProcedure::Forward;
    if (rbtnRegressBackward->isChecked()) procedure = TSearchProcedure::Backward;
    const int32_t n = x.Rows();
    // Stepwise and Forward need more than 2 observations; None and Backward need at least as many
    // as there are independents. Example: Stepwise with 3 rows passes and with 2 fails; None with
    // 5 independents needs 5 rows.
    const bool enough = (procedure == TSearchProcedure::Stepwise || procedure == TSearchProcedure::Forward)
                            ? n > 2
                            : n >= static_cast<int32_t>(independents.size());
    if (!enough) {
        ShowStatus(QStringLiteral("ERROR: Not enough observations."));
        FreeWorkData();
        return;
    }

    // 4. Generated terms.
    ShowStatus(QStringLiteral("Generating calculated data..."));
    TMultiRegressWork& work = *work_;
    // x is moved into the work object and must not be used after this.
    work.SetData(std::move(x), names);
    if (work.MomentsBeyondRange()) {
        prompter().showError(q(RegressionErrorText(kRegressionBeyondRange)));
        ShowStatus(QString());
        FreeWorkData();
        return;
    }
    if (Options) {
        // F-to-add and F-to-remove probabilities come from Options when present; otherwise the
        // work object keeps its own values.
        work.AddFProb = Options->AddFProb;
        work.DelFProb = Options->DelFProb;
    }
    std::vector<TGeneratedTerm> generated;
    // Terms are generated only for a search; with None the boxes are unchecked anyway.
    if (procedure != TSearchProcedure::None)
        generated = work.GenerateTerms(cboxSqr->isChecked(), cboxLn->isChecked(), cboxProducts->isChecked());

    // 5. Search.
    pctrlRegress->setTabVisible(pctrlRegress->indexOf(tsStdErrPlot), procedure != TSearchProcedure::None);
    ShowStatus(QStringLiteral("Starting calculation of model..."));
    work.Callbacks.Pump = [&run] { run.Step(0); };
    work.Stop = run.StopToken();
    // step % 6 + 2 cycles the progress value through 2..7; for example, step 9 gives 5.
    work.Callbacks.Progress = [this](int32_t step, int32_t terms, int32_t fits) {
        SetProgress(step % 6 + 2);
        ShowStatus(q(Format("%d variable(s) selected (%d models considered)", {terms, fits}, FormatSettings::english())));
    };
    // 0 is passed when the limit box is unchecked.
    const int32_t limit = cboxVarLimit->isChecked() ? updnVarLimit->value() : 0;
    steps_ = work.Search(procedure, limit);
    // Only steps with a non-empty Action are plotted, at x = step number.
    for (const TSearchStep& s : steps_)
        if (!s.Action.empty()) lsStdErr->addXY(s.Step, s.StdError);
    // Built now, but appended after the model sections at step 13, so the search details follow
    // the model in the report.
    const std::vector<std::string> searchLines = SearchSectionLines(procedure, steps_, work.AddFProb, work.DelFProb, fs);

    std::vector<std::string> lines{HtmlHeader()};
    bool fieldsChanged = false;
    std::optional<TRegressionFit> surfaceFit;  // the model the response surface shows
    // With no terms, the report holds the message and the search details, the residual charts stay
    // empty, and surfaceFit stays empty.
    if (work.Terms.empty()) {
        // 6. No model.
        lines.push_back("<p><b>No model found (no suitable variable found).</b></p>");
        ShowStatus(QString());
    } else {
        // 7. The full model with diagnostics.
        ShowStatus(QStringLiteral("Computing full model."));
        std::optional<TRegressionFit> fit;
        try {
            // A fit that throws Exception is handled like one that returns nothing. It returns
            // before step 13, so report_ and the displayed report keep the previous run's content.
            fit = work.FitModel(work.Terms, true);
        } catch (const Exception&) {
            fit.reset();
        }
        if (!fit) {
            clearResidualCharts();
            prompter().showError(q(RegressionErrorText(0)));
            FreeWorkData();
            return;
        }
        ShowStatus(QStringLiteral("Computing full model (calculating residual stats)."));
        // surfaceFit is assigned only as the body's last step, so it holds a value only when the
        // whole body has completed.
        guarded([&] {
            // 8. Statistics, term fields and the report's model sections.
            const double dw = DurbinWatson(fit->Diag, [&run] { run.StepOrStop(0); });
            // fieldsChanged gathers every change to the data set, so DataChanged is called once at
            // the end.
            if (DataSet && AddGeneratedTermFields(*DataSet, generated, work.Terms)) fieldsChanged = true;
            const auto k = static_cast<int32_t>(work.Terms.size());
            const double probF = ModelProbability(*fit, k, n);
            for (std::string& l : RegressionModelLines(dependent, work.Terms, *fit, n, dw, probF, fs))
                lines.push_back(std::move(l));

            // 9. Residual charts.
            const TColor color = static_cast<TColor>(TAppOptions::SeriesColor(0));
            ctResiduals->chart().bottomAxis().title = q(dependent);
            ctResiduals->chart().bottomAxis().labelStyle = kchart::AxisLabelStyle::Value;
            auto residuals = std::make_unique<kchart::PointSeries>();
            residuals->title = QStringLiteral("Residuals");
            residuals->color = color;
            auto ordered = std::make_unique<kchart::PointSeries>();
            ordered->title = QStringLiteral("Ordered Residuals");
            ordered->color = color;
            auto plus = std::make_unique<kchart::LineSeries>();
            plus->title = QStringLiteral("+3 Sigma");
            plus->color = clRed;
            auto minus = std::make_unique<kchart::LineSeries>();
            minus->title = QStringLiteral("-3 Sigma");
            minus->color = clRed;

            // 10. Result fields.
            if (cboxNewResidualCol->isChecked()) {
                // The box is unchecked once used, so result fields are written only for the run
                // where it was checked.
                cboxNewResidualCol->setChecked(false);
                if (DataSet && ReplaceResultFields(*DataSet, dependent, work.Terms, *fit, records)) fieldsChanged = true;
            }

            // 11. Points: the residual standard deviation of the residual statistics.
            const TZelMatrix stats = TZelMatrix::ColumnStatistics(
                fit->Diag.SubMatrix(0, fit->Diag.Rows() - 1, diagResidual, diagResidual));
            const double variance = stats.GetValue(5, 0);
            const double s = variance > 0 ? std::sqrt(variance) : 0.0;
            pointRecords_.clear();
            // Diag row i belongs to records[i]. The residual plot puts the observed value on x;
            // the ordered plot puts the record number on x. Each label is the record number as
            // text, and pointRecords_ follows the ordered series index by index.
            for (int32_t i = 0; i < fit->Diag.Rows(); ++i) {
                const int32_t recNo = records[static_cast<size_t>(i)];
                const QString label = QString::number(recNo);
                const double e = fit->Diag.GetValue(i, diagResidual);
                pointRecords_.push_back(recNo);
                residuals->addXY(fit->Diag.GetValue(i, diagObserved), e, label);
                ordered->addXY(recNo, e, label);
                plus->addXY(recNo, 3 * s);
                minus->addXY(recNo, -3 * s);
            }
            kchart::Series* r = ctResiduals->chart().addSeries(std::move(residuals));
            kchart::Series* o = ctOResiduals->chart().addSeries(std::move(ordered));
            ctOResiduals->chart().addSeries(std::move(plus));
            ctOResiduals->chart().addSeries(std::move(minus));
            // Tools are attached only to the point series, so the sigma lines never give hints.
            attachTool(ctResiduals, r);
            attachTool(ctOResiduals, o);
            ShowStatus(QString());
            surfaceFit = std::move(fit);
        }, [this](const std::exception& e) {
            // 12. Anything that fails after the fit.
            clearResidualCharts();
            ShowStatus(QString());
            // Exception messages get the regression prefix; other std exceptions go through
            // exceptionText.
            return dynamic_cast<const Exception*>(&e)
                       ? QStringLiteral("Error in Regression calculation. ") + q(e.what())
                       : exceptionText(e);
        });
    }
    // 13. The report.
    lines.insert(lines.end(), searchLines.begin(), searchLines.end());
    lines.push_back(HtmlFooter());
    // report_ is what CanPrint, CanAddToWorklog and the worklog read.
    report_ = lines;
    htmlAnalysis->setLines(report_);
    lsStdErr->color = static_cast<TColor>(TAppOptions::SeriesColor(0));
    for (kchart::ChartWidget* w : {ctResiduals, ctOResiduals, ctStdErrPlot}) w->refresh();
    if (fieldsChanged) DataChanged(true);
    // 14. The model surface of this fit.
    BuildModelSurface(surfaceFit ? work.Terms : std::vector<std::string>{}, surfaceFit ? &*surfaceFit : nullptr,
                      dependent);
    FreeWorkData();
}

void TfrmMultiRegress::attachTool(kchart::ChartWidget* w, kchart::Series* series) {
    auto tool = styledTool();
    tool->SeriesList = {series};
    tool->OnGetText = [this](TSelectNearestTool& t, QString& text) {
        // Text is built only for a valid nearest index. Links clicked in the hint go to
        // HtmlLinkClick.
        if (t.Series && t.NearestIndex >= 0 && t.NearestIndex < t.Series->count())
            text = ResidualPointHint(t.Series->label(t.NearestIndex), t.Series, t.NearestIndex);
    };
    tool->OnAnchorClicked = [this](TSelectNearestTool&, const QString& anchor) { HtmlLinkClick(anchor); };
    w->chart().addTool(std::move(tool));
}

void TfrmMultiRegress::clearResidualCharts() {
    for (kchart::ChartWidget* w : {ctResiduals, ctOResiduals}) {
        // Tools are removed together with the series they point at, and each chart is redrawn
        // empty.
        w->chart().clearTools();
        w->chart().clearSeries();
        w->refresh();
    }
}

void TfrmMultiRegress::FreeWorkData() {
    SetProgress(-1);
    work_.reset();
    // After any run or stop, the screen returns to the Results page.
    pctrlRegress->setCurrentWidget(tsResults);
}

// ---------------------------------------------------------------- charts

QString TfrmMultiRegress::ResidualPointHint(const QString& label, kchart::Series* series, int index) {
    // The label is escaped because the hint is HTML.
    QString text = QStringLiteral("Value: ") + series->formatValue(series->yValue(index)) + QStringLiteral("<br>") +
                   QStringLiteral("Observation: ") + label.toHtmlEscaped();
    // Moves the data set to the point's record before asking the owner for its watch-list HTML, so
    // hovering a point changes the current record.
    if (const auto rec = recordOfLabel(label); rec && DataSet) {
        DataSet->GotoRecordNumber(*rec);
        if (Owner()) text += q(Owner()->WatchListHtml());
    }
    return text;
}

void TfrmMultiRegress::seriesClicked(kchart::Series* series, int index) {
    if (!series || index < 0 || index >= series->count() || !DataSet) return;
    std::optional<int32_t> rec;
    // Ordered-residual points look up their record in pointRecords_ by index, and residual points
    // read it from their label. Any other series, such as a sigma line, yields no record and is
    // ignored.
    if (series->title == QStringLiteral("Ordered Residuals") && index < static_cast<int>(pointRecords_.size()))
        rec = pointRecords_[static_cast<size_t>(index)];
    else if (series->title == QStringLiteral("Residuals"))
        rec = recordOfLabel(series->label(index));
    if (!rec) return;
    DataSet->GotoRecordNumber(*rec);
    ShowStatus(QStringLiteral("Observation ") + QString::number(*rec));
}

void TfrmMultiRegress::HideObservations(kchart::ChartWidget* chart) {
    HidePointHints();
    if (!chart || !DataSet) return;
    TSelectNearestTool* tool = FindSelectNearestTool(chart->chart());
    if (!tool || tool->SelectedCount() == 0) return;
    struct Picked { kchart::Series* series; int index; };
    std::vector<Picked> picked;
    // Selections are copied first because ClearSelection below discards them.
    for (int i = 0; i < tool->SelectedCount(); ++i) picked.push_back({tool->SelectedSeriesAt(i), tool->SelectedIndexAt(i)});
    for (const Picked& p : picked)
        if (p.series && p.index >= 0 && p.index < p.series->count())
            if (const auto rec = recordOfLabel(p.series->label(p.index))) DataSet->SetRecordVisible(*rec, false);
    DataSet->Refresh();
    if (Owner()) Owner()->sdsMainAfterPost();
    tool->ClearSelection();
    // Highest index first, so the indexes still to delete stay valid.
    std::sort(picked.begin(), picked.end(), [](const Picked& a, const Picked& b) { return a.index > b.index; });
    for (const Picked& p : picked)
        if (p.series && p.index >= 0 && p.index < p.series->count()) {
            p.series->deleteValue(p.index);
            // pointRecords_ loses the same index, so it stays parallel to the ordered series.
            if (p.series->title == QStringLiteral("Ordered Residuals") &&
                p.index < static_cast<int>(pointRecords_.size()))
                pointRecords_.erase(pointRecords_.begin() + p.index);
        }
    chart->refresh();
}

kchart::ChartWidget* TfrmMultiRegress::chartOfActivePage() const {
    // The Results page has no chart and yields null, which sends printing to the HTML report.
    QWidget* page = pctrlRegress->currentWidget();
    if (page == tsTimeResidual) return ctOResiduals;
    if (page == tsRegressResid) return ctResiduals;
    if (page == tsStdErrPlot) return ctStdErrPlot;
    if (page == tsResponseSurface) return ctResponseSurface;
    return nullptr;
}

// ---------------------------------------------------------------- print, preview, worklog

bool TfrmMultiRegress::CanPrint() {
    // A chart page can print once its chart has a series; the Results page can print once a report
    // exists.
    if (kchart::ChartWidget* w = chartOfActivePage()) return w->chart().seriesCount() > 0;
    return !report_.empty();
}

void TfrmMultiRegress::Print() {
    // On a chart page, Print opens the chart preview, the same as PrintPreview.
    if (kchart::ChartWidget* w = chartOfActivePage()) PreviewChart(w->chart());
    else PrintHtml(htmlAnalysis);
}

void TfrmMultiRegress::PrintPreview() {
    if (kchart::ChartWidget* w = chartOfActivePage()) PreviewChart(w->chart());
    else PreviewHtml(htmlAnalysis);
}

bool TfrmMultiRegress::CanAddToWorklog() { return !report_.empty(); }

void TfrmMultiRegress::AddToWorklog() {
    // The chart travels as a stream: the series-click handler is not part of it.
    AddWorklogEntry("Multiple Regression", &report_, &ctOResiduals->chart(), std::nullopt);
}

// ---------------------------------------------------------------- Response Surface page

void TfrmMultiRegress::buildResponsePage() {
    tsResponseSurface = new QWidget;
    tsResponseSurface->setObjectName(QStringLiteral("tsResponseSurface"));
    auto* layout = new QHBoxLayout(tsResponseSurface);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* side = new QWidget(tsResponseSurface);
    side->setObjectName(QStringLiteral("pnlResponseOptions"));
    side->setFixedWidth(220);
    auto* options = new QVBoxLayout(side);
    options->setContentsMargins(4, 4, 4, 4);
    // Both axis combos share one handler and pass which combo changed.
    auto combo = [&](QComboBox*& box, const char* name, const char* label) {
        options->addWidget(new QLabel(QString::fromLatin1(label), side));
        box = new QComboBox(side);
        box->setObjectName(QString::fromLatin1(name));
        options->addWidget(box);
        connect(box, &QComboBox::activated, this, guardedSlot([this, box] { cmboxRespXAxisChange(box); }));
    };
    combo(cmboxRespXAxis, "cmboxRespXAxis", "X Axis:");
    combo(cmboxRespYAxis, "cmboxRespYAxis", "Y Axis:");
    lblResponseIntervals = new QLabel(QStringLiteral("Intervals (10):"), side);
    lblResponseIntervals->setObjectName(QStringLiteral("lblResponseIntervals"));
    options->addWidget(lblResponseIntervals);
    // 10 to 30 intervals; the label beside the slider follows the value.
    tbIntervals = new QSlider(Qt::Horizontal, side);
    tbIntervals->setObjectName(QStringLiteral("tbIntervals"));
    tbIntervals->setRange(10, 30);
    tbIntervals->setValue(10);
    tbIntervals->setToolTip(QStringLiteral("Intervals"));
    options->addWidget(tbIntervals);
    connect(tbIntervals, &QSlider::valueChanged, this, guardedSlot([this](int v) {
        lblResponseIntervals->setText(QStringLiteral("Intervals (") + QString::number(v) + QStringLiteral("):"));
    }));
    rbtnResponseSurface = new QRadioButton(QStringLiteral("Surface"), side);
    rbtnResponseSurface->setObjectName(QStringLiteral("rbtnResponseSurface"));
    rbtnResponseSurface->setChecked(true);
    rbtnResponseContour = new QRadioButton(QStringLiteral("Contour"), side);
    rbtnResponseContour->setObjectName(QStringLiteral("rbtnResponseContour"));
    options->addWidget(rbtnResponseSurface);
    options->addWidget(rbtnResponseContour);
    btnCreateSurface = new QPushButton(QStringLiteral("Display"), side);
    btnCreateSurface->setObjectName(QStringLiteral("btnCreateSurface"));
    options->addWidget(btnCreateSurface);
    connect(btnCreateSurface, &QPushButton::clicked, this, guardedSlot(this, &TfrmMultiRegress::btnCreateSurfaceClick));
    sgrdProperties = new QTableWidget(2, 2, side);
    sgrdProperties->setObjectName(QStringLiteral("sgrdProperties"));
    sgrdProperties->setHorizontalHeaderLabels({QStringLiteral("Variable"), QStringLiteral("Target Value")});
    sgrdProperties->verticalHeader()->hide();
    sgrdProperties->horizontalHeader()->setStretchLastSection(true);
    // The target values are typed in; Tab leaves for the next control (platform/ui/GridKeys.h).
    static constexpr GridKey kPropertyKeys[] = {{Qt::Key_F2, Qt::NoModifier, GridKeyUse::Edit}};
    InstallGridKeys(*sgrdProperties, kPropertyKeys);
    options->addWidget(sgrdProperties, 1);
    layout->addWidget(side);

    auto* right = new QWidget(tsResponseSurface);
    auto* chartLayout = new QVBoxLayout(right);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->setSpacing(0);
    cbResponseSurface = new TChartBar(right);
    cbResponseSurface->setObjectName(QStringLiteral("cbResponseSurface"));
    ctResponseSurface = new kchart::ChartWidget(right);
    ctResponseSurface->setObjectName(QStringLiteral("ctResponseSurface"));
    cbResponseSurface->setPanel(ctResponseSurface);
    chartLayout->addWidget(cbResponseSurface);
    chartLayout->addWidget(ctResponseSurface, 1);
    layout->addWidget(right, 1);
    pctrlRegress->addTab(tsResponseSurface, QStringLiteral("Response Surface"));
    // The tab stays hidden until BuildModelSurface shows it, and the chart stays hidden until
    // Display is pressed.
    pctrlRegress->setTabVisible(pctrlRegress->indexOf(tsResponseSurface), false);

    kchart::Chart& c = ctResponseSurface->chart();
    c.title.lines = QStringList{QStringLiteral("Response Surface")};
    c.legend.visible = false;
    c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Text;
    c.depthAxis().visible = true;
    c.depthAxis().labelStyle = kchart::AxisLabelStyle::Value;
    c.view.view3D = true;
    c.view.orthogonal = false;
    c.view.zoom = 70;
    c.zoomAllowed = false;
    c.backWall.brush = {clWhite, kchart::BrushStyle::Clear};
    // Axis labels are rewritten so the grid step numbers on the axes show as variable values.
    c.onGetAxisLabel = [this](const kchart::Axis& a, const kchart::Series* s, int i, QString& t) {
        responseAxisLabel(a, s, i, t);
    };
    ctResponseSurface->hide();
}

void TfrmMultiRegress::BuildModelSurface(const std::vector<std::string>& terms, const TRegressionFit* fit,
                                         const std::string& dependent) {
    // Reset first, so a missing fit leaves no model from an earlier run.
    surface_.reset();
    const int tab = pctrlRegress->indexOf(tsResponseSurface);
    if (terms.empty() || !fit || !DataSet) {
        pctrlRegress->setTabVisible(tab, false);
        return;
    }
    surface_ = std::make_unique<TModelSurface>(*DataSet);
    surface_->DependentName = dependent;
    // Coef row 0 is the intercept and row k+1 is the coefficient of terms[k]; with terms t1 and
    // t2, rows 1 and 2 hold their coefficients.
    surface_->Intercept = fit->Coef.GetValue(0, 0);
    for (size_t k = 0; k < terms.size(); ++k) {
        TParameterInfo t;
        t.Name = terms[k];
        t.Coefficient = fit->Coef.GetValue(static_cast<int32_t>(k) + 1, 0);
        surface_->Terms.push_back(t);
    }
    surface_->ResolveParameters();
    const size_t params = surface_->Parameters.size();
    bool shown = false;
    // Zero parameters, one parameter, or the dependent among the parameters each hide the tab with
    // a message. The combos and the grid are filled in every case.
    if (params == 0) {
        ShowStatus(QStringLiteral("Response surface not available due to calcuated field."));
    } else if (params == 1) {
        ShowStatus(QStringLiteral("Response surface not available due to not enough variables."));
    } else if (surface_->ParameterIndex(dependent) >= 0) {
        ShowStatus(QStringLiteral("Dependent variable is used to calculate an independent variable."));
    } else {
        shown = true;
    }
    pctrlRegress->setTabVisible(tab, shown);
    kchart::Chart& c = ctResponseSurface->chart();
    c.clearTools();
    c.clearSeries();
    ctResponseSurface->hide();
    for (QComboBox* box : {cmboxRespXAxis, cmboxRespYAxis}) {
        box->clear();
        for (const TParameterInfo& p : surface_->Parameters) box->addItem(q(p.Name));
        box->setCurrentIndex(-1);
    }
    sgrdProperties->clearContents();
    // One row per parameter, plus one, with at least 2 rows.
    sgrdProperties->setRowCount(std::max<int>(2, static_cast<int>(params) + 1));
    for (size_t i = 0; i < params; ++i) {
        auto* name = new QTableWidgetItem(q(surface_->Parameters[i].Name));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        sgrdProperties->setItem(static_cast<int>(i), 0, name);
    }
}

void TfrmMultiRegress::cmboxRespXAxisChange(QComboBox* changed) {
    // X and Y may not show the same variable: the combo just changed is cleared instead. Example:
    // with X = A, choosing A for Y leaves Y empty.
    if (cmboxRespXAxis->currentIndex() >= 0 && cmboxRespXAxis->currentText() == cmboxRespYAxis->currentText())
        changed->setCurrentIndex(-1);
    FillPropertiesGrid();
}

void TfrmMultiRegress::FillPropertiesGrid() {
    // Target values typed so far are saved by name. The grid is then rebuilt with only the
    // parameters on neither axis, and the saved values are restored. Example: with parameters A, B
    // and C, X = A and Y = B, one row C remains and keeps its value.
    std::vector<std::pair<QString, QString>> kept;
    for (int r = 0; r < sgrdProperties->rowCount(); ++r) {
        const QTableWidgetItem* n = sgrdProperties->item(r, 0);
        const QTableWidgetItem* v = sgrdProperties->item(r, 1);
        if (n && !n->text().isEmpty()) kept.push_back({n->text(), v ? v->text() : QString()});
    }
    QStringList names;
    if (surface_)
        for (const TParameterInfo& p : surface_->Parameters) {
            const QString n = q(p.Name);
            if (n != cmboxRespXAxis->currentText() && n != cmboxRespYAxis->currentText()) names << n;
        }
    sgrdProperties->clearContents();
    sgrdProperties->setRowCount(std::max<int>(1, static_cast<int>(names.size())));
    for (int r = 0; r < names.size(); ++r) {
        auto* name = new QTableWidgetItem(names[r]);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        sgrdProperties->setItem(r, 0, name);
        for (const auto& [n, v] : kept)
            if (n == names[r]) sgrdProperties->setItem(r, 1, new QTableWidgetItem(v));
    }
}

void TfrmMultiRegress::btnCreateSurfaceClick() {
    if (!surface_) return;
    // A missing axis moves the focus to its combo and draws nothing.
    if (cmboxRespXAxis->currentIndex() < 0) {
        cmboxRespXAxis->setFocus();
        return;
    }
    if (cmboxRespYAxis->currentIndex() < 0) {
        cmboxRespYAxis->setFocus();
        return;
    }
    const FormatSettings& fs = ctResponseSurface->chart().formatSettings;
    std::vector<std::pair<std::string, std::optional<double>>> targets;
    for (int r = 0; r < sgrdProperties->rowCount(); ++r) {
        const QTableWidgetItem* n = sgrdProperties->item(r, 0);
        const QTableWidgetItem* v = sgrdProperties->item(r, 1);
        const QString text = v ? v->text().trimmed() : QString();
        std::optional<double> value;
        if (!text.isEmpty()) {
            // Parsed with the chart's format settings. Bad text puts the focus on that cell and
            // returns before the model or the chart is changed.
            value = TryStrToFloat(toCp1252(text), fs);
            if (!value) {
                sgrdProperties->setFocus();
                sgrdProperties->setCurrentCell(r, 1);
                return;
            }
        }
        if (n && !n->text().isEmpty()) targets.push_back({toCp1252(n->text()), value});
    }
    BusyGuard busy;
    TModelSurface& m = *surface_;
    // Parameter ranges are scanned before targets are assigned; a blank target falls back to the
    // parameter's Mean.
    m.ScanParameterRanges();
    for (const auto& [name, value] : targets) {
        // By exact name, as the grid shows it.
        int32_t index = -1;
        for (size_t i = 0; i < m.Parameters.size(); ++i)
            if (m.Parameters[i].Name == name) index = static_cast<int32_t>(i);
        // A grid name that matches no parameter throws, which stops the drawing.
        if (index < 0) throw Exception("Regression parameter not found.");
        TParameterInfo& p = m.Parameters[static_cast<size_t>(index)];
        p.Value = value ? *value : p.Mean;
    }
    // The combos were filled from Parameters in order, so their indexes are parameter indexes.
    const int32_t xi = cmboxRespXAxis->currentIndex(), yi = cmboxRespYAxis->currentIndex();
    const int32_t steps = tbIntervals->value();
    kchart::Chart& c = ctResponseSurface->chart();
    c.leftAxis().title = q(m.DependentName);
    c.bottomAxis().title = cmboxRespXAxis->currentText();
    c.depthAxis().title = cmboxRespYAxis->currentText();
    c.clearTools();
    c.clearSeries();
    c.view.depthPercent = 100;
    std::unique_ptr<kchart::SurfaceSeries> series;
    if (rbtnResponseContour->isChecked()) {
        auto contour = std::make_unique<kchart::ContourSeries>();
        contour->title = QStringLiteral("Model Contour");
        contour->colorMode = kchart::ContourColorMode::Range;
        series = std::move(contour);
        c.legend.visible = true;
    } else {
        series = std::make_unique<kchart::SurfaceSeries>();
        series->title = QStringLiteral("Model Surface");
        c.legend.visible = false;
    }
    // Values are stored row by row, with i the X step and j the Y step. With 10 steps, (i=2, j=3)
    // sits at index 23. Points use x=i, y=value and z=j, and the axis label hooks turn step
    // numbers into values.
    const TModelSurface::TGrid grid = m.EvaluateGrid(xi, yi, steps);
    for (int32_t i = 0; i < steps; ++i)
        for (int32_t j = 0; j < steps; ++j) {
            series->addXYZ(i, grid.Values[static_cast<size_t>(i) * static_cast<size_t>(steps) + static_cast<size_t>(j)], j);
        }
    kchart::Series* added = c.addSeries(std::move(series));
    auto tool = styledTool();
    tool->SeriesList = {added};
    tool->OnGetText = [this](TSelectNearestTool& t, QString& text) {
        if (t.Series && t.NearestIndex >= 0 && t.NearestIndex < t.Series->count())
            text = SurfacePointHint(t.Series, t.NearestIndex);
    };
    c.addTool(std::move(tool));
    ctResponseSurface->show();
    ctResponseSurface->refresh();
}

// The depth axis shows the grid's Y steps as Y values, the bottom axis its X steps as X values.
void TfrmMultiRegress::responseAxisLabel(const kchart::Axis& axis, const kchart::Series* series, int index,
                                         QString& text) {
    const kchart::Chart& c = ctResponseSurface->chart();
    if (&axis == &c.depthAxis()) {
        text = responseDepthLabel(text);
    } else if (&axis == &c.bottomAxis() && series && surface_ && surface_->XIndex >= 0) {
        const double step = series->xValue(index);
        // Only whole, finite step numbers are relabelled; any other tick keeps the chart's own
        // text.
        if (step != std::floor(step) || !std::isfinite(step)) return;
        text = q(FormatFloat(toCp1252(axis.valueFormat), surface_->AxisValue(surface_->XIndex, static_cast<int32_t>(step)),
                             c.formatSettings));
    }
}

QString TfrmMultiRegress::responseDepthLabel(const QString& text) const {
    if (!surface_ || surface_->YIndex < 0) return QString();
    bool ok = false;
    // The depth label must read as a whole step number. Other text, or an AxisValue that throws
    // Exception, gives an empty label.
    const int step = text.trimmed().toInt(&ok);
    if (!ok) return QString();
    const kchart::Chart& c = ctResponseSurface->chart();
    try {
        return q(FormatFloat(toCp1252(c.depthAxis().valueFormat), surface_->AxisValue(surface_->YIndex, step),
                             c.formatSettings));
    } catch (const Exception&) {
        return QString();
    }
}

QString TfrmMultiRegress::SurfacePointHint(kchart::Series* series, int index) {
    auto* s = dynamic_cast<kchart::SurfaceSeries*>(series);
    if (!s || !surface_ || index < 0 || index >= s->count()) return QString();
    const kchart::Chart& c = ctResponseSurface->chart();
    // x starts as the raw step and is relabelled as an X value. z goes through the same depth
    // conversion as the axis labels, and the model value is shown unchanged.
    QString x = q(FloatToStr(s->xValue(index), c.formatSettings));
    responseAxisLabel(c.bottomAxis(), s, index, x);
    const QString z = responseDepthLabel(q(FloatToStr(s->zValues().values[static_cast<size_t>(index)], c.formatSettings)));
    return c.bottomAxis().title.toHtmlEscaped() + QStringLiteral(": ") + x + QStringLiteral("<br>") +
           c.depthAxis().title.toHtmlEscaped() + QStringLiteral(": ") + z + QStringLiteral("<br>") +
           c.leftAxis().title.toHtmlEscaped() + QStringLiteral(": ") +
           q(FloatToStr(s->yValue(index), c.formatSettings));
}

}  // namespace korb
