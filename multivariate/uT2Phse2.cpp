// The phase 2 screen's form: its registration, controls and popups, and their wiring.
#include "multivariate/uT2Phse2.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "charts/ChartPls.h"
#include "charts/ZelChartBar.h"
#include "multivariate/uT2Phse2_Shared.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/LinkLabel.h"
#include "shell/uOptions.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uScreenRegistry.h"

namespace korb {

using namespace t2phase2;

namespace {

}  // namespace

// The class is registered under the name "TfrmT2Phase2", the same string as the class name.
void RegisterT2Phase2Screen() { RegisterScreenClass<TfrmT2Phase2>(QStringLiteral("TfrmT2Phase2")); }

// A function-local static: one exporter is created on first use and shared by every instance of
// the form.
TfrmT2Phase2::TDataExporter& TfrmT2Phase2::DataExporter() {
    static TDataExporter exporter;
    return exporter;
}

// buildForm must come first because it creates chT2EValues, which the chart settings below
// dereference. updateActions runs last so that the actions' enabled state matches the freshly
// built, empty form.
TfrmT2Phase2::TfrmT2Phase2(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    setObjectName(QStringLiteral("frmT2Phase2"));
    buildForm();
    kchart::Chart& c = chT2EValues->chart();
    ApplyChartDefaults(c, true);
    c.title.lines = QStringList{QStringLiteral("T\u00B2 Chart for Observations")};
    c.legend.visible = false;
    c.view.view3D = false;
    c.zoomAllowed = false;
    // The chart only pans sideways and cannot zoom, so its vertical scale stays fixed while the
    // user scrolls along the observations.
    c.panning = kchart::PanningMode::Horizontal;
    c.maxPointsPerPage = 0;
    updateActions();
}

// Point hints are hidden before the form goes, so none is left on screen once it closes.
TfrmT2Phase2::~TfrmT2Phase2() { HidePointHints(); }

void TfrmT2Phase2::buildForm() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlT2ETop"));
    auto* grid = new QGridLayout(top);
    grid->setContentsMargins(4, 4, 4, 4);

    // Baseline file.
    grid->addWidget(new QLabel(QStringLiteral("Baseline File:"), top), 0, 0);
    // The path box, its browse button and Refresh share one row that spans grid columns 1 to 3.
    // The box gets stretch 1, so it takes the width the buttons leave.
    auto* fileRow = new QHBoxLayout;
    afneBaseline = new QLineEdit(top);
    afneBaseline->setObjectName(QStringLiteral("afneBaseline"));
    // The path cannot be typed. A new path arrives through the browse button, and setting the text
    // from code still emits textChanged, which is what reloads the baseline.
    afneBaseline->setReadOnly(true);
    afneBaselineButton = new QToolButton(top);
    afneBaselineButton->setObjectName(QStringLiteral("afneBaselineButton"));
    afneBaselineButton->setText(QStringLiteral("..."));
    bbtnBaselineRefresh = new QPushButton(QStringLiteral("Refresh"), top);
    bbtnBaselineRefresh->setObjectName(QStringLiteral("bbtnBaselineRefresh"));
    bbtnBaselineRefresh->setToolTip(QStringLiteral("Reload the selected baseline file"));
    fileRow->addWidget(afneBaseline, 1);
    fileRow->addWidget(afneBaselineButton);
    fileRow->addWidget(bbtnBaselineRefresh);
    grid->addLayout(fileRow, 0, 1, 1, 3);

    // Variables.
    auto combo = [&](QComboBox*& box, const char* name, const char* caption, int row, int col, QLabel** label) {
        auto* l = new QLabel(QString::fromLatin1(caption), top);
        box = new QComboBox(top);
        box->setObjectName(QString::fromLatin1(name));
        grid->addWidget(l, row, col);
        grid->addWidget(box, row, col + 1);
        if (label) *label = l;
    };
    combo(cmboxBatchVar, "cmboxBatchVar", "Batch Variable:", 1, 0, &lblBatchVar);
    // The helper names only the box, so the label it returned is named here.
    lblBatchVar->setObjectName(QStringLiteral("lblBatchVar"));
    // The batch box and its caption start disabled, and nothing in this constructor enables them.
    cmboxBatchVar->setEnabled(false);
    lblBatchVar->setEnabled(false);
    combo(cmboxGroupingVar, "cmboxGroupingVar", "Color Variable:", 2, 0, nullptr);
    combo(cmboxDateVar, "cmboxDateVar", "Date Variable:", 3, 0, nullptr);
    cboxAutoDecomp = new QCheckBox(QStringLiteral("Automatic decomposition"), top);
    cboxAutoDecomp->setObjectName(QStringLiteral("cboxAutoDecomp"));
    grid->addWidget(cboxAutoDecomp, 4, 1);

    // Decomposition and actions.
    auto* actions = new QGridLayout;
    bbtnT2EDecompose = new QPushButton(QStringLiteral("Decompose"), top);
    bbtnT2EDecompose->setObjectName(QStringLiteral("bbtnT2EDecompose"));
    bbtnT2EDecompose->setToolTip(QStringLiteral("Display Decomposition Wizard for new Chart or Report"));
    lblT2EDecompose = NewLinkLabel(top, "lblT2EDecompose", QStringLiteral("Signal Decomposition Wizard"));
    actions->addWidget(bbtnT2EDecompose, 0, 0);
    actions->addWidget(lblT2EDecompose, 0, 1);
    // Each action also gets a speed button and a link label. Their names come from the action's
    // with its first three characters dropped: "actT2ViewHistory" gives "spbtnT2ViewHistory" and
    // "lblT2ViewHistory".
    auto action = [&](QAction*& a, const char* name, const QString& text, const QString& hint, int row) {
        a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        addAction(a);
        // A speed button and a link label, both running the action and enabled with it.
        auto* b = new QToolButton(top);
        b->setObjectName(QStringLiteral("spbtn") + QString::fromLatin1(name).mid(3));
        b->setText(QStringLiteral("\u25B8"));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        QLabel* l =
            NewLinkLabel(top, (QStringLiteral("lbl") + QString::fromLatin1(name).mid(3)).toLatin1().constData(), text);
        // Clicking the button or activating the link both trigger the action itself, so all three
        // share one handler.
        connect(b, &QToolButton::clicked, a, &QAction::trigger);
        connect(l, &QLabel::linkActivated, a, &QAction::trigger);
        // QAction::changed is emitted on any change to the action, including its enabled state.
        // The slot copies that state to the button and the label, so disabling the action is
        // enough to disable both.
        connect(a, &QAction::changed, l, guardedSlot([a, b, l] {
            l->setEnabled(a->isEnabled());
            b->setEnabled(a->isEnabled());
        }));
        actions->addWidget(b, row, 0);
        actions->addWidget(l, row, 1);
    };
    action(actT2ViewHistory, "actT2ViewHistory", QStringLiteral("View Historical Parameters"),
           QStringLiteral("View Historical Parameters"), 1);
    action(actT2MapHistory, "actT2MapHistory", QStringLiteral("Map variables to current data set"),
           QStringLiteral("Map variables to current data set"), 2);
    action(actT2ExportValues, "actT2ExportValues", QStringLiteral("Export T\u00B2 values"),
           QStringLiteral("Export Values"), 3);
    action(actT2RemoveMeanEffect, "actT2RemoveMeanEffect", QStringLiteral("Modify Baseline to remove mean effect"),
           QStringLiteral("Modify Baseline to remove mean effect"), 4);
    action(actT2SelectSubModel, "actT2SelectSubModel", QStringLiteral("Select Sub-Model of Baseline"),
           QStringLiteral("Select Sub-Model of Baseline"), 5);
    // Close Tab gets no button or link. It appears only in the two popup menus below.
    actCloseTab = new QAction(QStringLiteral("Close Tab"), this);
    actCloseTab->setObjectName(QStringLiteral("actCloseTab"));
    lblModified = new QLabel(QStringLiteral("Modified"), top);
    lblModified->setObjectName(QStringLiteral("lblModified"));
    lblModified->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    // The "Modified" mark starts hidden and shows in red and bold when made visible.
    lblModified->setVisible(false);
    actions->addWidget(lblModified, 6, 1);
    // The actions' grid sits in column 3, spanning rows 1 to 5. Columns 1 and 3 share the spare
    // width equally.
    grid->addLayout(actions, 1, 3, 5, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    root->addWidget(top);

    // Pages.
    pctrlT2ECharts = new QTabWidget(this);
    pctrlT2ECharts->setObjectName(QStringLiteral("pctrlT2ECharts"));
    tsT2EChart = new QWidget;
    tsT2EChart->setObjectName(QStringLiteral("tsT2EChart"));
    // The page holds the toolbar cbT2EValues above the chart. The chart it returns is the one the
    // constructor configures.
    chT2EValues = AddChartUnderBar(*tsT2EChart, cbT2EValues, "cbT2EValues", "chT2EValues");
    pctrlT2ECharts->addTab(tsT2EChart, QStringLiteral("T\u00B2 Chart"));
    root->addWidget(pctrlT2ECharts, 1);

    // Popups.
    pmenuChart = new QMenu(this);
    pmenuChart->setObjectName(QStringLiteral("pmenuChart"));
    // The popup's handlers act on menuChart_, the chart recorded at the last mouse press, not on a
    // fixed chart.
    menuHideObservations =
        pmenuChart->addAction(QStringLiteral("Hide Observation(s)"), this, guardedSlot([this] { HideObservations(menuChart_); }));
    menuHideObservations->setObjectName(QStringLiteral("menuHideObservations"));
    menuHideObservations->setStatusTip(QStringLiteral("Hide the observations selected in the chart"));
    menuSelectAllSignals =
        pmenuChart->addAction(QStringLiteral("Select All Signals"), this, guardedSlot([this] { SelectAllSignals(menuChart_); }));
    menuSelectAllSignals->setObjectName(QStringLiteral("menuSelectAllSignals"));
    pmenuChart->addSeparator();
    pmenuChart->addAction(actCloseTab);
    // The chart menu's items are brought up to date each time it is about to open, so their state
    // reflects the chart and selection at that moment.
    connect(pmenuChart, &QMenu::aboutToShow, this, guardedSlot([this] { UpdateChartMenu(menuChart_); }));

    pmenuDecomposeChart = new QMenu(this);
    pmenuDecomposeChart->setObjectName(QStringLiteral("pmenuDecomposeChart"));
    // Both entries show a component for all observations. The boolean passed to ViewComponent
    // picks the squared form (true) or the unsquared one (false).
    menuViewComponent = pmenuDecomposeChart->addAction(QStringLiteral("View Component"), this,
                                                       guardedSlot([this] { ViewComponent(menuChart_, true); }));
    menuViewComponent->setObjectName(QStringLiteral("menuViewComponent"));
    menuViewComponentUnsquared = pmenuDecomposeChart->addAction(QStringLiteral("View Component Unsquared"), this,
                                                                guardedSlot([this] { ViewComponent(menuChart_, false); }));
    menuViewComponentUnsquared->setObjectName(QStringLiteral("menuViewComponentUnsquared"));
    for (QAction* a : {menuViewComponent, menuViewComponentUnsquared})
        a->setStatusTip(QStringLiteral("View component for all observations"));
    pmenuDecomposeChart->addSeparator();
    pmenuDecomposeChart->addAction(actCloseTab);
    connect(pmenuDecomposeChart, &QMenu::aboutToShow, this, guardedSlot([this] { UpdateDecomposeMenu(menuChart_); }));

    // Only the chart menu is attached here. The decomposition menu is built but not assigned to
    // any chart in this function.
    chT2EValues->setPopupMenu(pmenuChart);
    // A mouse press stores this chart in menuChart_, which the menu handlers above read.
    connect(chT2EValues, &kchart::ChartWidget::mousePressed, this,
            guardedSlot([this](const kchart::ChartMouseEvent&) { menuChart_ = chT2EValues; }));
    connect(chT2EValues, &kchart::ChartWidget::doubleClicked, this,
            guardedSlot([this](const kchart::ChartMouseEvent&) { ChartDoubleClicked(); }));

    // Both a new path and Refresh call afneBaselineChange, so Refresh reloads the same file
    // without the text changing.
    connect(afneBaseline, &QLineEdit::textChanged, this, guardedSlot(this, &TfrmT2Phase2::afneBaselineChange));
    connect(afneBaselineButton, &QToolButton::clicked, this, guardedSlot(this, &TfrmT2Phase2::afneBaselineButtonClick));
    connect(bbtnBaselineRefresh, &QPushButton::clicked, this, guardedSlot(this, &TfrmT2Phase2::afneBaselineChange));
    // QComboBox::activated is emitted only on a user's choice, so filling or setting these boxes
    // from code does not re-score or re-batch.
    connect(cmboxBatchVar, &QComboBox::activated, this, guardedSlot(this, &TfrmT2Phase2::cmboxBatchVarChange));
    // Changing the colour or the date variable re-scores the data through ScoreData.
    connect(cmboxGroupingVar, &QComboBox::activated, this, guardedSlot(this, &TfrmT2Phase2::ScoreData));
    connect(cmboxDateVar, &QComboBox::activated, this, guardedSlot(this, &TfrmT2Phase2::ScoreData));
    connect(bbtnT2EDecompose, &QPushButton::clicked, this, guardedSlot(this, &TfrmT2Phase2::bbtnT2EDecomposeClick));
    connect(lblT2EDecompose, &QLabel::linkActivated, this, guardedSlot(this, &TfrmT2Phase2::bbtnT2EDecomposeClick));
    connect(actT2ViewHistory, &QAction::triggered, this, guardedSlot(this, &TfrmT2Phase2::actT2ViewHistoryExecute));
    connect(actT2MapHistory, &QAction::triggered, this, guardedSlot(this, &TfrmT2Phase2::actT2MapHistoryExecute));
    connect(actT2ExportValues, &QAction::triggered, this, guardedSlot(this, &TfrmT2Phase2::actT2ExportValuesExecute));
    connect(actT2RemoveMeanEffect, &QAction::triggered, this, guardedSlot(this, &TfrmT2Phase2::actT2RemoveMeanEffectExecute));
    connect(actT2SelectSubModel, &QAction::triggered, this, guardedSlot(this, &TfrmT2Phase2::actT2SelectSubModelExecute));
    connect(actCloseTab, &QAction::triggered, this, guardedSlot(this, &TfrmT2Phase2::actCloseTabExecute));
    // Switching pages hides any point hint left from the previous page and re-evaluates which
    // actions are enabled.
    connect(pctrlT2ECharts, &QTabWidget::currentChanged, this, guardedSlot([this] {
        HidePointHints();
        updateActions();
    }));
}

}  // namespace korb
