#include "app/ShellDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "app/Registrations.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/Registry.h"
#include "shell/uAbout.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uDDesign.h"
#include "shell/uDDesign_Model.h"
#include "shell/uFileOptions.h"
#include "shell/uGridPreview.h"
#include "shell/uHtmlFormat.h"
#include "shell/uHtmlPreview.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uShowRecs.h"
#include "shell/uViewLog.h"
#include "shell/uVwChart.h"
#include "shell/uWarnDlg.h"
#include "univariate/uCapWiz.h"

namespace korb {

namespace {

// A small report and a grid for the previews; they live as long as the program.
HtmlViewer& sampleReport() {
    static HtmlViewer* v = [] {
        auto* viewer = new HtmlViewer;
        std::vector<std::string> lines{HtmlHeader(), HtmlH1("Sample Report"), HtmlH3("Summary"),
                                       HtmlTableStart(true, true),
                                       "<tr>" + HtmlTH("Variable", haLeft) + HtmlTH("Mean", haCenter) + "</tr>"};
        for (int i = 0; i < 60; ++i)
            lines.push_back("<tr>" + HtmlTD("X" + std::to_string(i), haLeft) +
                            HtmlTD(std::to_string(i * 1.25), haRight) + "</tr>");
        lines.push_back("</table>");
        lines.push_back(HtmlFooter());
        viewer->setLines(lines);
        return viewer;
    }();
    return *v;
}

StringGrid& sampleGrid() {
    static StringGrid* g = [] {
        auto* grid = new StringGrid;
        grid->setDimensions(4, 80);
        grid->setFixed(1, 1);
        for (int r = 0; r < 80; ++r)
            for (int c = 0; c < 4; ++c)
                grid->setCell(c, r, r == 0 ? QString("Col %1").arg(c) : QString::number(r * 4 + c));
        return grid;
    }();
    return *g;
}

}  // namespace

void RegisterShellScreenshotDialogs() {
    auto& list = ScreenshotDialogs();
    list.push_back({"frmOptions", [](TfrmMain& m) -> QWidget* {
                        static QSettingsStore store;
                        auto* d = new TfrmOptions(&m);
                        OptionsToDialog(TAppOptions(&store), *d, store);
                        return d;
                    }});
    list.push_back({"frmOptionsDefaults", [](TfrmMain& m) -> QWidget* {
                        static QSettingsStore store;
                        auto* d = new TfrmOptions(&m);
                        TAppOptions o(&store);
                        o.IsDefault = true;
                        OptionsToDialog(o, *d, store);
                        d->setWindowTitle("Korbinet Application Defaults");
                        d->pgctrlOptions->setCurrentWidget(d->tsChartGraph);
                        return d;
                    }});
    list.push_back({"frmOptionsHtml", [](TfrmMain& m) -> QWidget* {
                        static QSettingsStore store;
                        auto* d = new TfrmOptions(&m);
                        TAppOptions o(&store);
                        o.IsDefault = true;
                        OptionsToDialog(o, *d, store);
                        d->pgctrlOptions->setCurrentWidget(d->tsHTML);
                        return d;
                    }});
    list.push_back({"frmDataDesign", [](TfrmMain& m) -> QWidget* {
                        TfrmKorbForm* w = m.ActiveDataWindow();
                        if (!w || !w->sdsMain().DataStore()) return nullptr;
                        const TStatDSData& store = *w->sdsMain().DataStore();
                        auto* d = new TfrmDataDesign(&m, store.Settings);
                        d->Definitions = DefinitionsFromStore(store);
                        d->FillFieldGrid();
                        return d;
                    }});
    list.push_back({"frmShowRecords", [](TfrmMain& m) -> QWidget* {
                        // A copy of the sample with its second and fourth records hidden.
                        TfrmKorbForm* w = m.ActiveDataWindow();
                        if (!w || !w->sdsMain().DataStore()) return nullptr;
                        static TStatDataSet hidden;
                        hidden.DisableControls();
                        hidden.Close();
                        hidden.SetShowRecordNumber(false);
                        TStatDSData& from = *w->sdsMain().DataStore();
                        for (int32_t c = 0; c < from.GetFieldCount(); ++c) {
                            const TStatCol* col = from.GetColumn(c);
                            hidden.AddField(col->Name, col->Label, col->FieldType, col->Size, col->Decimals, "");
                        }
                        hidden.Open();
                        for (int32_t r = 0; r < std::min<int32_t>(from.GetRecordFlagCount(), 12); ++r) {
                            hidden.Append();
                            for (int32_t c = 0; c < from.GetFieldCount(); ++c) {
                                const Value v = from.GetCellValue(r, c);
                                if (!v.isBlank()) hidden.Field(c).SetValue(v);
                            }
                            hidden.Post();
                        }
                        hidden.SetRecordVisible(2, false);
                        hidden.SetRecordVisible(4, false);
                        hidden.Refresh();
                        hidden.EnableControls();
                        return TfrmShowRecords::CreateFor(&m, hidden).release();
                    }});
    list.push_back({"frmCapWiz", [](TfrmMain& m) -> QWidget* {
                        TfrmKorbForm* w = m.ActiveDataWindow();
                        return w ? new TfrmCapWiz(w->CurrentScreen(), "Temp", 80.0, 60.0, 2.5, 70.0) : nullptr;
                    }});
    // The result page: limits just beyond both ends of the curve's usual range.
    list.push_back({"frmCapWiz_result", [](TfrmMain& m) -> QWidget* {
                        TfrmKorbForm* w = m.ActiveDataWindow();
                        if (!w) return nullptr;
                        auto* wiz = new TfrmCapWiz(w->CurrentScreen(), "Temp", 80.0, 60.0, 2.5, 70.0);
                        wiz->btnNext1Click();
                        wiz->btnNext2Click();
                        return wiz;
                    }});
    list.push_back({"frmAbout", [](TfrmMain& m) -> QWidget* { return new TfrmAbout(&m); }});
    list.push_back({"frmProcessing", [](TfrmMain& m) -> QWidget* { return new TfrmProcessing(&m); }});
    list.push_back({"frmWarningDlg", [](TfrmMain& m) -> QWidget* {
                        auto* d = new TfrmWarningDlg(&m);
                        d->lblWarning->setText("This will create 120 charts and may take a while. Continue?");
                        return d;
                    }});
    list.push_back({"frmHtmlPreview", [](TfrmMain& m) -> QWidget* {
                        return new TfrmHtmlPreview(sampleReport(), &m);
                    }});
    list.push_back({"frmGridPreview", [](TfrmMain& m) -> QWidget* {
                        return new TfrmGridPreview(sampleGrid(), &m);
                    }});
    list.push_back({"frmPopupChart", [](TfrmMain& m) -> QWidget* {
                        auto* p = new TfrmPopupChart(&m);
                        p->setAttribute(Qt::WA_DeleteOnClose, false);
                        auto& chart = p->ctDisplay->chart();
                        auto* s = chart.add<kchart::LineSeries>();
                        for (int i = 0; i < 30; ++i) s->add(10 + (i % 7) * 1.5, QString("Obs %1").arg(i + 1));
                        p->lblValue->setText(PopupPointText("%s", "11.5"));
                        p->resize(900, 600);
                        return p;
                    }});
    list.push_back({"frmWorklogViewer", [](TfrmMain& m) -> QWidget* {
                        // One page whose statistics table is wider than the viewer.
                        static std::vector<TWorklog> pages = [] {
                            std::vector<std::string> lines{HtmlHeader(), HtmlH2("General Statistics"),
                                                           HtmlTableStart(true, true)};
                            std::string head = "<tr>" + HtmlTH("Variable", haLeft);
                            for (const char* s : {"N", "Mean", "Minimum", "Maximum", "Std. Dev.", "Skewness", "Kurtosis"})
                                head += HtmlTH(s, haCenter);
                            lines.push_back(head + "</tr>");
                            for (int v = 1; v <= 6; ++v) {
                                std::string row = "<tr>" + HtmlTH("V" + std::to_string(v), haRight) + HtmlTD("40", haLeft);
                                for (double x : {73.6352914573, 70.1020304, 77.9876543, 1.2345678901, -0.0316173125, -1.25013})
                                    row += HtmlTD(std::to_string(x * v), haLeft);
                                lines.push_back(row + "</tr>");
                            }
                            lines.push_back("</table>");
                            lines.push_back(HtmlFooter());
                            return std::vector<TWorklog>{TWorklog("Exploratory Statistics", lines)};
                        }();
                        return new TfrmWorklogViewer(pages, &m);
                    }});
    list.push_back({"frmFileOptions", [](TfrmMain& m) -> QWidget* {
                        return new TfrmFileOptions(true, false, true, true, &m);
                    }});
}

}  // namespace korb
