#include "multivariate/uMultReg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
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
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Colors.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uCancel.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uHtmlFormat.h"
#include "shell/uKorbFrame.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uScreenRegistry.h"

namespace korb {

namespace {

QString q(const std::string& cp1252) { return fromCp1252(cp1252); }

// Every 500th record read lets the processing dialog's Cancel through.
constexpr int32_t kPumpEvery = 500;

// A label that is a non-negative whole number: the record number it names.
std::optional<int32_t> recordOfLabel(const QString& label) {
    bool ok = false;
    const int value = label.trimmed().toInt(&ok);
    if (!ok || value < 0) return std::nullopt;
    return value;
}

}  // namespace

void RegisterMultiRegressScreen() { RegisterScreenClass<TfrmMultiRegress>(QStringLiteral("TfrmMultiRegress")); }

TfrmMultiRegress::TfrmMultiRegress(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    setObjectName(QStringLiteral("frmMultiRegress"));
    buildForm();
    pctrlRegress->setCurrentWidget(tsResults);
    // The caption strip in the application's colour scheme.
    if (owner) {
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
    auto radio = [&](QRadioButton*& b, const char* name, const char* text, int row, int col) {
        b = new QRadioButton(QString::fromLatin1(text), pnlRegressSearch);
        b->setObjectName(QString::fromLatin1(name));
        search->addWidget(b, row, col);
        connect(b, &QRadioButton::clicked, this, &TfrmMultiRegress::rbtnRegressNoneClick);
    };
    radio(rbtnRegressNone, "rbtnRegressNone", "None", 0, 0);
    radio(rbtnRegressStepwise, "rbtnRegressStepwise", "Stepwise", 1, 0);
    radio(rbtnRegressForward, "rbtnRegressForward", "Forward", 2, 0);
    radio(rbtnRegressBackward, "rbtnRegressBackward", "Backward", 3, 0);
    rbtnRegressNone->setChecked(true);
    search->addWidget(new QLabel(QStringLiteral("Include:"), pnlRegressSearch), 0, 1);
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
    tsResults = new QWidget;
    tsResults->setObjectName(QStringLiteral("tsResults"));
    auto* results = new QVBoxLayout(tsResults);
    results->setContentsMargins(0, 0, 0, 0);
    htmlAnalysis = new HtmlViewer(tsResults);
    htmlAnalysis->setObjectName(QStringLiteral("htmlAnalysis"));
    htmlAnalysis->setFont(QFont(QStringLiteral("Arial"), 10));
    results->addWidget(htmlAnalysis);
    pctrlRegress->addTab(tsResults, QStringLiteral("Results"));

    auto chartPage = [&](QWidget*& page, const char* pageName, const char* caption, TChartBar*& bar,
                         const char* barName, kchart::ChartWidget*& chart, const char* chartName) {
        page = new QWidget;
        page->setObjectName(QString::fromLatin1(pageName));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        bar = new TChartBar(page);
        bar->setObjectName(QString::fromLatin1(barName));
        chart = new kchart::ChartWidget(page);
        chart->setObjectName(QString::fromLatin1(chartName));
        bar->setPanel(chart);
        layout->addWidget(bar);
        layout->addWidget(chart, 1);
        pctrlRegress->addTab(page, QString::fromLatin1(caption));
        connect(chart, &kchart::ChartWidget::doubleClicked, this,
                [this, chart](const kchart::ChartMouseEvent&) { ChartDblClick(chart); });
    };
    chartPage(tsTimeResidual, "tsTimeResidual", "Ordered Residual Plot", cbOResiduals, "cbOResiduals",
              ctOResiduals, "ctOResiduals");
    chartPage(tsRegressResid, "tsRegressResid", "Residual Plot", cbResiduals, "cbResiduals", ctResiduals,
              "ctResiduals");
    chartPage(tsStdErrPlot, "tsStdErrPlot", "Std Error Plot", cbStdErrPlot, "cbStdErrPlot", ctStdErrPlot,
              "ctStdErrPlot");
    pctrlRegress->setTabVisible(pctrlRegress->indexOf(tsStdErrPlot), false);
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
    lsStdErr = static_cast<kchart::LineSeries*>(se.addSeries(std::move(stdErr)));

    pmenuGroupVar = new QMenu(this);
    pmenuGroupVar->setObjectName(QStringLiteral("pmenuGroupVar"));
    pmenuGroupVar->addAction(QStringLiteral("Select Variables by Group"), this, &TfrmMultiRegress::selectVariablesByGroup);
    QAction* create = pmenuGroupVar->addAction(QStringLiteral("Create Variable Group"), this,
                                               &TfrmMultiRegress::createVariableGroup);
    create->setStatusTip(QStringLiteral("Create a new variable group based on the list of selected variables"));
    pmenuChart = new QMenu(this);
    pmenuChart->setObjectName(QStringLiteral("pmenuChart"));
    QAction* hide = pmenuChart->addAction(QStringLiteral("Hide Observation(s)"), this,
                                          [this] { HideObservations(menuChart_); });
    hide->setStatusTip(QStringLiteral("Hide the observations selected in the chart"));
    for (kchart::ChartWidget* w : {ctResiduals, ctOResiduals}) {
        w->setPopupMenu(pmenuChart);
        connect(w, &kchart::ChartWidget::mousePressed, this, [this, w](const kchart::ChartMouseEvent&) { menuChart_ = w; });
        connect(w, &kchart::ChartWidget::seriesClicked, this,
                [this](kchart::Series* s, int index, const kchart::ChartMouseEvent&) { seriesClicked(s, index); });
    }

    connect(lbVariables, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmenuGroupVar->popup(lbVariables->mapToGlobal(p)); });
    connect(cmboxDependent, &QComboBox::activated, this, &TfrmMultiRegress::cmboxDependentChange);
    connect(btnRegCalc, &QPushButton::clicked, this, &TfrmMultiRegress::btnRegCalcClick);
    connect(bbtnCheckAll, &QPushButton::clicked, this, [this] { bbtnCheckAllClick(true); });
    connect(bbtnUnCheckAll, &QPushButton::clicked, this, [this] { bbtnCheckAllClick(false); });
    connect(cboxVarLimit, &QCheckBox::clicked, this, &TfrmMultiRegress::cboxVarLimitClick);
    connect(pctrlRegress, &QTabWidget::currentChanged, this, &TfrmMultiRegress::pctrlRegressChange);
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
    c.maxPointsPerPage = 0;  // every point on one page
}

// ---------------------------------------------------------------- lists

std::vector<std::string> TfrmMultiRegress::checkedVariables() const {
    std::vector<std::string> names;
    for (int i = 0; i < lbVariables->count(); ++i)
        if (lbVariables->isChecked(i)) names.push_back(toCp1252(lbVariables->item(i)->text()));
    return names;
}

void TfrmMultiRegress::DataSetChanged() {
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
    QString dependent = cmboxDependent->currentText();
    if (!offered.contains(dependent)) dependent.clear();
    {
        const QSignalBlocker quiet(cmboxDependent);
        cmboxDependent->clear();
        cmboxDependent->addItems(offered);
        cmboxDependent->setCurrentIndex(dependent.isEmpty() ? -1 : int(offered.indexOf(dependent)));
    }
    for (int i = lbVariables->count() - 1; i >= 0; --i)
        if (!offered.contains(lbVariables->item(i)->text())) delete lbVariables->takeItem(i);
    for (const QString& name : offered)
        if (lbVariables->findItems(name, Qt::MatchExactly).isEmpty()) lbVariables->addItem(name);
    if (!dependent.isEmpty())
        for (QListWidgetItem* item : lbVariables->findItems(dependent, Qt::MatchExactly)) delete item;
}

void TfrmMultiRegress::cmboxDependentChange() {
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
    const int current = lbVariables->currentRow();
    QListWidgetItem* topItem = lbVariables->itemAt(0, 0);
    for (int i = 0; i < lbVariables->count(); ++i) lbVariables->setChecked(i, check);
    lbVariables->setCurrentRow(current);
    if (topItem) lbVariables->scrollToItem(topItem, QAbstractItemView::PositionAtTop);
}

void TfrmMultiRegress::selectVariablesByGroup() {
    // The group chooser comes with the data dialogs; without it there is nothing to pick from.
    if (!Owner() || Owner()->VariableGroups().empty()) return;
}

void TfrmMultiRegress::createVariableGroup() {
    const std::vector<std::string> checked = checkedVariables();
    if (checked.empty() || !Owner()) return;
    QString name;
    if (!prompter().inputQuery(QStringLiteral("Create Variable Group"), QStringLiteral("Group Name:"), name)) return;
    const std::string groupName = toCp1252(name);
    auto& groups = Owner()->VariableGroups();
    if (groupName.empty() || std::any_of(groups.begin(), groups.end(),
                                         [&](const TVariableGroup& g) { return g.Name == groupName; }))
        return;
    groups.push_back({groupName, checked});
    Owner()->SetModified(true);
}

void TfrmMultiRegress::pctrlRegressChange() {
    HidePointHints();
    if (kchart::ChartWidget* w = chartOfActivePage()) w->refresh();
}

// ---------------------------------------------------------------- Calculate

void TfrmMultiRegress::setControlsEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{rbtnRegressNone, rbtnRegressStepwise, rbtnRegressForward,
                                                      rbtnRegressBackward, cboxNewResidualCol, btnRegCalc})
        w->setEnabled(on);
}

void TfrmMultiRegress::btnRegCalcClick() {
    HidePointHints();
    CancelRequested = false;
    if (cmboxDependent->currentIndex() < 0 || cmboxDependent->currentText().isEmpty()) {
        prompter().showError(QStringLiteral("A Dependent variable must be selected."));
        return;
    }
    if (checkedVariables().empty()) {
        prompter().showError(QStringLiteral("A least 1 independent variable must be selected."));
        return;
    }
    busy_ = true;
    setControlsEnabled(false);
    auto processing = std::make_unique<TfrmProcessing>(window());
    processing->show();
    PumpMessages();
    struct Restore {
        TfrmMultiRegress& s;
        std::unique_ptr<TfrmProcessing>& dialog;
        ~Restore() {
            s.setControlsEnabled(true);
            s.busy_ = false;
            s.DataSetChanged();
            dialog.reset();
            CancelRequested = false;
        }
    } restore{*this, processing};
    BusyGuard busy;
    Calculate();
}

bool TfrmMultiRegress::readData(std::vector<std::string>& names, std::vector<int32_t>& records, TZelMatrix& x) {
    TStatDSData* store = DataSet ? DataSet->DataStore() : nullptr;
    if (!store || !DataSet->Active()) return true;
    std::vector<int32_t> columns;
    for (const std::string& name : names) columns.push_back(store->FindColumnIndex(name));
    const std::vector<int32_t> entries = store->Index().Entries();
    const auto n = static_cast<int32_t>(entries.size());
    const auto m = static_cast<int32_t>(names.size());
    // One column at a time, the calculated ones a block of records at a time.
    std::vector<std::vector<Value>> cells(static_cast<size_t>(m), std::vector<Value>(static_cast<size_t>(n)));
    DataSet->DisableControls();
    const TBookmark mark = DataSet->GetBookmark();
    for (int32_t j = 0; j < m; ++j) store->GetCellValues(columns[j], entries, cells[j]);
    x = TZelMatrix(n, m);
    records.clear();
    int32_t rows = 0;
    bool cancelled = false;
    for (int32_t r = 0; r < n; ++r) {
        bool complete = true;
        for (int32_t j = 0; j < m && complete; ++j) complete = !cells[j][r].isBlank() && cells[j][r].isNumber();
        if (!complete) continue;
        double* row = x.RowData(rows);
        for (int32_t j = 0; j < m; ++j) row[j] = cells[j][r].toDouble();
        records.push_back(entries[r] + 1);
        ++rows;
        if (rows % kPumpEvery == 0) {
            PumpMessages();
            if (CancelRequested) {
                cancelled = true;
                break;
            }
        }
    }
    if (mark) DataSet->GotoBookmark(mark);
    DataSet->EnableControls();
    // Keep only the rows read.
    TZelMatrix used(rows, m);
    for (int32_t r = 0; r < rows; ++r) std::copy_n(x.RowData(r), m, used.RowData(r));
    x = std::move(used);
    return !cancelled;
}

void TfrmMultiRegress::Calculate() {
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
    std::vector<std::string> names{dependent};
    const std::vector<std::string> independents = checkedVariables();
    names.insert(names.end(), independents.begin(), independents.end());
    std::vector<int32_t> records;
    TZelMatrix x;
    if (!readData(names, records, x)) {
        ShowStatus(QStringLiteral("Cancelled before calculation started."));
        FreeWorkData();
        return;
    }

    // 3. Enough observations for the procedure.
    TSearchProcedure procedure = TSearchProcedure::None;
    if (rbtnRegressStepwise->isChecked()) procedure = TSearchProcedure::Stepwise;
    if (rbtnRegressForward->isChecked()) procedure = TSearchProcedure::Forward;
    if (rbtnRegressBackward->isChecked()) procedure = TSearchProcedure::Backward;
    const int32_t n = x.Rows();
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
    work.SetData(std::move(x), names);
    if (Options) {
        work.AddFProb = Options->AddFProb;
        work.DelFProb = Options->DelFProb;
    }
    std::vector<TGeneratedTerm> generated;
    if (procedure != TSearchProcedure::None)
        generated = work.GenerateTerms(cboxSqr->isChecked(), cboxLn->isChecked(), cboxProducts->isChecked());

    // 5. Search.
    pctrlRegress->setTabVisible(pctrlRegress->indexOf(tsStdErrPlot), procedure != TSearchProcedure::None);
    ShowStatus(QStringLiteral("Starting calculation of model..."));
    work.Callbacks.Pump = [] { PumpMessages(); };
    work.Callbacks.Cancelled = [] { return CancelRequested; };
    work.Callbacks.Progress = [this](int32_t step, int32_t terms, int32_t fits) {
        SetProgress(step % 6 + 2);
        ShowStatus(q(Format("%d variable(s) selected (%d models considered)", {terms, fits}, FormatSettings::english())));
    };
    const int32_t limit = cboxVarLimit->isChecked() ? updnVarLimit->value() : 0;
    steps_ = work.Search(procedure, limit);
    for (const TSearchStep& s : steps_)
        if (!s.Action.empty()) lsStdErr->addXY(s.Step, s.StdError);
    const std::vector<std::string> searchLines = SearchSectionLines(procedure, steps_, work.AddFProb, work.DelFProb, fs);

    std::vector<std::string> lines{HtmlHeader()};
    bool fieldsChanged = false;
    if (work.Terms.empty()) {
        // 6. No model.
        lines.push_back("<p><b>No model found (no suitable variable found).</b></p>");
        ShowStatus(QString());
    } else {
        // 7. The full model with diagnostics.
        ShowStatus(QStringLiteral("Computing full model."));
        std::optional<TRegressionFit> fit;
        try {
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
        try {
            // 8. Statistics, term fields and the report's model sections.
            const double dw = DurbinWatson(fit->Diag, [] { PumpMessages(); });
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
                cboxNewResidualCol->setChecked(false);
                if (DataSet && ReplaceResultFields(*DataSet, dependent, work.Terms, *fit, records)) fieldsChanged = true;
            }

            // 11. Points: the residual standard deviation of the residual statistics.
            const TZelMatrix stats = TZelMatrix::ColumnStatistics(
                fit->Diag.SubMatrix(0, fit->Diag.Rows() - 1, diagResidual, diagResidual));
            const double variance = stats.GetValue(5, 0);
            const double s = variance > 0 ? std::sqrt(variance) : 0.0;
            pointRecords_.clear();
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
            attachTool(ctResiduals, r);
            attachTool(ctOResiduals, o);
            ShowStatus(QString());
        } catch (const Exception& e) {
            // 12. Anything that fails after the fit.
            clearResidualCharts();
            prompter().showError(QStringLiteral("Error in Regression calculation. ") + q(e.what()));
            ShowStatus(QString());
        }
    }
    // 13. The report.
    lines.insert(lines.end(), searchLines.begin(), searchLines.end());
    lines.push_back(HtmlFooter());
    report_ = lines;
    htmlAnalysis->setLines(report_);
    lsStdErr->color = static_cast<TColor>(TAppOptions::SeriesColor(0));
    for (kchart::ChartWidget* w : {ctResiduals, ctOResiduals, ctStdErrPlot}) w->refresh();
    if (fieldsChanged) DataChanged(true);
    // 14.
    FreeWorkData();
}

void TfrmMultiRegress::attachTool(kchart::ChartWidget* w, kchart::Series* series) {
    auto tool = std::make_unique<TSelectNearestTool>();
    tool->setDrawLine(true);
    tool->setLinePen({clBlack, 1, kchart::PenStyle::Dot, true});
    tool->setSize(6);
    tool->setSelectedSize(8);
    tool->setSelectedPen({clBlack, 2, kchart::PenStyle::Solid, true});
    tool->SeriesList = {series};
    tool->OnGetText = [this](TSelectNearestTool& t, QString& text) {
        if (t.Series && t.NearestIndex >= 0 && t.NearestIndex < t.Series->count())
            text = ResidualPointHint(t.Series->label(t.NearestIndex), t.Series, t.NearestIndex);
    };
    tool->OnAnchorClicked = [this](TSelectNearestTool&, const QString& anchor) { HtmlLinkClick(anchor); };
    w->chart().addTool(std::move(tool));
}

void TfrmMultiRegress::clearResidualCharts() {
    for (kchart::ChartWidget* w : {ctResiduals, ctOResiduals}) {
        w->chart().clearTools();
        w->chart().clearSeries();
        w->refresh();
    }
}

void TfrmMultiRegress::FreeWorkData() {
    SetProgress(-1);
    work_.reset();
    pctrlRegress->setCurrentWidget(tsResults);
}

// ---------------------------------------------------------------- charts

QString TfrmMultiRegress::ResidualPointHint(const QString& label, kchart::Series* series, int index) {
    QString text = QStringLiteral("Value: ") + QString::number(series->yValue(index)) + QStringLiteral("<br>") +
                   QStringLiteral("Observation: ") + label.toHtmlEscaped();
    if (const auto rec = recordOfLabel(label); rec && DataSet) {
        DataSet->GotoRecordNumber(*rec);
        if (Owner()) text += q(Owner()->WatchListHtml());
    }
    return text;
}

void TfrmMultiRegress::seriesClicked(kchart::Series* series, int index) {
    if (!series || index < 0 || index >= series->count() || !DataSet) return;
    std::optional<int32_t> rec;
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
            if (p.series->title == QStringLiteral("Ordered Residuals") &&
                p.index < static_cast<int>(pointRecords_.size()))
                pointRecords_.erase(pointRecords_.begin() + p.index);
        }
    chart->refresh();
}

kchart::ChartWidget* TfrmMultiRegress::chartOfActivePage() const {
    QWidget* page = pctrlRegress->currentWidget();
    if (page == tsTimeResidual) return ctOResiduals;
    if (page == tsRegressResid) return ctResiduals;
    if (page == tsStdErrPlot) return ctStdErrPlot;
    return nullptr;
}

// ---------------------------------------------------------------- print, preview, worklog

bool TfrmMultiRegress::CanPrint() {
    if (kchart::ChartWidget* w = chartOfActivePage()) return w->chart().seriesCount() > 0;
    return !report_.empty();
}

void TfrmMultiRegress::Print() {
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

}  // namespace korb
