// The screen base's printing and preview services: the popup chart, the chart properties dialog,
// the chart print preview, and printing and previewing HTML reports and string grids.
#include <QEventLoop>
#include <QPointer>
#include <QTextBrowser>

#include "charts/uGrpProp.h"
#include "platform/kchart/ChartOutput.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/StringGrid.h"
#include "shell/uFormMan.h"
#include "shell/uFormMan_Print.h"
#include "shell/uGridPreview.h"
#include "shell/uHtmlPreview.h"
#include "shell/uVwChart.h"

namespace korb {

void ShowModalWindow(QWidget* window) {
    QPointer<QWidget> w(window);
    window->setWindowModality(Qt::ApplicationModal);
    window->showMaximized();
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (w && w->isVisible()) loop.exec(QEventLoop::DialogExec);
}

void TKorbinetChildForm::ChartDblClick(kchart::ChartWidget* sender) {
    if (!sender) return;
    TfrmPopupChart* popup = findChild<TfrmPopupChart*>(QString(), Qt::FindDirectChildrenOnly);
    if (!popup) popup = new TfrmPopupChart(this);
    else popup->ctDisplay->chart().clearSeries();
    kchart::copyChart(sender->chart(), popup->ctDisplay->chart());
    popup->ctDisplay->chart().view.view3D = false;
    popup->ctDisplay->chart().zoomAllowed = false;
    popup->ctDisplay->refresh();
    ShowModalWindow(popup);
    // The double click ends here: the rest of its mouse action is not the chart's.
    sender->cancelMouse();
}

void TKorbinetChildForm::CustomizeChart(kchart::Chart& chart, int startPage) {
    TfrmChartProperties dlg(this, startPage, &chart);
    prompter().execDialog(dlg);
}

void TKorbinetChildForm::PreviewChart(kchart::Chart& chart) {
    kchart::previewChart(chart, this, "Korbinet Chart Print Preview", size());
}

void TKorbinetChildForm::PrintHtml(QTextBrowser* viewer) {
    if (auto* v = qobject_cast<HtmlViewer*>(viewer)) printHtmlWithDialog(*v, this);
}

void TKorbinetChildForm::PreviewHtml(QTextBrowser* viewer) {
    auto* v = qobject_cast<HtmlViewer*>(viewer);
    if (!v) return;
    TfrmHtmlPreview preview(*v, this);
    if (preview.PageCount() == 0) {
        prompter().showWarning("Document is empty.");
        return;
    }
    prompter().execDialog(preview);
}

void TKorbinetChildForm::PreviewGrid(QTableView* grid) {
    auto* g = qobject_cast<StringGrid*>(grid);
    if (!g) return;
    TfrmGridPreview preview(*g, this);
    prompter().execDialog(preview);
}

}  // namespace korb
