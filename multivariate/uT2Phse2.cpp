#include "multivariate/uT2Phse2.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>

#include "charts/ChartPls.h"
#include "charts/ZelChartBar.h"
#include "multivariate/uDcmpWiz.h"
#include "multivariate/uMapHVar.h"
#include "multivariate/uVwHist.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uCancel.h"
#include "shell/uDataDialogs.h"
#include "shell/uDualLst.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uScreenRegistry.h"

namespace korb {

namespace {

QString q(const std::string& cp1252) { return fromCp1252(cp1252); }

const QString kNone = QStringLiteral("(none)");
const char* const kNotValid =
    "The selected Historical Parameter file is not valid for the current data set. Select a new file or map the "
    "data variables to those in the Historical Parameter file.";
const char* const kMustSelect = "A Historical Parameter file must be selected before the T\xB2 can be displayed.";

QLabel* linkLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(QStringLiteral("<a href=\"#\">") + text.toHtmlEscaped() + QStringLiteral("</a>"), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::RichText);
    return l;
}

kchart::Series* seriesOfClass(const kchart::Chart& c, const QString& className) {
    for (int i = 0; i < c.seriesCount(); ++i)
        if (c.series(i)->className() == className) return c.series(i);
    return nullptr;
}

QString fixed94(double v, const FormatSettings& fs) { return q(FloatToStrF(v, FloatFormat::Fixed, 9, 4, fs)); }

}  // namespace

void RegisterT2Phase2Screen() { RegisterScreenClass<TfrmT2Phase2>(QStringLiteral("TfrmT2Phase2")); }

TfrmT2Phase2::TDataExporter& TfrmT2Phase2::DataExporter() {
    static TDataExporter exporter;
    return exporter;
}

TfrmT2Phase2::TfrmT2Phase2(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    setObjectName(QStringLiteral("frmT2Phase2"));
    buildForm();
    kchart::Chart& c = chT2EValues->chart();
    ApplyChartDefaults(c, true);
    c.title.lines = QStringList{QStringLiteral("T\u00B2 Chart for Observations")};
    c.legend.visible = false;
    c.view.view3D = false;
    c.zoomAllowed = false;
    c.panning = kchart::PanningMode::Horizontal;
    c.maxPointsPerPage = 0;
    updateActions();
}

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
    auto* fileRow = new QHBoxLayout;
    afneBaseline = new QLineEdit(top);
    afneBaseline->setObjectName(QStringLiteral("afneBaseline"));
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
    lblBatchVar->setObjectName(QStringLiteral("lblBatchVar"));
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
    lblT2EDecompose = linkLabel(top, "lblT2EDecompose", QStringLiteral("Signal Decomposition Wizard"));
    actions->addWidget(bbtnT2EDecompose, 0, 0);
    actions->addWidget(lblT2EDecompose, 0, 1);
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
            linkLabel(top, (QStringLiteral("lbl") + QString::fromLatin1(name).mid(3)).toLatin1().constData(), text);
        connect(b, &QToolButton::clicked, a, &QAction::trigger);
        connect(l, &QLabel::linkActivated, a, &QAction::trigger);
        connect(a, &QAction::changed, l, [a, b, l] {
            l->setEnabled(a->isEnabled());
            b->setEnabled(a->isEnabled());
        });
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
    actCloseTab = new QAction(QStringLiteral("Close Tab"), this);
    actCloseTab->setObjectName(QStringLiteral("actCloseTab"));
    lblModified = new QLabel(QStringLiteral("Modified"), top);
    lblModified->setObjectName(QStringLiteral("lblModified"));
    lblModified->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    lblModified->setVisible(false);
    actions->addWidget(lblModified, 6, 1);
    grid->addLayout(actions, 1, 3, 5, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    root->addWidget(top);

    // Pages.
    pctrlT2ECharts = new QTabWidget(this);
    pctrlT2ECharts->setObjectName(QStringLiteral("pctrlT2ECharts"));
    tsT2EChart = new QWidget;
    tsT2EChart->setObjectName(QStringLiteral("tsT2EChart"));
    chT2EValues = AddChartUnderBar(*tsT2EChart, cbT2EValues, "cbT2EValues", "chT2EValues");
    pctrlT2ECharts->addTab(tsT2EChart, QStringLiteral("T\u00B2 Chart"));
    root->addWidget(pctrlT2ECharts, 1);

    // Popups.
    pmenuChart = new QMenu(this);
    pmenuChart->setObjectName(QStringLiteral("pmenuChart"));
    menuHideObservations =
        pmenuChart->addAction(QStringLiteral("Hide Observation(s)"), this, [this] { HideObservations(menuChart_); });
    menuHideObservations->setObjectName(QStringLiteral("menuHideObservations"));
    menuHideObservations->setStatusTip(QStringLiteral("Hide the observations selected in the chart"));
    menuSelectAllSignals =
        pmenuChart->addAction(QStringLiteral("Select All Signals"), this, [this] { SelectAllSignals(menuChart_); });
    menuSelectAllSignals->setObjectName(QStringLiteral("menuSelectAllSignals"));
    pmenuChart->addSeparator();
    pmenuChart->addAction(actCloseTab);
    connect(pmenuChart, &QMenu::aboutToShow, this, [this] { UpdateChartMenu(menuChart_); });

    pmenuDecomposeChart = new QMenu(this);
    pmenuDecomposeChart->setObjectName(QStringLiteral("pmenuDecomposeChart"));
    menuViewComponent = pmenuDecomposeChart->addAction(QStringLiteral("View Component"), this,
                                                       [this] { ViewComponent(menuChart_, true); });
    menuViewComponent->setObjectName(QStringLiteral("menuViewComponent"));
    menuViewComponentUnsquared = pmenuDecomposeChart->addAction(QStringLiteral("View Component Unsquared"), this,
                                                                [this] { ViewComponent(menuChart_, false); });
    menuViewComponentUnsquared->setObjectName(QStringLiteral("menuViewComponentUnsquared"));
    for (QAction* a : {menuViewComponent, menuViewComponentUnsquared})
        a->setStatusTip(QStringLiteral("View component for all observations"));
    pmenuDecomposeChart->addSeparator();
    pmenuDecomposeChart->addAction(actCloseTab);
    connect(pmenuDecomposeChart, &QMenu::aboutToShow, this, [this] { UpdateDecomposeMenu(menuChart_); });

    chT2EValues->setPopupMenu(pmenuChart);
    connect(chT2EValues, &kchart::ChartWidget::mousePressed, this,
            [this](const kchart::ChartMouseEvent&) { menuChart_ = chT2EValues; });
    connect(chT2EValues, &kchart::ChartWidget::doubleClicked, this,
            [this](const kchart::ChartMouseEvent&) { ChartDoubleClicked(); });

    connect(afneBaseline, &QLineEdit::textChanged, this, &TfrmT2Phase2::afneBaselineChange);
    connect(afneBaselineButton, &QToolButton::clicked, this, &TfrmT2Phase2::afneBaselineButtonClick);
    connect(bbtnBaselineRefresh, &QPushButton::clicked, this, &TfrmT2Phase2::afneBaselineChange);
    connect(cmboxBatchVar, &QComboBox::activated, this, &TfrmT2Phase2::cmboxBatchVarChange);
    connect(cmboxGroupingVar, &QComboBox::activated, this, &TfrmT2Phase2::ScoreData);
    connect(cmboxDateVar, &QComboBox::activated, this, &TfrmT2Phase2::ScoreData);
    connect(bbtnT2EDecompose, &QPushButton::clicked, this, &TfrmT2Phase2::bbtnT2EDecomposeClick);
    connect(lblT2EDecompose, &QLabel::linkActivated, this, &TfrmT2Phase2::bbtnT2EDecomposeClick);
    connect(actT2ViewHistory, &QAction::triggered, this, &TfrmT2Phase2::actT2ViewHistoryExecute);
    connect(actT2MapHistory, &QAction::triggered, this, &TfrmT2Phase2::actT2MapHistoryExecute);
    connect(actT2ExportValues, &QAction::triggered, this, &TfrmT2Phase2::actT2ExportValuesExecute);
    connect(actT2RemoveMeanEffect, &QAction::triggered, this, &TfrmT2Phase2::actT2RemoveMeanEffectExecute);
    connect(actT2SelectSubModel, &QAction::triggered, this, &TfrmT2Phase2::actT2SelectSubModelExecute);
    connect(actCloseTab, &QAction::triggered, this, &TfrmT2Phase2::actCloseTabExecute);
    connect(pctrlT2ECharts, &QTabWidget::currentChanged, this, [this] {
        HidePointHints();
        updateActions();
    });
}

// ---------------------------------------------------------------- helpers

void TfrmT2Phase2::ensureSource() {
    if (DataSet != sourceOf_) source_.reset();
    sourceOf_ = DataSet;
    if (DataSet && !source_) source_ = std::make_unique<TMvDataSetSource>(*DataSet);
}

const FormatSettings& TfrmT2Phase2::settings() const {
    static const FormatSettings english = FormatSettings::english();
    return DataSet && DataSet->DataStore() ? DataSet->DataStore()->Settings : english;
}

double TfrmT2Phase2::EvalAlpha() const { return Options ? Options->EvalAlphaLev : TAppOptions().EvalAlphaLev; }

// Every phase 2 limit and decomposition uses the evaluation alpha of the options.
THotellingTSquare TfrmT2Phase2::scorer() const {
    THotellingTSquare engine;
    engine.SetBaseline(baseline_.get());
    engine.Alpha = EvalAlpha();
    return engine;
}

TStringList TfrmT2Phase2::fieldNamesAfterFirst() const {
    TStringList names;
    if (DataSet && DataSet->Active())
        for (int32_t i = 1; i < DataSet->FieldCount(); ++i) names.push_back(DataSet->Field(i).FieldName());
    return names;
}

std::string TfrmT2Phase2::comboChoice(QComboBox* box) const {
    if (box->currentIndex() < 0 || box->currentText() == kNone) return {};
    return toCp1252(box->currentText());
}

std::string TfrmT2Phase2::batchFieldForScoring() const {
    return baseline_ && !baseline_->BatchField.empty() ? comboChoice(cmboxBatchVar) : std::string();
}

bool TfrmT2Phase2::baselineMatches() const { return BaselineMatchesData(baseline_.get(), fieldNamesAfterFirst()); }

TSelectNearestTool* TfrmT2Phase2::ChartTool() const { return FindSelectNearestTool(chT2EValues->chart()); }

void TfrmT2Phase2::updateActions() {
    const bool loaded = baseline_ != nullptr;
    const bool plain = loaded && baseline_->BatchField.empty();
    actT2ViewHistory->setEnabled(loaded);
    actT2MapHistory->setEnabled(loaded);
    actT2ExportValues->setEnabled(t2Series_ && t2Series_->count() > 0);
    actT2RemoveMeanEffect->setEnabled(plain);
    actT2SelectSubModel->setEnabled(plain);
    actCloseTab->setEnabled(pctrlT2ECharts->count() > 1);
}

void TfrmT2Phase2::refillCombos() {
    QStringList texts{kNone}, dates{kNone};
    if (DataSet && DataSet->Active())
        for (int32_t i = 1; i < DataSet->FieldCount(); ++i) {
            const TField& f = DataSet->Field(i);
            if (f.DataType() == ftString || f.DataType() == ftInteger) texts << q(f.FieldName());
            if (f.DataType() == ftDateTime) dates << q(f.FieldName());
        }
    auto refill = [](QComboBox* box, const QStringList& items, bool fallbackToNone) {
        const QSignalBlocker quiet(box);
        const QString previous = box->currentIndex() >= 0 ? box->currentText() : QString();
        box->clear();
        box->addItems(items);
        int at = previous.isEmpty() ? -1 : int(items.indexOf(previous));
        if (at < 0 && fallbackToNone) at = 0;
        box->setCurrentIndex(at);
    };
    refill(cmboxBatchVar, texts, false);
    refill(cmboxGroupingVar, texts, true);
    refill(cmboxDateVar, dates, true);
}

void TfrmT2Phase2::clearMainChart() {
    HidePointHints();
    kchart::Chart& c = chT2EValues->chart();
    c.clearTools();
    c.clearSeries();
    t2Series_ = nullptr;
    criticalSeries_ = nullptr;
    recordNumbers_.clear();
    chT2EValues->refresh();
    updateActions();
}

void TfrmT2Phase2::showNotValid(bool information) {
    const QString text = q(baseline_ ? kNotValid : kMustSelect);
    if (information)
        prompter().showInformation(text);
    else
        prompter().showWarning(text);
}

TT2ScoreOptions TfrmT2Phase2::scoreOptions(TProcessingRun& run, double share) {
    TT2ScoreOptions o;
    o.DateField = comboChoice(cmboxDateVar);
    o.GroupField = comboChoice(cmboxGroupingVar);
    const int32_t total = std::max(1, RecordCount());
    // The walk's share of the progress bar; Cancel in the processing dialog stops it.
    o.Cancel = [&run, total, share](int32_t visited) { return !run.Step(share * visited / total); };
    o.ExpectedRecords = RecordCount();
    return o;
}

void TfrmT2Phase2::prepareBatchMeans() {
    if (!baseline_ || baseline_->BatchField.empty() || !source_) return;
    // Recomputed from the chosen field every time the data are scored: the combo or the data
    // may have changed since.
    batchMeansField_ = comboChoice(cmboxBatchVar);
    ComputeBatchMeans(*baseline_, *source_, batchMeansField_);
}

std::optional<std::string> TfrmT2Phase2::groupText(int32_t) {
    const std::string field = comboChoice(cmboxGroupingVar);
    if (field.empty() || !DataSet) return std::nullopt;
    const TField* f = DataSet->FindField(field);
    return f ? f->AsString() : std::string();
}

std::optional<std::string> TfrmT2Phase2::batchText() {
    const std::string field = comboChoice(cmboxBatchVar);
    if (field.empty() || !DataSet) return std::nullopt;
    const TField* f = DataSet->FindField(field);
    return f ? f->AsString() : std::string();
}

// ---------------------------------------------------------------- data set changes

void TfrmT2Phase2::DataSetChanged() {
    ensureSource();
    if (isVisible() && baseline_)
        ShowExtendedMessage(QStringLiteral("Alpha Level = ") + q(FloatToStr(EvalAlpha(), settings())));
    const bool refresh = NeedsRefresh;
    if (refresh) refillCombos();
    const bool matches = baselineMatches();
    const bool batch = matches && !baseline_->BatchField.empty();
    cmboxBatchVar->setEnabled(batch);
    lblBatchVar->setEnabled(batch);
    if (refresh && matches && BatchReady(baseline_.get(), comboChoice(cmboxBatchVar))) ScoreData();
    NeedsRefresh = false;
    updateActions();
}

// ---------------------------------------------------------------- loading

void TfrmT2Phase2::afneBaselineButtonClick() {
    FileDialogRequest request;
    request.filter = QStringLiteral("Korbinet Parameter Files (*.kpf)|*.kpf");
    request.fileName = afneBaseline->text();
    const FileDialogResult chosen = prompter().openFile(request);
    if (!chosen.accepted) return;
    if (chosen.fileName == afneBaseline->text())
        afneBaselineChange();  // the same file: load it again
    else
        afneBaseline->setText(chosen.fileName);
}

void TfrmT2Phase2::afneBaselineChange() {
    ensureSource();
    const QString fileName = afneBaseline->text();
    if (!fileName.isEmpty()) {
        auto fresh = std::make_unique<TMvBaseline>();
        bool loaded = true;
        try {
            fresh->LoadFromFile(fileName.toStdString());
        } catch (const std::exception& e) {
            prompter().showError(QStringLiteral("Error (") + q(e.what()) + QStringLiteral(") loading file."));
            loaded = false;
        }
        if (loaded) {
            baseline_ = std::move(fresh);
            if (Options && Options->EvalAlphaLev != baseline_->Alpha &&
                prompter().ask(QStringLiteral(
                    "The default alpha level for phase 2 and the alpha level for the "
                    "historical parameter file do not match. Adjust the phase 2 alpha level?")) == ModalResult::Yes) {
                Options->EvalAlphaLev = baseline_->Alpha;
                if (Owner()) Owner()->SetModified(true);
            }
            ShowExtendedMessage(QStringLiteral("Alpha Level = ") + q(FloatToStr(EvalAlpha(), settings())));
            MapEqualNames(*baseline_, fieldNamesAfterFirst());
            const bool matches = baselineMatches();
            const bool batch = matches && !baseline_->BatchField.empty();
            cmboxBatchVar->setEnabled(batch);
            lblBatchVar->setEnabled(batch);
            {
                const QSignalBlocker quiet(cmboxBatchVar);
                const int at = cmboxBatchVar->findText(q(baseline_->BatchField), Qt::MatchFixedString);
                cmboxBatchVar->setCurrentIndex(
                    !baseline_->BatchField.empty() && at >= 0 ? at : cmboxBatchVar->findText(kNone));
            }
            QApplication::processEvents();
            if (!matches) {
                clearMainChart();
                chT2EValues->chart().title.lines = QStringList{q(kNotValid)};
                showNotValid(false);
            } else if (BatchReady(baseline_.get(), comboChoice(cmboxBatchVar))) {
                ScoreData();
            } else {
                clearMainChart();
            }
        }
    }
    lblModified->setVisible(false);
    updateActions();
}

// ---------------------------------------------------------------- scoring

void TfrmT2Phase2::ScoreData() {
    try {
        rescoreQuietly();
    } catch (const std::exception& e) {
        clearMainChart();
        prompter().showError(q(e.what()));
    }
}

// Scores and draws; raises what the scoring raises, with the data set and cursor restored.
void TfrmT2Phase2::rescoreQuietly() {
    kchart::Chart& c = chT2EValues->chart();
    if (!baselineMatches()) {
        clearMainChart();
        c.title.lines = QStringList{q(baseline_ ? kNotValid : kMustSelect)};
        chT2EValues->refresh();
        return;
    }
    ensureSource();
    if (!source_) return;
    TScreenWorkGuard guard(*this);
    THotellingTSquare engine = scorer();
    clearMainChart();
    ApplyChartDefaults(c, true);
    c.title.lines = QStringList{QStringLiteral("T\u00B2 Values for Observations")};
    c.subTitle.lines.clear();
    c.legend.visible = false;
    c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Value;
    // Record positions are whole numbers: no labels between them.
    c.bottomAxis().increment = comboChoice(cmboxDateVar).empty() ? 1 : 0;

    auto critical = std::make_unique<kchart::LineSeries>();
    critical->title = QStringLiteral("Critical Value");
    critical->color = clRed;
    critical->pointer.visible = false;
    critical->stairs = true;  // each record's limit holds until the next record
    auto t2 = std::make_unique<TTSquareSeries>();
    t2->title = QStringLiteral("T\u00B2 Values");
    t2->color = static_cast<TColor>(TAppOptions::SeriesColor(0));
    t2->pointer.visible = true;
    t2->pointer.style = kchart::PointerStyle::Circle;
    t2->HighlightedPoints.clear();
    t2->ControlLimit = -1;  // the stepped line is the critical series

    prepareBatchMeans();
    // A million records take a second: behind the processing dialog; cancelled, the chart
    // stays empty.
    TProcessingRun run(this, [this](double f) { SetProgress(f); });
    const TT2Scores scores = ScoreRecords(engine, *source_, batchFieldForScoring(), scoreOptions(run, 1.0));
    if (scores.Cancelled) {
        chT2EValues->refresh();
        return;
    }
    for (const TT2Point& p : scores.Points) {
        const TColor colour = p.Group >= 0 ? static_cast<TColor>(TAppOptions::SeriesColor(p.Group)) : clDefault;
        t2->addXY(p.X, p.Value, QString::number(p.RecordNumber), colour);
        if (p.Limit == kMvBlankResult)
            critical->addNullXY(p.X, 0);
        else
            critical->addXY(p.X, p.Limit);
        recordNumbers_.push_back(p.RecordNumber);
    }
    const bool dated = !comboChoice(cmboxDateVar).empty();
    t2->xValues().dateTime = dated;
    critical->xValues().dateTime = dated;
    maxLimit_ = scores.MaxLimit;
    criticalSeries_ = static_cast<kchart::LineSeries*>(c.addSeries(std::move(critical)));
    t2Series_ = static_cast<TTSquareSeries*>(c.addSeries(std::move(t2)));
    c.subTitle.lines = QStringList{QStringLiteral("Maximum Critical value = ") + fixed94(maxLimit_, settings())};

    c.leftAxis().setAutomatic(true);
    c.adjustAxisRanges();
    c.leftAxis().minimum = 0;
    if (c.leftAxis().maximum < maxLimit_) c.leftAxis().maximum = maxLimit_;
    c.leftAxis().setAutomatic(false);
    attachTool(chT2EValues, t2Series_, TNearestToolStyle::hsCircle,
               [this](TSelectNearestTool& t) { return T2PointHint(t.NearestIndex); });
    cbT2EValues->setPanel(chT2EValues);
    c.invalidate();
    chT2EValues->refresh();
    ShowStatus(q(ScoreStatusText(scores)));
    updateActions();
}

void TfrmT2Phase2::attachTool(kchart::ChartWidget* w, kchart::Series* series, TNearestToolStyle style,
                              std::function<QString(TSelectNearestTool&)> hint) {
    auto tool = std::make_unique<TSelectNearestTool>();
    StyleNearestTool(*tool);
    tool->setStyle(style);
    tool->SeriesList = {series};
    tool->OnGetText = [hint = std::move(hint)](TSelectNearestTool& t, QString& text) {
        if (t.Series && t.NearestIndex >= 0 && t.NearestIndex < t.Series->count()) text = hint(t);
    };
    tool->OnAnchorClicked = [this](TSelectNearestTool&, const QString& anchor) { HtmlLinkClick(anchor); };
    w->chart().addTool(std::move(tool));
}

// ---------------------------------------------------------------- point texts

QString TfrmT2Phase2::T2PointHint(int index) {
    ensureSource();
    if (!t2Series_ || !criticalSeries_ || index < 0 || index >= int(recordNumbers_.size()) ||
        index >= t2Series_->count() || !DataSet)
        return {};
    const int32_t num = recordNumbers_[size_t(index)];
    DataSet->GotoRecordNumber(num);
    const double value = t2Series_->yValue(index);
    std::string component;
    if (cboxAutoDecomp->isChecked() && !(value < criticalSeries_->yValue(index)) && baseline_ && source_) {
        BusyGuard busy;
        try {
            THotellingTSquare engine = scorer();
            engine.DecomposeRecord(*source_, true, false, batchFieldForScoring());
            engine.SortResults();
            if (const std::optional<TMvResult> largest = engine.GetResult(0); largest && !largest->Variables.empty()) {
                const TField* f = DataSet->FindField(largest->Variables[0]);
                const double x = f && !f->IsNull() ? f->AsFloat() : 0.0;
                component = LargestComponentText(*largest, *baseline_, x, settings());
            }
        } catch (const std::exception&) {
            // No decomposition for this record (a batch without mean): the text goes without it.
        }
    }
    const std::string text = PointText(toCp1252(t2Series_->formatValue(value)), std::to_string(num), groupText(num),
                                       batchText(), component, Owner() ? Owner()->WatchListHtml() : std::string());
    return q(text);
}

QString TfrmT2Phase2::ComponentPointHint(kchart::Series* series, int index) {
    if (!series || index < 0 || index >= series->count() || !DataSet) return {};
    const QString label = series->label(index);
    bool ok = false;
    const int num = label.trimmed().toInt(&ok);
    if (!ok || num < 0) return label.toHtmlEscaped();
    DataSet->GotoRecordNumber(num);
    return q(PointText(toCp1252(series->formatValue(series->yValue(index))), toCp1252(label), groupText(num),
                       batchText(), std::string(), Owner() ? Owner()->WatchListHtml() : std::string()));
}

// ---------------------------------------------------------------- chart commands

void TfrmT2Phase2::ChartDoubleClicked() {
    TSelectNearestTool* tool = ChartTool();
    const int s = tool ? tool->SelectedIndex() : -1;
    if (s < 0 || !t2Series_ || !criticalSeries_ || s >= t2Series_->count()) {
        ChartDblClick(chT2EValues);
        return;
    }
    if (t2Series_->yValue(s) < criticalSeries_->yValue(s)) return;
    DecomposeSignal(true, true, true);
}

void TfrmT2Phase2::UpdateChartMenu(kchart::ChartWidget* chart) {
    TSelectNearestTool* tool = chart ? FindSelectNearestTool(chart->chart()) : nullptr;
    menuHideObservations->setEnabled(tool && tool->SelectedCount() > 0);
    menuSelectAllSignals->setEnabled(tool && tool->SelectedSeries() &&
                                     tool->SelectedSeries()->className() == QStringLiteral("TTSquareSeries"));
    updateActions();
}

void TfrmT2Phase2::HideObservations(kchart::ChartWidget* chart) {
    HidePointHints();
    if (!chart || !DataSet) return;
    TSelectNearestTool* tool = FindSelectNearestTool(chart->chart());
    if (!tool || tool->SelectedCount() == 0) return;
    std::vector<int> indexes;
    for (int i = 0; i < tool->SelectedCount(); ++i) {
        kchart::Series* s = tool->SelectedSeriesAt(i);
        const int index = tool->SelectedIndexAt(i);
        if (!s || index < 0 || index >= s->count()) continue;
        bool ok = false;
        const int num = s->label(index).trimmed().toInt(&ok);
        if (ok && num > 0) DataSet->SetRecordVisible(num, false);
        indexes.push_back(index);
    }
    tool->ClearSelection();
    if (chart != chT2EValues) {
        // A component chart keeps its points otherwise: take the hidden ones out of every series.
        std::sort(indexes.begin(), indexes.end(), std::greater<int>());
        indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
        kchart::Chart& c = chart->chart();
        for (int s = 0; s < c.seriesCount(); ++s)
            for (int index : indexes)
                if (index < c.series(s)->count()) c.series(s)->deleteValue(index);
        chart->refresh();
    }
    DataSet->Refresh();
    if (Owner()) Owner()->sdsMainAfterPost();
}

void TfrmT2Phase2::SelectAllSignals(kchart::ChartWidget* chart) {
    HidePointHints();
    if (!chart) return;
    kchart::Chart& c = chart->chart();
    TSelectNearestTool* tool = FindSelectNearestTool(c);
    if (!tool) return;
    tool->ClearSelection();
    kchart::Series* t2 = seriesOfClass(c, QStringLiteral("TTSquareSeries"));
    kchart::Series* line = seriesOfClass(c, QStringLiteral("LineSeries"));
    if (t2 && line) {
        std::vector<double> values(size_t(t2->count())), limits(size_t(line->count()));
        for (int i = 0; i < t2->count(); ++i) values[size_t(i)] = t2->yValue(i);
        // A point without limit is no signal.
        for (int i = 0; i < line->count(); ++i)
            limits[size_t(i)] = line->isNull(i) ? std::numeric_limits<double>::quiet_NaN() : line->yValue(i);
        for (int32_t i : SignalIndexes(values, limits)) tool->AddSelection(t2, i);
    }
    chart->refresh();
}

void TfrmT2Phase2::actCloseTabExecute() {
    HidePointHints();
    const int at = pctrlT2ECharts->currentIndex();
    QWidget* page = pctrlT2ECharts->currentWidget();
    if (pctrlT2ECharts->count() <= 1 || !page || page == tsT2EChart) return;
    reports_.erase(std::remove_if(reports_.begin(), reports_.end(), [page](const auto& r) { return r.first == page; }),
                   reports_.end());
    if (menuChart_ && page->isAncestorOf(menuChart_)) menuChart_ = nullptr;
    pctrlT2ECharts->removeTab(at);
    page->deleteLater();
    pctrlT2ECharts->setCurrentIndex(std::max(0, at - 1));
    updateActions();
}

// ---------------------------------------------------------------- export, view, map, edits

void TfrmT2Phase2::actT2ExportValuesExecute() {
    if (!t2Series_ || !criticalSeries_ || t2Series_->count() == 0 || !DataExporter()) return;
    TStatDataSet table;
    table.SetShowRecordNumber(false);
    table.AddField("Obs", "", ftInteger, 0, 0, "");
    table.AddField("T2Value", "", ftFloat, 8, 0, "");
    table.AddField("CriticalValue", "", ftFloat, 8, 0, "");
    table.Open();
    table.DisableControls();
    const int n = std::min({t2Series_->count(), criticalSeries_->count(), int(recordNumbers_.size())});
    for (int i = 0; i < n; ++i) {
        table.Append();
        table.Field(0).SetAsInteger(recordNumbers_[size_t(i)]);
        table.Field(1).SetAsFloat(t2Series_->yValue(i));
        if (!criticalSeries_->isNull(i)) table.Field(2).SetAsFloat(criticalSeries_->yValue(i));
        table.Post();
    }
    table.First();
    table.EnableControls();
    DataExporter()(this, table, {});
}

void TfrmT2Phase2::actT2ViewHistoryExecute() {
    if (!baseline_ || !baseline_->Means) return;
    if (ViewBaseline(this, *baseline_) && baselineMatches() && BatchReady(baseline_.get(), comboChoice(cmboxBatchVar)))
        ScoreData();
}

void TfrmT2Phase2::actT2MapHistoryExecute() {
    if (!baseline_) return;
    TStringList numeric;
    if (DataSet && DataSet->Active())
        for (int32_t i = 1; i < DataSet->FieldCount(); ++i) {
            const TField& f = DataSet->Field(i);
            if (f.DataType() == ftInteger || f.DataType() == ftFloat) numeric.push_back(f.FieldName());
        }
    if (!MapBaselineVariables(this, numeric, *baseline_)) return;
    const bool mapped = std::none_of(baseline_->MatchingNames.begin(), baseline_->MatchingNames.end(),
                                     [](const std::string& n) { return n.empty(); });
    const bool batch = baselineMatches() && !baseline_->BatchField.empty();
    cmboxBatchVar->setEnabled(batch);
    lblBatchVar->setEnabled(batch);
    if (mapped && BatchReady(baseline_.get(), comboChoice(cmboxBatchVar)))
        ScoreData();
    else
        clearMainChart();
}

void TfrmT2Phase2::actT2RemoveMeanEffectExecute() {
    if (!baseline_ || !baseline_->BatchField.empty()) return;
    std::vector<std::string> names = baseline_->MatchingNames;
    TZelMatrix data;
    BuildDataMatrix(names, data, nullptr, {ftInteger, ftFloat}, false);
    if (data.Rows() == 0 || int32_t(names.size()) != baseline_->GetVariableCount()) {
        prompter().showWarning(
            QStringLiteral("No data is available for the baseline variables. Verify that all "
                           "variables are non-empty."));
        return;
    }
    RemoveMeanEffect(*baseline_, data);
    ScoreData();
    lblModified->setVisible(true);
}

void TfrmT2Phase2::actT2SelectSubModelExecute() {
    if (!baseline_ || !baseline_->BatchField.empty()) return;
    QStringList all;
    for (const std::string& n : baseline_->MatchingNames) all << q(n);
    QStringList unselected, selected = all;
    if (!RunDualList(this, QStringLiteral("Variables Selection for Baseline Sub-Model"),
                     QStringLiteral(" Currently not selected:"), QStringLiteral(" Selected for Sub-Model:"), unselected,
                     selected, all, Owner()))
        return;
    if (selected.size() < 2) {
        prompter().showError(QStringLiteral("You must specify at least 2 variables to use in the sub-model."));
        return;
    }
    for (const QString& name : all) {
        if (selected.contains(name)) continue;
        const int32_t c = IndexOfName(baseline_->MatchingNames, toCp1252(name));
        if (c < 0) continue;
        RemoveBaselineVariable(*baseline_, c);
        try {
            rescoreQuietly();
        } catch (const std::exception&) {
            // The sub-model is built one removal at a time; a failed rescoring in between is
            // not reported (the last one draws the final chart).
        }
    }
    lblModified->setVisible(true);
    updateActions();
}

void TfrmT2Phase2::cmboxBatchVarChange() {
    if (baselineMatches() && BatchReady(baseline_.get(), comboChoice(cmboxBatchVar)))
        ScoreData();
    else
        clearMainChart();
}

// ---------------------------------------------------------------- output pages

QWidget* TfrmT2Phase2::newPage(const QString& caption, bool chart, kchart::ChartWidget** chartOut,
                               HtmlViewer** viewerOut) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsOutput%1").arg(pctrlT2ECharts->count()));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    *chartOut = nullptr;
    *viewerOut = nullptr;
    if (chart) {
        auto* bar = new TChartBar(page);
        bar->setObjectName(QStringLiteral("cbOutput"));
        auto* w = new kchart::ChartWidget(page);
        w->setObjectName(QStringLiteral("chOutput"));
        bar->setPanel(w);
        layout->addWidget(bar);
        layout->addWidget(w, 1);
        kchart::Chart& c = w->chart();
        ApplyChartDefaults(c, true);
        c.view.view3D = false;
        c.zoomAllowed = false;
        c.legend.visible = false;
        c.border.visible = false;
        c.maxPointsPerPage = 0;
        w->setVisible(false);
        connect(w, &kchart::ChartWidget::mousePressed, this,
                [this, w](const kchart::ChartMouseEvent&) { menuChart_ = w; });
        connect(w, &kchart::ChartWidget::doubleClicked, this,
                [this, w](const kchart::ChartMouseEvent&) { ChartDblClick(w); });
        *chartOut = w;
    } else {
        auto* viewer = new HtmlViewer(page);
        viewer->setObjectName(QStringLiteral("htmlOutput"));
        viewer->setFont(QFont(QStringLiteral("Arial"), 10));
        QPalette p = viewer->palette();
        p.setColor(QPalette::Base, Qt::white);
        viewer->setPalette(p);
        layout->addWidget(viewer);
        *viewerOut = viewer;
    }
    pctrlT2ECharts->addTab(page, caption);
    return page;
}

void TfrmT2Phase2::finishPage(QWidget* page, kchart::ChartWidget* chart, HtmlViewer* viewer,
                              std::vector<std::string> lines) {
    if (viewer) {
        viewer->setLines(lines);
        reports_.emplace_back(page, std::move(lines));
    }
    if (chart) {
        chart->setVisible(true);
        chart->refresh();
    }
    pctrlT2ECharts->setCurrentWidget(page);
    if (viewer) viewer->setFocus();
    updateActions();
}

std::vector<kchart::ChartWidget*> TfrmT2Phase2::chartsOf(QWidget* page) const {
    if (page == tsT2EChart) return {chT2EValues};
    std::vector<kchart::ChartWidget*> charts;
    if (page)
        for (kchart::ChartWidget* w : page->findChildren<kchart::ChartWidget*>()) charts.push_back(w);
    return charts;
}

HtmlViewer* TfrmT2Phase2::viewerOf(QWidget* page) const { return page ? page->findChild<HtmlViewer*>() : nullptr; }

const std::vector<std::string>* TfrmT2Phase2::ReportOf(QWidget* page) const {
    for (const auto& [p, lines] : reports_)
        if (p == page) return &lines;
    return nullptr;
}

kchart::ChartWidget* TfrmT2Phase2::ChartOf(QWidget* page) const {
    const auto charts = chartsOf(page);
    return charts.empty() ? nullptr : charts.back();
}

// Runs an output: its page goes again when the output fails, and the failure reaches the user.
namespace {
template <class Build>
void runOutput(TfrmT2Phase2& screen, QTabWidget* pages, QWidget*& page, Build&& build) {
    try {
        build();
    } catch (const std::exception& e) {
        if (page) {
            pages->removeTab(pages->indexOf(page));
            delete page;
            page = nullptr;
        }
        prompter().showError(fromCp1252(e.what()));
    }
    (void)screen;
}
}  // namespace

void TfrmT2Phase2::bbtnT2EDecomposeClick() {
    if (!baselineMatches()) {
        showNotValid(true);
        return;
    }
    TSelectNearestTool* tool = ChartTool();
    const int s = tool ? tool->SelectedIndex() : -1;
    TfrmDecompWiz wizard(this);
    wizard.cboxChartVar->clear();
    for (const std::string& name : baseline_->MatchingNames) wizard.cboxChartVar->addItem(q(name));
    wizard.cboxChartVar->setCurrentIndex(-1);
    if (s < 0) {
        wizard.rbtnChartAll->setEnabled(false);
        wizard.rbtnPareto->setEnabled(false);
        wizard.rbtnChartOne->setChecked(true);
    }
    wizard.edAlphaLevel->setText(q(FloatToStr(EvalAlpha(), settings())));
    wizard.cboxUnsquared->setEnabled(baseline_->Version > 2);
    if (prompter().execDialog(wizard) != QDialog::Accepted) return;
    const TWizardChoices c = wizard.Choices();
    if (const auto alpha = WizardAlpha(c.AlphaText, settings()); alpha && Options) {
        Options->EvalAlphaLev = *alpha;
        if (Owner()) Owner()->SetModified(true);
    }
    switch (c.Output) {
        case TWizardOutput::AllDecompositions:
            DecomposeSignal(c.Chart, !c.Complete, c.SignificantOnly);
            break;
        case TWizardOutput::OneComponent:
            ComponentForAllObservations(c.Chart, !(c.Unsquared && !c.Conditioning.empty()), c.Conditioning, c.Variable);
            break;
        case TWizardOutput::Pareto:
            ParetoAnalysis(c.Chart);
            break;
    }
}

void TfrmT2Phase2::DecomposeSignal(bool chart, bool partial, bool significantOnly) {
    ensureSource();
    TSelectNearestTool* tool = ChartTool();
    const int s = tool ? tool->SelectedIndex() : -1;
    if (!baseline_ || !source_ || s < 0 || s >= int(recordNumbers_.size())) return;
    const int32_t num = recordNumbers_[size_t(s)];
    TScreenWorkGuard guard(*this);
    HidePointHints();
    kchart::ChartWidget* w = nullptr;
    HtmlViewer* viewer = nullptr;
    QWidget* page = nullptr;
    // A complete decomposition of p variables has p 2^(p-1) terms: it runs behind the processing
    // dialog, the terms held compactly, and the page is made only once everything for it is
    // ready, so a cancelled run leaves nothing behind.
    TProcessingRun run(this, [this](double f) { SetProgress(f); });
    runOutput(*this, pctrlT2ECharts, page, [&] {
        THotellingTSquare engine = scorer();
        if (num > 0) DataSet->GotoRecordNumber(num);
        // The terms take the first 80 percent of the bar, the page the rest.
        engine.OnProgress = [&run](int64_t done, int64_t most) { return run.Step(0.8 * double(done) / double(most)); };
        engine.DecomposeRecord(*source_, partial, false, batchFieldForScoring());
        if (engine.Aborted() || run.Cancelled()) return;
        engine.SortResults();
        const TMvTermList& terms = engine.Results;
        const std::vector<uint32_t> shown = terms.Shown(significantOnly);
        const auto stepOn = [&](size_t i) {
            return i % 512 != 0 || run.Step(0.8 + 0.2 * double(i) / double(std::max<size_t>(1, shown.size())));
        };
        if (!chart) {
            std::vector<std::string> lines = DecompositionReport(num, terms, shown, significantOnly, settings(), stepOn);
            if (lines.empty()) return;
            page = newPage(QStringLiteral("Decomposition of Obs %1").arg(num), false, &w, &viewer);
            finishPage(page, nullptr, viewer, std::move(lines));
            return;
        }
        auto bars = std::make_unique<kchart::BarSeries>();
        bars->title = QStringLiteral("T\u00B2 Values");
        bars->color = static_cast<TColor>(TAppOptions::SeriesColor(0));
        bars->marks.visible = false;
        bars->barWidthPercent = 80;
        auto limit = std::make_unique<kchart::LineSeries>();
        limit->title = QStringLiteral("Control Limit");
        limit->color = clRed;
        limit->pointer.visible = false;
        auto info = std::make_unique<TDecompositionChartInfo>();
        info->Names = baseline_->VariableNames;
        info->Components.reserve(shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            if (!stepOn(i)) return;
            const TMvResult term = terms.Result(shown[i]);
            bars->add(term.Value, q(TermLabel(*baseline_, term)));
            limit->add(term.Limit);
            info->Components.push_back(ComponentInfoOf(*baseline_, term));
        }
        engine.Results.Release();  // the page is built without the terms
        page = newPage(QStringLiteral("Decomposition of Obs %1").arg(num), true, &w, &viewer);
        kchart::Chart& c = w->chart();
        c.panning = kchart::PanningMode::Horizontal;
        c.title.lines = QStringList{(partial ? QStringLiteral("Partial T\u00B2 Decomposition of Obs %1")
                                             : QStringLiteral("Complete T\u00B2 Decomposition of Obs %1"))
                                        .arg(num)};
        const QFontMetrics metrics(kchart::toQFont(c.footer.font));
        const int width = int(pctrlT2ECharts->width() * 0.9);
        c.footer.lines.clear();
        for (const std::string& line : DecompositionFooter(
                 baseline_->VariableNames, [&](const std::string& t) { return metrics.horizontalAdvance(q(t)); },
                 width))
            c.footer.lines << q(line);
        c.bottomAxis().title = QStringLiteral("T\u00B2 Component");
        c.bottomAxis().labelsAngle = 90;
        c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Text;
        c.leftAxis().title = QStringLiteral("T\u00B2 Value");
        kchart::Series* barSeries = c.addSeries(std::move(bars));
        c.addSeries(std::move(limit));
        TDecompositionChartInfo* infoPtr = info.get();
        attachTool(w, barSeries, TNearestToolStyle::hsRectangle, [this, infoPtr](TSelectNearestTool& t) {
            return q(DecompositionBarText(infoPtr->Names, infoPtr->Components, t.NearestIndex,
                                          toCp1252(t.Series->formatValue(t.Series->yValue(t.NearestIndex)))));
        });
        FindSelectNearestTool(c)->Info = std::move(info);
        w->setPopupMenu(pmenuDecomposeChart);
        finishPage(page, w, nullptr, {});
    });
}

void TfrmT2Phase2::ComponentForAllObservations(bool chart, bool squared, const TStringList& conditioning,
                                               const std::string& target) {
    ensureSource();
    if (!baseline_ || !source_) return;
    TScreenWorkGuard guard(*this);
    HidePointHints();
    kchart::ChartWidget* w = nullptr;
    HtmlViewer* viewer = nullptr;
    QWidget* page = nullptr;
    // One term per record: on a million records it runs behind the processing dialog, and the
    // page is made only when everything for it is ready.
    TProcessingRun run(this, [this](double f) { SetProgress(f); });
    runOutput(*this, pctrlT2ECharts, page, [&] {
        THotellingTSquare engine = scorer();
        const double limit = engine.ConditionalUCL(int32_t(conditioning.size()));
        std::string condText;
        for (size_t i = 0; i < conditioning.size(); ++i) condText += (i ? "," : "") + conditioning[i];
        prepareBatchMeans();
        const TT2Scores scores = ComponentForAllRecords(engine, *source_, target, batchFieldForScoring(), squared,
                                                        conditioning, scoreOptions(run, 0.5));
        if (scores.Cancelled || run.Cancelled()) return;
        if (!chart) {
            // The report a slice of records at a time, so the window keeps repainting.
            constexpr size_t kSlice = 8192;
            const std::vector<std::string> frame = ComponentReport(target, conditioning, squared, limit, {}, settings());
            const ptrdiff_t head = ptrdiff_t(frame.size()) - 2;
            std::vector<std::string> lines(frame.begin(), frame.begin() + head);
            lines.reserve(frame.size() + scores.Points.size());
            for (size_t from = 0; from < scores.Points.size(); from += kSlice) {
                if (!run.Step(0.5 + 0.5 * double(from) / double(scores.Points.size()))) return;
                const size_t count = std::min(kSlice, scores.Points.size() - from);
                const std::vector<TT2Point> slice(scores.Points.begin() + ptrdiff_t(from),
                                                  scores.Points.begin() + ptrdiff_t(from + count));
                std::vector<std::string> part = ComponentReport(target, conditioning, squared, limit, slice, settings());
                std::move(part.begin() + head, part.end() - 2, std::back_inserter(lines));
            }
            lines.insert(lines.end(), frame.begin() + head, frame.end());
            page = newPage(QStringLiteral("Individual Component Analysis"), false, &w, &viewer);
            finishPage(page, nullptr, viewer, std::move(lines));
            return;
        }
        page = newPage(QStringLiteral("Individual Component Analysis"), true, &w, &viewer);
        kchart::Chart& c = w->chart();
        if (squared) {
            c.title.lines = QStringList{QStringLiteral("Component Analysis of ") + q(target)};
            c.subTitle.lines = QStringList{QStringLiteral("Critical Value = ") + fixed94(limit, settings())};
        } else {
            c.title.lines = QStringList{QStringLiteral("Unsquared Component Analysis of ") + q(target)};
        }
        if (!conditioning.empty()) c.footer.lines = QStringList{QStringLiteral("Conditioned on ") + q(condText)};
        c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Value;
        c.bottomAxis().increment = comboChoice(cmboxDateVar).empty() ? 1 : 0;
        std::unique_ptr<kchart::Series> series;
        if (squared) {
            auto t2 = std::make_unique<TTSquareSeries>();
            t2->title = QStringLiteral("T\u00B2 Values");
            t2->ControlLimit = limit;
            t2->HighlightedPoints.clear();
            t2->HighlightCircle = false;
            series = std::move(t2);
        } else {
            auto u = std::make_unique<TUnsquaredSeries>();
            u->title = QStringLiteral("Unsquared Value");
            u->SelectedIndex = -1;
            series = std::move(u);
        }
        series->color = static_cast<TColor>(TAppOptions::SeriesColor(0));
        auto* line = static_cast<kchart::LineSeries*>(series.get());
        line->pointer.visible = true;
        line->pointer.style = kchart::PointerStyle::Circle;
        for (const TT2Point& p : scores.Points) {
            const TColor colour = p.Group >= 0 ? static_cast<TColor>(TAppOptions::SeriesColor(p.Group)) : clDefault;
            series->addXY(p.X, p.Value, QString::number(p.RecordNumber), colour);
        }
        series->xValues().dateTime = !comboChoice(cmboxDateVar).empty();
        kchart::Series* s = c.addSeries(std::move(series));
        if (squared) {
            c.leftAxis().setAutomatic(true);
            c.adjustAxisRanges();
            if (c.leftAxis().maximum < limit) {
                c.leftAxis().maximum = limit;
                c.leftAxis().automaticMaximum = false;
            }
        }
        attachTool(w, s, TNearestToolStyle::hsCircle,
                   [this](TSelectNearestTool& t) { return ComponentPointHint(t.Series, t.NearestIndex); });
        w->setPopupMenu(pmenuChart);
        finishPage(page, w, nullptr, {});
        ShowStatus(q(ScoreStatusText(scores)));
    });
}

void TfrmT2Phase2::ParetoAnalysis(bool chart) {
    ensureSource();
    TSelectNearestTool* tool = ChartTool();
    if (!baseline_ || !source_ || !tool || !t2Series_ || !criticalSeries_) return;
    TScreenWorkGuard guard(*this);
    kchart::ChartWidget* w = nullptr;
    HtmlViewer* viewer = nullptr;
    QWidget* page = nullptr;
    // One partial decomposition per selected signal, behind the processing dialog.
    TProcessingRun run(this, [this](double f) { SetProgress(f); });
    runOutput(*this, pctrlT2ECharts, page, [&] {
        TParetoCounts counts;
        THotellingTSquare engine = scorer();
        engine.OnComponent = counts.Event();
        const std::string batch = batchFieldForScoring();
        int32_t signalCount = 0, decomposed = 0;
        const int n = std::min({t2Series_->count(), criticalSeries_->count(), int(recordNumbers_.size())});
        int i = 0;
        engine.OnProgress = [&](int64_t, int64_t) { return run.Step(double(i) / std::max(1, n)); };
        for (; i < n; ++i) {
            if (!run.Step(double(i) / std::max(1, n))) return;
            if (!tool->IsSelected(i) || !(t2Series_->yValue(i) > criticalSeries_->yValue(i))) continue;
            const int32_t num = recordNumbers_[size_t(i)];
            if (num > 0) DataSet->GotoRecordNumber(num);
            engine.DecomposeRecord(*source_, true, false, batch);
            if (engine.Aborted()) return;
            ++signalCount;
            decomposed = num;
        }
        HidePointHints();
        page = newPage(QStringLiteral("Pareto Analysis"), chart, &w, &viewer);
        const auto ordered = counts.Ordered();
        if (!chart) {
            finishPage(page, nullptr, viewer, ParetoReport(ordered, settings()));
            return;
        }
        kchart::Chart& c = w->chart();
        c.title.lines = QStringList{q(ParetoTitle(signalCount, decomposed))};
        c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Text;
        auto bars = std::make_unique<kchart::BarSeries>();
        bars->title = QStringLiteral("Pareto Analysis");
        bars->color = static_cast<TColor>(TAppOptions::SeriesColor(0));
        for (size_t i = 0; i < ordered.size(); ++i) bars->addXY(double(i), ordered[i].second, q(ordered[i].first));
        kchart::Series* s = c.addSeries(std::move(bars));
        attachTool(w, s, TNearestToolStyle::hsRectangle, [](TSelectNearestTool& t) {
            return q(ParetoBarText(toCp1252(t.Series->label(t.NearestIndex)),
                                   toCp1252(t.Series->formatValue(t.Series->yValue(t.NearestIndex)))));
        });
        finishPage(page, w, nullptr, {});
    });
}

void TfrmT2Phase2::UpdateDecomposeMenu(kchart::ChartWidget* chart) {
    TSelectNearestTool* tool = chart ? FindSelectNearestTool(chart->chart()) : nullptr;
    auto* info = tool ? dynamic_cast<TDecompositionChartInfo*>(tool->Info.get()) : nullptr;
    const int bar = tool ? tool->SelectedIndex() : -1;
    const bool one = info && tool->SelectedCount() == 1 && bar >= 0 && bar < int(info->Components.size());
    menuViewComponent->setEnabled(one);
    menuViewComponentUnsquared->setEnabled(one && !info->Components[size_t(bar)].ConditionedOn.empty() && baseline_ &&
                                           baseline_->Version > 2);
    updateActions();
}

void TfrmT2Phase2::ViewComponent(kchart::ChartWidget* chart, bool squared) {
    TSelectNearestTool* tool = chart ? FindSelectNearestTool(chart->chart()) : nullptr;
    auto* info = tool ? dynamic_cast<TDecompositionChartInfo*>(tool->Info.get()) : nullptr;
    const int bar = tool ? tool->SelectedIndex() : -1;
    if (!info || !baseline_ || bar < 0 || bar >= int(info->Components.size())) return;
    const auto names = ComponentNames(baseline_->MatchingNames, info->Components[size_t(bar)]);
    if (!names) return;
    ComponentForAllObservations(true, squared, names->second, names->first);
}

// ---------------------------------------------------------------- print, preview, worklog

bool TfrmT2Phase2::CanPrint() {
    QWidget* page = pctrlT2ECharts->currentWidget();
    if (page == tsT2EChart) return chT2EValues->chart().seriesCount() > 0;
    for (kchart::ChartWidget* w : chartsOf(page))
        if (w->chart().seriesCount() > 0) return true;
    return ReportOf(page) != nullptr;
}

void TfrmT2Phase2::Print() {
    QWidget* page = pctrlT2ECharts->currentWidget();
    for (kchart::ChartWidget* w : chartsOf(page)) PreviewChart(w->chart());
    if (HtmlViewer* v = viewerOf(page)) PrintHtml(v);
}

void TfrmT2Phase2::PrintPreview() {
    QWidget* page = pctrlT2ECharts->currentWidget();
    for (kchart::ChartWidget* w : chartsOf(page)) PreviewChart(w->chart());
    if (HtmlViewer* v = viewerOf(page)) PreviewHtml(v);
}

void TfrmT2Phase2::AddToWorklog() {
    QWidget* page = pctrlT2ECharts->currentWidget();
    kchart::ChartWidget* w = ChartOf(page);
    // The chart travels as a stream: its double-click handler is not part of it.
    AddWorklogEntry("T\xB2 Analysis", ReportOf(page), w ? &w->chart() : nullptr, std::nullopt);
}

}  // namespace korb
