// TfrmMannKendall: screen 9 "Trends Test" ("Mann-Kendall Test for Trends"). For each ticked
// numeric variable, optionally split by a grouping field, it runs the Mann-Kendall test over the
// present values in record order, draws each series on a trend chart page (optionally with its
// least-squares line) and shows the "Test Details" table. Statistics, series and report come from
// the Qt-free kernel uMKTest_Calc.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "shell/uFormMan.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSplitter;
class QTabWidget;

namespace korb {

class HtmlViewer;
class TCheckList;
class TSelectNearestTool;

namespace kchart {
class Series;
}

class TfrmMannKendall : public TKorbinetChildForm {
    Q_OBJECT

public:
    explicit TfrmMannKendall(TfrmKorbForm* owner);
    ~TfrmMannKendall() override;

    // ---- TKorbinetChildForm
    void DataSetChanged() override;
    bool CanPrint() override;
    bool CanPrintPreview() override { return CanPrint(); }
    bool CanAddToWorklog() override { return CanPrint(); }
    void Print() override;
    void PrintPreview() override;
    void AddToWorklog() override;

    // ---- handlers
    void btnCalcClick();
    void cmboxGroupVarChange();
    void pgctrlChartsChange();
    // The nearest-point tool's text of point `index` of `series` (HTML).
    QString ChartToolGetText(TSelectNearestTool& tool, kchart::Series* series, int index);

    // ---- state for tests
    QTabWidget* ChartPages() const { return pgctrlCharts; }
    HtmlViewer* Results() const { return htmlResults; }

private:
    void buildForm();

    QSplitter* splitTop = nullptr;
    QWidget* pnlTop = nullptr;
    TCheckList* clbVar = nullptr;
    QPushButton* bbtnCheckAll = nullptr;
    QPushButton* bbtnUnCheckAll = nullptr;
    QPushButton* btnCalc = nullptr;
    QCheckBox* cboxFit = nullptr;
    QCheckBox* cboxMultiGroups = nullptr;
    QComboBox* cmboxGroupVar = nullptr;
    QTabWidget* pgctrlCharts = nullptr;
    HtmlViewer* htmlResults = nullptr;
};

}  // namespace korb
