// The data entry grid's keys: one table of every key the grid handles, against the kind of cell
// the cursor is on, whether a cell's editor is open and where the cursor stands, with what the key
// does. The grid looks each key up here and does that; a key the table does not name is not the
// grid's (it goes on to the window, for its shortcuts), so nothing the table view would do on its
// own (searching the rows as letters are typed, wrapping, opening editors) happens.
#pragma once

#include <string>

namespace korb {

enum class EntryKey {
    Printable,     // a character typed (no Ctrl, Alt or Meta)
    Tab,
    ShiftTab,
    CtrlTab,       // Ctrl+Tab: out of the grid, to the next control
    CtrlShiftTab,  // Ctrl+Shift+Tab: out of the grid, to the previous control
    Enter,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    CtrlHome,
    CtrlEnd,
    Insert,
    Delete,
    F2,
    SelectAll,  // Ctrl+A
    Other,      // not the grid's
};

enum class CellKind {
    Editable,      // a field the user types into
    RecordNumber,  // the frozen record-number column
    Calculated,    // a calculated or read-only field
    Hidden,        // a column not shown
    NoCell,        // no cursor: a grid with no records
};

// Where the cursor stands. "Fields" are the ones Tab stops at (editable, shown).
struct GridPlace {
    bool editing = false;      // a cell's editor is open
    bool firstField = false;   // on the record's first editable field (or before it)
    bool lastField = false;    // on the record's last editable field (or after it)
    bool firstRecord = false;
    bool lastRecord = false;
    bool newRecord = false;    // a new record nothing has been typed into yet
    bool appending = false;    // the grid takes new records
};

enum class GridAction {
    NotMine,          // the key goes on to the window (a shortcut) or stays with the editor
    Editor,           // the open editor's own key (text, cursor within the text)
    Beep,             // nothing happens, with a beep
    Stay,             // nothing happens
    EditWithKey,      // the cell's editor opens and takes the key, replacing the value
    EditFirstField,   // the record's first editable field's editor opens and takes the key
    OpenEditor,       // the cell's editor opens on the value
    OpenFirstField,   // the record's first editable field's editor opens on its value
    CommitCell,       // what was typed goes into the record; the editor closes, the cursor stays
    DiscardEditor,    // the editor closes, what was typed dropped
    CancelRecord,     // the record's changes are undone (a new one dropped)
    NextField,        // the next editable field of the record
    PreviousField,    // the previous editable field of the record
    NextRecordFirst,  // the next record's first editable field
    PriorRecordLast,  // the previous record's last editable field
    AppendRecord,     // a new record after the last one (column kept; Tab: its first field)
    Up,
    Down,
    Left,             // the field to the left (calculated ones too), never the record number
    Right,
    FirstOfRecord,    // Home: the record's first field
    LastOfRecord,     // End: the record's last field
    PageUp,
    PageDown,
    FirstRecord,      // Ctrl+Home: the first record's first field
    LastRecord,       // Ctrl+End: the last record's last field
    InsertRecord,     // a new record where the data set puts it (the navigator's "+")
    LeaveNext,        // the focus on to the next control
    LeavePrevious,    // the focus back to the previous control
    SelectAll,        // every record selected
    StartFirstRecord, // in a grid with no records: the first record, its first field typed into
};

// What `key` does on a cell of `kind` at `place`: the first row of the table that matches.
GridAction gridKeyAction(EntryKey key, CellKind kind, const GridPlace& place);

// Whether an action moves the cursor or ends the cell (what was typed must go in first) and
// whether it leaves the record (the record is posted, or dropped when nothing was typed into it).
bool leavesCell(GridAction action);

// The table as plain text, one row a line: key, cell kinds, editor, position, what happens.
std::string gridKeyTableText();

}  // namespace korb
