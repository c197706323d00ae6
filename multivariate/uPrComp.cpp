#include "multivariate/uPrComp.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "charts/ChkList.h"
#include "charts/SpinGraph.h"
#include "charts/ZelChartBar.h"
#include "charts/uSelNearTool.h"
#include "multivariate/uMapHVar.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Registry.h"
#include "platform/ui/StringGrid.h"
#include "shell/uCancel.h"
#include "shell/uDataDialogs.h"
#include "shell/uDualLst.h"
#include "shell/uHtmlFormat.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uScreenRegistry.h"
#include "shell/uVwPlot.h"

namespace korb {

namespace {

const char* const kPcaKey = "\\Software\\Brevandor Tech\\Korbinet\\PCA";
const char* const kVariableBoxSize = "Variable Box Size";
const char* const kNoColor = "(none)";
// The "% of Total" and "Cumm %" cells of component rows ($F0FBFF).
const QColor kCream(0xFF, 0xFB, 0xF0);


// The grid's texts as GridToHtml reads them.
class EigenGridSource : public THtmlGridSource {
public:
    explicit EigenGridSource(const std::vector<std::vector<std::string>>& texts) : texts_(texts) {}
    int rowCount() const override { return static_cast<int>(texts_.size()); }
    int columnCount() const override { return texts_.empty() ? 0 : static_cast<int>(texts_[0].size()); }
    int fixedRows() const override { return 1; }
    std::string cell(int column, int row) const override {
        return texts_[static_cast<size_t>(row)][static_cast<size_t>(column)];
    }

private:
    const std::vector<std::vector<std::string>>& texts_;
};

}  // namespace

void RegisterPrincipalCompScreen() {
    RegisterScreenClass<TfrmPrincipalComp>(QStringLiteral("TfrmPrincipalComp"));
}

TfrmPrincipalComp::TScoreExporter& TfrmPrincipalComp::ScoreExporter() {
    static std::function<void(QWidget*, TStatDataSet&)> exporter;
    return exporter;
}

TfrmPrincipalComp::TfrmPrincipalComp(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    setObjectName(QStringLiteral("frmPrincipalComp"));
    buildForm();
    readSettings();
    pgctrlPCA->setCurrentWidget(tsEigensystem);
    pgctrlOptions->setCurrentWidget(tsComponents);
}

TfrmPrincipalComp::~TfrmPrincipalComp() {
    HidePointHints();
    writeSettings();
}

void TfrmPrincipalComp::buildForm() {
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splitVarSelect"));
    root->addWidget(split);

    // The selected variables.
    pnlVarSelect = new QWidget(split);
    pnlVarSelect->setObjectName(QStringLiteral("pnlVarSelect"));
    auto* vars = new QVBoxLayout(pnlVarSelect);
    vars->setContentsMargins(4, 4, 4, 4);
    lblVariables = new QLabel(pnlVarSelect);
    lblVariables->setObjectName(QStringLiteral("lblVariables"));
    vars->addWidget(lblVariables);
    lbVariables = new QListWidget(pnlVarSelect);
    lbVariables->setObjectName(QStringLiteral("lbVariables"));
    lbVariables->setContextMenuPolicy(Qt::CustomContextMenu);
    vars->addWidget(lbVariables, 1);
    btnPCASelVariables = new QPushButton(QStringLiteral("Select Variables"), pnlVarSelect);
    btnPCASelVariables->setObjectName(QStringLiteral("btnPCASelVariables"));
    vars->addWidget(btnPCASelVariables);
    btnExecute = new QPushButton(QStringLiteral("Calculate"), pnlVarSelect);
    btnExecute->setObjectName(QStringLiteral("btnExecute"));
    vars->addWidget(btnExecute);
    split->addWidget(pnlVarSelect);

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({170, 600});

    // The options: components and the baseline.
    pgctrlOptions = new QTabWidget(right);
    pgctrlOptions->setObjectName(QStringLiteral("pgctrlOptions"));
    pgctrlOptions->setMaximumHeight(190);
    tsComponents = new QWidget;
    tsComponents->setObjectName(QStringLiteral("tsComponents"));
    auto* comp = new QGridLayout(tsComponents);
    comp->setContentsMargins(4, 4, 4, 4);
    comp->addWidget(new QLabel(QStringLiteral("Components:"), tsComponents), 0, 0, 1, 2);
    clbPCAList = new TCheckList(tsComponents);
    clbPCAList->setObjectName(QStringLiteral("clbPCAList"));
    comp->addWidget(clbPCAList, 1, 0, 3, 2);
    bbtnCheckAll = new QPushButton(QStringLiteral("Select All"), tsComponents);
    bbtnCheckAll->setObjectName(QStringLiteral("bbtnCheckAll"));
    bbtnUnCheckAll = new QPushButton(QStringLiteral("Unselect All"), tsComponents);
    bbtnUnCheckAll->setObjectName(QStringLiteral("bbtnUnCheckAll"));
    comp->addWidget(bbtnCheckAll, 4, 0);
    comp->addWidget(bbtnUnCheckAll, 4, 1);
    comp->addWidget(new QLabel(QStringLiteral("Color Variable:"), tsComponents), 0, 2, 1, 2);
    cmboxColorField = new QComboBox(tsComponents);
    cmboxColorField->setObjectName(QStringLiteral("cmboxColorField"));
    comp->addWidget(cmboxColorField, 1, 2, 1, 2);
    auto button = [&](QPushButton*& b, const char* name, const char* text, int row, int col) {
        b = new QPushButton(QString::fromLatin1(text), tsComponents);
        b->setObjectName(QString::fromLatin1(name));
        comp->addWidget(b, row, col);
    };
    button(bbtnPCACreatePlot, "bbtnPCACreatePlot", "3D &Plot", 2, 2);
    button(bbtnPCACreateGraph, "bbtnPCACreateGraph", "PCA Chart", 2, 3);
    button(bbtnContributions, "bbtnContributions", "&Contributions", 3, 2);
    button(bbtnSavePCA, "bbtnSavePCA", "Sa&ve", 3, 3);
    comp->setColumnStretch(0, 1);
    comp->setColumnStretch(1, 1);
    pgctrlOptions->addTab(tsComponents, QStringLiteral("Analyze Components"));

    tsBaseline = new QWidget;
    tsBaseline->setObjectName(QStringLiteral("tsBaseline"));
    auto* base = new QVBoxLayout(tsBaseline);
    base->setContentsMargins(4, 4, 4, 4);
    base->addWidget(new QLabel(QStringLiteral("Baseline File:"), tsBaseline));
    auto* fileRow = new QHBoxLayout;
    afneBaseline = new QLineEdit(tsBaseline);
    afneBaseline->setObjectName(QStringLiteral("afneBaseline"));
    afneBaseline->setReadOnly(true);
    afneBaselineButton = new QToolButton(tsBaseline);
    afneBaselineButton->setObjectName(QStringLiteral("afneBaselineButton"));
    afneBaselineButton->setText(QStringLiteral("..."));
    fileRow->addWidget(afneBaseline, 1);
    fileRow->addWidget(afneBaselineButton);
    base->addLayout(fileRow);
    lblClearBaseline = NewLinkLabel(tsBaseline, "lblClearBaseline", "Stop using this file as the baseline");
    lblMapHistory = NewLinkLabel(tsBaseline, "lblMapHistory", "Map variables to current data set");
    base->addWidget(lblClearBaseline);
    base->addWidget(lblMapHistory);
    base->addStretch();
    setBaselineLinks(false);
    pgctrlOptions->addTab(tsBaseline, QString::fromUtf8("Use T\u00B2 Baseline"));
    rightLayout->addWidget(pgctrlOptions);

    // The results.
    pgctrlPCA = new QTabWidget(right);
    pgctrlPCA->setObjectName(QStringLiteral("pgctrlPCA"));
    tsEigensystem = new QWidget;
    tsEigensystem->setObjectName(QStringLiteral("tsEigensystem"));
    auto* eig = new QVBoxLayout(tsEigensystem);
    eig->setContentsMargins(0, 0, 0, 0);
    sgrdPCAEigen = new StringGrid(tsEigensystem);
    sgrdPCAEigen->setObjectName(QStringLiteral("sgrdPCAEigen"));
    sgrdPCAEigen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgrdPCAEigen->hide();
    eig->addWidget(sgrdPCAEigen);
    pgctrlPCA->addTab(tsEigensystem, QStringLiteral("Eigenvalues and Eigenvectors"));

    tsPlot = new QWidget;
    tsPlot->setObjectName(QStringLiteral("tsPlot"));
    auto* plotLayout = new QVBoxLayout(tsPlot);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    pgctrlPCA->addTab(tsPlot, QStringLiteral("PCA Plot"));

    auto chartPage = [&](QWidget*& page, const char* pageName, const char* caption, TChartBar*& bar,
                         const char* barName, kchart::ChartWidget*& chart, const char* chartName) {
        page = new QWidget;
        page->setObjectName(QString::fromLatin1(pageName));
        chart = AddChartUnderBar(*page, bar, barName, chartName);
        pgctrlPCA->addTab(page, QString::fromLatin1(caption));
    };
    chartPage(tsContrib, "tsContrib", "Contribution Chart", cbContributions, "cbContributions", ctContributions,
              "ctContributions");
    chartPage(tsGraph, "tsGraph", "Graph", cbPCAChart, "cbPCAChart", ctPCAChart, "ctPCAChart");
    setupChartPage(ctContributions, QStringLiteral("Principal Component Contributions"));
    ctContributions->chart().leftAxis().increment = 0.1;
    setupChartPage(ctPCAChart, QStringLiteral("Principal Component Chart"));
    ctPCAChart->chart().bottomAxis().labelStyle = kchart::AxisLabelStyle::Value;
    connect(ctPCAChart, &kchart::ChartWidget::doubleClicked, this,
            guardedSlot([this](const kchart::ChartMouseEvent&) { ChartDblClick(ctPCAChart); }));

    tsAnalysis = new QWidget;
    tsAnalysis->setObjectName(QStringLiteral("tsAnalysis"));
    auto* analysis = new QVBoxLayout(tsAnalysis);
    analysis->setContentsMargins(0, 0, 0, 0);
    htmlResults = new HtmlViewer(tsAnalysis);
    htmlResults->setObjectName(QStringLiteral("htmlResults"));
    htmlResults->setFont(QFont(QStringLiteral("Arial"), 10));
    analysis->addWidget(htmlResults);
    pgctrlPCA->addTab(tsAnalysis, QStringLiteral("Analysis"));
    for (QWidget* page : {tsPlot, tsContrib, tsGraph}) hideResultTab(page);
    rightLayout->addWidget(pgctrlPCA, 1);

    // Menus.
    pmenuVarGroups = new QMenu(this);
    pmenuVarGroups->setObjectName(QStringLiteral("pmenuVarGroups"));
    pmenuVarGroups->addAction(QStringLiteral("Select Variables by Group"), this,
                              guardedSlot(this, &TfrmPrincipalComp::selectVariablesByGroup));
    QAction* create = pmenuVarGroups->addAction(QStringLiteral("Create Variable Group"), this,
                                                guardedSlot(this, &TfrmPrincipalComp::createVariableGroup));
    create->setStatusTip(QStringLiteral("Create a new variable group based on the list of selected variables"));
    pmenuVarGroups->addSeparator();
    connect(pmenuVarGroups, &QMenu::aboutToShow, this, guardedSlot([this] {
        // The main window's "Variable Groups..." joins the menu once it can be found.
        if (pmenuVarGroups->actions().size() > 3) return;
        if (QAction* groups = window()->findChild<QAction*>(QStringLiteral("actDataVarGroups")))
            pmenuVarGroups->addAction(groups);
    }));

    pmenuSpinPopup = NewSpinPopupMenu(this, [this]() -> QWidget* { return SpinGraph(); });

    // Signals.
    connect(lbVariables, &QWidget::customContextMenuRequested, this,
            guardedSlot([this](const QPoint& p) { pmenuVarGroups->popup(lbVariables->mapToGlobal(p)); }));
    connect(btnPCASelVariables, &QPushButton::clicked, this, guardedSlot(this, &TfrmPrincipalComp::btnPCASelVariablesClick));
    connect(btnExecute, &QPushButton::clicked, this, guardedSlot(this, &TfrmPrincipalComp::btnExecuteClick));
    connect(bbtnCheckAll, &QPushButton::clicked, this, guardedSlot([this] { checkAll(true); }));
    connect(bbtnUnCheckAll, &QPushButton::clicked, this, guardedSlot([this] { checkAll(false); }));
    connect(bbtnPCACreatePlot, &QPushButton::clicked, this, guardedSlot(this, &TfrmPrincipalComp::bbtnPCACreatePlotClick));
    connect(bbtnPCACreateGraph, &QPushButton::clicked, this, guardedSlot(this, &TfrmPrincipalComp::bbtnPCACreateGraphClick));
    connect(bbtnContributions, &QPushButton::clicked, this, guardedSlot(this, &TfrmPrincipalComp::bbtnContributionsClick));
    connect(bbtnSavePCA, &QPushButton::clicked, this, guardedSlot(this, &TfrmPrincipalComp::bbtnSavePCAClick));
    connect(afneBaselineButton, &QToolButton::clicked, this, guardedSlot(this, &TfrmPrincipalComp::chooseBaselineFile));
    connect(lblClearBaseline, &QLabel::linkActivated, this, guardedSlot([this] { lblClearBaselineClick(); }));
    connect(lblMapHistory, &QLabel::linkActivated, this, guardedSlot([this] { lblMapHistoryClick(); }));
    connect(sgrdPCAEigen, &QTableWidget::cellClicked, this, guardedSlot(this, &TfrmPrincipalComp::sgrdPCAEigenClickCell));
    connect(sgrdPCAEigen, &QTableWidget::cellDoubleClicked, this,
            guardedSlot([this](int row, int) { sgrdPCAEigenDblClick(row); }));
    connect(sgrdPCAEigen, &QTableWidget::cellPressed, this, guardedSlot([this](int row, int column) {
        // A press in a fixed column of a component row makes that row current.
        if (column < 2 && row >= 1)
            sgrdPCAEigen->setCurrentCell(row, std::max(2, sgrdPCAEigen->currentColumn()));
    }));
    connect(pgctrlPCA, &QTabWidget::currentChanged, this, guardedSlot(this, &TfrmPrincipalComp::pgctrlPCAChange));
}

void TfrmPrincipalComp::setupChartPage(kchart::ChartWidget* w, const QString& title) {
    kchart::Chart& c = w->chart();
    c.title.lines = QStringList{title};
    c.view.view3D = false;
    c.zoomAllowed = false;
    c.maxPointsPerPage = 0;
}

void TfrmPrincipalComp::readSettings() {
    RegistryKey key(QString::fromLatin1(kPcaKey));
    if (key.valueExists(QString::fromLatin1(kVariableBoxSize))) {
        const int width = key.readInteger(QString::fromLatin1(kVariableBoxSize), 170);
        if (auto* split = findChild<QSplitter*>(QStringLiteral("splitVarSelect")))
            split->setSizes({width, std::max(1, split->width() - width)});
        pnlVarSelect->resize(width, pnlVarSelect->height());
    }
}

void TfrmPrincipalComp::writeSettings() {
    RegistryKey key(QString::fromLatin1(kPcaKey));
    key.writeInteger(QString::fromLatin1(kVariableBoxSize), pnlVarSelect->width());
}

// ---------------------------------------------------------------- helpers

FormatSettings TfrmPrincipalComp::settings() const {
    return DataSet && DataSet->DataStore() ? DataSet->DataStore()->Settings : FormatSettings::english();
}

int32_t TfrmPrincipalComp::eigenSource() const {
    return Options && Options->EigenSource == esCovariance ? esCovariance : esCorrelation;
}

std::vector<std::string> TfrmPrincipalComp::fieldsOfTypes(std::initializer_list<TFieldType> types) const {
    std::vector<std::string> names;
    if (!DataSet || !DataSet->Active()) return names;
    for (int32_t i = DataSet->ShowRecordNumber() ? 1 : 0; i < DataSet->FieldCount(); ++i) {
        const TField& f = DataSet->Field(i);
        if (std::find(types.begin(), types.end(), f.DataType()) != types.end()) names.push_back(f.FieldName());
    }
    return names;
}

std::vector<std::string> TfrmPrincipalComp::analysisFields() const {
    return fieldsOfTypes({ftInteger, ftFloat, ftDateTime});
}

std::vector<std::string> TfrmPrincipalComp::SelectedVariables() const {
    std::vector<std::string> names;
    for (int i = 0; i < lbVariables->count(); ++i) names.push_back(toCp1252(lbVariables->item(i)->text()));
    return names;
}

std::vector<int> TfrmPrincipalComp::checkedComponents() const {
    std::vector<int> rows;
    for (int i = 0; i < clbPCAList->count(); ++i)
        if (clbPCAList->isChecked(i)) rows.push_back(i);
    return rows;
}

void TfrmPrincipalComp::hideResultTab(QWidget* page) { pgctrlPCA->setTabVisible(pgctrlPCA->indexOf(page), false); }

void TfrmPrincipalComp::showResultTab(QWidget* page) {
    pgctrlPCA->setTabVisible(pgctrlPCA->indexOf(page), true);
    pgctrlPCA->setCurrentWidget(page);
}

bool TfrmPrincipalComp::resultTabVisible(QWidget* page) const {
    return pgctrlPCA->isTabVisible(pgctrlPCA->indexOf(page));
}

void TfrmPrincipalComp::setBaselineLinks(bool enabled) {
    lblClearBaseline->setEnabled(enabled);
    lblMapHistory->setEnabled(enabled);
}

void TfrmPrincipalComp::updateCountLabel() {
    lblVariables->setText(QStringLiteral("Selected Variables (Count=%1):").arg(lbVariables->count()));
}

// ---------------------------------------------------------------- lists

void TfrmPrincipalComp::DataSetChanged() {
    if (NeedsRefresh) {
        NeedsRefresh = false;
        refreshLists();
    }
    updateCountLabel();
    if (!isHidden())
        ShowExtendedMessage(eigenSource() == esCovariance ? QStringLiteral("Variance/Covariance matrix  ")
                                                          : QStringLiteral("Correlation matrix  "));
}

void TfrmPrincipalComp::refreshLists() {
    const std::vector<std::string> offered = analysisFields();
    if (lbVariables->count() > 0) {
        for (int i = lbVariables->count() - 1; i >= 0; --i)
            if (std::find(offered.begin(), offered.end(), toCp1252(lbVariables->item(i)->text())) == offered.end())
                delete lbVariables->takeItem(i);
    } else {
        for (const std::string& name : offered) lbVariables->addItem(q(name));
    }
    const QString remembered = cmboxColorField->currentText();
    cmboxColorField->clear();
    cmboxColorField->addItem(QString::fromLatin1(kNoColor));
    for (const std::string& name : fieldsOfTypes({ftString, ftInteger, ftDateTime})) cmboxColorField->addItem(q(name));
    const int index = cmboxColorField->findText(remembered);
    cmboxColorField->setCurrentIndex(index >= 0 ? index : 0);
}

void TfrmPrincipalComp::btnPCASelVariablesClick() {
    QStringList selected, unselected, order;
    for (const std::string& name : SelectedVariables()) selected << q(name);
    if (!baseline_) {
        for (const std::string& name : analysisFields()) {
            order << q(name);
            if (!selected.contains(q(name))) unselected << q(name);
        }
    } else {
        for (const std::string& name : baseline_->MatchingNames) {
            if (name.empty()) continue;
            order << q(name);
            if (!selected.contains(q(name))) unselected << q(name);
        }
    }
    if (RunDualList(this, {}, {}, {}, unselected, selected, order, Owner())) {
        lbVariables->clear();
        lbVariables->addItems(selected);
        if (!baseline_) {
            ClearResults();
        } else {
            resetResultPages();
            if (lbVariables->count() > 0) ComputeComponents();
        }
    }
    updateCountLabel();
}

void TfrmPrincipalComp::selectVariablesByGroup() {
    if (!Owner()) return;
    std::vector<std::string> chosen = SelectedVariables();
    if (SelectVariableGroup(*Owner(), analysisFields(), chosen)) {
        lbVariables->clear();
        for (const std::string& name : chosen) lbVariables->addItem(q(name));
    }
    updateCountLabel();
}

void TfrmPrincipalComp::createVariableGroup() {
    if (Owner()) CreateVariableGroupFrom(*Owner(), SelectedVariables());
}

void TfrmPrincipalComp::checkAll(bool check) {
    clbPCAList->SetAllChecked(check);
}

// ---------------------------------------------------------------- computation

void TfrmPrincipalComp::ClearResults() {
    clbPCAList->clear();
    eigen_.reset();
    baseline_.reset();
    gridTexts_.clear();
    sgrdPCAEigen->setDimensions(0, 0);
    sgrdPCAEigen->hide();
    for (QWidget* page : {tsContrib, tsPlot, tsGraph}) hideResultTab(page);
    pgctrlPCA->setCurrentWidget(tsEigensystem);
}

// The component list cleared and the result pages reset, the baseline kept.
void TfrmPrincipalComp::resetResultPages() {
    clbPCAList->clear();
    sgrdPCAEigen->hide();
    for (QWidget* page : {tsContrib, tsPlot}) hideResultTab(page);
    pgctrlPCA->setCurrentIndex(0);
}

void TfrmPrincipalComp::btnExecuteClick() {
    BusyGuard busy;
    struct ChartDefaults {
        TfrmPrincipalComp& s;
        ~ChartDefaults() {
            for (kchart::ChartWidget* w : {s.ctContributions, s.ctPCAChart}) {
                ApplyChartDefaults(w->chart(), true);
                w->refresh();
            }
        }
    } defaults{*this};
    ClearResults();
    afneBaseline->clear();
    setBaselineLinks(false);
    ComputeComponents();
}

void TfrmPrincipalComp::ComputeComponents() {
    std::vector<std::string> names = SelectedVariables();
    if (names.size() < 2) {
        ShowStatus(QStringLiteral("At least 2 variables must be selected."));
        sgrdPCAEigen->hide();
        return;
    }
    eigen_.reset();
    const int32_t source = eigenSource();
    TZelMatrix m;
    const bool built = guarded(
        [&] {
            if (!baseline_) {
                TZelMatrix x;
                std::vector<std::string> variables = names;
                BuildDataMatrix(variables, x, nullptr, {ftInteger, ftFloat, ftDateTime}, false);
                m = ComponentMatrixFromData(x, names, source);
            } else {
                m = ComponentMatrixFromBaseline(*baseline_, names, source);
            }
        },
        exceptionMessage);
    if (!built) {
        sgrdPCAEigen->hide();
        return;
    }
    PumpMessages();
    const bool solved = guarded([&] { eigen_ = m.Eigen(); },
                                [](const std::exception&) { return QStringLiteral("Error calculating Eigenvalues."); });
    if (!solved) {
        eigen_.reset();
        sgrdPCAEigen->hide();
        return;
    }
    const FormatSettings fs = settings();
    fillGrid(*eigen_);
    clbPCAList->clear();
    for (int32_t k = 0; k < eigen_->Cols(); ++k)
        clbPCAList->addItem(q(ComponentListText(k + 1, eigen_->GetValue(0, k), fs)));
    report_ = WriteEigenReport(*eigen_, names, fs);
    reportBody_.assign(report_.begin() + 1, report_.end() - 1);  // the page without head and foot
    htmlResults->setLines(report_);
    sgrdPCAEigen->show();
}

void TfrmPrincipalComp::fillGrid(const TZelMatrix& eigen) {
    gridTexts_ = EigenGridTexts(eigen, SelectedVariables(), settings());
    const int rows = static_cast<int>(gridTexts_.size());
    const int cols = rows ? static_cast<int>(gridTexts_[0].size()) : 0;
    sgrdPCAEigen->setDimensions(cols, rows);
    sgrdPCAEigen->setFixed(2, 1);
    sgrdPCAEigen->setColumnWidth(0, 20);
    const QColor window = colorToQColor(clWindow);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            sgrdPCAEigen->setCell(c, r, q(gridTexts_[static_cast<size_t>(r)][static_cast<size_t>(c)]));
            QTableWidgetItem* it = sgrdPCAEigen->item(r, c);
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            it->setTextAlignment((r == 0 || c == 0) ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter));
            it->setBackground((r > 0 && (c == 2 || c == 3)) ? kCream : window);
        }
    for (int c = 1; c < cols; ++c) sgrdPCAEigen->resizeColumnToContents(c);
}

void TfrmPrincipalComp::sgrdPCAEigenClickCell(int row, int) {
    if (row < 0) return;
    ShowStatus(q(EigenRowStatus(gridTexts_, static_cast<size_t>(row), settings())));
}

void TfrmPrincipalComp::sgrdPCAEigenDblClick(int row) {
    if (row >= 1 && row <= clbPCAList->count()) clbPCAList->setChecked(row - 1, true);
}

// ---------------------------------------------------------------- baseline

void TfrmPrincipalComp::chooseBaselineFile() {
    FileDialogRequest request;
    request.title = QStringLiteral("Open");
    request.filter = QStringLiteral("Korbinet Parameter Files (*.kpf)|*.kpf");
    request.fileName = afneBaseline->text();
    const FileDialogResult r = prompter().openFile(request);
    if (r.accepted) afneBaselineChange(r.fileName);
}

void TfrmPrincipalComp::afneBaselineChange(const QString& fileName) {
    if (fileName.isEmpty()) return;
    auto loaded = std::make_unique<TMvBaseline>();
    const bool read = guarded([&] { loaded->LoadFromFile(QFile::encodeName(fileName).toStdString()); },
                              [](const std::exception& e) {
                                  return QStringLiteral("Error (") + exceptionMessage(e) + QStringLiteral(") loading file.");
                              });
    if (!read) return;
    ClearResults();
    baseline_ = std::move(loaded);
    afneBaseline->setText(fileName);
    setBaselineLinks(true);
    // MapEqualNames: a variable named as a field (ignoring case) is matched with that field.
    if (DataSet && DataSet->Active())
        for (size_t i = 0; i < baseline_->VariableNames.size(); ++i)
            for (int32_t f = DataSet->ShowRecordNumber() ? 1 : 0; f < DataSet->FieldCount(); ++f)
                if (SameText(DataSet->Field(f).FieldName(), baseline_->VariableNames[i])) {
                    baseline_->MatchingNames[i] = DataSet->Field(f).FieldName();
                    break;
                }
    lbVariables->clear();
    for (const std::string& name : baseline_->MatchingNames)
        if (!name.empty()) lbVariables->addItem(q(name));
    updateCountLabel();
    if (lbVariables->count() > 0) ComputeComponents();
}

void TfrmPrincipalComp::lblClearBaselineClick() {
    baseline_.reset();
    ClearResults();
    afneBaseline->clear();
    setBaselineLinks(false);
}

void TfrmPrincipalComp::lblMapHistoryClick() {
    if (!baseline_) return;
    if (!MapBaselineVariables(this, fieldsOfTypes({ftInteger, ftFloat}), *baseline_)) return;
    lbVariables->clear();
    for (const std::string& name : baseline_->MatchingNames)
        if (!name.empty()) lbVariables->addItem(q(name));
    updateCountLabel();
    resetResultPages();
    if (lbVariables->count() > 0) ComputeComponents();
}

// ---------------------------------------------------------------- print, preview, worklog

bool TfrmPrincipalComp::CanPrint() {
    QWidget* page = pgctrlPCA->currentWidget();
    if (page == tsEigensystem) return !sgrdPCAEigen->isHidden();
    if (page == tsPlot) return SpinGraph() != nullptr;
    if (page == tsContrib) return true;
    if (page == tsGraph) return false;
    return !htmlResults->isEmpty();
}

void TfrmPrincipalComp::Print() {
    QWidget* page = pgctrlPCA->currentWidget();
    if (page == tsEigensystem) {
        QPrinter& printer = appPrinter();
        if (prompter().printDialog(printer, {1, 9999}).accepted) sgrdPCAEigen->print(printer);
    } else if (page == tsPlot) {
        for (TSpinGraph* g : tsPlot->findChildren<TSpinGraph*>()) PrintSpinGraph(g, this);
    } else if (page == tsContrib) {
        PreviewChart(ctContributions->chart());
    } else if (page == tsAnalysis) {
        PrintHtml(htmlResults);
    }
}

bool TfrmPrincipalComp::CanPrintPreview() {
    QWidget* page = pgctrlPCA->currentWidget();
    if (page == tsEigensystem) return !sgrdPCAEigen->isHidden();
    if (page == tsContrib) return true;
    if (page == tsAnalysis) return !htmlResults->isEmpty();
    return false;
}

void TfrmPrincipalComp::PrintPreview() {
    QWidget* page = pgctrlPCA->currentWidget();
    if (page == tsEigensystem) PreviewGrid(sgrdPCAEigen);
    else if (page == tsContrib) PreviewChart(ctContributions->chart());
    else if (page == tsAnalysis) PreviewHtml(htmlResults);
}

void TfrmPrincipalComp::AddToWorklog() {
    // The report's body lines are kept apart, so the page does not depend on the header's length.
    std::vector<std::string> lines{HtmlHeader(), HtmlH1("Eigenvalues and Eigenvectors")};
    GridToHtml(EigenGridSource(gridTexts_), lines);
    if (report_.empty()) {
        lines.push_back(HtmlFooter());
    } else {
        lines.insert(lines.end(), reportBody_.begin(), reportBody_.end());
        lines.push_back(HtmlFooter());
    }
    std::optional<std::vector<uint8_t>> spin;
    if (resultTabVisible(tsPlot))
        if (TSpinGraph* g = SpinGraph()) {
            MemoryStream out;
            g->SaveToStream(out);
            spin = out.bytes();
        }
    const kchart::Chart* chart = resultTabVisible(tsContrib) ? &ctContributions->chart() : nullptr;
    AddWorklogEntry("Principal Components", &lines, chart, spin);
}

}  // namespace korb
