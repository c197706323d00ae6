// The keys of a grid that is not a data entry grid: one table per grid says which keys it handles
// and what each does; every other key is dropped before the view sees it, so the view's own
// habits nobody chose (searching its rows as letters are typed, selecting by Space, copying one
// cell, Tab wrapping from the last cell to the first) stay off. Tab and Shift+Tab (Ctrl too)
// leave the grid for the next and previous control of the window, also from a cell's open
// editor, whose text is kept first.
#pragma once

#include <Qt>

#include <span>

class QAbstractItemView;
class QObject;

namespace korb {

enum class GridKeyUse {
    Cell,      // the view moves or extends the current cell or selection (arrows, Home, Page Down)
    Edit,      // the view opens the current cell's editor (F2)
    Window,    // passed on to the window: Enter takes its default button, Escape cancels it
    Command,   // an action's shortcut on the grid (Ctrl+C, Delete): the action takes it first
    LeaveNext,
    LeavePrevious,
};

struct GridKey {
    int key;                          // Qt::Key
    Qt::KeyboardModifiers modifiers;  // exactly these (the keypad's is ignored)
    GridKeyUse use;
};

// The keys every such grid shares: arrows, Home, End, Page Up and Down (with Shift to extend the
// selection, Ctrl to go to an end), Enter and Escape for the window, Tab and Shift+Tab (and with
// Ctrl) to leave.
std::span<const GridKey> CommonGridKeys();

// How a key is used by a grid with `table` (and the common keys); nothing when it is dropped.
// `typing` says whether text typed into a cell starts its editor (the grid's edit triggers).
enum class GridKeyVerdict { Pass, Leave, LeaveBack, Drop };
GridKeyVerdict GridKeyFor(std::span<const GridKey> table, int key, Qt::KeyboardModifiers modifiers,
                          bool typing, bool hasText);

// Puts `table` (with the common keys) on `view`; `view` owns what this installs.
void InstallGridKeys(QAbstractItemView& view, std::span<const GridKey> table);

}  // namespace korb
