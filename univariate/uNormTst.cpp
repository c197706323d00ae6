#include "univariate/uNormTst.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>

#include <cmath>

#include "charts/ChkList.h"
#include "charts/uSelNearTool.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Helpers.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Registry.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uHtmlFormat.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uScreenRegistry.h"
#include "univariate/uScreenParts.h"

namespace korb {

namespace {


const char* const kNormalityKey = "\\Software\\Brevandor Tech\\Korbinet\\Normality";

// One series of a run: the present values of a variable (and group) with their record numbers.
struct TNormSeries {
    std::string Name;
    std::string Variable;
    std::string GroupLabel;
    std::vector<double> Values;
    std::vector<int32_t> Records;
};

}  // namespace

void RegisterNormalityScreen() { RegisterScreenClass<TfrmNormTest>(QStringLiteral("TfrmNormTest")); }

TfrmNormTest::TfrmNormTest(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    setObjectName(QStringLiteral("frmNormTest"));
    setWindowTitle(QStringLiteral("Basic Normality Tests"));
    buildForm();
    readSettings();
}

TfrmNormTest::~TfrmNormTest() {
    HidePointHints();
    writeSettings();
}

void TfrmNormTest::buildForm() {
    TScreenFrame frame = TScreenFrame::Split(*this, "splitV", 4);
    splitV = frame.Splitter;
    pnlTop = frame.Top;
    TGridPanel left(pnlTop, nullptr, 3);
    left.Panel->setFixedWidth(220);
    lblVariables = left.Label(QStringLiteral("Select Variables:"), "lblVariables");
    clbVar = left.Across(Named(new TCheckList(left.Panel), "clbVar"));
    btnCalc = MakeButton(left.Panel, QStringLiteral("&Calculate"), "btnCalc");
    btnCalc->setEnabled(false);
    const TSelectButtons select = MakeSelectButtons(left.Panel, clbVar, "bbtnCheckAll", "bbtnUnCheckAll");
    bbtnCheckAll = select.All;
    bbtnUnCheckAll = select.None;
    left.Cells({btnCalc, bbtnCheckAll, bbtnUnCheckAll});
    cboxMultiGroups =
        left.Across(Named(new QCheckBox(QStringLiteral("Multiple groups per chart"), left.Panel), "cboxMultiGroups"));
    cboxMultiGroups->setChecked(true);
    cboxMultiGroups->setEnabled(false);
    lblGroup = left.Label(QStringLiteral("Grouping Variable:"), "lblGroup");
    cmboxGroupVar = left.Across(Named(new QComboBox(left.Panel), "cmboxGroupVar"));
    frame.Row->addWidget(left.Panel);
    pgctrlCharts = Named(new QTabWidget(pnlTop), "pgctrlCharts");
    frame.Row->addWidget(pgctrlCharts, 1);

    htmlResults = AddReportPanel(frame.ResultsParent(), pnlBottom);
    frame.SetResults(pnlBottom, 1, 1);

    pmenuVarSelect = MakeCheckListGroupMenu(*this, *clbVar, QStringLiteral("pmenuVarSelect"));
    connect(btnCalc, &QPushButton::clicked, this, guardedSlot(this, &TfrmNormTest::btnCalcClick));
    connect(cmboxGroupVar, &QComboBox::currentTextChanged, this, guardedSlot(this, &TfrmNormTest::cmboxGroupVarChange));
    connect(pgctrlCharts, &QTabWidget::currentChanged, this, guardedSlot([] { HidePointHints(); }));
}

void TfrmNormTest::readSettings() {
    RegistryKey key(QString::fromLatin1(kNormalityKey));
    if (!key.valueExists(QString::fromLatin1(kVariableBoxSize))) return;
    const int height = std::max(60, key.readInteger(QString::fromLatin1(kVariableBoxSize), 250));
    splitV->setSizes({height, std::max(60, splitV->height() - height)});
    pnlTop->resize(pnlTop->width(), height);
}

void TfrmNormTest::writeSettings() {
    RegistryKey key(QString::fromLatin1(kNormalityKey));
    key.writeInteger(QString::fromLatin1(kVariableBoxSize), pnlTop->height());
}

void TfrmNormTest::showEvent(QShowEvent* event) {
    TKorbinetChildForm::showEvent(event);
    guarded([] { PumpMessages(); });
}

void TfrmNormTest::cmboxGroupVarChange() { cboxMultiGroups->setEnabled(!cmboxGroupVar->currentText().isEmpty()); }

void TfrmNormTest::DataSetChanged() {
    if (!NeedsRefresh) return;
    btnCalc->setEnabled(RecordCount() > 3);
    clbVar->clear();
    cmboxGroupVar->clear();
    cmboxGroupVar->addItem(QString());
    if (DataSet && DataSet->Active())
        for (int32_t i = 1; i < DataSet->FieldCount(); ++i) {
            const TField& f = DataSet->Field(i);
            if (f.DataType() == ftInteger || f.DataType() == ftFloat) clbVar->addItem(q(f.FieldName()));
            if (f.DataType() == ftString || f.DataType() == ftInteger) cmboxGroupVar->addItem(q(f.FieldName()));
        }
    cmboxGroupVarChange();
    NeedsRefresh = false;
}

// ---------------------------------------------------------------- Calculate

void TfrmNormTest::btnCalcClick() {
    std::vector<std::string> variables = CheckedNames(*clbVar);
    if (variables.empty() || !DataSet) return;
    BusyGuard busy;
    const FormatSettings& fs = DataSet->DataStore() ? DataSet->DataStore()->Settings : FormatSettings::english();
    htmlResults->clearLines();
    HidePointHints();
    pgctrlCharts->hide();
    while (pgctrlCharts->count() > 0) {
        QWidget* page = pgctrlCharts->widget(0);
        pgctrlCharts->removeTab(0);
        delete page;
    }
    entries_.clear();

    // The series: one per variable, or per variable and group value, variable-major.
    const std::string groupField = toCp1252(cmboxGroupVar->currentText());
    TZelMatrix data, records, groupIndex;
    std::vector<std::string> labels;
    const TFieldTypeSet numeric{ftInteger, ftFloat};
    if (groupField.empty())
        BuildDataMatrix(variables, data, &records, numeric, true);
    else
        BuildDataMatrixEx(variables, data, &records, numeric, groupField, &labels, &groupIndex, true);
    const int G = int(labels.size());
    std::vector<TNormSeries> series;
    for (size_t v = 0; v < variables.size(); ++v) {
        for (int g = 0; g < std::max(G, 1); ++g) {
            TNormSeries s;
            s.Variable = variables[v];
            s.Name = variables[v];
            if (G > 0) {
                s.GroupLabel = labels[size_t(g)];
                s.Name += " (Value: " + s.GroupLabel + ")";
            }
            for (int32_t r = 0; r < data.Rows(); ++r) {
                const double x = data.GetValue(r, int32_t(v));
                if (!(x < 1.7e307)) continue;
                if (G > 0 && int(std::lround(groupIndex.GetValue(r, 0))) != g) continue;
                s.Values.push_back(x);
                s.Records.push_back(int32_t(std::lround(records.GetValue(r, 0))));
            }
            series.push_back(std::move(s));
        }
    }

    const bool multi = cboxMultiGroups->isChecked();
    kchart::ChartWidget* chart = nullptr;
    std::vector<kchart::ChartWidget*> charts;
    for (size_t d = 0; d < series.size(); ++d) {
        const TNormSeries& s = series[d];
        if (G == 0 || d % size_t(G) == 0 || !multi) {
            const std::string caption = G > 0 && multi ? s.Variable : s.Name;
            QString shown = q(caption);
            shown.replace(QLatin1Char('&'), QStringLiteral("&&"));  // a tab caption, not a mnemonic
            chart = AddChartPage(*this, *pgctrlCharts, shown).Chart;
            kchart::Chart& c = chart->chart();
            ApplyChartDefaults(c, true);
            c.panning = kchart::PanningMode::Horizontal;
            c.zoomAllowed = false;
            c.view.view3D = false;
            c.title.lines = QStringList{QStringLiteral("Normal Probability Plot for ") + q(caption)};
            c.legend.visible = G > 0 && multi;
            c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Value;
            for (kchart::Axis* a : {&c.leftAxis(), &c.rightAxis(), &c.bottomAxis()}) a->setMinMax(-3, 3);
            // Labels in half steps at least: finer ones ("-2.8", "-2.6", ...) run into each other.
            c.bottomAxis().increment = 0.5;
            charts.push_back(chart);
        }
        auto points = std::make_unique<kchart::PointSeries>();
        points->marks.visible = false;
        points->pointer.style = kchart::PointerStyle::Circle;
        points->pointer.visible = true;
        const int colour = G > 0 && multi ? int(d % size_t(G)) : 0;
        points->title = q(G > 0 && multi ? s.GroupLabel : s.Name);
        points->color = static_cast<TColor>(TAppOptions::SeriesColor(colour));

        std::vector<TNormalPlotPoint> plot;
        const TNormalityResult r = NormalityTest(s.Values, &plot);
        for (const TNormalPlotPoint& p : plot)
            points->addXY(p.X, p.Y, QString::number(s.Records[size_t(p.Index)]));
        chart->chart().addSeries(std::move(points));
        entries_.push_back({s.Name, r});
    }

    report_.clear();
    report_.push_back(HtmlHeader());
    for (std::string& l : NormalityReportLines(entries_, fs)) report_.push_back(std::move(l));
    report_.push_back(HtmlFooter());
    htmlResults->setLines(report_);
    for (kchart::ChartWidget* w : charts) {
        attachTool(w);
        w->refresh();
    }
    pgctrlCharts->show();
}

void TfrmNormTest::attachTool(kchart::ChartWidget* w) {
    auto tool = std::make_unique<TSelectNearestTool>();
    for (int i = 0; i < w->chart().seriesCount(); ++i) tool->SeriesList.push_back(w->chart().series(i));
    StyleNearestTool(*tool);
    tool->OnGetText = [this, w](TSelectNearestTool& t, QString& text) { text = PointHint(w, t.Series, t.NearestIndex); };
    tool->OnAnchorClicked = [this](TSelectNearestTool&, const QString& anchor) { HtmlLinkClick(anchor); };
    w->chart().addTool(std::move(tool));
}

QString TfrmNormTest::PointHint(kchart::ChartWidget* chart, kchart::Series* series, int index) {
    if (!chart || !series || index < 0 || index >= series->count()) return {};
    const kchart::Chart& c = chart->chart();
    QString text;
    if (c.seriesCount() >= 2) text = QStringLiteral("Series: ") + series->title.toHtmlEscaped() + QStringLiteral("<br>");
    const QString label = series->label(index);
    text += QStringLiteral("Value: ") + kchart::formatFloatQ(series->valueFormat, series->yValue(index), c.formatSettings) +
            QStringLiteral("<br>") + QStringLiteral("Observation: ") + label.toHtmlEscaped();
    bool ok = false;
    const int recNo = label.trimmed().toInt(&ok);
    if (ok && recNo >= 0 && DataSet) {
        DataSet->GotoRecordNumber(recNo);
        if (Owner()) text += q(Owner()->WatchListHtml());
    }
    return text;
}

// ---------------------------------------------------------------- print, preview, worklog

kchart::ChartWidget* TfrmNormTest::ActiveChart() const { return ChartOfCurrentPage(*pgctrlCharts); }

bool TfrmNormTest::CanPrint() { return !htmlResults->isEmpty(); }

void TfrmNormTest::Print() { PrintHtml(htmlResults); }

void TfrmNormTest::PrintPreview() { PreviewHtml(htmlResults); }

void TfrmNormTest::AddToWorklog() {
    kchart::ChartWidget* w = ActiveChart();
    AddWorklogEntry("Normality Test", &report_, w ? &w->chart() : nullptr, std::nullopt);
}

}  // namespace korb
