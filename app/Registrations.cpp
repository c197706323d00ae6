#include "app/Registrations.h"

#include <QApplication>

#include "charts/ChartPls.h"
#include "charts/SpinGraph.h"
#include "io/sql.h"
#include "io/uExport.h"
#include "io/uHistorian.h"
#include "io/uImpODBC.h"
#include "io/uAppend.h"
#include "io/uImport.h"
#include "io/uODBCFavs.h"
#include "multivariate/uMultReg.h"
#include "multivariate/uPrComp.h"
#include "multivariate/uRespSurf.h"
#include "multivariate/uT2Phse1.h"
#include "multivariate/uT2Phse2.h"
#include "platform/rtl/Stream.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Registry.h"
#include "shell/uDataDialogs.h"
#include "shell/uHtmlFormat.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uScreenRegistry.h"
#include "shell/uVarParm.h"
#include "shell/uViewLog.h"
#include "shell/uVwPlot.h"
#include "shell/uXmlImportWin.h"
#include "app/ShellDialogs.h"
#include "univariate/uGGraphs.h"
#include "univariate/uUnivGrp.h"
#include "univariate/uScreenParts.h"
#include "univariate/uNormTst.h"
#include "univariate/uTTest.h"

namespace korb {

std::vector<TScreenshotDialog>& ScreenshotDialogs() {
    static std::vector<TScreenshotDialog> dialogs;
    return dialogs;
}

void InitApplication() {
    QApplication::setOrganizationName("Brevandor Tech");
    QApplication::setApplicationName("Korbinet");
    QApplication::setApplicationVersion(KORB_VERSION);
}

namespace {

// The shell reaches the 3-D spin plot through this seam: worklog pages, the plot viewer and
// printing use TSpinGraph without the shell linking the chart unit.
void InstallSpinPlotView() {
    auto spin = [](QWidget* w) { return qobject_cast<TSpinGraph*>(w); };
    TSpinPlotView& v = SpinPlotView();
    v.Create = [](QWidget* parent) -> QWidget* { return new TSpinGraph(parent); };
    v.Load = [spin](QWidget* w, const std::vector<uint8_t>& bytes) {
        if (TSpinGraph* g = spin(w)) {
            SpanStream in(bytes.data(), bytes.size());
            g->LoadFromStream(in);
        }
    };
    v.Save = [spin](QWidget* w) {
        MemoryStream out;
        if (TSpinGraph* g = spin(w)) g->SaveToStream(out);
        return out.bytes();
    };
    v.Print = [spin](QWidget* w, QPrinter& printer, const QRect& rect) {
        if (TSpinGraph* g = spin(w)) g->Print(printer, rect);
    };
    v.Aspect = [](QWidget* w) { return w->height() > 0 ? double(w->width()) / w->height() : 1.0; };
    v.CopyBitmap = [spin](QWidget* w) {
        if (TSpinGraph* g = spin(w)) g->CopyToClipboardBitmap();
    };
    v.CopyVector = [spin](QWidget* w) {
        if (TSpinGraph* g = spin(w)) g->CopyToClipboardMetafile(true);
    };
    v.Customize = [spin](QWidget* w) {
        if (TSpinGraph* g = spin(w)) g->ShowSetupDialog();
    };
    v.Assign = [spin](QWidget* from, QWidget* to) {
        if (TSpinGraph* g = spin(from)) g->Assign(to);
    };
    v.OnHover = [spin](QWidget* w, std::function<void(const QString&)> report) {
        TSpinGraph* g = spin(w);
        if (!g) return;
        QObject::connect(g, &TSpinGraph::OverPoint, g, guardedSlot([g, report](int index) {
            double x, y, z;
            std::string label;
            int tag = 0;
            report(index >= 0 && g->GetPoint(index, x, y, z, label, tag) ? QString::fromStdString(label)
                                                                           : QString());
        }));
    };
}

}  // namespace

void RegisterUnits() {
    InstallSpinPlotView();
    RegisterShellScreens();
    RegisterChartPlsClasses();  // the chart series and the nearest-point tool, for chart streams
    RegisterMultiRegressScreen();
    RegisterSurfPlotScreen();
    RegisterGeneralGraphsScreen();
    RegisterPrincipalCompScreen();
    TfrmPrincipalComp::ScoreExporter() = [](QWidget* parent, TStatDataSet& scores) { ExportData(parent, scores); };
    RegisterT2Phase1Screen();
    TfrmT2Phase1::DataExporter() = [](QWidget* parent, TStatDataSet& data, const std::vector<int32_t>& records) {
        ExportData(parent, data, records);
    };
    RegisterT2Phase2Screen();
    TfrmT2Phase2::DataExporter() = [](QWidget* parent, TStatDataSet& table, const std::vector<int32_t>& records) {
        ExportData(parent, table, records);
    };
    RegisterScreenClass<TfrmUnivariate>(QStringLiteral("TfrmUnivariate"));
    RegisterExplorationScreens();  // screens 1, 9 and 12
    RegisterNormalityScreen();     // screen 8
    RegisterGroupTestScreen();     // screen 10
    TfrmUnivariate::VarParamsEditor() = [](QWidget* parent, TUnivParams& v) {
        return EditVarParams(parent, v.Mean, v.StdDev, v.LowerSpec, v.UpperSpec);
    };
    RegisterDataDialogs();  // the Data menu's dialogs and the variable selection of every dialog
    // File > Export: the active data window's data through the export dialog.
    TfrmMain::SetCommandHook(QStringLiteral("actFileExport"), [](TfrmMain& main) {
        if (TfrmKorbForm* w = main.ActiveDataWindow()) ExportData(&main, w->sdsMain());
    });
    TfrmMain::OdbcCheck() = [] { return ODBCAvailable(); };
    InstallODBCCommands();
    InstallWorklogCommand();
    InstallXmlImport();
    InstallImportCommands();
    InstallAppendCommands();
    ScreenshotDialogs().push_back({"frmODBCImport", [](TfrmMain& m) { return new TfrmODBCImport(&m); }});
    ScreenshotDialogs().push_back({"frmOdbcFavorites", [](TfrmMain& m) { return new TfrmOdbcFavorites(&m); }});
    ScreenshotDialogs().push_back({"frmODBCHistory", [](TfrmMain& m) { return new TfrmODBCHistory(&m); }});
    RegisterShellScreenshotDialogs();
}

void LoadStyles() {
    SetHtmlSystemColorResolver([](int index) { return qColorToColor(colorToQColor(systemColor(index))); });
    ResetStyleDefaults();
    QSettingsStore store;
    LoadStyleSettings(store);
}

}  // namespace korb
