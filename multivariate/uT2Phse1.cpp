/*
 * Runs the phase 1 T² screen: the user picks numeric variables and, optionally, a batch field and
 * a date field. PrepareData reads them from the data set into model_, and BuildT2Chart runs
 * model_.Build. DrawT2Chart then fills the chart through FillT2Chart and attaches a nearest-point
 * tool whose hints come from T2PointHint. The removal commands call model_ and redraw only when
 * model_.Step has moved on; the hiding commands mark records invisible in the data set and build
 * again. model_, t2Series_ and criticalSeries_ are shared: clearChart resets the series pointers
 * and discardData the model's data, so a change of selection calls both before the next build.
 */
#include "multivariate/uT2Phse1.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "charts/ChartPls.h"
#include "charts/ZelChartBar.h"
#include "charts/uSelNearTool.h"
#include "multivariate/uDecomp.h"
#include "multivariate/uQQPlot.h"
#include "multivariate/uT2Chart.h"
#include "multivariate/uT2Phse1_Parts.h"
#include "multivariate/uVwHist.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uDataDialogs.h"
#include "shell/uDualLst.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uScreenRegistry.h"
#include "shell/uVarParm.h"

namespace korb {

namespace {


// The first item of both field combos. Index 0 stands for no field, which batchField and
// PrepareData test with currentIndex() > 0.
const char* const kNoneChoice = "(none)";
// A result row whose date column holds this or more is plotted at its row number instead of a
// date.
constexpr double kNoDate = 1.7e307;  // dates at or above this are "no date"

// Builds a flat tool button with a right-pointing triangle; it sits before a link label and fires
// the same handler.
QToolButton* speedButton(QWidget* parent, const char* name, const char* hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("\u25B8"));
    b->setAutoRaise(true);
    if (hint) b->setToolTip(QString::fromLatin1(hint));
    return b;
}

}  // namespace

// Registers the screen under its class name text, so the data window's screen table can create it
// by that name.
void RegisterT2Phase1Screen() { RegisterScreenClass<TfrmT2Phase1>(QStringLiteral("TfrmT2Phase1")); }

// A function-local static gives one exporter shared by every instance of the screen. It is empty
// until assigned, so each caller tests it before calling it.
TfrmT2Phase1::TDataExporter& TfrmT2Phase1::DataExporter() {
    static TDataExporter exporter;
    return exporter;
}

TfrmT2Phase1::TfrmT2Phase1(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    setObjectName(QStringLiteral("frmT2Phase1"));
    buildForm();
    kchart::Chart& c = chartT2->chart();
    // The defaults are applied first, so the settings below override them.
    ApplyChartDefaults(c, true);
    c.title.lines = QStringList{QStringLiteral("T\u00B2 Chart")};
    c.legend.visible = false;
    c.view.view3D = false;
    c.zoomAllowed = false;
    c.panning = kchart::PanningMode::Horizontal;
    c.maxPointsPerPage = 0;
    kchart::Chart& b = ctBatchMeans->chart();
    b.legend.visible = false;
    b.view.view3D = false;
    b.panning = kchart::PanningMode::Horizontal;
    b.title.lines = QStringList{QStringLiteral("T\u00B2 Chart for Batch Means")};
    // The model calls this during its computation with a fraction from 0 to 1.
    model_.Progress = [this](double f) {
        // Every 10th row reports; the bar only moves when its percentage does.
        const int percent = static_cast<int>(f * 100);
        // BuildT2Chart sets lastPercent_ to -1, so the first report of each build always moves the
        // bar.
        if (percent == lastPercent_) return;
        lastPercent_ = percent;
        SetProgress(f);
    };
}

// Closes any point hint still showing over this screen's charts.
TfrmT2Phase1::~TfrmT2Phase1() { HidePointHints(); }

void TfrmT2Phase1::buildForm() {
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The options panel on the left.
    auto* pnlOptions = new QWidget(this);
    pnlOptions->setObjectName(QStringLiteral("pnlT2Options"));
    pnlOptions->setFixedWidth(250);
    auto* opts = new QVBoxLayout(pnlOptions);
    opts->setContentsMargins(4, 4, 4, 4);
    opts->setSpacing(3);
    lblT2Variables = new QLabel(QStringLiteral("Selected Variables (Count=0):"), pnlOptions);
    lblT2Variables->setObjectName(QStringLiteral("lblT2Variables"));
    opts->addWidget(lblT2Variables);
    lbT2Variables = new QListWidget(pnlOptions);
    lbT2Variables->setObjectName(QStringLiteral("lbT2Variables"));
    // The list's context menu is the variable-group menu, popped up by the connection at the end
    // of buildForm.
    lbT2Variables->setContextMenuPolicy(Qt::CustomContextMenu);
    opts->addWidget(lbT2Variables, 1);
    btnT2SelVar = new QPushButton(QStringLiteral("Select Variables"), pnlOptions);
    btnT2SelVar->setObjectName(QStringLiteral("btnT2SelVar"));
    opts->addWidget(btnT2SelVar);
    // Each combo gets a caption label above it and starts with the "(none)" choice, which
    // RefreshVariableLists adds again after clearing.
    auto combo = [&](QComboBox*& box, const char* name, const char* caption) {
        opts->addWidget(new QLabel(QString::fromLatin1(caption), pnlOptions));
        box = new QComboBox(pnlOptions);
        box->setObjectName(QString::fromLatin1(name));
        box->addItem(QString::fromLatin1(kNoneChoice));
        opts->addWidget(box);
    };
    combo(cmboxBatchVar, "cmboxBatchVar", "Batch Variable:");
    combo(cmboxDateVar, "cmboxDateVar", "Date Variable: ");
    cboxColorBatches = new QCheckBox(QStringLiteral("Color batch values"), pnlOptions);
    cboxColorBatches->setObjectName(QStringLiteral("cboxColorBatches"));
    opts->addWidget(cboxColorBatches);
    cboxAutoDecomp = new QCheckBox(QStringLiteral("Automatic decomposition"), pnlOptions);
    cboxAutoDecomp->setObjectName(QStringLiteral("cboxAutoDecomp"));
    opts->addWidget(cboxAutoDecomp);
    bbtnT2BuildChart = new QPushButton(QStringLiteral("Build T\u00B2 Chart"), pnlOptions);
    bbtnT2BuildChart->setObjectName(QStringLiteral("bbtnT2BuildChart"));
    bbtnT2BuildChart->setToolTip(QStringLiteral("Build the full T\u00B2 chart"));
    opts->addWidget(bbtnT2BuildChart);

    auto* links = new QGridLayout;
    links->setSpacing(1);
    int row = 0;
    // Each row of the grid pairs a speed button and a link label that both run the same handler
    // through guardedSlot; row advances once per call.
    auto link = [&](QLabel*& label, const char* labelName, const char* text, QToolButton*& button,
                    const char* buttonName, const char* hint, void (TfrmT2Phase1::*handler)()) {
        button = speedButton(pnlOptions, buttonName, hint);
        label = NewLinkLabel(pnlOptions, labelName, text);
        links->addWidget(button, row, 0);
        links->addWidget(label, row, 1);
        ++row;
        connect(button, &QToolButton::clicked, this, guardedSlot(this, handler));
        connect(label, &QLabel::linkActivated, this, guardedSlot(this, handler));
    };
    link(lblT2RemoveOutliers, "lblT2RemoveOutliers", "Remove Outliers from Chart", sbtnT2RemOutliers,
         "sbtnT2RemOutliers", "Remove All Outliers from the Data", &TfrmT2Phase1::sbtnT2RemOutliersClick);
    link(lblT2RemoveOne, "lblT2RemoveOne", "Remove Selected Outliers", sbtnT2RemoveOne, "sbtnT2RemoveOne",
         "Remove Only the Selected Outlier", &TfrmT2Phase1::T2RemSelectedOutliers);
    link(lblT2AutoRemove, "lblT2AutoRemove", "Automated Removal of Outliers", spbtnT2AutoRemove, "spbtnT2AutoRemove",
         "Perform All Steps of the Outlier Removal Process", &TfrmT2Phase1::spbtnT2AutoRemoveClick);
    link(lblT2SaveData, "lblT2SaveData", "Save Historical Data Points", sbtnT2SaveData, "sbtnT2SaveData",
         "Save Current Data Points", &TfrmT2Phase1::sbtnT2SaveDataClick);
    link(lblT2SaveOutliers, "lblT2SaveOutliers", "Save Removed Data Points", sbtnT2SaveOutliers,
         "sbtnT2SaveOutliers", "Save the Outliers that have been removed", &TfrmT2Phase1::sbtnT2SaveOutliersClick);
    link(lblSaveValues, "lblSaveValues", "Export T\xB2 Values", spbtnSaveValues, "spbtnSaveValues", nullptr,
         &TfrmT2Phase1::spbtnSaveValuesClick);
    // The label text is set again as an HTML link written with the Unicode superscript two.
    lblSaveValues->setText(QStringLiteral("<a href=\"#\">Export T\u00B2 Values</a>"));
    link(lblHideOutliers, "lblHideOutliers", "Hide All Removed Points", spbtnHideOutliers, "spbtnHideOutliers",
         nullptr, &TfrmT2Phase1::lblHideOutliersClick);
    link(lblBatchMeanTest, "lblBatchMeanTest", "Batch Mean Test", spbtnBatchMeanTest, "spbtnBatchMeanTest", nullptr,
         &TfrmT2Phase1::spbtnBatchMeanTestClick);
    link(lblBatchVarTest, "lblBatchVarTest", "Batch Variance Test", spbtnBatchVarianceTest, "spbtnBatchVarianceTest",
         nullptr, &TfrmT2Phase1::spbtnBatchVarianceTestClick);
    // The batch tests stay disabled until a batch variable is chosen in cmboxBatchVarChange.
    for (QWidget* w : std::initializer_list<QWidget*>{lblBatchMeanTest, spbtnBatchMeanTest, lblBatchVarTest,
                                                      spbtnBatchVarianceTest})
        w->setEnabled(false);
    opts->addLayout(links);

    auto button = [&](QPushButton*& b, const char* name, const char* text, const char* hint) {
        b = new QPushButton(QString::fromLatin1(text), pnlOptions);
        b->setObjectName(QString::fromLatin1(name));
        if (hint) b->setToolTip(QString::fromLatin1(hint));
        opts->addWidget(b);
    };
    button(btnDecompose, "btnDecompose", "Decompose", nullptr);
    button(btnViewQQPlot, "btnViewQQPlot", "Q-Q Plot", nullptr);
    button(btnSetLimit, "btnSetLimit", "Set Control Limit", nullptr);
    button(bbtnT2CreateControl, "bbtnT2CreateControl", "Create Historical Parameter file",
           "Save historical parameters to a file");
    root->addWidget(pnlOptions);

    // The pages.
    pgctrlPhase1 = new QTabWidget(this);
    pgctrlPhase1->setObjectName(QStringLiteral("pgctrlPhase1"));
    // The T² chart and the batch-mean chart each get a page; the batch variance report gets an
    // HTML page below.
    chartT2 = AddPhase1ChartPage(*pgctrlPhase1, tsT2Chart, "tsT2Chart", QStringLiteral("T\u00B2 Chart"), cbT2, "cbT2",
                                 "chartT2");
    ctBatchMeans = AddPhase1ChartPage(*pgctrlPhase1, tsBatchMeans, "tsBatchMeans", QStringLiteral("Batch Mean Chart"),
                                      cbBatchMeans, "cbBatchMeans", "ctBatchMeans");
    tsBatchVariance = new QWidget;
    tsBatchVariance->setObjectName(QStringLiteral("tsBatchVariance"));
    auto* varianceLayout = new QVBoxLayout(tsBatchVariance);
    varianceLayout->setContentsMargins(0, 0, 0, 0);
    htmlBatchVariance = new HtmlViewer(tsBatchVariance);
    htmlBatchVariance->setObjectName(QStringLiteral("htmlBatchVariance"));
    htmlBatchVariance->setFont(QFont(QStringLiteral("Arial"), 10));
    varianceLayout->addWidget(htmlBatchVariance);
    pgctrlPhase1->addTab(tsBatchVariance, QStringLiteral("Batch Variance Test"));
    // Both batch pages stay hidden until their tests run.
    pgctrlPhase1->setTabVisible(pgctrlPhase1->indexOf(tsBatchMeans), false);
    pgctrlPhase1->setTabVisible(pgctrlPhase1->indexOf(tsBatchVariance), false);
    root->addWidget(pgctrlPhase1, 1);

    // Menus and the decomposition action.
    actPhase1Decompose = new QAction(QStringLiteral("Decompose"), this);
    actPhase1Decompose->setObjectName(QStringLiteral("actPhase1Decompose"));
    connect(actPhase1Decompose, &QAction::triggered, this, guardedSlot(this, &TfrmT2Phase1::actPhase1DecomposeExecute));
    // The Decompose button triggers the same action as the chart menu, so both go through
    // actPhase1DecomposeExecute.
    connect(btnDecompose, &QPushButton::clicked, actPhase1Decompose, &QAction::trigger);
    pmenuVarGroups = new QMenu(this);
    pmenuVarGroups->setObjectName(QStringLiteral("pmenuVarGroups"));
    pmenuVarGroups->addAction(QStringLiteral("Select Variables by Group"), this, guardedSlot(this, &TfrmT2Phase1::selectVariablesByGroup));
    QAction* create = pmenuVarGroups->addAction(QStringLiteral("Create Variable Group"), this,
                                                guardedSlot(this, &TfrmT2Phase1::createVariableGroup));
    create->setStatusTip(QStringLiteral("Create a new variable group based on the list of selected variables"));
    pmenuVarGroups->addSeparator();
    pmenuVarGroups->addAction(QStringLiteral("Variable Groups..."), this, guardedSlot([this] {
        if (Owner()) EditVariableGroups(*Owner());
    }));
    pmenuChart = new QMenu(this);
    pmenuChart->setObjectName(QStringLiteral("pmenuChart"));
    menuHideObservations = pmenuChart->addAction(QStringLiteral("Hide Observation(s)"), this, guardedSlot(this, &TfrmT2Phase1::HideObservations));
    menuHideObservations->setStatusTip(QStringLiteral("Hide the selected observation(s)"));
    menuDecompose1 = actPhase1Decompose;
    pmenuChart->addAction(actPhase1Decompose);
    // The menu items are enabled afresh from the current selection each time the chart menu opens.
    connect(pmenuChart, &QMenu::aboutToShow, this, guardedSlot(this, &TfrmT2Phase1::updateActions));
    chartT2->setPopupMenu(pmenuChart);

    connect(lbT2Variables, &QWidget::customContextMenuRequested, this,
            guardedSlot([this](const QPoint& p) { pmenuVarGroups->popup(lbT2Variables->mapToGlobal(p)); }));
    connect(btnT2SelVar, &QPushButton::clicked, this, guardedSlot(this, &TfrmT2Phase1::btnT2SelVarClick));
    connect(cmboxBatchVar, &QComboBox::activated, this, guardedSlot(this, &TfrmT2Phase1::cmboxBatchVarChange));
    connect(bbtnT2BuildChart, &QPushButton::clicked, this, guardedSlot(this, &TfrmT2Phase1::bbtnT2BuildChartClick));
    connect(bbtnT2CreateControl, &QPushButton::clicked, this, guardedSlot(this, &TfrmT2Phase1::bbtnT2CreateControlClick));
    connect(btnViewQQPlot, &QPushButton::clicked, this, guardedSlot(this, &TfrmT2Phase1::btnViewQQPlotClick));
    connect(btnSetLimit, &QPushButton::clicked, this, guardedSlot(this, &TfrmT2Phase1::btnSetLimitClick));
    // Changing tabs closes point hints that belong to the other page's chart.
    connect(pgctrlPhase1, &QTabWidget::currentChanged, this, guardedSlot([] { HidePointHints(); }));
    connect(chartT2, &kchart::ChartWidget::doubleClicked, this, guardedSlot([this](const kchart::ChartMouseEvent&) {
        TSelectNearestTool* tool = T2Tool();
        // A double click while points are selected decomposes the selection; otherwise the chart's
        // general double-click handling runs.
        if (t2Series_ && tool && tool->SelectedCount() > 0) actPhase1DecomposeExecute();
        else ChartDblClick(chartT2);
    }));
    connect(ctBatchMeans, &kchart::ChartWidget::doubleClicked, this,
            guardedSlot([this](const kchart::ChartMouseEvent&) { ChartDblClick(ctBatchMeans); }));
}

// ---------------------------------------------------------------- lists and selection

std::vector<std::string> TfrmT2Phase1::SelectedVariables() const {
    std::vector<std::string> names;
    // Names are returned in list order, converted from the list text to Cp1252 strings.
    for (int i = 0; i < lbT2Variables->count(); ++i) names.push_back(toCp1252(lbT2Variables->item(i)->text()));
    return names;
}

std::string TfrmT2Phase1::batchField() const {
    // Index 0 is "(none)" and gives an empty name, which every caller reads as no batch.
    return cmboxBatchVar->currentIndex() > 0 ? toCp1252(cmboxBatchVar->currentText()) : std::string();
}

// Without loaded options the historical alpha falls back to 0.001.
double TfrmT2Phase1::histAlpha() const { return Options ? Options->HistAlphaLev : 0.001; }

void TfrmT2Phase1::updateCountLabel() {
    lblT2Variables->setText(QStringLiteral("Selected Variables (Count=%1):").arg(lbT2Variables->count()));
}

// With subtitleToo false the subtitle stays, as after a list refresh; a new selection or batch
// clears it too.
void TfrmT2Phase1::clearChart(bool subtitleToo) {
    HidePointHints();
    kchart::Chart& c = chartT2->chart();
    c.clearTools();
    c.clearSeries();
    c.title.lines.clear();
    if (subtitleToo) c.subTitle.lines.clear();
    // clearSeries destroyed the series these point into. Commands test t2Series_ before trusting
    // the tool's selection.
    t2Series_ = nullptr;
    criticalSeries_ = nullptr;
    c.invalidate();
    chartT2->refresh();
}

// Drops the computed data so the next build prepares it again, because BuildT2Chart tests
// DataMatrix. ManualLimit and Step are not touched here.
void TfrmT2Phase1::discardData() {
    model_.DataMatrix.reset();
    model_.Results.reset();
    model_.BatchLabels.clear();
    model_.RemovedRecords.clear();
}

void TfrmT2Phase1::DataSetChanged() {
    // A typed limit stands for no alpha of the settings.
    if (model_.ManualLimit > 0) ShowExtendedMessage(QStringLiteral("Alpha Level = N/A"));
    else showAlphaLevel();
    // NeedsRefresh is consumed once, so the lists are rebuilt only after a marked change and not
    // on every notification.
    if (NeedsRefresh) {
        NeedsRefresh = false;
        RefreshVariableLists();
    }
}

void TfrmT2Phase1::showAlphaLevel() {
    const FormatSettings fs = UserFormatSettings();
    if (model_.ManualLimit > 0) {
        std::optional<double> alpha;
        // The alpha of a typed limit needs row and variable counts. Without prepared rows it stays
        // empty and AlphaLevelText receives no value.
        if (model_.DataMatrix && model_.RowCount() > 0)
            alpha = TT2Phase1Model::ManualLimitAlpha(model_.ManualLimit, model_.RowCount(), model_.VariableCount());
        ShowExtendedMessage(q(TT2Phase1Model::AlphaLevelText(alpha, fs)));
    } else {
        ShowExtendedMessage(QStringLiteral("Alpha Level = ") + q(FloatToStr(histAlpha(), fs)));
    }
}

void TfrmT2Phase1::RefreshVariableLists() {
    // The names are read before the list is cleared, so variables still present stay selected. An
    // empty list selects every integer or float field.
    const std::vector<std::string> remembered = SelectedVariables();
    clearChart(false);
    discardData();
    lbT2Variables->clear();
    // The blockers keep the combos from signalling while they are emptied and filled again.
    const QSignalBlocker quietBatch(cmboxBatchVar), quietDate(cmboxDateVar);
    cmboxBatchVar->clear();
    cmboxDateVar->clear();
    cmboxBatchVar->addItem(QString::fromLatin1(kNoneChoice));
    cmboxDateVar->addItem(QString::fromLatin1(kNoneChoice));
    if (DataSet && DataSet->Active())
        for (int32_t i = 1; i < DataSet->FieldCount(); ++i) {
            const TField& f = DataSet->Field(i);
            const std::string& name = f.FieldName();
            const TFieldType t = f.DataType();
            if ((t == ftInteger || t == ftFloat) &&
                (remembered.empty() || std::find(remembered.begin(), remembered.end(), name) != remembered.end()))
                lbT2Variables->addItem(q(name));
            // Batch fields may be strings or integers; date fields must be date-time.
            if (t == ftString || t == ftInteger) cmboxBatchVar->addItem(q(name));
            if (t == ftDateTime) cmboxDateVar->addItem(q(name));
        }
    cmboxBatchVar->setCurrentIndex(0);
    cmboxDateVar->setCurrentIndex(0);
    // The batch combo is back at "(none)", so the batch tests are disabled again.
    for (QWidget* w : std::initializer_list<QWidget*>{lblBatchMeanTest, spbtnBatchMeanTest, lblBatchVarTest,
                                                      spbtnBatchVarianceTest})
        w->setEnabled(false);
    updateCountLabel();
    ShowStatus(QStringLiteral("Select a signal by 'clicking' a point on the graph"));
}

void TfrmT2Phase1::btnT2SelVarClick() {
    QStringList selected, unselected, order;
    for (const std::string& name : SelectedVariables()) selected << q(name);
    if (DataSet && DataSet->Active())
        for (int32_t i = 1; i < DataSet->FieldCount(); ++i) {
            const TField& f = DataSet->Field(i);
            if (f.DataType() != ftInteger && f.DataType() != ftFloat) continue;
            order << q(f.FieldName());
            if (!selected.contains(q(f.FieldName()))) unselected << q(f.FieldName());
        }
    // On acceptance the edited selected list replaces the list box. The count label is updated
    // either way.
    if (RunDualList(this, {}, {}, {}, unselected, selected, order, Owner())) {
        lbT2Variables->clear();
        lbT2Variables->addItems(selected);
        // A new variable set invalidates the data, both chart pages and the variance report, and
        // the batch pages are hidden again.
        discardData();
        clearChart(true);
        ctBatchMeans->chart().clearSeries();
        ctBatchMeans->chart().clearTools();
        ctBatchMeans->chart().title.lines.clear();
        ctBatchMeans->refresh();
        batchVarianceLines_.clear();
        htmlBatchVariance->clearLines();
        pgctrlPhase1->setTabVisible(pgctrlPhase1->indexOf(tsBatchMeans), false);
        pgctrlPhase1->setTabVisible(pgctrlPhase1->indexOf(tsBatchVariance), false);
        ShowStatus(QString());
    }
    updateCountLabel();
}

void TfrmT2Phase1::selectVariablesByGroup() {
    if (!Owner() || !DataSet || !DataSet->Active()) return;
    std::vector<std::string> allowed;
    for (int32_t i = 1; i < DataSet->FieldCount(); ++i) {
        const TFieldType t = DataSet->Field(i).DataType();
        // The group dialog also allows date-time fields, which the variable dialog does not offer.
        if (t == ftInteger || t == ftFloat || t == ftDateTime) allowed.push_back(DataSet->Field(i).FieldName());
    }
    std::vector<std::string> chosen = SelectedVariables();
    if (SelectVariableGroup(*Owner(), allowed, chosen)) {
        lbT2Variables->clear();
        for (const std::string& name : chosen) lbT2Variables->addItem(q(name));
    }
    updateCountLabel();
}

void TfrmT2Phase1::createVariableGroup() {
    if (Owner()) CreateVariableGroupFrom(*Owner(), SelectedVariables());
}

void TfrmT2Phase1::cmboxBatchVarChange() {
    discardData();
    clearChart(true);
    ShowStatus(QString());
    // The batch field decides how the matrix is built, so a change drops the data and enables the
    // batch tests only for a real field.
    const bool batched = cmboxBatchVar->currentIndex() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{lblBatchMeanTest, spbtnBatchMeanTest, lblBatchVarTest,
                                                      spbtnBatchVarianceTest})
        w->setEnabled(batched);
}

// ---------------------------------------------------------------- preparing and computing

void TfrmT2Phase1::PrepareData() {
    const std::vector<std::string> selected = SelectedVariables();
    // With nothing selected or no active data set, DataMatrix stays empty; callers report that as
    // no variables selected.
    if (selected.empty() || !DataSet || !DataSet->Active()) return;
    ShowStatus(QStringLiteral("Preparing data..."));
    BusyGuard busy;
    // Pumping messages lets the status text and busy cursor show before the work starts.
    PumpMessages();
    clearChart(false);
    discardData();
    // A fresh run restarts at step 1, with the critical value at its no-value maximum until Build
    // sets it.
    model_.Step = 1;
    model_.CriticalValue = 1.7e308;

    std::vector<std::string> variables = selected;
    dateField_ = cmboxDateVar->currentIndex() > 0 ? toCp1252(cmboxDateVar->currentText()) : std::string();
    // The date field goes last, so its values sit in column p, just after the p selected
    // variables.
    if (!dateField_.empty()) variables.push_back(dateField_);
    const std::string batch = batchField();
    TZelMatrix x, records, groups;
    TStringList labels;
    const TFieldTypeSet types{ftInteger, ftFloat, ftDateTime};
    // With a batch field, the extended build also returns the batch labels and each row's group
    // number.
    if (!batch.empty()) BuildDataMatrixEx(variables, x, &records, types, batch, &labels, &groups, false);
    else BuildDataMatrix(variables, x, &records, types, false);

    const int32_t n = x.Rows();
    const int32_t p = static_cast<int32_t>(selected.size());
    std::vector<int32_t> recordNumbers(static_cast<size_t>(n)), batchIndex;
    std::vector<double> dates;
    for (int32_t i = 0; i < n; ++i) {
        // Column 0 of records holds each row's record number; a value that does not round into
        // int32 becomes 0.
        recordNumbers[static_cast<size_t>(i)] = roundToInt32(records.GetValue(i, 0)).value_or(0);
        if (!batch.empty()) batchIndex.push_back(roundToInt32(groups.GetValue(i, 0)).value_or(0));
        if (!dateField_.empty()) dates.push_back(x.GetValue(i, p));
    }
    // The date is no variable of the analysis: its column goes.
    if (!dateField_.empty()) {
        // With p = 3 variables plus a date, x has 4 columns, and the copy keeps columns 0 to 2.
        TZelMatrix data(n, p);
        for (int32_t i = 0; i < n; ++i) std::copy_n(x.RowData(i), p, data.RowData(i));
        x = std::move(data);
    }
    model_.BatchField = batch;
    model_.Alpha = histAlpha();
    // The data-set source is made once and kept, because decomposition later computes group means
    // from it.
    if (!source_ && DataSet) source_ = std::make_unique<TMvDataSetSource>(*DataSet);
    model_.GroupSource = source_.get();
    model_.Prepare(std::move(x), recordNumbers, selected, batchIndex, labels, dates);
    ShowStatus(QString());
    PumpMessages();
}

bool TfrmT2Phase1::BuildT2Chart() {
    // Data is prepared only when none is held, so a rebuild after removals works on the model's
    // current rows.
    if (!model_.DataMatrix) PrepareData();
    if (!model_.DataMatrix) {
        ShowStatus(QStringLiteral("No variables have been selected."));
        // The return value is true whenever no chart was drawn, and false after DrawT2Chart.
        return true;
    }
    model_.Alpha = histAlpha();
    // -1 makes the first progress report of this build always move the bar.
    lastPercent_ = -1;
    const std::string error = model_.Build();
    if (!error.empty()) {
        prompter().showError(q(error));
        return true;
    }
    showAlphaLevel();
    DrawT2Chart();
    pgctrlPhase1->setCurrentWidget(tsT2Chart);
    return false;
}

void TfrmT2Phase1::bbtnT2BuildChartClick() {
    // The build button starts over: chart defaults, an automatic bottom axis, and the data dropped
    // and prepared again from the current choices.
    ApplyChartDefaults(chartT2->chart(), true);
    chartT2->chart().bottomAxis().setAutomatic(true);
    HidePointHints();
    discardData();
    PrepareData();
    TScreenWorkGuard guard(*this);
    try {
        BuildT2Chart();
    } catch (const std::exception&) {
        // The command swallows what the build raises; the chart shows what was drawn.
    }
}

void TfrmT2Phase1::attachTool(kchart::ChartWidget* w, kchart::Series* series,
                              std::function<QString(const QString&, int)> hint) {
    // The tool picks the point of the series nearest the mouse; the callbacks below give its hint
    // text and link handling.
    auto tool = MakePhase1NearestTool(series);
    tool->OnGetText = [hint = std::move(hint)](TSelectNearestTool& t, QString& text) {
        // The hint is asked for only with an index inside the series; otherwise the text stays as
        // the tool set it.
        if (t.Series && t.NearestIndex >= 0 && t.NearestIndex < t.Series->count())
            text = hint(t.Series->label(t.NearestIndex), t.NearestIndex);
    };
    // Links inside a hint's HTML are handed to HtmlLinkClick.
    tool->OnAnchorClicked = [this](TSelectNearestTool&, const QString& anchor) { HtmlLinkClick(anchor); };
    w->chart().addTool(std::move(tool));
}

TSelectNearestTool* TfrmT2Phase1::T2Tool() const { return FindSelectNearestTool(chartT2->chart()); }

// Clears c, adds the critical line first and the T² values second, then one point of each per
// result row. A point's label is its record number, which recordOfLabel later reads back.
TTSquareSeries* FillT2Chart(kchart::Chart& c, const TT2Phase1Model& model, bool colourBatches, bool dated,
                            kchart::LineSeries** critical) {
    c.clearTools();
    c.clearSeries();
    c.leftAxis().setAutomatic(true);
    c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Value;

    TT2ChartSeries made = MakeT2ChartSeries(QStringLiteral("T2 values"));
    auto* line = static_cast<kchart::LineSeries*>(c.addSeries(std::move(made.Critical)));
    auto* t2 = static_cast<TTSquareSeries*>(c.addSeries(std::move(made.Values)));
    // The critical out-parameter is optional and is set even when there are no results.
    if (critical) *critical = line;
    // With no results the two empty series still stand, so seriesCount() stays above 0.
    if (!model.Results) return t2;

    const TZelMatrix& r = *model.Results;
    const int32_t n = r.Rows();
    const double cv = model.CriticalValue;
    const bool colour = !model.BatchField.empty() && colourBatches;
    for (int32_t i = 0; i < n; ++i) {
        const double* row = r.RowData(i);
        const double date = row[t2Date];
        // A row without a date, such as the third one, is plotted at x = 3.
        const double x = date < kNoDate ? date : i + 1.0;
        const TColor pointColour =
            colour ? static_cast<TColor>(TAppOptions::SeriesColor(static_cast<int>(row[t2Batch]))) : clDefault;
        t2->addXY(x, row[t2Value], QString::number(static_cast<qlonglong>(row[t2RecordNumber])), pointColour);
        // The critical value is repeated at every x, which draws it as a flat line.
        line->addXY(x, cv);
    }
    t2->xValues().dateTime = dated;
    line->xValues().dateTime = dated;

    // The value axis runs from 0 to the larger of the data maximum and the critical value.
    FitT2ValueAxis(c, cv);
    c.title.lines = QStringList{QStringLiteral("T\u00B2 Control Chart - Step %1").arg(model.Step)};
    QString subtitle = QStringLiteral("Critical Value=") + t2->formatValue(cv);
    // A typed limit is flagged in the subtitle, because it replaces the computed one.
    if (model.ManualLimit > 0) subtitle += QStringLiteral(" (* Manually Set)");
    c.subTitle.lines = QStringList{subtitle};
    return t2;
}

void TfrmT2Phase1::DrawT2Chart() {
    HidePointHints();
    kchart::Chart& c = chartT2->chart();
    // The bottom axis shows dates only when a date field is chosen.
    t2Series_ = FillT2Chart(c, model_, cboxColorBatches->isChecked(), !dateField_.empty(), &criticalSeries_);
    attachTool(chartT2, t2Series_, [this](const QString& label, int index) { return T2PointHint(label, index); });
    c.invalidate();
    chartT2->refresh();
    ShowStatus(q(model_.ChartStatus()));
}

// ---------------------------------------------------------------- removals

void TfrmT2Phase1::showRemovalResult(const std::string& status, int32_t stepBefore) {
    // A status text from the model is only shown, and the chart is not redrawn.
    if (!status.empty()) {
        ShowStatus(q(status));
        return;
    }
    if (model_.Step == stepBefore) return;  // nothing was removed
    // If the step advanced but the model recorded an error, the error is shown instead of a
    // redraw.
    if (!model_.LastError.empty()) {
        prompter().showError(q(model_.LastError));
        return;
    }
    showAlphaLevel();
    DrawT2Chart();
}

void TfrmT2Phase1::sbtnT2RemOutliersClick() {
    if (!model_.Results) return;
    TScreenWorkGuard guard(*this);
    // The step is read before the removal, so showRemovalResult can tell whether anything was
    // removed.
    const int32_t step = model_.Step;
    showRemovalResult(model_.RemoveAllSignals(), step);
}

void TfrmT2Phase1::T2RemSelectedOutliers() {
    if (!t2Series_ || !model_.Results) return;
    TSelectNearestTool* tool = T2Tool();
    std::vector<int32_t> rows;
    bool below = false;
    for (int i = 0; tool && i < tool->SelectedCount(); ++i) {
        const int index = tool->SelectedIndexAt(i);
        // Only points of the T² values series count, never the critical line, and only indices
        // within the model's rows.
        if (tool->SelectedSeriesAt(i) != t2Series_ || index < 0 || index >= model_.RowCount()) continue;
        rows.push_back(index);
        // below records whether any selected point lies under the critical value; the user must
        // then confirm the removal.
        below = below || model_.Results->GetValue(index, t2Value) < model_.CriticalValue;
    }
    if (below &&
        prompter().ask(QStringLiteral("At least 1 selected point's value is not greater than the critical value. "
                                      "Do you want to continue?")) != ModalResult::Yes)
        return;
    if (rows.empty()) {
        prompter().showError(QStringLiteral("Please select an outlier to remove by click the point on the graph."));
        return;
    }
    TScreenWorkGuard guard(*this);
    const int32_t step = model_.Step;
    showRemovalResult(model_.RemoveSelected(rows), step);
}

void TfrmT2Phase1::spbtnT2AutoRemoveClick() {
    if (!model_.Results) return;
    TScreenWorkGuard guard(*this);
    const int32_t step = model_.Step;
    const std::string status = model_.AutoRemove();
    // Statuses beginning with the model's too-few or singularity prefixes mean the data can no
    // longer be charted. The chart is cleared, while other statuses leave it standing.
    if (status.rfind("To few", 0) == 0 || status.rfind("Singularity", 0) == 0) {
        clearChart(false);
        ShowStatus(q(status));
        return;
    }
    if (!status.empty()) {
        ShowStatus(q(status));
        return;
    }
    if (model_.Step != step) {
        showAlphaLevel();
        DrawT2Chart();
    }
}

void TfrmT2Phase1::btnSetLimitClick() {
    const FormatSettings fs = UserFormatSettings();
    // ManualLimit -1 means no limit, and the box then starts empty.
    QString text = model_.ManualLimit > -1 ? q(FloatToStr(model_.ManualLimit, fs)) : QString();
    if (prompter().inputQuery(QStringLiteral("T\u00B2 Critical Value Entry"),
                              QStringLiteral("Critical Value (leave blank to remove):"), text)) {
        const std::optional<double> v = TryStrToFloat(toCp1252(text), fs);
        // Blank, unreadable, zero or negative input clears the typed limit to -1.
        model_.ManualLimit = v && *v > 0 ? *v : -1;
        // With prepared data the chart is rebuilt at once; otherwise the limit applies at the next
        // build.
        if (model_.DataMatrix) {
            TScreenWorkGuard guard(*this);
            BuildT2Chart();
        }
    }
    showAlphaLevel();
}

// ---------------------------------------------------------------- saving and exports

void TfrmT2Phase1::bbtnT2CreateControlClick() {
    if (!model_.DataMatrix) {
        TScreenWorkGuard guard(*this);
        BuildT2Chart();
    }
    // Only the statistics of a successful computation on the rows kept, with enough rows for the
    // beta limit, make a baseline.
    if (!model_.DataMatrix || model_.RowCount() == 0 || !model_.CanSaveBaseline()) {
        prompter().showError(QStringLiteral("Too few observations to create Historical Data file."));
        return;
    }
    FileDialogRequest request;
    request.defaultExt = QStringLiteral("kpf");
    request.filter = QStringLiteral("Korbinet Historical Data files (*.kpf)|*.kpf|All files (*.*)|*.*");
    const FileDialogResult chosen = prompter().saveFile(request);
    if (!chosen.accepted || chosen.fileName.isEmpty()) return;
    model_.Baseline.Alpha = histAlpha();
    // The save runs inside guarded, with BaselineSaveErrorText giving the message for an exception
    // it raises.
    guarded([&] { model_.Baseline.SaveToFile(chosen.fileName.toStdString()); }, BaselineSaveErrorText);
}

void TfrmT2Phase1::exportRecords(const std::vector<int32_t>& records) {
    // The exporter receives record numbers; when none is assigned, nothing happens.
    if (DataExporter() && DataSet) DataExporter()(this, *DataSet, records);
}

void TfrmT2Phase1::sbtnT2SaveDataClick() {
    if (!model_.Results) return;
    std::vector<int32_t> records;
    for (int32_t i = 0; i < model_.RowCount(); ++i)
        records.push_back(static_cast<int32_t>(model_.Results->GetValue(i, t2RecordNumber)));
    exportRecords(records);
}

void TfrmT2Phase1::sbtnT2SaveOutliersClick() {
    if (!model_.Results) return;
    exportRecords(model_.RemovedRecords);
}

void TfrmT2Phase1::spbtnSaveValuesClick() {
    if (!model_.Results || !DataExporter()) return;
    // An in-memory table of observation number and T² value, one row per kept row, exported with
    // no record list.
    TStatDataSet table;
    table.SetShowRecordNumber(false);
    table.AddField("Obs", "", ftInteger, 0, 0, "");
    table.AddField("T2Value", "", ftFloat, 8, 0, "");
    table.Open();
    table.DisableControls();
    for (int32_t i = 0; i < model_.RowCount(); ++i) {
        table.Append();
        table.Field(0).SetAsInteger(static_cast<int32_t>(model_.Results->GetValue(i, t2RecordNumber)));
        table.Field(1).SetAsFloat(model_.Results->GetValue(i, t2Value));
        table.Post();
    }
    table.First();
    table.EnableControls();
    DataExporter()(this, table, {});
}

// ---------------------------------------------------------------- hiding

void TfrmT2Phase1::lblHideOutliersClick() {
    if (model_.RemovedRecords.empty()) {
        prompter().showInformation(QStringLiteral("No outliers have been removed."));
        return;
    }
    if (!DataSet) return;
    // Counted first: the data-modified refresh below rebuilds the lists and empties the list.
    const std::vector<int32_t> removed = model_.RemovedRecords;
    DataSet->DisableControls();
    // Records are hidden by record number, with controls disabled during the loop and enabled
    // after the refresh.
    for (int32_t record : removed) DataSet->SetRecordVisible(record, false);
    DataSet->Refresh();
    DataSet->EnableControls();
    // The owner's after-post handling runs, as after an edit of the data.
    if (Owner()) Owner()->sdsMainAfterPost();
    if (prompter().ask(QString::number(removed.size()) + QStringLiteral(" row(s) hidden, rebuild chart?")) ==
        ModalResult::Yes)
        bbtnT2BuildChartClick();
}

void TfrmT2Phase1::HideObservations() {
    HidePointHints();
    TSelectNearestTool* tool = T2Tool();
    if (!tool || !DataSet || tool->SelectedCount() == 0) return;
    std::vector<int32_t> records;
    for (int i = 0; i < tool->SelectedCount(); ++i) {
        kchart::Series* s = tool->SelectedSeriesAt(i);
        const int index = tool->SelectedIndexAt(i);
        // Points whose label is not a record number are skipped.
        if (s && index >= 0 && index < s->count())
            if (const auto rec = recordOfLabel(s->label(index))) records.push_back(*rec);
    }
    DataSet->DisableControls();
    for (int32_t record : records) DataSet->SetRecordVisible(record, false);
    DataSet->Refresh();
    DataSet->EnableControls();
    if (Owner()) Owner()->sdsMainAfterPost();
    // The chart is always rebuilt, so the hidden points leave it.
    bbtnT2BuildChartClick();
}

void TfrmT2Phase1::updateActions() {
    TSelectNearestTool* tool = T2Tool();
    const int selected = tool ? tool->SelectedCount() : 0;
    menuHideObservations->setEnabled(selected > 0);
    // Decomposing needs a drawn chart and exactly one selected point.
    actPhase1Decompose->setEnabled(chartT2->chart().seriesCount() > 0 && selected == 1);
}

// ---------------------------------------------------------------- decomposition and Q-Q plot

void TfrmT2Phase1::actPhase1DecomposeExecute() {
    // Nothing happens while a busy guard is active, for example during preparation.
    if (BusyGuard::isBusy()) return;
    TSelectNearestTool* tool = T2Tool();
    if (!t2Series_ || !tool || tool->SelectedCount() != 1 || !DataSet) return;
    const int index = tool->SelectedIndex();
    if (index < 0 || index >= t2Series_->count()) return;
    // Only signals, meaning points at or above the critical value, can be decomposed.
    if (t2Series_->yValue(index) < model_.CriticalValue) {
        prompter().showWarning(QStringLiteral("You can only decompose signals (i.e. value above critical value)."));
        return;
    }
    HidePointHints();
    try {
        std::unique_ptr<TfrmDecomp> window;
        {
            TScreenWorkGuard guard(*this);
            // The point's label holds its record number; without one, nothing is shown.
            const auto record = recordOfLabel(t2Series_->label(index));
            if (!record) return;
            DataSet->GotoRecordNumber(*record);
            window = std::make_unique<TfrmDecomp>(this);
            // The window holds a pointer into model_. It lives only inside this method and is
            // shown modally.
            window->Baseline = &model_.Baseline;
            window->DataSet = DataSet;
            window->Alpha = histAlpha();
            window->BatchField = batchField();
            if (!window->BatchField.empty() && source_) model_.Baseline.ComputeGroupMeans(*source_);
            // The chosen record is made current again right before Decompose, after
            // ComputeGroupMeans has read the source.
            DataSet->GotoRecordNumber(*record);
            window->Decompose();
        }
        // The dialog is shown after the work guard's scope has ended.
        prompter().execDialog(*window);
    } catch (const std::exception&) {
        // A record the engine cannot decompose shows no window.
    }
    // The progress bar is reset whether or not a window was shown.
    SetProgress(0);
}

void TfrmT2Phase1::btnViewQQPlotClick() {
    HidePointHints();
    if (!t2Series_ || t2Series_->count() == 0 || !model_.Results) {
        prompter().showError(QStringLiteral("A valid T\u00B2 Chart must be created first."));
        return;
    }
    TfrmQQPlot window(this);
    ApplyChartDefaults(window.ctQQPlot->chart(), true);
    // Two columns: the T² value and the record number of each kept row.
    window.Data = TZelMatrix(model_.RowCount(), 2);
    for (int32_t i = 0; i < model_.RowCount(); ++i) {
        window.Data.SetValue(i, 0, model_.Results->GetValue(i, t2Value));
        window.Data.SetValue(i, 1, model_.Results->GetValue(i, t2RecordNumber));
    }
    window.VariableCount = model_.VariableCount();
    // window is captured by reference; the connection ends with its chart, which is destroyed with
    // window when this method returns.
    connect(window.ctQQPlot, &kchart::ChartWidget::doubleClicked, this,
            guardedSlot([this, &window](const kchart::ChartMouseEvent&) { ChartDblClick(window.ctQQPlot); }));
    window.ComputePlot();
    prompter().execDialog(window);
}

QString TfrmT2Phase1::componentText() {
    // A record without a batch value has no batch means to centre it on: no component.
    const std::string batch = batchField();
    if (!batch.empty()) {
        const TField* f = DataSet->FindField(batch);
        if (!f || f->IsNull()) return {};
    }
    // The scorer uses the model's baseline and the evaluation alpha, and decomposes the data set's
    // current record, which T2PointHint has just moved to.
    THotellingTSquare scorer;
    scorer.SetBaseline(&model_.Baseline);
    scorer.Alpha = Options ? Options->EvalAlphaLev : 0.001;
    TMvDataSetSource source(*DataSet);
    try {
        scorer.DecomposeRecord(source, true, true, batch);
    } catch (const std::exception&) {
        return {};
    }
    // After sorting, result 0 is taken as the largest component.
    scorer.SortResults();
    const std::optional<TMvResult> top = scorer.GetResult(0);
    if (!top || top->Variables.empty()) return {};
    // The text reads T(X1.X2,X3): the variable, then the conditioning variables, the first after a
    // dot and the rest after commas.
    QString text = QStringLiteral("Largest Component: T(<b>") + q(top->Variables[0]).toHtmlEscaped() + QStringLiteral("</b>");
    for (size_t k = 0; k < top->ConditionedOn.size(); ++k)
        text += (k == 0 ? QStringLiteral(".") : QStringLiteral(",")) + QStringLiteral("<b>") +
                q(top->ConditionedOn[k]).toHtmlEscaped() + QStringLiteral("</b>");
    return text + QStringLiteral(")");
}

QString TfrmT2Phase1::T2PointHint(const QString& label, int index) {
    const auto num = recordOfLabel(label);
    if (!num || !DataSet || !t2Series_ || index < 0 || index >= t2Series_->count()) return label;
    // This moves the data set's current record, so the field reads and componentText below see
    // this point's record.
    DataSet->GotoRecordNumber(*num);
    QString batchPart, datePart;
    const std::string batch = batchField();
    if (!batch.empty())
        if (const TField* f = DataSet->FindField(batch))
            batchPart = QStringLiteral("<br>Batch: ") + q(f->AsString()).toHtmlEscaped();
    if (!dateField_.empty())
        if (const TField* f = DataSet->FindField(dateField_))
            datePart = QStringLiteral("<br>") + q(dateField_).toHtmlEscaped() + QStringLiteral(": ") +
                       q(f->AsString()).toHtmlEscaped();
    const double value = t2Series_->yValue(index);
    QString component;
    // A component is added only with automatic decomposition on, and only when the point reaches
    // the critical line's value at the same index.
    if (cboxAutoDecomp->isChecked() && criticalSeries_ && index < criticalSeries_->count() &&
        value >= criticalSeries_->yValue(index))
        component = componentText();
    QString text = QStringLiteral("Observation ") + QString::number(*num) + datePart + QStringLiteral("<br>") +
                   QStringLiteral("Value=") + t2Series_->formatValue(value) + batchPart;
    if (!component.isEmpty()) text += QStringLiteral("<br>") + component;
    // The owner's watch-list HTML is added at the end of every hint.
    if (Owner()) text += q(Owner()->WatchListHtml());
    return text;
}

// ---------------------------------------------------------------- batch tests

bool TfrmT2Phase1::prepareForBatchTest() {
    // Prepares data as BuildT2Chart does, but returns false when there is none, so the tests do
    // nothing.
    if (!model_.DataMatrix) PrepareData();
    if (!model_.DataMatrix) {
        ShowStatus(QStringLiteral("No variables have been selected."));
        return false;
    }
    HidePointHints();
    return true;
}

void TfrmT2Phase1::spbtnBatchMeanTestClick() {
    if (!prepareForBatchTest()) return;
    pgctrlPhase1->setTabVisible(pgctrlPhase1->indexOf(tsBatchMeans), true);
    kchart::Chart& c = ctBatchMeans->chart();
    ApplyChartDefaults(c, true);
    c.legend.visible = false;
    c.view.view3D = false;
    std::vector<int32_t> batchIndex;
    for (int32_t i = 0; i < model_.RowCount(); ++i)
        batchIndex.push_back(static_cast<int32_t>(model_.Results->GetValue(i, t2Batch)));
    guarded([&] {
        // An exception from the test or the drawing is reported with kBatchSingularityError.
        const TBatchMeanTest t = BatchMeanTest(*model_.DataMatrix, batchIndex, model_.BatchCount, histAlpha());
        c.clearTools();
        c.clearSeries();
        auto owned = MakeT2ValuesSeries(QStringLiteral("T2 values"));
        // This chart's limit is the series' own ControlLimit; no separate critical line is added.
        owned->ControlLimit = t.Limit;
        auto* s = static_cast<TTSquareSeries*>(c.addSeries(std::move(owned)));
        for (size_t k = 0; k < t.Values.size(); ++k)
            s->add(t.Values[k], k < model_.BatchLabels.size() ? q(model_.BatchLabels[k]) : QString());
        FitT2ValueAxis(c, t.Limit);
        c.title.lines = QStringList{QStringLiteral("T\u00B2 Chart for Batch Means")};
        c.subTitle.lines = QStringList{QStringLiteral("Critical Value=") + s->formatValue(t.Limit)};
        pgctrlPhase1->setCurrentWidget(tsBatchMeans);
        attachTool(ctBatchMeans, s, [s](const QString& label, int index) {
            return QStringLiteral("Mean Value: ") + s->formatValue(s->yValue(index)) + QStringLiteral("<br>") +
                   QStringLiteral("Group: ") + label.toHtmlEscaped();
        });
        c.invalidate();
        ctBatchMeans->refresh();
    }, [](const std::exception&) { return QString::fromLatin1(kBatchSingularityError); });
}

void TfrmT2Phase1::spbtnBatchVarianceTestClick() {
    if (!prepareForBatchTest()) return;
    pgctrlPhase1->setTabVisible(pgctrlPhase1->indexOf(tsBatchVariance), true);
    pgctrlPhase1->setCurrentWidget(tsBatchVariance);
    std::vector<int32_t> batchIndex;
    for (int32_t i = 0; i < model_.RowCount(); ++i)
        batchIndex.push_back(static_cast<int32_t>(model_.Results->GetValue(i, t2Batch)));
    // The report lines are kept, and are cleared again when the variables change.
    const TBatchVarianceTest t = BatchVarianceTest(*model_.DataMatrix, batchIndex, model_.BatchCount, histAlpha());
    batchVarianceLines_ = BatchVarianceReport(t, model_.BatchLabels, UserFormatSettings());
    htmlBatchVariance->setLines(batchVarianceLines_);
}

// ---------------------------------------------------------------- print and worklog

bool TfrmT2Phase1::CanPrint() {
    // Either chart with series can be printed.
    return chartT2->chart().seriesCount() > 0 || ctBatchMeans->chart().seriesCount() > 0;
}

void TfrmT2Phase1::Print() {
    // Each chart that has series is previewed in turn.
    for (kchart::ChartWidget* w : {chartT2, ctBatchMeans})
        if (w->chart().seriesCount() > 0) PreviewChart(w->chart());
}

bool TfrmT2Phase1::CanAddToWorklog() { return chartT2->chart().seriesCount() > 0; }

void TfrmT2Phase1::AddToWorklog() {
    // The chart travels as a stream; its double-click handler is a signal of the widget and
    // never part of it.
    AddWorklogEntry("T\xB2 Creation", nullptr, &chartT2->chart(), std::nullopt);
}

}  // namespace korb
