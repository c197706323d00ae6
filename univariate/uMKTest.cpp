#include "univariate/uMKTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "charts/ChartPls.h"
#include "charts/ChkList.h"
#include "charts/uSelNearTool.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Registry.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions_Dialog.h"
#include "univariate/uMKTest_Calc.h"
#include "univariate/uScreenParts.h"

namespace korb {

namespace {

const char* const kTrendsKey = "\\Software\\Brevandor Tech\\Korbinet\\Trends";


}  // namespace

TfrmMannKendall::TfrmMannKendall(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    setObjectName(QStringLiteral("frmMannKendall"));
    setWindowTitle(QStringLiteral("Mann-Kendall Test for Trends"));
    RegisterChartPlsClasses();
    buildForm();
    RegistryKey key(QString::fromLatin1(kTrendsKey));
    if (key.valueExists(QString::fromLatin1(kVariableBoxSize))) {
        const int height = std::max(60, key.readInteger(QString::fromLatin1(kVariableBoxSize), 300));
        splitTop->setSizes({height, 200});
    }
}

TfrmMannKendall::~TfrmMannKendall() {
    HidePointHints();
    RegistryKey key(QString::fromLatin1(kTrendsKey));
    key.writeInteger(QString::fromLatin1(kVariableBoxSize), pnlTop->height());
}

void TfrmMannKendall::buildForm() {
    TScreenFrame frame = TScreenFrame::Split(*this, "splitTop", 2);
    splitTop = frame.Splitter;
    pnlTop = frame.Top;
    TGridPanel left(pnlTop, "pnlTopLeft", 3);
    left.Panel->setFixedWidth(210);
    left.Label(QStringLiteral("Select Variables:"));
    clbVar = left.Across(Named(new TCheckList(left.Panel), "clbVar"));
    const TSelectButtons select = MakeSelectButtons(left.Panel, clbVar, "bbtnCheckAll", "bbtnUnCheckAll");
    bbtnCheckAll = select.All;
    bbtnUnCheckAll = select.None;
    btnCalc = MakeButton(left.Panel, QStringLiteral("&Calculate"), "btnCalc");
    left.Cells({bbtnCheckAll, bbtnUnCheckAll, btnCalc});
    cboxFit = left.Across(Named(new QCheckBox(QStringLiteral("Trend line"), left.Panel), "cboxFit"));
    cboxMultiGroups =
        left.Across(Named(new QCheckBox(QStringLiteral("Multiple groups per chart"), left.Panel), "cboxMultiGroups"));
    cboxMultiGroups->setChecked(true);
    cboxMultiGroups->setEnabled(false);
    auto* pnlGrouping = left.Across(Named(new QWidget(left.Panel), "pnlGrouping"));
    auto* grouping = new QVBoxLayout(pnlGrouping);
    grouping->setContentsMargins(0, 0, 0, 0);
    grouping->addWidget(new QLabel(QStringLiteral("Grouping Variable:"), pnlGrouping));
    cmboxGroupVar = Named(new QComboBox(pnlGrouping), "cmboxGroupVar");
    grouping->addWidget(cmboxGroupVar);
    frame.Row->addWidget(left.Panel);
    pgctrlCharts = Named(new QTabWidget(pnlTop), "pgctrlCharts");
    frame.Row->addWidget(pgctrlCharts, 1);

    QWidget* pnlTopRight = nullptr;
    htmlResults = AddReportPanel(frame.ResultsParent(), pnlTopRight, "pnlTopRight");
    frame.SetResults(pnlTopRight, 3, 1);

    MakeCheckListGroupMenu(*this, *clbVar, QStringLiteral("pmenuGroupVar"));
    connect(btnCalc, &QPushButton::clicked, this, guardedSlot(this, &TfrmMannKendall::btnCalcClick));
    connect(cmboxGroupVar, &QComboBox::currentIndexChanged, this, guardedSlot(this, &TfrmMannKendall::cmboxGroupVarChange));
    connect(pgctrlCharts, &QTabWidget::currentChanged, this, guardedSlot(this, &TfrmMannKendall::pgctrlChartsChange));
}

// ---------------------------------------------------------------- lists

void TfrmMannKendall::DataSetChanged() {
    if (!NeedsRefresh || !DataSet) return;
    htmlResults->clearLines();
    clbVar->clear();
    for (const std::string& n : FieldNamesWhere(*DataSet, [](int t) { return t == ftInteger || t == ftFloat; }))
        clbVar->addItem(q(n));
    {
        const QSignalBlocker quiet(cmboxGroupVar);
        cmboxGroupVar->clear();
        cmboxGroupVar->addItem(QString());
        for (const std::string& n : FieldNamesWhere(*DataSet, [](int t) { return t == ftString || t == ftInteger; }))
            cmboxGroupVar->addItem(q(n));
    }
    cmboxGroupVarChange();
    NeedsRefresh = false;
}

void TfrmMannKendall::cmboxGroupVarChange() { cboxMultiGroups->setEnabled(cmboxGroupVar->currentIndex() > 0); }

void TfrmMannKendall::pgctrlChartsChange() { HidePointHints(); }

// ---------------------------------------------------------------- Calculate

void TfrmMannKendall::btnCalcClick() {
    std::vector<std::string> variables = CheckedNames(*clbVar);
    if (variables.empty() || BusyGuard::isBusy() || !DataSet) return;
    BusyGuard busy;
    htmlResults->clearLines();
    HidePointHints();
    pgctrlCharts->hide();
    while (pgctrlCharts->count() > 0) {
        QWidget* page = pgctrlCharts->widget(0);
        pgctrlCharts->removeTab(0);
        delete page;
    }

    // Data: blanks kept (a substituted mean counts as a value), with the record numbers.
    const bool grouped = cmboxGroupVar->currentIndex() > 0;
    const TFieldTypeSet types{ftInteger, ftFloat};
    TZelMatrix data, recordNumbers, groupIndex;
    std::vector<std::string> labels, rowGroups;
    if (grouped) {
        BuildDataMatrixEx(variables, data, &recordNumbers, types, toCp1252(cmboxGroupVar->currentText()), &labels,
                          &groupIndex, true);
        for (int32_t r = 0; r < groupIndex.Rows(); ++r) {
            const int32_t g = clampToInt(groupIndex.GetValue(r, 0), -1, int32_t(labels.size()) - 1, -1);
            rowGroups.push_back(g >= 0 ? labels[size_t(g)] : std::string());
        }
    } else {
        BuildDataMatrix(variables, data, &recordNumbers, types, true);
    }
    std::vector<std::vector<double>> columns(variables.size(), std::vector<double>(size_t(data.Rows())));
    std::vector<int64_t> records(size_t(data.Rows()));
    for (int32_t r = 0; r < data.Rows(); ++r) {
        for (size_t c = 0; c < variables.size(); ++c) columns[c][size_t(r)] = data.GetValue(r, int32_t(c));
        records[size_t(r)] = int64_t(recordNumbers.GetValue(r, 0));
    }
    const std::vector<TTrendSeries> series = BuildTrendSeries(variables, columns, records, grouped ? &rowGroups : nullptr);

    // Charts: one page per series, or per variable holding its groups.
    const bool multi = grouped && cboxMultiGroups->isChecked();
    const size_t groups = grouped ? std::max<size_t>(labels.size(), 1) : 1;
    std::vector<kchart::ChartWidget*> charts;
    kchart::ChartWidget* chart = nullptr;
    for (size_t si = 0; si < series.size(); ++si) {
        const TTrendSeries& s = series[si];
        if (!multi || s.Group <= 0) {
            const std::string caption = multi ? variables[size_t(s.Variable)] : s.Name;
            chart = AddChartPage(*this, *pgctrlCharts, q(caption)).Chart;
            kchart::Chart& c = chart->chart();
            ApplyChartDefaults(c, true);
            c.panning = kchart::PanningMode::Horizontal;
            c.zoomAllowed = false;
            c.view.view3D = false;
            c.title.lines = QStringList{QStringLiteral("Trend Chart for ") + q(caption)};
            c.legend.visible = multi;
            c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Value;
            c.bottomAxis().increment = 1;  // X counts the values: whole steps only
            c.formatSettings = DataSet->DataStore() ? DataSet->DataStore()->Settings : FormatSettings::english();
            charts.push_back(chart);
        }
        auto rs = std::make_unique<TRegressSeries>();
        rs->marks.visible = false;
        rs->pointer.visible = true;
        rs->pointer.style = kchart::PointerStyle::Circle;
        if (multi) {
            rs->title = q(s.GroupText);
            rs->color = TColor(TAppOptions::SeriesColor(int(si % groups)));
        } else {
            rs->title = q(s.Name);
            rs->color = TColor(TAppOptions::SeriesColor(0));
        }
        rs->HideStatOverlay = !cboxFit->isChecked();
        for (size_t i = 0; i < s.Values.size(); ++i) rs->addXY(double(i), s.Values[i], QString::number(s.Records[i]));
        if (s.Values.size() > 2 && cboxFit->isChecked()) {
            const TLinearTrend t = LinearTrendStats(s.Values);
            rs->MeanX = t.MeanX;
            rs->MeanY = t.MeanY;
            rs->VarX = t.VarX;
            rs->CovXY = t.CovXY;
        }
        chart->chart().addSeries(std::move(rs));
    }

    // The report.
    std::vector<TMKSeries> rows;
    for (const TTrendSeries& s : series) rows.push_back({s.Name, s.Values});
    const double exists = Options ? Options->TrendExistsAlpha : 0.05;
    const double possible = Options ? Options->TrendPossibleAlpha : 0.1;
    const FormatSettings fs = DataSet->DataStore() ? DataSet->DataStore()->Settings : FormatSettings::english();
    htmlResults->setLines(MannKendallReportLines(rows, exists, possible, fs));

    // A nearest-point tool on every chart over all its series.
    for (kchart::ChartWidget* w : charts) {
        auto tool = std::make_unique<TSelectNearestTool>();
        StyleNearestTool(*tool);
        for (int i = 0; i < w->chart().seriesCount(); ++i) tool->SeriesList.push_back(w->chart().series(i));
        tool->OnGetText = [this](TSelectNearestTool& t, QString& text) {
            text = ChartToolGetText(t, t.Series, t.NearestIndex);
        };
        tool->OnAnchorClicked = [this](TSelectNearestTool&, const QString& anchor) { HtmlLinkClick(anchor); };
        w->chart().addTool(std::move(tool));
        w->refresh();
    }
    pgctrlCharts->show();
}

QString TfrmMannKendall::ChartToolGetText(TSelectNearestTool& tool, kchart::Series* series, int index) {
    (void)tool;
    if (!series || index < 0 || index >= series->count()) return {};
    QString text;
    const kchart::Chart* c = series->chart();
    if (c && c->seriesCount() >= 2) text = QStringLiteral("Series: ") + series->title.toHtmlEscaped() + QStringLiteral("<br>");
    const kchart::Axis* axis = series->vertAxisPtr();
    const FormatSettings fs = c ? c->formatSettings : FormatSettings::english();
    const double v = series->yValue(index);
    const std::string value = axis ? FormatFloat(toCp1252(axis->valueFormat), v, fs) : FloatToStr(v, fs);
    const QString label = series->label(index);
    text += QStringLiteral("Value: ") + q(value) + QStringLiteral("<br>") + QStringLiteral("Observation: ") +
            label.toHtmlEscaped();
    bool ok = false;
    const int recNo = label.toInt(&ok);
    if (ok && recNo >= 0 && DataSet) {
        DataSet->GotoRecordNumber(recNo);
        if (Owner()) text += q(Owner()->WatchListHtml());
    }
    return text;
}

// ---------------------------------------------------------------- print, worklog

bool TfrmMannKendall::CanPrint() { return !htmlResults->isEmpty(); }

void TfrmMannKendall::Print() { PrintHtml(htmlResults); }

void TfrmMannKendall::PrintPreview() { PreviewHtml(htmlResults); }

void TfrmMannKendall::AddToWorklog() {
    std::vector<std::string> lines;
    for (const QString& l : htmlResults->lines()) lines.push_back(toCp1252(l));
    kchart::ChartWidget* w = ChartOfCurrentPage(*pgctrlCharts);
    AddWorklogEntry("Mann-Kendall Trends Test", &lines, w ? &w->chart() : nullptr, std::nullopt);
}

}  // namespace korb
