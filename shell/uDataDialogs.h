// The data window's dialog commands that live outside the window: the watch list, the variable
// groups and the group choice, and the start-up wiring that connects them (and the variable
// selection) to the main window's Data menu and the data window's command hooks.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QGridLayout;
class QHBoxLayout;
class QPushButton;

namespace korb {

class TfrmKorbForm;

// A push button named after its component.
QPushButton* MakeDialogButton(QWidget* parent, const char* name, const char* text);
// A dialog's placement under a registry key: "Maximized" maximises it; otherwise each of
// "LocationX", "LocationY", "Width" and "Height" that exists sets the left, top, width and
// height. Writing stores all five.
void ReadPlacement(QWidget& window, const char* key);
void WritePlacement(const QWidget& window, const char* key);
// The row of "&Ok" (default, accepts), "&Cancel" (rejects) and "&Help" at the right. Help shows
// the page of the dialog's "helpContext" (as F1 on the dialog does) unless `helpByContext` is
// false, for a dialog that answers its Help button itself.
QHBoxLayout* MakeOkCancelHelp(QDialog& dialog, QPushButton*& ok, QPushButton*& cancel,
                              QPushButton*& help, bool helpByContext = true);
// The closing row at the right of `row` in `grid`: `accept` (default, accepts the dialog) and
// `cancel` (rejects it).
void AddCloseButtons(QDialog& dialog, QGridLayout* grid, int row, int columnSpan,
                     QPushButton* accept, QPushButton* cancel);

// The watch-list dialog; on Accept the window's watch list becomes the dialog's list.
void EditWatchList(TfrmKorbForm& window);
// The groups dialog on copies of the window's groups; on Accept they replace the window's groups
// and the document is marked modified.
void EditVariableGroups(TfrmKorbForm& window);
// The group choice: on Select with a group chosen, `result` becomes the group's members that are
// among `allowed` (in group order) and the answer is true; otherwise `result` is left alone.
bool SelectVariableGroup(TfrmKorbForm& window, const std::vector<std::string>& allowed,
                         std::vector<std::string>& result);
// "Create Variable Group" from a screen's chosen variables: asks "Group Name:" and adds the group
// when the name is new; the document is then marked modified. Nothing happens without names.
void CreateVariableGroupFrom(TfrmKorbForm& window, const std::vector<std::string>& names);

// Field Visibilty...: the two-list selection "Hide Existing Variables"; on OK each column is
// visible exactly when it was left in the visible list.
void FieldVisibilityCommand(TfrmKorbForm& window);
// Show All: every hidden record is shown again and the document marked modified; the analysis
// screens are left alone (Show refreshes them).
void ShowAllRecordsCommand(TfrmKorbForm& window);
// Remove Filter: the filter in force goes to the top of the history, the data set shows every
// record and the window says "(no filter applied)"; the screens are refreshed always.
void RemoveFilterCommand(TfrmKorbForm& window);

// Settings: the settings dialog on the window's options, on the tab of the current screen; on OK
// the screen is told and the document marked modified.
void ModifySettingsForFile(TfrmKorbForm& window);
// The settings dialog's page (EditOptions) for a screen row: 1 exploratory statistics, 2 charts,
// 3 univariate, 4 regression, 5 PCA, 6 and 7 T-squared, 9 tools; every other row the data tab.
int SettingsPageForScreen(int screen);

// Connects the commands above to the main window's Data menu. Called once at start-up.
void RegisterDataDialogs();

}  // namespace korb
