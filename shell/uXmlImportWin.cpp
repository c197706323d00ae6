#include "shell/uXmlImportWin.h"

#include <QFile>
#include <QMdiSubWindow>

#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uXmlImport.h"

namespace korb {

bool ImportXML(TfrmKorbForm& window, const QString& text, const QString& fileName) {
    TStatDataSet& ds = window.sdsMain();
    ds.DisableControls();
    ds.Close();
    TXmlImportResult result;
    bool ok = true;
    try {
        if (!text.isEmpty()) {
            result = ImportXmlText(ds, text);
        } else {
            result = ImportXmlFromFile(ds, QFile::encodeName(fileName).toStdString());
        }
    } catch (const EXmlImportError& e) {
        ok = false;
        ds.EnableControls();
        prompter().showError(QString::fromStdString(e.message()));
    }
    if (ok) {
        ds.EnableControls();
        window.Rebind();
        if (result.SourceApp) {
            window.Title = "Imported from " + fromCp1252(*result.SourceApp) + " XML";
            window.SetWindowTitle(window.Title);
        }
        if (result.StartScreen) window.opnlMenuItemSelect(*result.StartScreen);
    }
    // Imported data lives only in the window until it is saved: closing must ask.
    window.SetModified(ok);
    return ok;
}

TfrmKorbForm* OpenXmlWindow(TfrmMain& main, const QString& text, const QString& fileName) {
    auto* w = new TfrmKorbForm(main);
    w->Title = "Imported from XML";
    w->SetWindowTitle(w->Title);
    if (ImportXML(*w, text, fileName)) return w;
    if (QMdiSubWindow* sub = w->SubWindow()) sub->close();
    else w->close();
    return nullptr;
}

void InstallXmlImport() {
    TfrmMain::OpenXmlHook() = [](TfrmMain& m, const QString& path) { OpenXmlWindow(m, {}, path); };
    TfrmMain::ImportXmlTextHook() = [](TfrmMain& m, const QString& text) { OpenXmlWindow(m, text, {}); };
}

}  // namespace korb
