#include "univariate/uTTest.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

#include "charts/ChkList.h"
#include "charts/VisTools.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uHtmlFormat.h"
#include "shell/uKorbFrm.h"
#include "shell/uScreenRegistry.h"
#include "univariate/uScreenParts.h"

namespace korb {

namespace {


const QString kNone = QStringLiteral("(none)");

std::vector<std::vector<double>> columnsOf(const TZelMatrix& data) {
    std::vector<std::vector<double>> out(size_t(data.Cols()));
    for (int32_t j = 0; j < data.Cols(); ++j) {
        out[size_t(j)].reserve(size_t(data.Rows()));
        for (int32_t r = 0; r < data.Rows(); ++r) out[size_t(j)].push_back(data.GetValue(r, j));
    }
    return out;
}

}  // namespace

void RegisterGroupTestScreen() { RegisterScreenClass<TfrmGroupTest>(QStringLiteral("TfrmGroupTest")); }

TfrmGroupTest::TfrmGroupTest(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    setObjectName(QStringLiteral("frmGroupTest"));
    setWindowTitle(QStringLiteral("Korbinet Group Comparison Tests"));
    buildForm();
    // The caption strips in the application's colour scheme.
    PaintCaptionStrips(*this, {gradParm, gradNonParm});
}

TfrmGroupTest::~TfrmGroupTest() = default;

void TfrmGroupTest::buildForm() {
    TScreenFrame frame = TScreenFrame::Split(*this, nullptr, 4);
    splitV = frame.SplitTop("splitV");

    // The tests and the variables.
    pnlTestSelect = new QWidget(splitV);
    pnlTestSelect->setObjectName(QStringLiteral("pnlTestSelect"));
    auto* testLayout = new QHBoxLayout(pnlTestSelect);
    testLayout->setContentsMargins(0, 0, 0, 0);
    auto* testColumn = new QVBoxLayout;
    lblTestSelect = new QLabel(QStringLiteral("Select Test:"), pnlTestSelect);
    lblTestSelect->setObjectName(QStringLiteral("lblTestSelect"));
    testColumn->addWidget(lblTestSelect);
    pnlTestType = new QWidget(pnlTestSelect);
    pnlTestType->setObjectName(QStringLiteral("pnlTestType"));
    auto* types = new QVBoxLayout(pnlTestType);
    types->setContentsMargins(0, 0, 0, 0);
    types->setSpacing(2);
    auto strip = [&](TGradient*& g, const char* name, const char* caption) {
        g = MakeCaptionStrip(pnlTestType, name, QString::fromLatin1(caption), 18);
        types->addWidget(g);
    };
    auto radio = [&](QRadioButton*& b, const char* name, const char* text) {
        b = new QRadioButton(QString::fromLatin1(text), pnlTestType);
        b->setObjectName(QString::fromLatin1(name));
        types->addWidget(b);
        connect(b, &QRadioButton::clicked, this, guardedSlot(this, &TfrmGroupTest::rbtnPairedTClick));
    };
    strip(gradParm, "gradParm", "Parametric");
    radio(rbtnGenStats, "rbtnGenStats", "General Statistics");
    radio(rbtnPairedT, "rbtnPairedT", "Paired t-Test");
    radio(rbtnT, "rbtnT", "t-Test");
    radio(rbtnAnova, "rbtnAnova", "One Way Anova");
    strip(gradNonParm, "gradNonParm", " Nonparametric");
    radio(rbtnWilcoxon, "rbtnWilcoxon", "Wilcoxon Signed Ranks");
    radio(rbtnKS, "rbtnKS", "Kolmogorov-Smirnov Test");
    radio(rbtnKruskal, "rbtnKruskal", "Kruskal-Wallis One Way");
    types->addStretch();
    rbtnGenStats->setChecked(true);
    testColumn->addWidget(pnlTestType, 1);
    testLayout->addLayout(testColumn);

    auto* varGrid = new QGridLayout;
    testLayout->addLayout(varGrid, 1);
    TGridPanel vars = TGridPanel::Nested(pnlTestSelect, varGrid, 2);
    lblVarSelect = vars.Label(QStringLiteral("Select Variables:"), "lblVarSelect");
    clbVariables = vars.Across(Named(new TCheckList(pnlTestSelect), "clbVariables"));
    const TSelectButtons selectVars = MakeSelectButtons(pnlTestSelect, clbVariables, "bbtnVarSelectAll", "bbtnVarUnselect");
    bbtnVarSelectAll = selectVars.All;
    bbtnVarUnselect = selectVars.None;
    vars.Cells({bbtnVarSelectAll, bbtnVarUnselect});

    // The grouping field and its values.
    TGridPanel groups(splitV, "pnlGroupValues", 2);
    pnlGroupValues = groups.Panel;
    lblGroup = groups.Label(QStringLiteral("Group by:"), "lblGroup");
    cmboxGroups = groups.Across(Named(new QComboBox(pnlGroupValues), "cmboxGroups"));
    lblGroupValueSelect = groups.Label(QStringLiteral("Select Group Values:"), "lblGroupValueSelect");
    clbGroupValues = groups.Across(Named(new TCheckList(pnlGroupValues), "clbGroupValues"));
    const TSelectButtons selectValues =
        MakeSelectButtons(pnlGroupValues, clbGroupValues, "bbtnSelAllGroups", "bbtnUnSelAllGroups");
    bbtnSelAllGroups = selectValues.All;
    bbtnUnSelAllGroups = selectValues.None;
    groups.Cells({bbtnSelAllGroups, bbtnUnSelAllGroups});
    btnExecute = groups.Across(MakeButton(pnlGroupValues, QStringLiteral("&Calculate Test"), "btnExecute"));
    splitV->setStretchFactor(0, 2);
    splitV->setStretchFactor(1, 1);

    htmlResults = AddReportPanel(frame.ResultsParent(), pnlBottom);
    frame.SetResults(pnlBottom, 0, 1);

    pmenuVarGroups = MakeCheckListGroupMenu(*this, *clbVariables, QStringLiteral("pmenuVarGroups"));
    connect(cmboxGroups, &QComboBox::activated, this, guardedSlot(this, &TfrmGroupTest::cmboxGroupsChange));
    connect(btnExecute, &QPushButton::clicked, this, guardedSlot(this, &TfrmGroupTest::btnExecuteClick));
}

void TfrmGroupTest::DataSetChanged() {
    if (!NeedsRefresh) return;
    clbVariables->clear();
    clbGroupValues->clear();
    cmboxGroups->clear();
    cmboxGroups->addItem(kNone);
    if (DataSet && DataSet->Active())
        for (int32_t i = 1; i < DataSet->FieldCount(); ++i) {
            const TField& f = DataSet->Field(i);
            if (f.DataType() == ftInteger || f.DataType() == ftFloat) clbVariables->addItem(q(f.FieldName()));
            if (f.DataType() == ftString || f.DataType() == ftInteger) cmboxGroups->addItem(q(f.FieldName()));
        }
    cmboxGroups->setCurrentIndex(0);
    NeedsRefresh = false;
}

void TfrmGroupTest::cmboxGroupsChange() {
    BusyGuard busy;
    clbGroupValues->clear();
    if (cmboxGroups->currentText() == kNone || cmboxGroups->currentText().isEmpty()) return;
    std::vector<std::string> values;
    GetDistinctValues(toCp1252(cmboxGroups->currentText()), values);
    std::sort(values.begin(), values.end(),
              [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    for (const std::string& v : values) clbGroupValues->addItem(q(v));
}

void TfrmGroupTest::rbtnPairedTClick() {
    const bool grouping = !rbtnPairedT->isChecked() && !rbtnWilcoxon->isChecked();
    cmboxGroups->setEnabled(grouping);
    clbGroupValues->setEnabled(grouping);
}

TGroupTestKind TfrmGroupTest::SelectedTest() const {
    if (rbtnGenStats->isChecked()) return TGroupTestKind::GeneralStatistics;
    if (rbtnPairedT->isChecked()) return TGroupTestKind::PairedT;
    if (rbtnT->isChecked()) return TGroupTestKind::TTest;
    if (rbtnAnova->isChecked()) return TGroupTestKind::Anova;
    if (rbtnWilcoxon->isChecked()) return TGroupTestKind::Wilcoxon;
    if (rbtnKS->isChecked()) return TGroupTestKind::KolmogorovSmirnov;
    return TGroupTestKind::KruskalWallis;
}

TGroupTestSource TfrmGroupTest::dataSource() {
    const TFieldTypeSet numeric{ftInteger, ftFloat};
    const std::string field = cmboxGroups->currentText() == kNone ? std::string() : toCp1252(cmboxGroups->currentText());
    TGroupTestSource s;
    s.Variable = [this, numeric](const std::string& variable) {
        std::vector<std::string> names{variable};
        TZelMatrix data;
        BuildDataMatrix(names, data, nullptr, numeric, false);
        auto columns = columnsOf(data);
        return columns.empty() ? std::vector<double>{} : std::move(columns[0]);
    };
    s.Groups = [this, numeric, field](const std::string& variable, const std::vector<std::string>& values) {
        std::vector<std::string> names{variable}, labels;
        TZelMatrix data, index;
        BuildDataMatrixEx(names, data, nullptr, numeric, field, &labels, &index, false);
        // Each label's place among the values, -1 for labels not ticked.
        std::vector<int> place(labels.size(), -1);
        for (size_t l = 0; l < labels.size(); ++l)
            for (size_t v = 0; v < values.size() && place[l] < 0; ++v)
                if (SameText(AnsiLowerCase(labels[l]), AnsiLowerCase(values[v]))) place[l] = int(v);
        std::vector<std::vector<double>> out(values.size());
        for (int32_t r = 0; r < data.Rows() && data.Cols() > 0; ++r) {
            const auto l = size_t(index.GetValue(r, 0));
            if (l < place.size() && place[l] >= 0) out[size_t(place[l])].push_back(data.GetValue(r, 0));
        }
        return out;
    };
    s.Rows = [this, numeric](const std::vector<std::string>& variables) {
        std::vector<std::string> names = variables;
        TZelMatrix data;
        BuildDataMatrix(names, data, nullptr, numeric, false);
        return columnsOf(data);
    };
    return s;
}

void TfrmGroupTest::btnExecuteClick() {
    BusyGuard busy;
    TGroupTestSelection sel;
    sel.Variables = CheckedNames(*clbVariables);
    sel.GroupValues = CheckedNames(*clbGroupValues);
    if (cmboxGroups->currentText() != kNone) sel.GroupField = toCp1252(cmboxGroups->currentText());
    const TGroupTestKind kind = SelectedTest();
    if (kind == TGroupTestKind::PairedT || kind == TGroupTestKind::Wilcoxon) {
        sel.GroupValues.clear();  // the grouping controls play no part
        sel.GroupField.clear();
    }
    const FormatSettings& fs =
        DataSet && DataSet->DataStore() ? DataSet->DataStore()->Settings : FormatSettings::english();
    TGroupTestRun run = RunGroupTest(kind, sel, dataSource(), fs);
    if (!run.Error.empty()) {
        prompter().showError(q(run.Error));
        return;
    }
    report_.clear();
    report_.push_back(HtmlHeader());
    for (std::string& l : run.Lines) report_.push_back(std::move(l));
    report_.push_back(HtmlFooter());
    htmlResults->setLines(report_);
}

bool TfrmGroupTest::CanPrint() { return !htmlResults->isEmpty(); }

void TfrmGroupTest::Print() { PrintHtml(htmlResults); }

void TfrmGroupTest::PrintPreview() { PreviewHtml(htmlResults); }

void TfrmGroupTest::AddToWorklog() { AddWorklogEntry("Group Comparison", &report_, nullptr, std::nullopt); }

}  // namespace korb
