#include "app/Registrations.h"

#include <QApplication>

#include "charts/ChartPls.h"
#include "io/sql.h"
#include "io/uExport.h"
#include "io/uHistorian.h"
#include "io/uImpODBC.h"
#include "io/uImport.h"
#include "io/uODBCFavs.h"
#include "multivariate/uMultReg.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Registry.h"
#include "shell/uDataDialogs.h"
#include "shell/uDualLst.h"
#include "shell/uHtmlFormat.h"
#include "shell/uMainFrm.h"
#include "shell/uScreenRegistry.h"
#include "shell/uVarParm.h"
#include "shell/uViewLog.h"
#include "shell/uXmlImportWin.h"
#include "app/ShellDialogs.h"
#include "univariate/uUnivGrp.h"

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

void RegisterUnits() {
    RegisterShellScreens();
    RegisterChartPlsClasses();  // the chart series and the nearest-point tool, for chart streams
    RegisterMultiRegressScreen();
    RegisterScreenClass<TfrmUnivariate>(QStringLiteral("TfrmUnivariate"));
    TfrmUnivariate::VarParamsEditor() = [](QWidget* parent, TUnivParams& v) {
        return EditVarParams(parent, v.Mean, v.StdDev, v.LowerSpec, v.UpperSpec);
    };
    RegisterDataDialogs();  // the Data menu's dialogs and the variable selection of every dialog
    ExportVariableSelector() = RunVariableSelection;
    DualListRunner() = RunDualListDialog;
    TfrmMain::OdbcCheck() = [] { return ODBCAvailable(); };
    InstallODBCCommands();
    InstallWorklogCommand();
    InstallXmlImport();
    InstallImportCommands();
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
