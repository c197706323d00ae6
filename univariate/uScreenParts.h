// Pieces the exploration and test screens share: reading the shown records straight from the
// data set, the variable-group popup of a variable list with its two commands, ticking a check
// list without moving its scroll position, the panels their forms are built of (the frame of
// settings over results, grid panels filled row by row, the All and None buttons, caption strips,
// the report panel), and a chart page (toolbar over chart) added to a page control for each entry
// of a result.
#pragma once

#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace korb {

// The registry value that keeps the width of a screen's variable list.
inline constexpr const char* kVariableBoxSize = "Variable Box Size";

class HtmlViewer;
class TChartBar;
class TCheckList;
class TGradient;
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
// The popup of a check list named `name` (see MakeVariableGroupMenu): "Select Variables by Group"
// ticks exactly the chosen group's members among the list's items, "Create Variable Group" makes
// a group of the ticked names.
QMenu* MakeCheckListGroupMenu(TKorbinetChildForm& screen, TCheckList& list, const QString& name);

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

// ---- panels

// The frame of a screen: its settings across the top in `pnlTop`, a row of panels inside
// `margin` pixels, over the results, either in a vertical splitter (named `splitterName` unless
// that is nullptr) or below a top of fixed height.
class TScreenFrame {
public:
    static TScreenFrame Split(QWidget& screen, const char* splitterName, int margin);
    static TScreenFrame FixedTop(QWidget& screen, int height, int margin);

    // A horizontal splitter named `name` filling the top, for panels the user can widen.
    QSplitter* SplitTop(const char* name);
    // Where the results are made, then placed below the top: in the splitter with the two
    // stretch factors, or under the fixed top taking the rest of the height.
    QWidget* ResultsParent() const;
    void SetResults(QWidget* results, int topStretch = 1, int resultsStretch = 1);

    QWidget* Top = nullptr;
    QHBoxLayout* Row = nullptr;
    QSplitter* Splitter = nullptr;  // nullptr with a fixed top

private:
    TScreenFrame(QWidget& screen, QWidget* topParent, int margin);
    QWidget* screen_ = nullptr;
    QVBoxLayout* root_ = nullptr;
};

// A panel filled row by row on a grid without margins: a widget across every column, or a row
// of widgets one column each (nullptr leaves a cell empty). Widgets for it are made with
// Panel as their parent, in the order the user tabs through them.
class TGridPanel {
public:
    // A new panel named `name` (unnamed when nullptr), a child of `parent`.
    TGridPanel(QWidget* parent, const char* name, int columns);
    // A grid nested in the layout of `owner`, which keeps the widgets.
    static TGridPanel Nested(QWidget* owner, QGridLayout* grid, int columns);

    QLabel* Label(const QString& text, const char* name = nullptr);
    template <class W>
    W* Across(W* w) {
        across(w);
        return w;
    }
    void Cells(std::initializer_list<QWidget*> cells);
    // The height left over goes to an empty row below.
    void Stretch();

    QWidget* Panel = nullptr;
    QGridLayout* Grid = nullptr;

private:
    TGridPanel() = default;
    void across(QWidget* w);
    int columns_ = 1;
    int row_ = 0;
};

// `w` named `name`.
template <class W>
W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
// A push button named `name`.
QPushButton* MakeButton(QWidget* parent, const QString& text, const char* name);

// The "All" and "None" buttons of a check list ("Select All", "Unselect All"): they tick or clear
// every item of `list`.
struct TSelectButtons {
    QPushButton* All = nullptr;
    QPushButton* None = nullptr;
};
TSelectButtons MakeSelectButtons(QWidget* parent, TCheckList* list, const char* allName, const char* noneName);

// A caption strip named `name`, left-aligned, `height` pixels high.
TGradient* MakeCaptionStrip(QWidget* parent, const char* name, const QString& caption, int height);
// The strips in the caption colours of the screen's frame (left as they are without a frame).
void PaintCaptionStrips(TKorbinetChildForm& screen, std::initializer_list<TGradient*> strips);

// A panel named `name` (a child of `parent`) holding the report viewer `htmlResults` (Arial 10).
HtmlViewer* AddReportPanel(QWidget* parent, QWidget*& panel, const char* name = "pnlBottom");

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
