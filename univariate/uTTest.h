// TfrmGroupTest: screen 10 "Group Comparison Test" of a data window. The user picks one of seven
// tests (four parametric, three nonparametric), ticks variables, optionally a grouping field and
// some of its values, and gets the HTML report of uTTest_Calc's RunGroupTest.
#pragma once

#include <string>
#include <vector>

#include "shell/uFormMan.h"
#include "univariate/uTTest_Calc.h"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;

namespace korb {

class HtmlViewer;
class TCheckList;
class TGradient;

class TfrmGroupTest : public TKorbinetChildForm {
    Q_OBJECT

public:
    explicit TfrmGroupTest(TfrmKorbForm* owner);
    ~TfrmGroupTest() override;

    // ---- TKorbinetChildForm
    void DataSetChanged() override;
    bool CanPrint() override;
    bool CanPrintPreview() override { return CanPrint(); }
    void Print() override;
    void PrintPreview() override;
    bool CanAddToWorklog() override { return CanPrint(); }
    void AddToWorklog() override;

    // ---- commands and state, public for the tests
    void btnExecuteClick();
    void cmboxGroupsChange();
    const std::vector<std::string>& ReportLines() const { return report_; }
    TGroupTestKind SelectedTest() const;

private:
    void buildForm();
    void rbtnPairedTClick();
    TGroupTestSource dataSource();

    QWidget* pnlTestSelect = nullptr;
    QWidget* pnlTestType = nullptr;
    QWidget* pnlGroupValues = nullptr;
    QWidget* pnlBottom = nullptr;
    QSplitter* splitV = nullptr;
    QLabel* lblTestSelect = nullptr;
    TGradient* gradParm = nullptr;
    TGradient* gradNonParm = nullptr;
    QRadioButton* rbtnGenStats = nullptr;
    QRadioButton* rbtnPairedT = nullptr;
    QRadioButton* rbtnT = nullptr;
    QRadioButton* rbtnAnova = nullptr;
    QRadioButton* rbtnWilcoxon = nullptr;
    QRadioButton* rbtnKS = nullptr;
    QRadioButton* rbtnKruskal = nullptr;
    QLabel* lblVarSelect = nullptr;
    TCheckList* clbVariables = nullptr;
    QMenu* pmenuVarGroups = nullptr;
    QPushButton* bbtnVarSelectAll = nullptr;
    QPushButton* bbtnVarUnselect = nullptr;
    QLabel* lblGroup = nullptr;
    QComboBox* cmboxGroups = nullptr;
    QLabel* lblGroupValueSelect = nullptr;
    TCheckList* clbGroupValues = nullptr;
    QPushButton* bbtnSelAllGroups = nullptr;
    QPushButton* bbtnUnSelAllGroups = nullptr;
    QPushButton* btnExecute = nullptr;
    HtmlViewer* htmlResults = nullptr;

    std::vector<std::string> report_;
};

// Registers the class with the data window's screen table.
void RegisterGroupTestScreen();

}  // namespace korb
