// Two pieces the normality and group comparison screens build alike: the bottom panel with the
// report viewer, and the variable check list's group popup over uScreenParts' commands.
#pragma once

#include <QString>

class QGridLayout;
class QMenu;
class QPushButton;
class QWidget;

namespace korb {

class HtmlViewer;
class TCheckList;
class TKorbinetChildForm;

// `pnlBottom` (a child of `parent`) holding the report viewer `htmlResults` (Arial 10).
HtmlViewer* AddReportPanel(QWidget* parent, QWidget*& panel);

// The list's popup named `name`: "Select Variables by Group" ticks exactly the chosen group's
// members among the list's items, "Create Variable Group" makes a group of the ticked names.
QMenu* MakeCheckListGroupMenu(TKorbinetChildForm& screen, TCheckList& list, const QString& name);

// The "Select All" and "Unselect All" buttons of a check list, side by side in `grid` at row,
// col and col + 1; they tick or clear every item of `list`.
void AddSelectButtons(QGridLayout* grid, int row, int col, TCheckList* list, QPushButton*& all, const char* allName,
                      QPushButton*& none, const char* noneName);

}  // namespace korb
