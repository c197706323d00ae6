// What app/ wires together before the main window exists: every unit's registrations, the
// report and chart styles, and the list of dialogs the screenshot aid draws.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace korb {

class TfrmMain;

// The application's names (organisation "Brevandor Tech", "Korbinet") and its version.
void InitApplication();
// Screen classes, command hooks and import/export entry points, one line per unit.
void RegisterUnits();
// The report styles and the chart style: defaults, then the registry.
void LoadStyles();

// A window for the screenshot aid: made on the main window (with a sample file open), drawn,
// then deleted. Later units add their dialogs in RegisterUnits.
struct TScreenshotDialog {
    QString name;
    std::function<QWidget*(TfrmMain&)> make;
};
std::vector<TScreenshotDialog>& ScreenshotDialogs();

}  // namespace korb
