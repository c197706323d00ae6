/*
 * Builds a control chart for one variable and lets the user step through runs-rule violations on
 * it. Create Chart checks the selection, reads the variable either grouped by a field or in
 * fixed-size subgroups, computes the subgroup table into stats_ and a chart description, and
 * showChart turns that description into the ChartWidget chart_. Two-panel charts get a draggable
 * divider through the chart bar's mouse events. runsSeries_ points into chart_, so clearChart
 * resets it before deleting the widget. Calculate evaluates the rules from stats_ against that
 * series' mean into runs_, and the rule combo and Next/Prev move the bracket painted on the
 * series.
 */
#include "univariate/uUnivGrp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "charts/ChartPls.h"
#include "charts/ZelChartBar.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/rtl/RtlMath.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Registry.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions_Dialog.h"
#include "univariate/uCapWiz.h"
#include "univariate/uCapWizCalc.h"
#include "univariate/uUnivGrp_Chart.h"
#include "univariate/uScreenParts.h"

namespace korb {

namespace {

// Read once at construction and written once at destruction, under the value name
// kVariableBoxSize.
const char* const kUnivariateKey = "\\Software\\Brevandor Tech\\Korbinet\\Univariate";
// Always item 0 of the group combo, so every `currentIndex() > 0` test below means a real grouping
// field is chosen.
const char* const kNoGroup = "(none)";


// The violation mark of the rule list.
QIcon violationMark() {
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Antialiasing keeps the edge of the 10-pixel disc smooth, and the transparent fill lets the
    // combo show through the corners of the 12-pixel square.
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 0, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 10, 10);
    p.setPen(Qt::white);
    p.drawLine(6, 3, 6, 7);
    p.drawPoint(6, 9);
    return QIcon(pm);
}

}  // namespace

TfrmUnivariate::TVarParamsEditor& TfrmUnivariate::VarParamsEditor() {
    // One editor shared by every instance of the screen. It is tested for emptiness and then
    // called with the screen and the parameters; while nothing has assigned it, lblInfoClick does
    // nothing.
    static TVarParamsEditor editor;
    return editor;
}

TfrmUnivariate::TfrmUnivariate(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    setObjectName(QStringLiteral("frmUnivariate"));
    // The chart classes are registered before any chart can be built. buildForm must run before
    // readSettings, because readSettings resizes splitOptionsV and pnlVarSelect.
    RegisterChartPlsClasses();
    buildForm();
    readSettings();  // FormCreate
}

TfrmUnivariate::~TfrmUnivariate() {
    // The panel width is saved while the child widgets still exist; clearChart then deletes the
    // chart widget.
    writeSettings();  // FormDestroy
    clearChart();
}

void TfrmUnivariate::buildForm() {
    // Three bands stacked without margins: a fixed 98-pixel top panel split between variable
    // selection and options, the collapsible runs-rules panel, and the client panel, which takes
    // all remaining height for the chart bar and the chart.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* pnlUniTop = new QWidget(this);
    pnlUniTop->setObjectName(QStringLiteral("pnlUniTop"));
    pnlUniTop->setFixedHeight(98);
    auto* topLayout = new QHBoxLayout(pnlUniTop);
    topLayout->setContentsMargins(4, 2, 4, 2);
    splitOptionsV = new QSplitter(Qt::Horizontal, pnlUniTop);
    splitOptionsV->setObjectName(QStringLiteral("splitOptionsV"));
    topLayout->addWidget(splitOptionsV);

    pnlVarSelect = new QWidget(splitOptionsV);
    pnlVarSelect->setObjectName(QStringLiteral("pnlVarSelect"));
    auto* varLayout = new QVBoxLayout(pnlVarSelect);
    varLayout->setContentsMargins(2, 2, 2, 2);
    varLayout->addWidget(new QLabel(QStringLiteral("Select Variable:"), pnlVarSelect));
    cbxCUVariables = new QComboBox(pnlVarSelect);
    cbxCUVariables->setObjectName(QStringLiteral("cbxCUVariables"));
    varLayout->addWidget(cbxCUVariables);
    btnCUCreate = new QPushButton(QStringLiteral("&Create Chart"), pnlVarSelect);
    btnCUCreate->setObjectName(QStringLiteral("btnCUCreate"));
    varLayout->addWidget(btnCUCreate);
    lblInfo = new QLabel(QStringLiteral("Optional Parameters"), pnlVarSelect);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setStyleSheet(QStringLiteral("QLabel { color: blue; text-decoration: underline; }"));
    lblInfo->setCursor(Qt::PointingHandCursor);
    MakeKeyboardLink(*lblInfo);  // Tab reaches it; Space or Enter follows it
    connect(lblInfo, &QLabel::linkActivated, this, guardedSlot([this] { lblInfoClick(); }));
    // A mouse release on the label reaches lblInfoClick through eventFilter, and linkActivated is
    // a second route to the same handler.
    lblInfo->installEventFilter(this);
    varLayout->addWidget(lblInfo);
    varLayout->addStretch();

    auto* pnlOptions = new QWidget(splitOptionsV);
    pnlOptions->setObjectName(QStringLiteral("pnlOptions"));
    auto* optLayout = new QHBoxLayout(pnlOptions);
    optLayout->setContentsMargins(2, 2, 2, 2);
    auto* typeBox = new QVBoxLayout;
    typeBox->setSpacing(0);
    typeBox->addWidget(new QLabel(QStringLiteral("Select Chart Type:"), pnlOptions));
    auto* typeGrid = new QGridLayout;
    // Every chart-type radio gets the double-click filter and the same click slot, rbtnXBarRClick,
    // which enables the grouping controls that suit the checked type.
    auto radio = [&](QRadioButton*& b, const char* name, const char* text, int row, int col) {
        b = new QRadioButton(QString::fromLatin1(text), pnlOptions);
        b->setObjectName(QString::fromLatin1(name));
        b->installEventFilter(this);  // a double click creates the chart
        typeGrid->addWidget(b, row, col);
        connect(b, &QRadioButton::clicked, this, guardedSlot(this, &TfrmUnivariate::rbtnXBarRClick));
    };
    radio(rbtnXBarR, "rbtnXBarR", "X-bar - R chart", 0, 0);
    radio(rbtnXBarS, "rbtnXBarS", "X-bar - S chart", 1, 0);
    radio(rbtnIndividual, "rbtnIndividual", "Individuals chart", 2, 0);
    radio(rbtnMAMR, "rbtnMAMR", "MA/MR", 0, 1);
    radio(rbtnEWMA, "rbtnEWMA", "EWMA", 1, 1);
    radio(rbtnCUMSUM, "rbtnCUMSUM", "CUMSUM", 2, 1);
    rbtnCUMSUM->hide();  // built, not offered
    // The chart types are one group and the grouping options another: the arrow keys move and
    // tick within each, Tab stops at each group's ticked button. Without the groups the chart
    // types' panel would take in the grouping radios nested below it.
    auto* chartTypes = new QButtonGroup(this);
    for (QRadioButton* b : {rbtnXBarR, rbtnXBarS, rbtnIndividual, rbtnMAMR, rbtnEWMA, rbtnCUMSUM}) chartTypes->addButton(b);
    // X-bar R with group size checked matches what rbtnXBarRClick's first branch would set, so the
    // handler need not run here.
    rbtnXBarR->setChecked(true);
    typeBox->addLayout(typeGrid);
    typeBox->addStretch();
    optLayout->addLayout(typeBox);

    auto* groupBox = new QVBoxLayout;
    groupBox->setSpacing(0);
    groupBox->addWidget(new QLabel(QStringLiteral("Select Group Options:"), pnlOptions));
    auto* pnlUniGrouping = new QWidget(pnlOptions);
    pnlUniGrouping->setObjectName(QStringLiteral("pnlUniGrouping"));
    auto* grid = new QGridLayout(pnlUniGrouping);
    grid->setContentsMargins(0, 0, 0, 0);
    rbtnGroupSize = new QRadioButton(pnlUniGrouping);
    rbtnGroupSize->setObjectName(QStringLiteral("rbtnGroupSize"));
    rbtnGroupSize->setChecked(true);
    spedCUSubSize = new QSpinBox(pnlUniGrouping);
    spedCUSubSize->setObjectName(QStringLiteral("spedCUSubSize"));
    // 2 is the smallest subgroup; rbtnXBarRClick lowers the maximum to 25 for MA/MR and EWMA and
    // puts 200 back for the X-bar charts.
    spedCUSubSize->setRange(2, 200);
    spedCUSubSize->setValue(2);
    grid->addWidget(rbtnGroupSize, 0, 0);
    grid->addWidget(spedCUSubSize, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Subgroup Size"), pnlUniGrouping), 0, 2);
    rbtnGroupVar = new QRadioButton(pnlUniGrouping);
    rbtnGroupVar->setObjectName(QStringLiteral("rbtnGroupVar"));
    cmboxUniGroupVar = new QComboBox(pnlUniGrouping);
    cmboxUniGroupVar->setObjectName(QStringLiteral("cmboxUniGroupVar"));
    // Disabled because rbtnGroupSize starts checked; rbtnGroupSizeClick keeps the spin box and
    // this combo in opposite states from then on.
    cmboxUniGroupVar->setEnabled(false);
    grid->addWidget(rbtnGroupVar, 1, 0);
    auto* grouping = new QButtonGroup(this);
    grouping->addButton(rbtnGroupSize);
    grouping->addButton(rbtnGroupVar);
    grid->addWidget(cmboxUniGroupVar, 1, 1, 1, 2);
    cboxHistory = new QCheckBox(QStringLiteral("# Groups for History"), pnlUniGrouping);
    cboxHistory->setObjectName(QStringLiteral("cboxHistory"));
    spedHistory = new QSpinBox(pnlUniGrouping);
    spedHistory->setObjectName(QStringLiteral("spedHistory"));
    spedHistory->setRange(1, 200);
    spedHistory->setValue(10);
    grid->addWidget(cboxHistory, 2, 0, 1, 2);
    grid->addWidget(spedHistory, 2, 2);
    groupBox->addWidget(pnlUniGrouping);
    groupBox->addStretch();
    optLayout->addLayout(groupBox);
    btnCPWizard = new QPushButton(QStringLiteral("Capability Wizard"), pnlOptions);
    btnCPWizard->setObjectName(QStringLiteral("btnCPWizard"));
    optLayout->addWidget(btnCPWizard, 0, Qt::AlignTop);
    optLayout->addStretch();
    // Index 1 is the options pane, so extra width goes there and the variable pane keeps its
    // width.
    splitOptionsV->setStretchFactor(1, 1);
    root->addWidget(pnlUniTop);

    // The collapsible runs-rules panel.
    auto* pnlRunsrules = new QWidget(this);
    pnlRunsrules->setObjectName(QStringLiteral("pnlRunsrules"));
    auto* runsLayout = new QVBoxLayout(pnlRunsrules);
    runsLayout->setContentsMargins(2, 0, 2, 0);
    runsLayout->setSpacing(0);
    advpRunsRules = new QToolButton(pnlRunsrules);
    advpRunsRules->setObjectName(QStringLiteral("advpRunsRules"));
    advpRunsRules->setText(QStringLiteral("Runs Rules"));
    advpRunsRules->setCheckable(true);
    advpRunsRules->setChecked(false);
    advpRunsRules->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advpRunsRules->setArrowType(Qt::RightArrow);
    advpRunsRules->setAutoRaise(true);
    runsLayout->addWidget(advpRunsRules);
    pnlRunsBody = new QWidget(pnlRunsrules);
    auto* body = new QHBoxLayout(pnlRunsBody);
    body->setContentsMargins(4, 2, 4, 2);
    btnRunsCalc = new QPushButton(QStringLiteral("Calculate"), pnlRunsBody);
    btnRunsCalc->setObjectName(QStringLiteral("btnRunsCalc"));
    // Stays disabled until a built chart has a runs series (see the end of btnCUCreateClick).
    btnRunsCalc->setEnabled(false);
    body->addWidget(btnRunsCalc);
    body->addWidget(new QLabel(QStringLiteral("Run Rules:"), pnlRunsBody));
    cmboxRules = new QComboBox(pnlRunsBody);
    cmboxRules->setObjectName(QStringLiteral("cmboxRules"));
    for (const char* caption : kRunsRuleCaptions) cmboxRules->addItem(QString::fromLatin1(caption));
    // No rule is selected at first; cmboxRulesChange passes -1 to runs_.Select.
    cmboxRules->setCurrentIndex(-1);
    cmboxRules->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmboxRules->setMinimumContentsLength(30);
    // The combo and the worklog button are enabled only once Calculate has produced a result.
    cmboxRules->setEnabled(false);
    body->addWidget(cmboxRules, 1);
    btnRunsNext = new QPushButton(QStringLiteral("Next Run"), pnlRunsBody);
    btnRunsNext->setObjectName(QStringLiteral("btnRunsNext"));
    btnRunsPrev = new QPushButton(QStringLiteral("Prev Run"), pnlRunsBody);
    btnRunsPrev->setObjectName(QStringLiteral("btnRunsPrev"));
    btnRunsNext->setEnabled(false);
    btnRunsPrev->setEnabled(false);
    body->addWidget(btnRunsNext);
    body->addWidget(btnRunsPrev);
    spbtnRunsRulesWorklog = new QToolButton(pnlRunsBody);
    spbtnRunsRulesWorklog->setObjectName(QStringLiteral("spbtnRunsRulesWorklog"));
    spbtnRunsRulesWorklog->setText(QStringLiteral("Worklog"));
    spbtnRunsRulesWorklog->setToolTip(QStringLiteral("Copy to Worklog"));
    spbtnRunsRulesWorklog->setEnabled(false);
    body->addWidget(spbtnRunsRulesWorklog);
    // Shown and hidden by the toggle handler below.
    pnlRunsBody->setVisible(false);
    runsLayout->addWidget(pnlRunsBody);
    root->addWidget(pnlRunsrules);

    pnlUniClient = new QWidget(this);
    pnlUniClient->setObjectName(QStringLiteral("pnlUniClient"));
    auto* clientLayout = new QVBoxLayout(pnlUniClient);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    cbUni = new TChartBar(pnlUniClient);
    cbUni->setObjectName(QStringLiteral("cbUni"));
    cbUni->hide();  // until a chart exists
    clientLayout->addWidget(cbUni);
    // Stretch 1 gives the chart area all height the two upper bands do not use.
    root->addWidget(pnlUniClient, 1);

    connect(btnCUCreate, &QPushButton::clicked, this, guardedSlot(this, &TfrmUnivariate::btnCUCreateClick));
    connect(btnCPWizard, &QPushButton::clicked, this, guardedSlot(this, &TfrmUnivariate::btnCPWizardClick));
    connect(rbtnGroupSize, &QRadioButton::clicked, this, guardedSlot(this, &TfrmUnivariate::rbtnGroupSizeClick));
    connect(rbtnGroupVar, &QRadioButton::clicked, this, guardedSlot(this, &TfrmUnivariate::rbtnGroupSizeClick));
    // activated is emitted only by user choice, so setCurrentIndex calls in DataSetChanged and
    // cbxCUVariablesChange do not re-enter these handlers.
    connect(cmboxUniGroupVar, &QComboBox::activated, this, guardedSlot(this, &TfrmUnivariate::cmboxUniGroupVarChange));
    connect(cbxCUVariables, &QComboBox::activated, this, guardedSlot(this, &TfrmUnivariate::cbxCUVariablesChange));
    connect(btnRunsCalc, &QPushButton::clicked, this, guardedSlot(this, &TfrmUnivariate::btnRunsCalcClick));
    connect(cmboxRules, &QComboBox::activated, this, guardedSlot(this, &TfrmUnivariate::cmboxRulesChange));
    connect(btnRunsNext, &QPushButton::clicked, this, guardedSlot(this, &TfrmUnivariate::btnRunsNextClick));
    connect(btnRunsPrev, &QPushButton::clicked, this, guardedSlot(this, &TfrmUnivariate::btnRunsPrevClick));
    connect(spbtnRunsRulesWorklog, &QToolButton::clicked, this, guardedSlot(this, &TfrmUnivariate::spbtnRunsRulesWorklogClick));
    // Besides showing the body and turning the arrow, the toggle reapplies the selected rule
    // through advpRunsRulesEndCollapsExpand, which disables Prev and repaints the bracket.
    connect(advpRunsRules, &QToolButton::toggled, this, guardedSlot([this](bool open) {
        pnlRunsBody->setVisible(open);
        advpRunsRules->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        advpRunsRulesEndCollapsExpand();
    }));
}

void TfrmUnivariate::readSettings() {
    RegistryKey key(QString::fromLatin1(kUnivariateKey));
    // Without a saved value the splitter keeps its layout sizes. The second pane gets the rest of
    // the width, at least 1: a saved 250 in an 800-pixel splitter gives {250, 550}.
    if (key.valueExists(QString::fromLatin1(kVariableBoxSize))) {
        const int width = key.readInteger(QString::fromLatin1(kVariableBoxSize), 200);
        splitOptionsV->setSizes({width, std::max(1, splitOptionsV->width() - width)});
        pnlVarSelect->resize(width, pnlVarSelect->height());
    }
}

void TfrmUnivariate::writeSettings() {
    RegistryKey key(QString::fromLatin1(kUnivariateKey));
    // The width at destruction becomes the next instance's starting width.
    key.writeInteger(QString::fromLatin1(kVariableBoxSize), pnlVarSelect->width());
}

bool TfrmUnivariate::eventFilter(QObject* watched, QEvent* event) {
    // A double click on any chart-type radio ticks it, updates the grouping controls and builds
    // the chart; returning true keeps the radio from also handling the event.
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (QRadioButton* b : {rbtnXBarR, rbtnXBarS, rbtnIndividual, rbtnMAMR, rbtnEWMA, rbtnCUMSUM}) {
            if (watched == b) {
                // A command run from the event loop, not from a connected slot.
                guarded([&] {
                    b->setChecked(true);
                    rbtnXBarRClick();
                    btnCUCreateClick();
                });
                return true;
            }
        }
    }
    // A mouse release on the label opens the parameter editor; the event is consumed so it is not
    // handled twice.
    if (watched == lblInfo && event->type() == QEvent::MouseButtonRelease) {
        guarded([&] { lblInfoClick(); });
        return true;
    }

    return TKorbinetChildForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- lists and options

void TfrmUnivariate::DataSetChanged() {
    // The lists are rebuilt only when NeedsRefresh is set and a data set exists; the current texts
    // are kept first so the same entries can be selected again afterwards.
    if (NeedsRefresh && DataSet) {
        const QString variable = cbxCUVariables->currentText();
        const QString group = cmboxUniGroupVar->currentText();
        // The blockers keep both combos silent while they are cleared and refilled.
        const QSignalBlocker quietVars(cbxCUVariables), quietGroups(cmboxUniGroupVar);
        cbxCUVariables->clear();
        cmboxUniGroupVar->clear();
        cmboxUniGroupVar->addItem(QString::fromLatin1(kNoGroup));
        // The Active() test ends the loop at once for an inactive data set, leaving only "(none)"
        // in the group combo.
        for (int32_t i = 0; DataSet->Active() && i < DataSet->FieldCount(); ++i) {
            const TField& f = DataSet->Field(i);
            if (i == 0 || f.IsPseudo()) continue;  // the record number
            const TFieldType t = f.DataType();
            const QString name = q(f.FieldName());
            // Integer and date-time fields appear in both lists; float fields can only be charted
            // and string fields can only group.
            if (t == ftInteger || t == ftFloat || t == ftDateTime) cbxCUVariables->addItem(name);
            if (t == ftString || t == ftInteger || t == ftDateTime) cmboxUniGroupVar->addItem(name);
        }
        // MatchFixedString compares without case. If the old variable is gone, the index becomes
        // -1, and the check below then blanks the link.
        cbxCUVariables->setCurrentIndex(cbxCUVariables->findText(variable, Qt::MatchFixedString));
        const int g = cmboxUniGroupVar->findText(group, Qt::MatchFixedString);
        // Falls back to "(none)" when the old group field is gone or was "(none)".
        cmboxUniGroupVar->setCurrentIndex(g > 0 ? g : 0);
        NeedsRefresh = false;
    }
    // With no variable, the link loses its text, tooltip and keyboard focus.
    if (cbxCUVariables->currentIndex() < 0) {
        lblInfo->setText(QString());
        lblInfo->setFocusPolicy(Qt::NoFocus);  // no link without a variable
        lblInfo->setToolTip(QString());
    }
}

std::string TfrmUnivariate::SelectedVariable() const {
    // An empty string means no variable; every caller tests for that before using it.
    return cbxCUVariables->currentIndex() < 0 ? std::string() : toCp1252(cbxCUVariables->currentText());
}

void TfrmUnivariate::rbtnXBarRClick() {
    // X-bar charts allow both grouping modes with subgroups up to 200. MA/MR and EWMA force
    // fixed-size subgroups of at most 25. Individuals disables both grouping radios. Any other
    // type leaves them as they are. rbtnGroupSizeClick then brings the spin box and combo in line.
    if (rbtnXBarR->isChecked() || rbtnXBarS->isChecked()) {
        rbtnGroupSize->setEnabled(true);
        rbtnGroupVar->setEnabled(true);
        spedCUSubSize->setMaximum(200);
    } else if (rbtnMAMR->isChecked() || rbtnEWMA->isChecked()) {
        rbtnGroupSize->setEnabled(true);
        rbtnGroupVar->setEnabled(false);
        rbtnGroupSize->setChecked(true);
        spedCUSubSize->setMaximum(25);  // lowers a larger value to 25
    } else if (rbtnIndividual->isChecked()) {
        rbtnGroupSize->setEnabled(false);
        rbtnGroupVar->setEnabled(false);
    }
    rbtnGroupSizeClick();
}

void TfrmUnivariate::rbtnGroupSizeClick() {
    // The spin box and the combo are always enabled in opposite states, following rbtnGroupSize.
    spedCUSubSize->setEnabled(rbtnGroupSize->isChecked());
    cmboxUniGroupVar->setEnabled(!rbtnGroupSize->isChecked());
}

void TfrmUnivariate::cmboxUniGroupVarChange() {
    // Picking a real field switches to grouping by that field; picking "(none)" goes back to group
    // size.
    if (cmboxUniGroupVar->currentIndex() > 0)
        rbtnGroupVar->setChecked(true);
    else
        rbtnGroupSize->setChecked(true);
    rbtnGroupSizeClick();
}

void TfrmUnivariate::cbxCUVariablesChange() {
    // A variable cannot group itself: when the grouping field names the newly chosen variable,
    // ignoring case, grouping returns to "(none)" and group size.
    if (cmboxUniGroupVar->currentIndex() > 0 &&
        cmboxUniGroupVar->currentText().compare(cbxCUVariables->currentText(), Qt::CaseInsensitive) == 0) {
        rbtnGroupSize->setChecked(true);
        cmboxUniGroupVar->setCurrentIndex(0);
    }
    rbtnGroupSizeClick();
    refreshLinkCaption();
}

TUnivParams TfrmUnivariate::columnParams(const std::string& variable) const {
    TUnivParams p;
    // Without a data store, or when the column is not found, the TUnivParams defaults come back.
    if (!DataSet || !DataSet->DataStore()) return p;
    if (const TStatCol* col = DataSet->DataStore()->FindColumn(variable)) {
        p.Mean = col->Mean;
        p.StdDev = col->StdDev;
        p.LowerSpec = col->LowerSpec;
        p.UpperSpec = col->UpperSpec;
    }
    return p;
}

void TfrmUnivariate::refreshLinkCaption() {
    const std::string variable = SelectedVariable();
    // With no variable the old caption stays; DataSetChanged is what blanks it.
    if (variable.empty()) return;
    lblInfo->setText(q(VariableParamsCaption(columnParams(variable), RunFormatSettings())));
    lblInfo->setFocusPolicy(Qt::StrongFocus);
    lblInfo->setToolTip(QString::fromLatin1(kVariableParamsHint));
}

void TfrmUnivariate::lblInfoClick() {
    const std::string variable = SelectedVariable();
    TStatCol* col = DataSet && DataSet->DataStore() ? DataSet->DataStore()->FindColumn(variable) : nullptr;
    // Nothing happens without a matching column or an assigned editor; a false return from the
    // editor counts as cancel and leaves the column unchanged.
    if (!col || !VarParamsEditor()) return;
    TUnivParams p = columnParams(variable);
    if (!VarParamsEditor()(this, p)) return;
    // The edited values go back into the store's column, so later captions and charts read them
    // through columnParams.
    col->Mean = p.Mean;
    col->StdDev = p.StdDev;
    col->LowerSpec = p.LowerSpec;
    col->UpperSpec = p.UpperSpec;
    DataChanged(false);
    refreshLinkCaption();
}

TUnivSetup TfrmUnivariate::makeSetup(const std::string& variable) const {
    TUnivSetup s;
    s.Variable = variable;
    s.SubgroupSize = spedCUSubSize->value();
    // A history of 0 stands for the unchecked box.
    s.History = cboxHistory->isChecked() ? spedHistory->value() : 0;
    // Without Options these fields keep the TUnivSetup defaults.
    if (Options) {
        s.ShowZones = Options->ShowZones;
        s.ShowSpecs = Options->ShowSpecs;
        s.HighlightPts = Options->HighlightPts;
        s.WeightFactor = Options->WeightFactor;
        s.PercentMeanDiff = Options->PercentMeanDiff;
        s.AlphaLevel = Options->AlphaLevel;
        s.BetaLevel = Options->BetaLevel;
    }
    s.SeriesColor = TAppOptions::SeriesColor(0);
    s.Params = columnParams(variable);
    return s;
}

// The variable's values of the visible records in their current order, blanks included.
std::vector<double> TfrmUnivariate::recordValues(const std::string& variable) const {
    std::vector<double> values;
    TField* f = DataSet ? DataSet->FindField(variable) : nullptr;
    // Empty when the field is missing or the data set has no records.
    if (!f || DataSet->IsEmpty()) return values;
    values.reserve(size_t(DataSet->RecordCount()));
    // Controls are disabled and a bookmark is taken so walking the records leaves neither visible
    // movement nor a moved cursor; both are restored below.
    DataSet->DisableControls();
    const TBookmark here = DataSet->GetBookmark();
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
        values.push_back(f->IsNull() ? kParamUnset : f->AsFloat());
    DataSet->GotoBookmark(here);
    DataSet->EnableControls();
    return values;
}

// ---------------------------------------------------------------- Create Chart

void TfrmUnivariate::btnCUCreateClick() {
    if (BusyGuard::isBusy()) return;  // no re-entry through the event loop
    const bool xbar = rbtnXBarR->isChecked() || rbtnXBarS->isChecked();
    if (!xbar && !rbtnIndividual->isChecked() && !rbtnMAMR->isChecked() && !rbtnEWMA->isChecked() &&
        !rbtnCUMSUM->isChecked()) {
        prompter().showWarning(QStringLiteral("Please select a chart type."));
        return;
    }
    const std::string variable = SelectedVariable();
    if (variable.empty()) {
        prompter().showWarning(QStringLiteral("Please select a variable of interest."));
        return;
    }
    const bool grouped = rbtnGroupVar->isChecked();
    // Index 0 is "(none)", so grouping by variable needs a real field.
    if (grouped && cmboxUniGroupVar->currentIndex() <= 0) {
        prompter().showWarning(QStringLiteral("Please select a grouping variable or group size."));
        return;
    }

    // Reset before the build; showChart sets it again when the new chart has a runs series.
    runsSeries_ = nullptr;
    std::vector<std::string> vars{variable};
    TZelMatrix data, recordNumbers, groupIndex;
    std::vector<std::string> labels;
    const TFieldTypeSet numeric{ftInteger, ftFloat, ftDateTime};
    const std::string groupField = grouped ? toCp1252(cmboxUniGroupVar->currentText()) : std::string();
    // The grouped build also returns the group labels and each row's group number.
    if (grouped)
        BuildDataMatrixEx(vars, data, &recordNumbers, numeric, groupField, &labels, &groupIndex, false);
    else
        BuildDataMatrix(vars, data, &recordNumbers, numeric, false);
    // For every chart type there must be at least as many rows as the subgroup size: 4 rows with a
    // size of 5 shows the status text and leaves the previous chart in place, since clearChart has
    // not run yet.
    if (data.Rows() < spedCUSubSize->value()) {
        ShowStatus(QString::fromLatin1(kNotEnoughObservations));
        return;
    }
    ShowStatus(QString());

    BusyGuard busy;
    // Pending events are processed while the busy state is already set, before updates are
    // switched off for the rebuild.
    PumpMessages();
    pnlUniClient->setUpdatesEnabled(false);
    clearChart();
    // The main window's chart commands (Print Preview, Copy to Worklog) follow at once.
    if (Owner()) Owner()->ScreenStateChanged(this);

    TUnivSetup setup = makeSetup(variable);
    int lastPercent = -1;
    // The bar is updated only when the whole percentage changes: 0.123 and 0.124 both round to 12,
    // so the second call is skipped.
    setup.Progress = [this, &lastPercent](double f) {
        const int percent = clampToInt(roundHalfEven(f * 100), 0, 100);
        if (percent != lastPercent) SetProgress(f);
        lastPercent = percent;
    };
    std::vector<double> column(size_t(data.Rows()));
    // The chart builders take the matrix's single column as a plain vector of values.
    for (int32_t r = 0; r < data.Rows(); ++r) column[size_t(r)] = data.GetValue(r, 0);

    auto info = std::make_unique<TChartInfo>();
    info->GroupField = groupField;
    // Set only after showChart succeeds; the runs controls below are reset only then.
    bool built = false;
    guarded([&] {
        try {
            std::optional<TUnivChart> chart;
            if (xbar) {
                if (grouped) {
                    std::vector<int32_t> index(size_t(groupIndex.Rows()));
                    for (int32_t r = 0; r < groupIndex.Rows(); ++r)
                        index[size_t(r)] = clampToInt(groupIndex.GetValue(r, 0), -1, INT32_MAX, -1);
                    stats_ = ComputeSubgroupStats(column, index, int32_t(labels.size()), setup.History);
                } else {
                    // Fixed-size subgroups are cut from recordValues, blanks included, rather than
                    // from the matrix column.
                    stats_ = ComputeSubgroupStatsFixed(recordValues(variable), setup.SubgroupSize, setup.History);
                }
                // The labels are passed only when grouping, so ungrouped X-bar charts get none.
                chart = BuildShewhartChart(*stats_, rbtnXBarR->isChecked(), grouped ? &labels : nullptr, setup);
            } else if (rbtnIndividual->isChecked()) {
                TSubgroupStats table;
                chart = BuildIndividualsChart(column, setup, table);
                stats_ = std::move(table);
                // Only the Individuals chart gets record numbers: there, point i is matrix row i,
                // and PointHintFor uses it to move to that record.
                info->RecordNumbers = std::make_unique<TZelMatrix>(std::move(recordNumbers));
            } else if (rbtnMAMR->isChecked()) {
                chart = BuildMAMRChart(column, setup);
            } else if (rbtnEWMA->isChecked()) {
                chart = BuildEWMAChart(column, setup);
            } else {
                chart = BuildCUMSUMChart(column, setup);
            }
            // Set before showChart, which keeps the X-bar series whose titles begin with this
            // name.
            chartVariable_ = variable;
            showChart(*chart, std::move(info));
            if (!chart->Note.empty()) ShowStatus(q(chart->Note));
            built = true;
        } catch (const ENotEnoughObservations& e) {
            // A chart that cannot be built for want of data leaves a status text and built false.
            ShowStatus(exceptionMessage(e));  // a status text, no box
        }
    });
    // These steps run whether or not the chart was built, so the bar, the repainting and the busy
    // state are always restored.
    SetProgress(0);
    pnlUniClient->setUpdatesEnabled(true);
    busy.release();
    if (!built) return;

    // Calculate needs both stats_ and a runs series; charts without one keep it disabled.
    btnRunsCalc->setEnabled(runsSeries_ != nullptr);
    {
        const QSignalBlocker quiet(cmboxRules);
        // The old selection and the violation marks belong to the previous chart, so they are
        // cleared without emitting signals.
        cmboxRules->setCurrentIndex(-1);
        for (int r = 0; r < kRunsRuleCount; ++r) cmboxRules->setItemIcon(r, QIcon());
    }
    runs_.SetResult({});
    cmboxRules->setEnabled(false);
    spbtnRunsRulesWorklog->setEnabled(false);
    // With index -1 this disables Next and Prev and paints an empty bracket.
    cmboxRulesChange();
}

void TfrmUnivariate::clearChart() {
    // runsSeries_ points into the chart widget, so it is cleared before the widget is deleted; the
    // drag and hover state are reset with it.
    runsSeries_ = nullptr;
    dragging_ = false;
    handCursor_ = false;
    if (chart_) {
        delete chart_;
        chart_ = nullptr;
    }
}

void TfrmUnivariate::showChart(const TUnivChart& d, std::unique_ptr<TChartInfo> info) {
    auto* w = new kchart::ChartWidget(pnlUniClient);
    w->setObjectName(q(d.Name));
    w->hide();  // built hidden, shown at the end
    kchart::Chart& c = w->chart();
    // added is indexed like d.Series: added[i] is the chart series made from d.Series[i].
    const std::vector<kchart::Series*> added = FillUnivChart(c, d);
    ApplyChartDefaults(c, true);  // the options' chart colour and fonts
    for (int i = 0; i < c.customAxisCount(); ++i) ApplyAxisFonts(*c.customAxis(i));
    std::vector<kchart::Series*> candidates;
    const bool xbar = d.Type == TUnivChartType::XBarR || d.Type == TUnivChartType::XBarS;
    for (size_t i = 0; i < d.Series.size(); ++i) {
        // When the RunsSeries entry is not a TShewhartXBarSeries the cast gives null, and
        // Calculate stays disabled.
        if (int(i) == d.RunsSeries) runsSeries_ = dynamic_cast<TShewhartXBarSeries*>(added[i]);
        // The X-bar charts offer the data series only: those titled after the variable.
        if (!xbar || d.Series[i].Title.compare(0, chartVariable_.size(), chartVariable_) == 0)
            candidates.push_back(added[i]);
    }

    auto tool = std::make_unique<TSelectNearestTool>();
    StyleNearestTool(*tool);
    tool->SeriesList = candidates;
    tool->Info = std::move(info);
    // Hover text comes from PointHintFor, and anchors clicked in the hint go to HtmlLinkClick.
    tool->OnGetText = [this](TSelectNearestTool& t, QString& text) { text = PointHintFor(t.Series, t.NearestIndex, t); };
    tool->OnAnchorClicked = [this](TSelectNearestTool&, const QString& anchor) { HtmlLinkClick(anchor); };
    c.addTool(std::move(tool));

    const bool twoPanels = d.Panels.size() > 1;
    // The divider line is drawn after each paint, and only on charts with more than one panel.
    if (twoPanels) c.onAfterDraw = [this](kchart::DrawContext& dc) { drawDivider(dc.painter); };
    // The chart toolbar's chart mouse events drag the divider of the two-panel charts.
    cbUni->setPanel(w);
    if (twoPanels) {
        cbUni->OnChartMouseDown = [this](TCustomChartBar&, const kchart::ChartMouseEvent& e) { ChartMouseDown(e); };
        cbUni->OnChartMouseMove = [this](TCustomChartBar&, const kchart::ChartMouseEvent& e) { ChartMouseMove(e); };
        cbUni->OnChartMouseUp = [this](TCustomChartBar&, const kchart::ChartMouseEvent& e) { ChartMouseUp(e); };
    } else {
        // Cleared on one-panel charts so the handlers of an earlier two-panel chart cannot drag a
        // divider that no longer exists.
        cbUni->OnChartMouseDown = cbUni->OnChartMouseMove = cbUni->OnChartMouseUp = nullptr;
    }
    cbUni->show();
    // Only EWMA and Individuals charts refit their vertical axis after a zoom.
    if (d.Type == TUnivChartType::EWMA || d.Type == TUnivChartType::Individuals)
        connect(w, &kchart::ChartWidget::zoomed, this, guardedSlot(this, &TfrmUnivariate::ChartZoom));
    connect(w, &kchart::ChartWidget::doubleClicked, this,
            guardedSlot([this, w](const kchart::ChartMouseEvent&) { ChartDblClick(w); }));

    pnlUniClient->layout()->addWidget(w);
    chart_ = w;
    w->show();
    w->refresh();
    // The owner is told again now that chart_ is set, so its chart commands see the new chart.
    if (Owner()) Owner()->ScreenStateChanged(this);
}

// ---------------------------------------------------------------- chart handlers

QString TfrmUnivariate::PointHintFor(kchart::Series* series, int index, TSelectNearestTool& tool) {
    // A missing series or an index out of range gives an empty hint.
    if (!series || index < 0 || index >= series->count()) return {};
    TPointHintInput in;
    in.Value = series->yValue(index);
    if (auto* x = dynamic_cast<TShewhartXBarSeries*>(series)) {
        in.Kind = THintSeriesKind::XBar;
        in.Mean = x->MeanValue;
        in.StdDev = x->StdDevValue;
        in.PointSigma = x->StdDevValue;
        // The subgroup means carry a sigma per subgroup: point at X = i + 1 is row i.
        if (series == runsSeries_ && stats_ && chart_ && chart_->objectName() == QStringLiteral("TChartPlusXBar")) {
            // Example: the point at X = 3 takes its sigma from row 2 of stats_; rows outside the
            // table keep the series' standard deviation.
            const double row = series->xValue(index) - 1;
            if (row >= 0 && row < stats_->Count()) in.PointSigma = stats_->Get(int32_t(row), sgcSigma);
        }
    } else if (auto* xb = dynamic_cast<TXBarSeries*>(series)) {
        in.Kind = THintSeriesKind::XBar;
        in.Mean = xb->MeanValue;
        in.StdDev = in.PointSigma = xb->StdDevValue;
    } else if (auto* rs = dynamic_cast<TShewhartRSSeries*>(series)) {
        // Range and S series contribute only their centre line, and their Kind is set to
        // RangeStdDev.
        in.Kind = THintSeriesKind::RangeStdDev;
        in.Mean = rs->CenterValue;
    }
    const auto* info = dynamic_cast<const TChartInfo*>(tool.Info.get());
    // When the chart is grouped, the point's label is the group name.
    if (info && !info->GroupField.empty()) in.Group = toCp1252(series->label(index));
    if (info && info->RecordNumbers && index < info->RecordNumbers->Rows() && DataSet) {
        const int32_t recNo = clampToInt(info->RecordNumbers->GetValue(index, 0), 0, INT32_MAX);
        // The data set moves to the point's record so that the owner's watch list describes that
        // record.
        DataSet->GotoRecordNumber(recNo);
        if (Owner()) in.WatchText = Owner()->WatchListHtml();
    }
    TUnivSetup fmt;
    // The hint formats its value like the vertical axis of the series.
    if (const kchart::Axis* axis = series->vertAxisPtr()) fmt.ValueFormat = toCp1252(axis->valueFormat);
    return q(PointHintText(in, fmt));
}

// The border between the panels: the last row of the first series' panel, which its axis and
// points keep clear of.
int TfrmUnivariate::dividerPixel() const {
    // -1 means no divider: there is no chart, no series, or no vertical axis; callers test for a
    // negative value.
    if (!chart_ || chart_->chart().seriesCount() == 0) return -1;
    const kchart::Axis* a = chart_->chart().series(0)->vertAxisPtr();
    return a ? kchart::panelBand(chart_->chart(), *a).bottom() : -1;
}

void TfrmUnivariate::drawDivider(QPainter& p) {
    const int y = dividerPixel();
    if (y < 0) return;
    const QRect plot = chart_->chart().chartRect();
    p.save();
    // A flat cap makes the line end exactly at the plot's left and right edges.
    p.setPen(QPen(Qt::black, kchart::kPanelBorder, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(plot.left(), y, plot.right(), y);
    p.restore();
}

void TfrmUnivariate::ChartMouseMove(const kchart::ChartMouseEvent& e) {
    if (!chart_) return;
    kchart::Chart& c = chart_->chart();
    // Hovering within 3 pixels of the divider shows the hand and sets handCursor_, which
    // ChartMouseDown requires before a drag can start.
    if (!dragging_) {
        const int y = dividerPixel();
        handCursor_ = y >= 0 && std::abs(e.pos.y() - y) <= 3;
        if (handCursor_)
            chart_->setCursor(Qt::PointingHandCursor);
        else
            chart_->unsetCursor();
        return;
    }
    const QRect plot = c.chartRect();
    if (plot.height() <= 0 || c.seriesCount() == 0) return;
    // The mouse height as a whole percentage of the plot: with the plot top at 50, a height of 400
    // and the mouse at y 150, this gives 25, so the first panel ends at 25% and the next starts
    // there.
    const double p = std::clamp(roundHalfEven((e.pos.y() - plot.top()) * 100.0 / plot.height()), 0.0, 100.0);
    kchart::Axis* first = c.series(0)->vertAxisPtr();
    first->endPosition = p;
    for (int i = 1; i < c.seriesCount(); ++i) {
        // Only the first series whose axis differs from the first one is moved.
        if (kchart::Axis* other = c.series(i)->vertAxisPtr(); other && other != first) {
            other->startPosition = p;
            break;
        }
    }
    chart_->refresh();
}

void TfrmUnivariate::ChartMouseDown(const kchart::ChartMouseEvent&) {
    if (!chart_ || !handCursor_) return;
    dragging_ = true;
    chart_->cancelMouse();  // no zoom or pan for this press
}

// Releasing ends any drag; hovering is then checked again on the next move.
void TfrmUnivariate::ChartMouseUp(const kchart::ChartMouseEvent&) { dragging_ = false; }

void TfrmUnivariate::ChartZoom() {
    if (!chart_) return;
    kchart::Chart& c = chart_->chart();
    kchart::Axis& left = c.leftAxis();
    // With no series the left axis goes back to automatic scaling.
    if (c.seriesCount() == 0) {
        left.setAutomatic(true);
        return;
    }
    kchart::Series* s = c.series(0);
    TUnivAxisRange r;
    if (auto* e = dynamic_cast<TEWMASeries*>(s)) {
        // EWMA and Shewhart X-bar series are refitted from their data range and their control
        // values; any other series keeps the zoomed range.
        r = FitEwmaAxis(s->minYValue(), s->maxYValue(), e->MeanValue, e->StdDevValue, e->CoeffValue);
    } else if (auto* x = dynamic_cast<TShewhartXBarSeries*>(s)) {
        r = FitShewhartAxis(s->minYValue(), s->maxYValue(), x->LCL, x->UCL);
    } else {
        return;
    }
    left.setMinMax(r.Minimum, r.Maximum);
    chart_->refresh();
}

// ---------------------------------------------------------------- screen commands

void TfrmUnivariate::Print() { PrintPreview(); }

void TfrmUnivariate::PrintPreview() {
    // Print goes here too; nothing happens without a chart.
    if (chart_) PreviewChart(chart_->chart());
}

void TfrmUnivariate::AddToWorklog() {
    if (!chart_) return;
    kchart::Chart& c = chart_->chart();
    // The stream holds no handlers; they are detached while the page is made and then restored.
    auto afterDraw = std::move(c.onAfterDraw);
    c.onAfterDraw = nullptr;
    {
        const QSignalBlocker quiet(chart_);  // double click and zoom
        AddWorklogEntry("Univariate Chart", nullptr, &c, std::nullopt);
    }
    c.onAfterDraw = std::move(afterDraw);
}

// ---------------------------------------------------------------- runs rules

void TfrmUnivariate::btnRunsCalcClick() {
    {
        // The old selection is cleared silently first; without stats or a runs series the method
        // stops here with the combo left empty.
        const QSignalBlocker quiet(cmboxRules);
        cmboxRules->setCurrentIndex(-1);
    }
    if (!stats_ || !runsSeries_) return;
    // The runs points come from the subgroup table and are judged against the runs series' mean.
    runs_.SetResult(ComputeRunsRules(RunsPointsFromTable(*stats_), runsSeries_->MeanValue));
    const QIcon mark = violationMark();
    {
        const QSignalBlocker quiet(cmboxRules);
        // Each violated rule gets the mark and every other rule has its icon cleared; the combo
        // then moves to the first violated rule.
        for (int r = 0; r < kRunsRuleCount; ++r) cmboxRules->setItemIcon(r, runs_.Result().Violated(r) ? mark : QIcon());
        cmboxRules->setCurrentIndex(runs_.Result().FirstViolated());
    }
    // Applies that selection, then enables the combo and the worklog button for the new result.
    cmboxRulesChange();
    cmboxRules->setEnabled(true);
    spbtnRunsRulesWorklog->setEnabled(true);
}

void TfrmUnivariate::paintRunsBracket() {
    if (!runsSeries_) return;
    // The series draws the bracket from these two points of the current run.
    runsSeries_->StartingPoint = runs_.StartingPoint();
    runsSeries_->EndingPoint = runs_.EndingPoint();
    if (chart_) chart_->refresh();
}

void TfrmUnivariate::cmboxRulesChange() {
    runs_.Select(cmboxRules->currentIndex());
    btnRunsNext->setEnabled(runs_.NextEnabled());
    // Every new selection disables Prev; Next follows runs_.
    btnRunsPrev->setEnabled(false);
    paintRunsBracket();
}

void TfrmUnivariate::btnRunsNextClick() {
    runs_.Next();
    btnRunsNext->setEnabled(runs_.NextEnabled());
    btnRunsPrev->setEnabled(runs_.PrevEnabled());
    paintRunsBracket();
}

void TfrmUnivariate::btnRunsPrevClick() {
    runs_.Prev();
    btnRunsNext->setEnabled(runs_.NextEnabled());
    btnRunsPrev->setEnabled(runs_.PrevEnabled());
    paintRunsBracket();
}

// Expanding or collapsing the panel reapplies the current selection.
void TfrmUnivariate::advpRunsRulesEndCollapsExpand() { cmboxRulesChange(); }

void TfrmUnivariate::spbtnRunsRulesWorklogClick() {
    // Uses chartVariable_, the variable of the chart on screen, which may differ from the combo's
    // current choice.
    const std::vector<std::string> lines = RunsReportLines(chartVariable_, runs_.Result());
    AddWorklogEntry("Run Rules Analysis", &lines, nullptr, std::nullopt);
}

// ---------------------------------------------------------------- capability wizard

void TfrmUnivariate::btnCPWizardClick() {
    const std::string variable = SelectedVariable();
    if (variable.empty()) {
        prompter().showWarning(QStringLiteral("You must select a variable."));
        cbxCUVariables->setFocus();
        return;
    }
    std::vector<std::string> vars{variable};
    TZelMatrix data;
    // Record numbers are not needed here, so null is passed for them.
    BuildDataMatrix(vars, data, nullptr, TFieldTypeSet{ftInteger, ftFloat, ftDateTime}, false);
    std::vector<double> values(size_t(data.Rows()));
    for (int32_t r = 0; r < data.Rows(); ++r) values[size_t(r)] = data.GetValue(r, 0);
    // Sigma and mean are estimated with the current subgroup size; TooFew returns without a
    // message, while NotEnough shows the status text.
    const TCapEstimate e = EstimateCapability(values, spedCUSubSize->value());
    if (e.Status == TCapEstimateStatus::TooFew) return;
    if (e.Status == TCapEstimateStatus::NotEnough) {
        ShowStatus(QString::fromLatin1(kNotEnoughObservations));
        return;
    }
    const TUnivParams p = columnParams(variable);
    // The wizard gets the column's spec limits, upper first, together with the estimated sigma and
    // mean.
    TfrmCapWiz wizard(this, variable, p.UpperSpec, p.LowerSpec, e.Sigma, e.Mean);
    prompter().execDialog(wizard);
}

}  // namespace korb
