#include "univariate/uCorrelogram.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "charts/ChkList.h"
#include "charts/VisTools.h"
#include "charts/ZelChartBar.h"
#include "charts/uSelNearTool.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/RtlMath.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions_Dialog.h"
#include "univariate/uCorrelogram_Calc.h"
#include "univariate/uScreenParts.h"

namespace korb {

namespace {


const char* const kZeroIntervals = "The number of intervals before and after key variable cannot both be zero.";
const char* const kNotEnoughData = "At least one calculation was not completed because there wasn't enough data.";
const char* const kFieldExistsQuestion =
    "Variable already exists. Do you want to change the name of the new calculated field? If you select 'No', "
    "the previous field will be overwritten.";
const char* const kFieldExistsRetype = "Field already exists, please enter a new name.";
const char* const kQuoteInName = "Field names containing a double quote cannot be used in a lag expression.";

// Integer and Float fields whose names do not begin with "#".
bool candidate(const TField& f) {
    return (f.DataType() == ftInteger || f.DataType() == ftFloat) && f.FieldName().rfind('#', 0) != 0;
}

void setupChart(kchart::Chart& c) {
    ApplyChartDefaults(c, true);
    c.title.lines = QStringList{QStringLiteral("Correlogram")};
    c.bottomAxis().title = QStringLiteral("Past Observations << Selected Variables Shift Interval << Future Observations");
    c.bottomAxis().increment = 1;  // shift intervals are whole: no labels between them
    c.leftAxis().title = QStringLiteral("Correlation (Absolute Value)");
    c.view.view3D = false;
    c.zoomAllowed = false;
}

}  // namespace

TfrmCorrelogram::TfrmCorrelogram(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    setObjectName(QStringLiteral("frmCorrelogram"));
    buildForm();
    // FormCreate: the caption strip in the application's colours, the chart styles.
    PaintCaptionStrips(*this, {gradOther});
    setupChart(ctCorrelogram->chart());
}

TfrmCorrelogram::~TfrmCorrelogram() { HidePointHints(); }

void TfrmCorrelogram::buildForm() {
    TScreenFrame frame = TScreenFrame::FixedTop(*this, 150, 4);

    TGridPanel key(frame.Top, "pnlVarPredicted", 2);
    key.Label(QStringLiteral("Key Variable:"));
    cmboxKeyVar = key.Across(Named(new QComboBox(key.Panel), "cmboxKeyVar"));
    auto interval = [&](QSpinBox*& s, const char* name, const char* caption) {
        s = Named(new QSpinBox(key.Panel), name);
        s->setRange(0, 1000);
        s->setValue(10);
        key.Cells({s, new QLabel(QString::fromLatin1(caption), key.Panel)});
    };
    interval(spedBeforeIntervals, "spedBeforeIntervals", "Intervals in the past");
    interval(spedAfterIntervals, "spedAfterIntervals", "Intervals in the future");
    btnCalc = key.Across(MakeButton(key.Panel, QStringLiteral("Calculate"), "btnCalc"));
    key.Stretch();
    frame.Row->addWidget(key.Panel, 1);

    TGridPanel ind(frame.Top, "pnlVarInd", 2);
    ind.Label(QStringLiteral("Compare to Selected Variables:"));
    clbVariables = ind.Across(Named(new TCheckList(ind.Panel), "clbVariables"));
    const TSelectButtons select = MakeSelectButtons(ind.Panel, clbVariables, "bbtnCheckAll", "bbtnUnCheckAll");
    bbtnCheckAll = select.All;
    bbtnUnCheckAll = select.None;
    ind.Cells({bbtnCheckAll, bbtnUnCheckAll});
    frame.Row->addWidget(ind.Panel, 1);

    TGridPanel other(frame.Top, "pnlOtherOptions", 2);
    gradOther = other.Across(
        MakeCaptionStrip(other.Panel, "gradOther", QStringLiteral(" Information (click point on chart):"), 20));
    edSelectedVar = Named(new QLineEdit(other.Panel), "edSelectedVar");
    edSelectedVar->setReadOnly(true);
    edLagInterval = Named(new QLineEdit(other.Panel), "edLagInterval");
    edLagInterval->setReadOnly(true);
    other.Cells({new QLabel(QStringLiteral("Variable:"), other.Panel), edSelectedVar});
    other.Cells({new QLabel(QStringLiteral("Lag Interval:"), other.Panel), edLagInterval});
    btnAddCalcField = MakeButton(other.Panel, QStringLiteral("Add Field"), "btnAddCalcField");
    btnAddCalcField->setEnabled(false);
    other.Cells({nullptr, btnAddCalcField});
    other.Stretch();
    frame.Row->addWidget(other.Panel, 1);

    auto* pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QVBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    cbCorrelogram = new TChartBar(pnlBottom);
    cbCorrelogram->setObjectName(QStringLiteral("cbCorrelogram"));
    ctCorrelogram = new kchart::ChartWidget(pnlBottom);
    ctCorrelogram->setObjectName(QStringLiteral("ctCorrelogram"));
    cbCorrelogram->setPanel(ctCorrelogram);
    bottom->addWidget(cbCorrelogram);
    bottom->addWidget(ctCorrelogram, 1);
    frame.SetResults(pnlBottom);

    MakeCheckListGroupMenu(*this, *clbVariables, QStringLiteral("pmenuGroupVar"));
    connect(btnCalc, &QPushButton::clicked, this, guardedSlot(this, &TfrmCorrelogram::btnCalcClick));
    connect(btnAddCalcField, &QPushButton::clicked, this, guardedSlot(this, &TfrmCorrelogram::btnAddCalcFieldClick));
    connect(ctCorrelogram, &kchart::ChartWidget::doubleClicked, this,
            guardedSlot([this](const kchart::ChartMouseEvent&) { ChartDblClick(ctCorrelogram); }));
}

// ---------------------------------------------------------------- lists

void TfrmCorrelogram::DataSetChanged() {
    NeedsRefresh = false;
    QStringList offered;
    if (DataSet && DataSet->Active())
        for (int32_t i = 1; i < DataSet->FieldCount(); ++i)
            if (!DataSet->Field(i).IsPseudo() && candidate(DataSet->Field(i))) offered << q(DataSet->Field(i).FieldName());
    const QString key = cmboxKeyVar->currentText();
    {
        const QSignalBlocker quiet(cmboxKeyVar);
        cmboxKeyVar->clear();
        cmboxKeyVar->addItems(offered);
        cmboxKeyVar->setCurrentIndex(key.isEmpty() ? -1 : int(offered.indexOf(key)));
    }
    for (int i = clbVariables->count() - 1; i >= 0; --i)
        if (!offered.contains(clbVariables->item(i)->text())) delete clbVariables->takeItem(i);
    for (const QString& name : offered)
        if (clbVariables->findItems(name, Qt::MatchExactly).isEmpty()) clbVariables->addItem(name);
}

std::vector<std::string> TfrmCorrelogram::fieldNames() const {
    std::vector<std::string> names;
    if (const TStatDSData* store = DataSet ? DataSet->DataStore() : nullptr)
        for (int32_t i = 0; i < store->GetFieldCount(); ++i) names.push_back(store->GetColumn(i)->Name);
    return names;
}

// ---------------------------------------------------------------- Calculate

void TfrmCorrelogram::btnCalcClick() {
    if (cmboxKeyVar->currentIndex() < 0 || !DataSet || BusyGuard::isBusy()) return;
    const int past = spedBeforeIntervals->value(), future = spedAfterIntervals->value();
    if (past == 0 && future == 0) {
        prompter().showWarning(QString::fromLatin1(kZeroIntervals));
        return;
    }
    BusyGuard busy;
    HidePointHints();
    kchart::Chart& c = ctCorrelogram->chart();
    c.clearTools();
    c.clearSeries();
    setupChart(c);
    const std::string key = toCp1252(cmboxKeyVar->currentText());
    c.title.lines = QStringList{QStringLiteral("Correlogram"), QStringLiteral("Key Variable: ") + q(key)};
    edSelectedVar->clear();
    edLagInterval->clear();
    btnAddCalcField->setEnabled(false);

    // Columns: the key first, then the ticked variables other than the key.
    const std::vector<std::string> ticked = CheckedNames(*clbVariables);
    std::vector<std::string> columns{key};
    for (const std::string& v : ticked)
        if (v != key) columns.push_back(v);
    const std::vector<std::vector<double>> data = ReadShownColumns(*DataSet, columns);
    std::vector<TCorrelogramVariable> vars;
    for (const std::string& v : ticked) {
        const size_t col = v == key ? 0 : size_t(std::find(columns.begin() + 1, columns.end(), v) - columns.begin());
        vars.push_back({&data[col], v == key});
    }
    const TCorrelogramResult res = ComputeCorrelogram(data[0], vars, past, future);

    std::vector<kchart::Series*> series;
    for (size_t i = 0; i < ticked.size(); ++i) {
        auto s = std::make_unique<kchart::LineSeries>();
        s->title = q(ticked[i]);
        s->pointer.visible = true;
        s->color = TColor(TAppOptions::SeriesColor(int(i)));
        for (const TCorrelogramPoint& p : res.Points[i]) s->addXY(p.X, p.Y);
        series.push_back(c.addSeries(std::move(s)));
    }
    auto tool = std::make_unique<TSelectNearestTool>();
    StyleNearestTool(*tool);
    tool->SeriesList = series;
    tool->OnGetText = [this](TSelectNearestTool& t, QString& text) { text = CorrelogramToolGetText(t.Series, text); };
    tool->OnSelectionChange = [this](TSelectNearestTool& t) { ChartToolSelect(t); };
    c.addTool(std::move(tool));
    c.legend.visible = series.size() > 1;
    ctCorrelogram->refresh();
    busy.release();
    if (res.NotEnoughData) prompter().showInformation(QString::fromLatin1(kNotEnoughData));
}

QString TfrmCorrelogram::CorrelogramToolGetText(kchart::Series* series, const QString& text) {
    if (!series) return text;
    return QStringLiteral("Variable: ") + series->title.toHtmlEscaped() + QStringLiteral("<br>") +
           QStringLiteral("Value: ") + text;
}

void TfrmCorrelogram::ChartToolSelect(TSelectNearestTool& tool) {
    kchart::Series* s = tool.SelectedSeries();
    const int index = tool.SelectedIndex();
    if (tool.SelectedCount() == 1 && s && index >= 0 && index < s->count()) {
        edSelectedVar->setText(s->title);
        edLagInterval->setText(QString::number(-clampToInt(roundHalfEven(s->xValue(index)), -1000000, 1000000)));
        btnAddCalcField->setEnabled(true);
    } else {
        edSelectedVar->clear();
        edLagInterval->clear();
        btnAddCalcField->setEnabled(false);
    }
}

// ---------------------------------------------------------------- Add Field

void TfrmCorrelogram::btnAddCalcFieldClick() {
    HidePointHints();
    const std::string variable = toCp1252(edSelectedVar->text());
    bool ok = false;
    int lag = edLagInterval->text().toInt(&ok);
    if (!ok) lag = 0;
    if (variable.empty() || !DataSet) return;
    // A double quote would end the name's string literal: refused before anything changes.
    const std::optional<std::string> expression = LagFieldExpression(variable, lag);
    if (!expression) {
        prompter().showWarning(QString::fromLatin1(kQuoteInName));
        return;
    }
    // A field named like a function (LAG) hides it, and the expression would not compile: refused
    // before anything changes rather than adding a field that is always blank.
    if (!DataSet->DataStore() || !DataSet->DataStore()->CheckExpression(*expression)) {
        prompter().showError(QStringLiteral("The lag expression ") + q(*expression) +
                             QStringLiteral(" cannot be compiled."));
        return;
    }
    std::string name = "Lag_" + variable;
    bool replace = false;
    if (FieldNameExists(fieldNames(), name)) {
        const ModalResult answer =
            prompter().message(MsgKind::Confirmation, QString::fromLatin1(kFieldExistsQuestion), MsgButtons::YesNoCancel, {});
        if (answer == ModalResult::Cancel || answer == ModalResult::None) return;
        if (answer == ModalResult::No) {
            replace = true;
        } else {
            for (;;) {
                QString typed;
                if (!prompter().inputQuery(QStringLiteral("Field Name"), QStringLiteral("New field name:"), typed)) return;
                const TTypedFieldName check = CheckTypedFieldName(toCp1252(typed), fieldNames(), name);
                if (check == TTypedFieldName::Ok) break;
                if (check == TTypedFieldName::Exists) prompter().showWarning(QString::fromLatin1(kFieldExistsRetype));
            }
        }
    }
    // The data set closes for the change and reopens at the same record.
    DataSet->DisableControls();
    const bool wasOpen = DataSet->Active();
    const TBookmark mark = wasOpen ? DataSet->GetBookmark() : TBookmark();
    if (wasOpen) DataSet->Close();
    if (replace)
        for (int32_t i = DataSet->DataStore()->GetFieldCount() - 1; i >= 0; --i)
            if (FieldNameExists({DataSet->DataStore()->GetColumn(i)->Name}, name)) DataSet->DeleteField(i);
    const bool added = DataSet->AddField(name, "", ftFloat, 0, 4, *expression);
    try {
        if (wasOpen) {
            DataSet->Open();
            if (mark) DataSet->GotoBookmark(mark);
        }
    } catch (const Exception&) {
        // the record may be gone; the data set stays open at its first record
    }
    DataSet->EnableControls();
    if (added || replace) DataChanged(true);
}

// ---------------------------------------------------------------- print

bool TfrmCorrelogram::CanPrint() { return ctCorrelogram->chart().seriesCount() > 0; }

void TfrmCorrelogram::Print() { PreviewChart(ctCorrelogram->chart()); }

void TfrmCorrelogram::PrintPreview() { PreviewChart(ctCorrelogram->chart()); }

}  // namespace korb
