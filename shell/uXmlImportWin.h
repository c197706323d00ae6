// The data window's XML import and the main window's two XML roads: an ".xml" file opened and a
// document handed over as text (automation).
#pragma once

#include <QString>

namespace korb {

class TfrmKorbForm;
class TfrmMain;

// Imports `text` when it is not empty, else the file `fileName`, into a new, empty data window
// captioned "Imported from XML". On success the window is retitled from the document's
// SourceApp, shows its start screen and is marked modified (the data is not saved anywhere yet).
// On failure the error has been shown and the answer is false; the caller closes the window.
bool ImportXML(TfrmKorbForm& window, const QString& text, const QString& fileName);

// A new window for an XML import; a failed import closes it again. nullptr then.
TfrmKorbForm* OpenXmlWindow(TfrmMain& main, const QString& text, const QString& fileName);

// Connects TfrmMain's OpenXmlHook and ImportXmlTextHook.
void InstallXmlImport();

}  // namespace korb
