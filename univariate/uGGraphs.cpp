// The screen's form, lists, chart-type dispatch, tabs, popup menus, printing and worklog. The
// seven builders and the point hints are in uGGraphs_Build.cpp.
#include "univariate/uGGraphs.h"
#include "univariate/uScreenParts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "charts/ChartPls.h"
#include "charts/ChkList.h"
#include "charts/SpinGraph.h"
#include "charts/ZelChartBar.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/rtl/Stream.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Registry.h"
#include "shell/uCancel.h"
#include "shell/uKorbFrm.h"
#include "shell/uScreenRegistry.h"
#include "shell/uVarGroupSelect.h"
#include "shell/uVwPlot.h"

namespace korb {

namespace {

// Registry key where readSettings and writeSettings keep the width of the variable list, under the
// value name kVariableBoxSize.
const char* const kChartKey = "\\Software\\Brevandor Tech\\Korbinet\\Chart";
// First entry of the date and grouping boxes; index 0 means no field is chosen, which is why
// callers test currentIndex() > 0 rather than the text.
const char* const kNone = "(none)";
// First entry of the XY chart's X-axis box; leaving it chosen passes an empty X variable to
// CreateXYChart.
const char* const kFirstVariable = "(first variable)";
// First entry of the XY chart matrix's axis box; refillAxisBox fills this box with every listed
// variable when none is ticked.
const char* const kAllVariables = "(all variables)";


}  // namespace

// Makes the form creatable by its class name through the screen registry.
void RegisterGeneralGraphsScreen() {
    RegisterScreenClass<TfrmGeneralGraphs>(QStringLiteral("TfrmGeneralGraphs"));
}

// The chart classes are registered before any widget is built, and settings are read only after
// buildForm, because readSettings sizes the splitter and pnlChartMainSection; page 0 of nbkOptions
// ("Default") shows until a chart type is picked.
TfrmGeneralGraphs::TfrmGeneralGraphs(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    setObjectName(QStringLiteral("frmGeneralGraphs"));
    RegisterChartPlsClasses();
    buildForm();
    readSettings();
    nbkOptions->setCurrentIndex(0);
}

// Point hints go first; writeSettings then stores the list panel's width while the widgets still
// exist.
TfrmGeneralGraphs::~TfrmGeneralGraphs() {
    HidePointHints();
    writeSettings();
}

// Lays out the variable list on the left of a splitter and, on the right, the options panel above
// the chart tabs, then creates the popup menus and wires every signal through guardedSlot.
void TfrmGeneralGraphs::buildForm() {
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splitGraphs"));
    root->addWidget(split);

    // The variable list.
    pnlChartMainSection = new QWidget(split);
    pnlChartMainSection->setObjectName(QStringLiteral("pnlChartMainSection"));
    auto* left = new QGridLayout(pnlChartMainSection);
    left->setContentsMargins(4, 4, 4, 4);
    auto* lblVarSelect = new QLabel(QStringLiteral("Select Variables:"), pnlChartMainSection);
    lblVarSelect->setObjectName(QStringLiteral("lblVarSelect"));
    left->addWidget(lblVarSelect, 0, 0, 1, 2);
    lbCGVariables = new TCheckList(pnlChartMainSection);
    lbCGVariables->setObjectName(QStringLiteral("lbCGVariables"));
    lbCGVariables->setContextMenuPolicy(Qt::CustomContextMenu);
    lbCGVariables->installEventFilter(this);
    left->addWidget(lbCGVariables, 1, 0, 1, 2);
    bbtnCheckAll = new QPushButton(QStringLiteral("All"), pnlChartMainSection);
    bbtnCheckAll->setObjectName(QStringLiteral("bbtnCheckAll"));
    bbtnCheckAll->setToolTip(QStringLiteral("Select All"));
    bbtnUnCheckAll = new QPushButton(QStringLiteral("None"), pnlChartMainSection);
    bbtnUnCheckAll->setObjectName(QStringLiteral("bbtnUnCheckAll"));
    bbtnUnCheckAll->setToolTip(QStringLiteral("Unselect All"));
    left->addWidget(bbtnCheckAll, 2, 0);
    left->addWidget(bbtnUnCheckAll, 2, 1);

    auto* rightSide = new QWidget(split);
    auto* right = new QVBoxLayout(rightSide);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    // Index 1 is the right side, so widening the window widens the charts, not the variable list.
    split->setStretchFactor(1, 1);

    // Chart types, their options, grouping and the commands.
    auto* pnlOptions = new QWidget(rightSide);
    pnlOptions->setObjectName(QStringLiteral("pnlOptions"));
    auto* opt = new QHBoxLayout(pnlOptions);
    opt->setContentsMargins(4, 4, 4, 4);
    auto* typeColumn = new QVBoxLayout;
    auto* lblOptions = new QLabel(QStringLiteral("Select Chart Type and Options:"), pnlOptions);
    lblOptions->setObjectName(QStringLiteral("lblOptions"));
    typeColumn->addWidget(lblOptions);
    auto* pnlChartType = new QWidget(pnlOptions);
    pnlChartType->setObjectName(QStringLiteral("pnlChartType"));
    auto* types = new QGridLayout(pnlChartType);
    types->setContentsMargins(0, 0, 0, 0);
    types->setVerticalSpacing(1);
    // "&&" shows a literal ampersand; a single & would mark a keyboard mnemonic.
    const char* captions[7] = {"Histogram", "By Observation", "XY Chart", "XYZ Plot", "Box && Whiskers",
                               "Observation Matrix", "XY Chart Matrix"};
    for (int i = 0; i < 7; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(captions[i]), pnlChartType);
        b->setObjectName(QStringLiteral("rbtnChartType%1").arg(i));
        b->installEventFilter(this);  // a double click creates the chart
        connect(b, &QRadioButton::clicked, this, guardedSlot(this, &TfrmGeneralGraphs::ChartTypeButtonClick));
        // Places buttons 0–2 in column 0 (rows 0–2), 3–4 in column 1 (rows 0–1) and 5–6 in column
        // 2 (rows 0–1); e.g. i = 4 gives row 4 % 3 = 1, column 1, and i = 5 gives row 0, column 2.
        types->addWidget(b, i < 5 ? i % 3 : i - 5, i < 3 ? 0 : i < 5 ? 1 : 2);
        rbtnChartType[i] = b;
    }
    types->addWidget(rbtnChartType[5], 0, 2);
    types->addWidget(rbtnChartType[6], 1, 2);
    // Bold sets the two matrix chart types apart from the single-chart types.
    for (int i : {5, 6}) {
        QFont f = rbtnChartType[i]->font();
        f.setBold(true);
        rbtnChartType[i]->setFont(f);
    }
    rbtnChartType[5]->setToolTip(QStringLiteral("All observation charts are show in matrix format"));
    rbtnChartType[6]->setToolTip(QStringLiteral("All xy charts in a matrix format"));
    typeColumn->addWidget(pnlChartType);
    auto* groupRow = new QHBoxLayout;
    auto* lblGrouping = new QLabel(QStringLiteral("Grouping Variable:"), pnlOptions);
    lblGrouping->setObjectName(QStringLiteral("lblGrouping"));
    cmboxGroup = new QComboBox(pnlOptions);
    cmboxGroup->setObjectName(QStringLiteral("cmboxGroup"));
    cmboxGroup->setMinimumContentsLength(14);
    groupRow->addWidget(lblGrouping);
    groupRow->addWidget(cmboxGroup);
    groupRow->addStretch();
    typeColumn->addLayout(groupRow);
    opt->addLayout(typeColumn);

    // Pages are appended in the order page() is called: Default 0, Histogram 1, ByObservation 2,
    // XYChart 3, XYZ Plot 4, Box and Wiskers 5, XY Quick Chart 6; ChartTypeButtonClick maps each
    // radio button to one of these indexes.
    nbkOptions = new QStackedWidget(pnlOptions);
    nbkOptions->setObjectName(QStringLiteral("nbkOptions"));
    // Creates a page, appends it to the stack and returns its grid, so the call order fixes each
    // page's index.
    auto page = [&](const char* name) {
        auto* p = new QWidget(nbkOptions);
        p->setObjectName(QString::fromLatin1(name));
        nbkOptions->addWidget(p);
        auto* l = new QGridLayout(p);
        l->setContentsMargins(4, 4, 4, 4);
        l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        return l;
    };
    auto label = [](const char* name, const char* text, QWidget* parent) {
        auto* l = new QLabel(QString::fromLatin1(text), parent);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    page("Default");
    QGridLayout* hist = page("Histogram");
    hist->addWidget(label("lblIntervals", "Intervals:", nbkOptions), 0, 0);
    // Range 2 to 20 intervals; the box stays disabled while Auto is checked, and in that case
    // sbtnCustomGraphClick passes -1 instead of this value.
    spedIntervals = new QSpinBox(nbkOptions);
    spedIntervals->setObjectName(QStringLiteral("spedIntervals"));
    spedIntervals->setRange(2, 20);
    spedIntervals->setValue(2);
    spedIntervals->setEnabled(false);
    hist->addWidget(spedIntervals, 0, 1);
    cboxAutoIntervals = new QCheckBox(QStringLiteral("Auto"), nbkOptions);
    cboxAutoIntervals->setObjectName(QStringLiteral("cboxAutoIntervals"));
    cboxAutoIntervals->setChecked(true);
    hist->addWidget(cboxAutoIntervals, 0, 2);
    QGridLayout* obs = page("ByObservation");
    cboxStackedObsCharts = new QCheckBox(QStringLiteral("Stack Charts"), nbkOptions);
    cboxStackedObsCharts->setObjectName(QStringLiteral("cboxStackedObsCharts"));
    obs->addWidget(cboxStackedObsCharts, 0, 0, 1, 2);
    obs->addWidget(label("lblObsDateVar", "Date:", nbkOptions), 1, 0);
    cmboxObsDateVar = new QComboBox(nbkOptions);
    cmboxObsDateVar->setObjectName(QStringLiteral("cmboxObsDateVar"));
    obs->addWidget(cmboxObsDateVar, 1, 1);
    QGridLayout* xy = page("XYChart");
    xy->addWidget(label("lblXAxis", "X-axis:", nbkOptions), 0, 0);
    cmboxXAxis = new QComboBox(nbkOptions);
    cmboxXAxis->setObjectName(QStringLiteral("cmboxXAxis"));
    cmboxXAxis->setMinimumContentsLength(14);
    xy->addWidget(cmboxXAxis, 0, 1);
    cboxCGStandardize = new QCheckBox(QStringLiteral("Standardize"), nbkOptions);
    cboxCGStandardize->setObjectName(QStringLiteral("cboxCGStandardize"));
    cboxXYStatOverlay = new QCheckBox(QStringLiteral("Best-fit Line"), nbkOptions);
    cboxXYStatOverlay->setObjectName(QStringLiteral("cboxXYStatOverlay"));
    cboxXYStatOverlay->setChecked(true);
    cboxSplitGroups = new QCheckBox(QStringLiteral("Split Groups"), nbkOptions);
    cboxSplitGroups->setObjectName(QStringLiteral("cboxSplitGroups"));
    cboxSplitGroups->setToolTip(QStringLiteral("Split group data into multiple series"));
    xy->addWidget(cboxCGStandardize, 1, 0, 1, 2);
    xy->addWidget(cboxXYStatOverlay, 2, 0, 1, 2);
    xy->addWidget(cboxSplitGroups, 3, 0, 1, 2);
    page("XYZ Plot");
    page("Box and Wiskers");
    QGridLayout* quick = page("XY Quick Chart");
    quick->addWidget(label("lblXYQuickAxis", "X-axis:", nbkOptions), 0, 0);
    cmboxXYQuickAxis = new QComboBox(nbkOptions);
    cmboxXYQuickAxis->setObjectName(QStringLiteral("cmboxXYQuickAxis"));
    cmboxXYQuickAxis->setMinimumContentsLength(14);
    quick->addWidget(cmboxXYQuickAxis, 0, 1);
    opt->addWidget(nbkOptions, 1);

    auto* commands = new QVBoxLayout;
    // Creates the tool button into the member pointer passed by reference and stacks it in the
    // commands column.
    auto tool = [&](QToolButton*& b, const char* name, const QString& text) {
        b = new QToolButton(pnlOptions);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(80);
        commands->addWidget(b);
    };
    tool(sbtnCustomGraph, "sbtnCustomGraph", QStringLiteral("&Create"));
    sbtnCustomGraph->setToolTip(QStringLiteral("Create the selected chart"));
    // Update and Close Tab are actions so the button, the chart popup and the spin popup share one
    // enabled state; actCloseTab is added to both popups below.
    actUpdateChart = new QAction(QStringLiteral("&Update Chart"), this);
    actUpdateChart->setObjectName(QStringLiteral("actUpdateChart"));
    actCloseTab = new QAction(QStringLiteral("Close Tab"), this);
    actCloseTab->setObjectName(QStringLiteral("actCloseTab"));
    tool(spbtnUpdateCustom, "spbtnUpdateCustom", QString());
    spbtnUpdateCustom->setDefaultAction(actUpdateChart);
    // The tool button shows the action's icon text, so it reads "&Update" while menus keep
    // "&Update Chart".
    actUpdateChart->setIconText(QStringLiteral("&Update"));  // the button's caption
    tool(btnCloseTab, "btnCloseTab", QString());
    btnCloseTab->setDefaultAction(actCloseTab);
    commands->addStretch();
    opt->addLayout(commands);
    right->addWidget(pnlOptions);

    pgctrlGraphs = new QTabWidget(rightSide);
    pgctrlGraphs->setObjectName(QStringLiteral("pgctrlGraphs"));
    right->addWidget(pgctrlGraphs, 1);

    // Popup menus.
    pmenuChart = new QMenu(this);
    pmenuChart->setObjectName(QStringLiteral("pmenuChart"));
    // Acts on menuChart_, the chart the popup was opened for, not on the current tab.
    menuHideObservation = pmenuChart->addAction(QStringLiteral("Hide Observation(s)"), this,
                                                guardedSlot([this] { HideObservations(menuChart_); }));
    menuHideObservation->setObjectName(QStringLiteral("menuHideObservation"));
    menuHideObservation->setStatusTip(QStringLiteral("Hide the observations selected in the chart"));
    // Starts checked; PreparePopup recomputes its enabled and checked state each time the menu
    // opens.
    menuBestfitLine = pmenuChart->addAction(QStringLiteral("Best-fit Line"), this, guardedSlot(this, &TfrmGeneralGraphs::ToggleBestFit));
    menuBestfitLine->setObjectName(QStringLiteral("menuBestfitLine"));
    menuBestfitLine->setCheckable(true);
    menuBestfitLine->setChecked(true);
    menuRefreshChart = pmenuChart->addAction(QStringLiteral("Refresh Chart"), this, guardedSlot([this] { RefreshChart(menuChart_); }));
    menuRefreshChart->setObjectName(QStringLiteral("menuRefreshChart"));
    menuRefreshChart->setStatusTip(QStringLiteral("Recreates the chart with the current data"));
    pmenuChart->addSeparator();
    pmenuChart->addAction(actCloseTab);
    // Before the popup appears, decides which items apply to menuChart_.
    connect(pmenuChart, &QMenu::aboutToShow, this, guardedSlot([this] { PreparePopup(menuChart_); }));

    // The spin popup looks up its target through ActiveSpinGraph when used, so it follows
    // whichever tab is current.
    pmenuSpinPopup = NewSpinPopupMenu(this, [this]() -> QWidget* { return ActiveSpinGraph(); });
    pmenuSpinPopup->addAction(actCloseTab);

    pmenuVarGroups = new QMenu(this);
    pmenuVarGroups->setObjectName(QStringLiteral("pmenuVarGroups"));
    pmenuVarGroups->addAction(QStringLiteral("Select Variables by Group"), this,
                              guardedSlot(this, &TfrmGeneralGraphs::SelectVariablesByGroup));
    QAction* create = pmenuVarGroups->addAction(QStringLiteral("Create Variable Group"), this,
                                                guardedSlot(this, &TfrmGeneralGraphs::CreateVariableGroup));
    create->setStatusTip(QStringLiteral("Create a new variable group based on the list of selected variables"));
    pmenuVarGroups->addSeparator();
    // Create Variable Group needs at least one ticked variable. The menu holds three entries (two
    // commands and a separator) until the main window's command is added, so the size check adds
    // that command only on the first opening where it is found.
    connect(pmenuVarGroups, &QMenu::aboutToShow, this, guardedSlot([this, create] {
        create->setEnabled(lbCGVariables->checkedCount() > 0);
        // The main window's own variable-groups command, once, when the screen sits in it.
        if (pmenuVarGroups->actions().size() < 4)
            if (QAction* groups = window()->findChild<QAction*>(QStringLiteral("actDataVarGroups")))
                pmenuVarGroups->addAction(groups);
    }));

    connect(lbCGVariables, &QWidget::customContextMenuRequested, this,
            guardedSlot([this](const QPoint& p) { pmenuVarGroups->popup(lbCGVariables->mapToGlobal(p)); }));
    // A click on an item, like losing focus (see eventFilter), runs variableListLeft so an X-axis
    // box never keeps a variable that was just unticked.
    connect(lbCGVariables, &QListWidget::itemClicked, this, guardedSlot([this] { variableListLeft(); }));
    connect(bbtnCheckAll, &QPushButton::clicked, this, guardedSlot([this] { SelectAll(true); }));
    connect(bbtnUnCheckAll, &QPushButton::clicked, this, guardedSlot([this] { SelectAll(false); }));
    connect(cboxAutoIntervals, &QCheckBox::clicked, this,
            guardedSlot([this] { spedIntervals->setEnabled(!cboxAutoIntervals->isChecked()); }));
    // activated fires only on the user's choice; ChartTypeButtonClick then enables Split Groups
    // only while a grouping field other than "(none)" is chosen.
    connect(cmboxGroup, &QComboBox::activated, this, guardedSlot(this, &TfrmGeneralGraphs::ChartTypeButtonClick));
    // Create always builds into a new tab; Update (below) passes true and rebuilds in the current
    // tab.
    connect(sbtnCustomGraph, &QToolButton::clicked, this, guardedSlot([this] { sbtnCustomGraphClick(false); }));
    connect(actUpdateChart, &QAction::triggered, this, guardedSlot([this] { sbtnCustomGraphClick(true); }));
    connect(actCloseTab, &QAction::triggered, this, guardedSlot(this, &TfrmGeneralGraphs::CloseTab));
    // Any open point hint belongs to the old tab, so it is hidden on a tab switch.
    connect(pgctrlGraphs, &QTabWidget::currentChanged, this, guardedSlot([] { HidePointHints(); }));
    // Both stay disabled until a chart tab exists; sbtnCustomGraphClick and CloseTab keep them in
    // step with the tab count.
    actUpdateChart->setEnabled(false);
    actCloseTab->setEnabled(false);
    // The X-axis boxes refill as their lists open.
    cmboxXAxis->installEventFilter(this);
    cmboxXYQuickAxis->installEventFilter(this);
}

// Width defaults to 180 when the value is absent and is clamped to 40–2000; e.g. a stored 5
// becomes 40 and 5000 becomes 2000.
void TfrmGeneralGraphs::readSettings() {
    RegistryKey key(QString::fromLatin1(kChartKey));
    const int width = key.valueExists(QString::fromLatin1(kVariableBoxSize))
                          ? std::clamp(key.readInteger(QString::fromLatin1(kVariableBoxSize), 180), 40, 2000)
                          : 180;
    // The large second size leaves the rest of the splitter's width to the chart side.
    if (auto* split = findChild<QSplitter*>(QStringLiteral("splitGraphs"))) split->setSizes({width, 10000});
    // The panel is resized as well, since writeSettings later reads its width back.
    pnlChartMainSection->resize(width, pnlChartMainSection->height());
}

void TfrmGeneralGraphs::writeSettings() {
    RegistryKey key(QString::fromLatin1(kChartKey));
    key.writeInteger(QString::fromLatin1(kVariableBoxSize), pnlChartMainSection->width());
}

// Handles the type buttons, the axis boxes and the variable list, whose events arrive here rather
// than through connected signals.
bool TfrmGeneralGraphs::eventFilter(QObject* watched, QEvent* event) {
    // These are commands run from the event loop, not from a connected slot: each runs guarded.
    if (event->type() == QEvent::MouseButtonDblClick) {
        // A double click on a type button selects it, shows its options page and creates the chart
        // in a new tab; returning true consumes the event so the button does not handle it again.
        for (QRadioButton* b : rbtnChartType)
            if (watched == b) {
                guarded([&] {
                    b->setChecked(true);
                    ChartTypeButtonClick();
                    sbtnCustomGraphClick(false);
                });
                return true;
            }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // The press is not consumed: after the refill it falls through, so the box still opens its
        // list.
        if (watched == cmboxXAxis) guarded([&] { refillAxisBox(cmboxXAxis, kFirstVariable, false); });
        if (watched == cmboxXYQuickAxis) guarded([&] { refillAxisBox(cmboxXYQuickAxis, kAllVariables, true); });
    }
    if (watched == lbCGVariables && event->type() == QEvent::FocusOut) guarded([&] { variableListLeft(); });
    return TKorbinetChildForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- lists

void TfrmGeneralGraphs::DataSetChanged() {
    // Nothing happens unless a refresh was requested, or while a build runs (busy_); clearing the
    // flag first keeps a repeated call from rebuilding the lists.
    if (!NeedsRefresh || busy_) return;
    NeedsRefresh = false;
    // Ticks and both box choices are saved before the list is cleared so they can be restored by
    // name afterwards.
    const std::vector<std::string> ticked = tickedVariables();
    const QString date = cmboxObsDateVar->currentText();
    const QString group = cmboxGroup->currentText();
    lbCGVariables->clear();
    QStringList dates{QString::fromLatin1(kNone)}, groups{QString::fromLatin1(kNone)};
    // Field 0 is skipped and the data set is rechecked on each pass; with no active data set the
    // list ends up empty and both boxes hold only "(none)".
    for (int32_t i = 1; DataSet && DataSet->Active() && i < DataSet->FieldCount(); ++i) {
        const TField& f = DataSet->Field(i);
        if (f.IsPseudo()) continue;
        const TFieldType t = f.DataType();
        // Integer, float and DateTime fields are variables; DateTime fields are also offered as
        // dates, and string and integer fields as grouping fields, so an integer field appears in
        // both places.
        if (t == ftInteger || t == ftFloat || t == ftDateTime) {
            lbCGVariables->addItem(q(f.FieldName()));
            if (std::find(ticked.begin(), ticked.end(), f.FieldName()) != ticked.end())
                lbCGVariables->setChecked(lbCGVariables->count() - 1, true);
        }
        if (t == ftDateTime) dates << q(f.FieldName());
        if (t == ftString || t == ftInteger) groups << q(f.FieldName());
    }
    // Signals are blocked so clearing and refilling emits no change notifications; a kept text no
    // longer present gives indexOf -1, which std::max turns into 0, "(none)".
    auto refill = [](QComboBox* box, const QStringList& items, const QString& keep) {
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(std::max(0, int(items.indexOf(keep))));
    };
    refill(cmboxObsDateVar, dates, date);
    refill(cmboxGroup, groups, group);
    // Split Groups applies only while a grouping field is chosen.
    cboxSplitGroups->setEnabled(cmboxGroup->currentIndex() > 0);
}

// Returns the ticked names in list order, converted to Cp1252 as the data set's names are
// compared.
std::vector<std::string> TfrmGeneralGraphs::tickedVariables() const {
    std::vector<std::string> names;
    for (int i = 0; i < lbCGVariables->count(); ++i)
        if (lbCGVariables->isChecked(i)) names.push_back(toCp1252(lbCGVariables->item(i)->text()));
    return names;
}

// An empty string stands for no grouping when "(none)" is chosen.
std::string TfrmGeneralGraphs::groupFieldOfCombo() const {
    return cmboxGroup->currentIndex() > 0 ? toCp1252(cmboxGroup->currentText()) : std::string();
}

// Rebuilds the box as the first entry followed by the ticked names, or every listed variable when
// allWhenNoneTicked and nothing is ticked. The previous choice is restored only if still present;
// e.g. ticks {A, B} and a box showing C give [first, A, B] with index 0 selected.
void TfrmGeneralGraphs::refillAxisBox(QComboBox* box, const char* first, bool allWhenNoneTicked) {
    const QString keep = box->currentText();
    QStringList items{QString::fromLatin1(first)};
    for (const std::string& n : tickedVariables()) items << q(n);
    if (allWhenNoneTicked && items.size() == 1)
        for (int i = 0; i < lbCGVariables->count(); ++i) items << lbCGVariables->item(i)->text();
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(std::max(0, int(items.indexOf(keep))));
}

// Resets an axis box to its first entry when its variable is still in the list but no longer
// ticked. Only the box of the checked chart type is touched, and the matrix box only while
// something is ticked, since with no ticks it lists all variables.
void TfrmGeneralGraphs::variableListLeft() {
    const std::vector<std::string> ticked = tickedVariables();
    auto stale = [&](QComboBox* box) {
        if (box->currentIndex() <= 0) return false;
        const std::string name = toCp1252(box->currentText());
        const bool listed = !lbCGVariables->findItems(box->currentText(), Qt::MatchExactly).isEmpty();
        return listed && std::find(ticked.begin(), ticked.end(), name) == ticked.end();
    };
    if (rbtnChartType[2]->isChecked() && stale(cmboxXAxis)) cmboxXAxis->setCurrentIndex(0);
    if (rbtnChartType[6]->isChecked() && !ticked.empty() && stale(cmboxXYQuickAxis)) cmboxXYQuickAxis->setCurrentIndex(0);
}

void TfrmGeneralGraphs::SelectAll(bool check) {
    lbCGVariables->SetAllChecked(check);
    variableListLeft();
}

// Each of the data window's groups is offered, trimmed to names this list holds; a group with no
// listed members stays in the list but ticks nothing.
void TfrmGeneralGraphs::SelectVariablesByGroup() {
    if (!Owner()) return;
    // The data window's groups, each restricted to the names this list offers.
    std::vector<TVariableGroup> offered;
    for (const TVariableGroup& g : Owner()->VariableGroups()) {
        TVariableGroup kept{g.Name, {}};
        for (const std::string& m : g.Members)
            if (!lbCGVariables->findItems(q(m), Qt::MatchExactly).isEmpty()) kept.Members.push_back(m);
        offered.push_back(std::move(kept));
    }
    if (offered.empty()) return;
    TfrmVarGroupSelect dlg(this, offered);
    // Cancelling, or accepting with no group chosen, leaves the ticks unchanged.
    if (prompter().execDialog(dlg) != QDialog::Accepted || dlg.SelectedGroup() < 0) return;
    const TVariableGroup& chosen = offered[size_t(dlg.SelectedGroup())];
    QStringList members;
    for (const std::string& m : chosen.Members) members << q(m);
    lbCGVariables->SetCheckedNames(members);
}

// Saves the ticked variables as a new group of the data window. A blank name or one equal to an
// existing group's name (case-sensitive) is ignored without a message; otherwise the data window
// is marked modified.
void TfrmGeneralGraphs::CreateVariableGroup() {
    const std::vector<std::string> ticked = tickedVariables();
    if (ticked.empty() || !Owner()) return;
    QString name;
    if (!prompter().inputQuery(QStringLiteral("Create Variable Group"), QStringLiteral("Group Name:"), name)) return;
    const std::string groupName = toCp1252(name);
    auto& groups = Owner()->VariableGroups();
    if (groupName.empty() ||
        std::any_of(groups.begin(), groups.end(), [&](const TVariableGroup& g) { return g.Name == groupName; }))
        return;
    groups.push_back({groupName, ticked});
    Owner()->SetModified(true);
}

// ---------------------------------------------------------------- chart type and commands

void TfrmGeneralGraphs::ChartTypeButtonClick() {
    // Maps radio button i to its options page; e.g. Observation Matrix (5) shows page 0,
    // "Default", which has no options, and XY Chart Matrix (6) shows page 6. With no button
    // checked, page 0 shows.
    int pageIndex = 0;
    const int pages[7] = {1, 2, 3, 4, 5, 0, 6};
    for (int i = 0; i < 7; ++i)
        if (rbtnChartType[i]->isChecked()) pageIndex = pages[i];
    nbkOptions->setCurrentIndex(pageIndex);
    spedIntervals->setEnabled(!cboxAutoIntervals->isChecked());
    cboxSplitGroups->setEnabled(cmboxGroup->currentIndex() > 0);
    if (rbtnChartType[2]->isChecked()) refillAxisBox(cmboxXAxis, kFirstVariable, false);
    if (rbtnChartType[6]->isChecked()) refillAxisBox(cmboxXYQuickAxis, kAllVariables, true);
}

// Does nothing while any busy guard or a build of this screen is active. fromUpdate rebuilds in
// the current tab instead of adding a tab.
void TfrmGeneralGraphs::sbtnCustomGraphClick(bool fromUpdate) {
    HidePointHints();
    if (BusyGuard::isBusy() || busy_) return;
    ShowStatus(QString());
    int type = -1;
    // The buttons are exclusive, so at most one is checked; type stays -1 when none is.
    for (int i = 0; i < 7; ++i)
        if (rbtnChartType[i]->isChecked()) type = i;
    if (type < 0) {
        prompter().showWarning(QStringLiteral("You must select a chart type."));
        return;
    }
    const size_t ticked = tickedVariables().size();
    // Minimum ticked variables per type: histogram 1, by observation 1, XY 2, XYZ 3, box 1, the
    // matrices 0; e.g. an XY chart with one variable ticked is refused with an error.
    const size_t needed[7] = {1, 1, 2, 3, 1, 0, 0};
    if (ticked < needed[type]) {
        const QString text = QStringLiteral("Invalid selection for this chart type.");
        ShowStatus(text);
        prompter().showError(text);
        return;
    }
    // Histograms use at most 2 variables and XYZ plots 3; beyond that the status line warns that
    // the rest are ignored.
    if ((type == 0 && ticked > 2) || (type == 3 && ticked > 3)) ShowStatus(QStringLiteral("Additional variables ignored."));
    const std::string group = groupFieldOfCombo();
    const bool newTab = !fromUpdate;
    switch (type) {
        // -1 asks the histogram builder to choose the interval count itself.
        case 0: CreateHistogram(newTab, nullptr, cboxAutoIntervals->isChecked() ? -1 : spedIntervals->value(), group); break;
        case 1: CreateObservationChart(newTab, nullptr, std::string(), cboxStackedObsCharts->isChecked(), group); break;
        case 2:
            CreateXYChart(newTab, cmboxXAxis->currentIndex() > 0 ? toCp1252(cmboxXAxis->currentText()) : std::string(),
                          cboxCGStandardize->isChecked(), cboxXYStatOverlay->isChecked(), cboxSplitGroups->isChecked(),
                          group, nullptr);
            break;
        case 3: CreateXYZPlot(newTab); break;
        case 4: CreateBoxWhiskerChart(newTab, nullptr, group); break;
        case 5: CreateObservationMatrix(newTab); break;
        default: CreateXYChartMatrix(newTab); break;
    }
    // Both commands follow the tab count.
    actUpdateChart->setEnabled(pgctrlGraphs->count() > 0);
    actCloseTab->setEnabled(pgctrlGraphs->count() > 0);
}

// Closes the current tab and then selects the one before it.
void TfrmGeneralGraphs::CloseTab() {
    if (busy_ || pgctrlGraphs->count() == 0) return;
    HidePointHints();
    const int index = pgctrlGraphs->currentIndex();
    removeTab(pgctrlGraphs->currentWidget());
    if (index > 0) pgctrlGraphs->setCurrentIndex(index - 1);
    actUpdateChart->setEnabled(pgctrlGraphs->count() > 0);
    actCloseTab->setEnabled(pgctrlGraphs->count() > 0);
}

void TfrmGeneralGraphs::removeTab(QWidget* page) {
    if (!page) return;
    pgctrlGraphs->removeTab(pgctrlGraphs->indexOf(page));
    // A popup target inside the removed page must not be used after the page is deleted.
    if (menuChart_ && page->isAncestorOf(menuChart_)) menuChart_ = nullptr;
    // The collected best-fit series may belong to this page's chart, so the list is emptied.
    bestFitSeries_.clear();
    // Later: the command may have come from a menu of a chart on this page.
    page->hide();
    page->setParent(nullptr);
    page->deleteLater();
}

// Opens a by-observation chart of the given names in a new tab, with no date field, unstacked and
// ungrouped.
void TfrmGeneralGraphs::DrawByObservation(const std::vector<std::string>& names) {
    CreateObservationChart(true, &names, std::string(), false, std::string());
}

// While a build runs, the window refuses to close and asks the build to stop; closing succeeds on
// a later attempt once busy_ is clear.
bool TfrmGeneralGraphs::CloseQuery() {
    if (!busy_) return true;
    if (buildRun_) buildRun_->RequestStop();  // the running build stops at its next stop point; the window stays
    return false;
}

// ---------------------------------------------------------------- active tab

namespace {

// Returns the last direct child of type T on a page, or nullptr when there is no page or no such
// child; only direct children count, so widgets nested inside a chart are not found.
template <class T>
T* onlyChild(QWidget* page) {
    if (!page) return nullptr;
    const auto found = page->findChildren<T*>(QString(), Qt::FindDirectChildrenOnly);
    return found.isEmpty() ? nullptr : found.back();
}

}  // namespace

kchart::ChartWidget* TfrmGeneralGraphs::ActiveChart() const {
    return onlyChild<kchart::ChartWidget>(pgctrlGraphs->currentWidget());
}

TSpinGraph* TfrmGeneralGraphs::ActiveSpinGraph() const { return onlyChild<TSpinGraph>(pgctrlGraphs->currentWidget()); }

QTableWidget* TfrmGeneralGraphs::ActiveGrid() const { return onlyChild<QTableWidget>(pgctrlGraphs->currentWidget()); }

// Matrix tabs hold a grid: neither printed nor previewed, as the enabling rules count only charts
// and spin plots.
bool TfrmGeneralGraphs::CanPrint() { return ActiveChart() || ActiveSpinGraph(); }

// Charts go to the preview, as in PrintPreview; spin plots are printed directly.
void TfrmGeneralGraphs::Print() {
    if (kchart::ChartWidget* w = ActiveChart()) PreviewChart(w->chart());
    else if (TSpinGraph* g = ActiveSpinGraph()) PrintSpinGraph(g, this);
}

bool TfrmGeneralGraphs::CanPrintPreview() { return ActiveChart() != nullptr; }

void TfrmGeneralGraphs::PrintPreview() {
    if (kchart::ChartWidget* w = ActiveChart()) PreviewChart(w->chart());
}

bool TfrmGeneralGraphs::CanAddToWorklog() { return ActiveChart() || ActiveSpinGraph(); }

// Charts are passed to the worklog as they are; a spin plot is written to a memory stream and
// passed as bytes.
void TfrmGeneralGraphs::AddToWorklog() {
    if (kchart::ChartWidget* w = ActiveChart()) {
        // The stream holds no handlers; the double click is held back while the page is made.
        const QSignalBlocker quiet(w);
        AddWorklogEntry("General Graphics", nullptr, &w->chart(), std::nullopt);
    } else if (TSpinGraph* g = ActiveSpinGraph()) {
        MemoryStream out;
        g->SaveToStream(out);
        AddWorklogEntry("General Graphics", nullptr, nullptr, out.bytes());
    }
}

// ---------------------------------------------------------------- chart popup

void TfrmGeneralGraphs::PreparePopup(kchart::ChartWidget* chart) {
    // Recomputes the popup each time it opens. Hide Observation(s) needs chart info of kind 1 or 2
    // and a selection; Refresh Chart needs chart info.
    bestFitSeries_.clear();
    menuBestfitLine->setEnabled(false);
    TSelectNearestTool* tool = chart ? FindSelectNearestTool(chart->chart()) : nullptr;
    const auto* info = tool ? dynamic_cast<const ggraphs::TChartInfo*>(tool->Info.get()) : nullptr;
    menuHideObservation->setEnabled(info && (info->Kind == 1 || info->Kind == 2) && tool->SelectedCount() > 0);
    menuRefreshChart->setEnabled(info != nullptr);
    if (!chart) return;
    bool shown = false;
    auto consider = [&](kchart::Series* s) {
        auto* r = dynamic_cast<TRegressSeries*>(s);
        if (!r || std::find(bestFitSeries_.begin(), bestFitSeries_.end(), s) != bestFitSeries_.end()) return;
        bestFitSeries_.push_back(s);
        shown = shown || !r->HideStatOverlay;
    };
    // Best-fit lines of the selected series, or of all series when nothing is selected, are
    // collected once each; the item is checked when any of them is shown, e.g. one hidden and one
    // shown line give a checked item.
    if (tool && tool->SelectedCount() > 0) {
        for (int i = 0; i < tool->SelectedCount(); ++i) consider(tool->SelectedSeriesAt(i));
    } else {
        for (int i = 0; i < chart->chart().seriesCount(); ++i) consider(chart->chart().series(i));
    }
    menuBestfitLine->setEnabled(!bestFitSeries_.empty());
    menuBestfitLine->setChecked(shown);
    bestFitMarked_ = shown;
}

// Uses the check state recorded when the menu opened, not the action's toggled state: from a
// checked item all collected lines are hidden, otherwise all are shown.
void TfrmGeneralGraphs::ToggleBestFit() {
    // The mark as the menu opened: a marked item hides the lines, an unmarked one shows them.
    for (kchart::Series* s : bestFitSeries_)
        if (auto* r = dynamic_cast<TRegressSeries*>(s)) r->HideStatOverlay = bestFitMarked_;
    if (menuChart_) menuChart_->refresh();
}

// Hides the records behind the selected points of an observation or XY chart, then deletes those
// points from the chart. Point labels hold record numbers; a label that does not parse to a
// non-negative integer hides no record.
void TfrmGeneralGraphs::HideObservations(kchart::ChartWidget* chart) {
    HidePointHints();
    if (!chart || !DataSet) return;
    TSelectNearestTool* tool = FindSelectNearestTool(chart->chart());
    const auto* info = tool ? dynamic_cast<const ggraphs::TChartInfo*>(tool->Info.get()) : nullptr;
    if (!info || (info->Kind != 1 && info->Kind != 2) || tool->SelectedCount() == 0) return;
    struct Picked {
        kchart::Series* series;
        int index;
    };
    std::vector<Picked> picked;
    // The selection is copied first because it is cleared before the points are deleted.
    for (int i = 0; i < tool->SelectedCount(); ++i) picked.push_back({tool->SelectedSeriesAt(i), tool->SelectedIndexAt(i)});
    // Controls are disabled around the hiding so the data set refreshes once; the data window is
    // then notified through sdsMainAfterPost.
    DataSet->DisableControls();
    for (const Picked& p : picked) {
        if (!p.series || p.index < 0 || p.index >= p.series->count()) continue;
        bool ok = false;
        const int rec = p.series->label(p.index).trimmed().toInt(&ok);
        if (ok && rec >= 0) DataSet->SetRecordVisible(rec, false);
    }
    DataSet->Refresh();
    DataSet->EnableControls();
    if (Owner()) Owner()->sdsMainAfterPost();
    tool->ClearSelection();
    // In each series from the highest index down, so no deletion shifts a point still to go.
    std::sort(picked.begin(), picked.end(), [](const Picked& a, const Picked& b) {
        return a.series != b.series ? a.series < b.series : a.index > b.index;
    });
    picked.erase(std::unique(picked.begin(), picked.end(),
                             [](const Picked& a, const Picked& b) { return a.series == b.series && a.index == b.index; }),
                 picked.end());
    for (const Picked& p : picked)
        if (p.series && p.index >= 0 && p.index < p.series->count()) p.series->deleteValue(p.index);
    chart->refresh();
}

// Rebuilds the chart in the current tab from its stored settings. Only histogram, observation, XY
// and box charts (kinds 0, 1, 2, 4) are rebuilt; any other kind, or a chart without info, is left
// as is.
void TfrmGeneralGraphs::RefreshChart(kchart::ChartWidget* chart) {
    HidePointHints();
    if (!chart) return;
    TSelectNearestTool* tool = FindSelectNearestTool(chart->chart());
    const auto* found = tool ? dynamic_cast<const ggraphs::TChartInfo*>(tool->Info.get()) : nullptr;
    if (!found) return;
    const ggraphs::TChartInfo info = *found;  // the builder frees the old chart with its tool
    switch (info.Kind) {
        case 0: CreateHistogram(false, &info.Variables, info.Intervals, info.GroupField); break;
        case 1: CreateObservationChart(false, &info.Variables, info.DateField, info.Stacked, info.GroupField); break;
        case 2:
            CreateXYChart(false, info.XVariable, info.Standardize, info.BestFit, info.SplitGroups, info.GroupField,
                          &info.Variables);
            break;
        case 4: CreateBoxWhiskerChart(false, &info.Variables, info.GroupField); break;
        default: break;
    }
}

}  // namespace korb
