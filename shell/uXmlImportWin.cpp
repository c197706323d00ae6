#include "shell/uXmlImportWin.h"

#include <QFile>
#include <QMdiSubWindow>

#include "platform/ui/Guarded.h"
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
    const bool ok = guarded(
        [&] {
            if (!text.isEmpty()) {
                result = ImportXmlText(ds, text);
            } else {
                result = ImportXmlFromFile(ds, QFile::encodeName(fileName).toStdString());
            }
        },
        [&ds](const std::exception& e) {
            ds.EnableControls();
            return exceptionMessage(e);
        });
    if (ok) {
        ds.EnableControls();
        window.Rebind();
        if (result.SourceApp) {
            window.Title = "Imported from " + fromCp1252(*result.SourceApp) + " XML";
            window.SetWindowTitle(window.Title);
        }
        if (result.StartScreen) window.opnlMenuItemSelect(*result.StartScreen);
    }
    // A fresh import is the document as read, unchanged (as after loading a file): the user's
    // own changes, and only they, mark it modified.
    window.SetModified(false);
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
