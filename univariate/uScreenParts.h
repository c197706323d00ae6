// Pieces the exploration and test screens share: reading the shown records straight from the
// data set, the variable-group popup of a variable list with its two commands, ticking a check
// list without moving its scroll position, the nearest-point tool as their charts carry it, and a
// chart page (toolbar over chart) added to a page control for each entry of a result.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QTabWidget;
class QWidget;

namespace korb {

class TChartBar;
class TCheckList;
class TKorbinetChildForm;
class TSelectNearestTool;
class TStatDataSet;

namespace kchart {
class ChartWidget;
}

// ---- data
// One vector per named field over the records the data set shows, in its current order, read
// from the store a column at a time (calculated fields evaluated in blocks); a blank, a text or a
// name that is no field gives 1.7e308, a date its number of days. The current record is kept
// and the data set's listeners hear nothing.
std::vector<std::vector<double>> ReadShownColumns(TStatDataSet& ds, const std::vector<std::string>& names);
// The texts of one field over the same records ("" for a blank; numbers in the store's format).
std::vector<std::string> ReadShownTexts(TStatDataSet& ds, const std::string& name);

// ---- variable lists
// The names of the data set's fields after the record number whose type passes `keep`.
std::vector<std::string> FieldNamesWhere(const TStatDataSet& ds, const std::function<bool(int type)>& keep);
// The ticked entries of a check list, in list order.
std::vector<std::string> CheckedNames(const TCheckList& list);
// Ticks exactly the entries named (without regard to case), keeping the current row and the first
// visible entry; Select All and Unselect All are TCheckList::SetAllChecked.
void SetCheckedNames(TCheckList& list, const std::vector<std::string>& names);

// The popup of a variable list: "Select Variables by Group", "Create Variable Group", a
// separator and the main window's "Variable Groups..." (when the screen's frame is the main
// window). The menu opens on the list's context-menu request.
QMenu* MakeVariableGroupMenu(TKorbinetChildForm& screen, QWidget& list, std::function<void()> selectByGroup,
                             std::function<void()> createGroup);
// "Create Variable Group" / "Group Name:": a new group of `names` in the data window when the name
// is not used yet (an existing name is left unchanged without a message). Nothing without names.
void CreateVariableGroupFrom(TKorbinetChildForm& screen, const std::vector<std::string>& names);
// The data window's group choice among `allowed`; the chosen group's allowed members, or nothing
// when cancelled.
std::optional<std::vector<std::string>> PickVariableGroup(TKorbinetChildForm& screen,
                                                          const std::vector<std::string>& allowed);

// ---- charts

// A page of `pages` holding a chart toolbar (at the top, no bevel) bound to a chart filling the
// rest; a double click on the chart opens the screen's popup chart.
struct TChartPage {
    QWidget* Page = nullptr;
    TChartBar* Bar = nullptr;
    kchart::ChartWidget* Chart = nullptr;
};
TChartPage AddChartPage(TKorbinetChildForm& screen, QTabWidget& pages, const QString& caption);
// The chart of the page shown, nullptr when there is none.
kchart::ChartWidget* ChartOfCurrentPage(const QTabWidget& pages);

// Registers screens 1 (TfrmExploreStats), 9 (TfrmMannKendall) and 12 (TfrmCorrelogram).
void RegisterExplorationScreens();

}  // namespace korb
