/*
 * Decides what each key does in the data grid, from one ordered table. Each row names a key, a set
 * of cell kinds, whether the editor must be open, closed or either, and conditions on the cursor's
 * place. gridKeyAction walks the rows in order and returns the action of the first row that fits.
 * When none fits, the key goes to an open editor, or else it is not the grid's. leavesCell sorts
 * actions into those that commit the cell or move away from it and those that stay in it.
 * gridKeyTableText prints the same rows for the help text, so the help cannot drift from what the
 * keys actually do.
 */
#include "shell/uDataGrid_Keys.h"

#include <array>
#include <utility>

namespace korb {

namespace {

// Cell kinds a row applies to.
enum : unsigned {
    // Each CellKind becomes one bit, shifted by the enumerator's integer value, so a row can name
    // several kinds at once; the CellKind values must stay distinct and small enough to shift
    // within an unsigned.
    kEditable = 1u << int(CellKind::Editable),
    kRecNo = 1u << int(CellKind::RecordNumber),
    kCalc = 1u << int(CellKind::Calculated),
    kHidden = 1u << int(CellKind::Hidden),
    kNoCell = 1u << int(CellKind::NoCell),
    // kReadOnly groups the cells that are not typed into directly, kCells is every cell, and kAny
    // adds the case where there is no record and so no cell.
    kReadOnly = kRecNo | kCalc | kHidden,
    kCells = kEditable | kReadOnly,
    kAny = kCells | kNoCell,
};

// A row marked Open fits only while a cell's editor is open, Closed only while none is, and Any in
// both cases.
enum class Editor { Any, Open, Closed };

// Conditions on the place a row asks for (all of them must hold).
enum : unsigned {
    // kAnywhere is zero, so a row that asks for it sets no condition and holds() is true for every
    // place.
    kAnywhere = 0,
    kFirstField = 1u << 0,
    kLastField = 1u << 1,
    kFirstRecord = 1u << 2,
    kLastRecord = 1u << 3,
    kNewRecord = 1u << 4,
    kAppending = 1u << 5,
};

// The order of rows in kTable is significant: for one key, rows with more place bits come first,
// so the narrowest case is found before the broader rows that would also fit.
struct Row {
    EntryKey key;
    unsigned kinds;
    Editor editor;
    unsigned place;
    GridAction action;
};

// First match wins: the rows for a key go from the narrowest place to the widest.
constexpr std::array kTable = {
    // Typing
    Row{EntryKey::Printable, kEditable, Editor::Closed, kAnywhere, GridAction::EditWithKey},
    Row{EntryKey::Printable, kReadOnly, Editor::Closed, kAnywhere, GridAction::EditFirstField},
    Row{EntryKey::Printable, kNoCell, Editor::Closed, kAppending, GridAction::StartFirstRecord},
    Row{EntryKey::Printable, kNoCell, Editor::Closed, kAnywhere, GridAction::Beep},
    Row{EntryKey::F2, kEditable, Editor::Closed, kAnywhere, GridAction::OpenEditor},
    Row{EntryKey::F2, kReadOnly, Editor::Closed, kAnywhere, GridAction::OpenFirstField},
    Row{EntryKey::Enter, kCells, Editor::Open, kAnywhere, GridAction::CommitCell},
    Row{EntryKey::Enter, kEditable, Editor::Closed, kAnywhere, GridAction::OpenEditor},
    Row{EntryKey::Enter, kReadOnly, Editor::Closed, kAnywhere, GridAction::OpenFirstField},
    Row{EntryKey::Escape, kCells, Editor::Open, kAnywhere, GridAction::DiscardEditor},
    Row{EntryKey::Escape, kCells, Editor::Closed, kAnywhere, GridAction::CancelRecord},
    // Tab stops at editable fields only, and never wraps
    Row{EntryKey::Tab, kCells, Editor::Any, kLastField | kLastRecord | kNewRecord, GridAction::Beep},
    Row{EntryKey::Tab, kCells, Editor::Any, kLastField | kLastRecord | kAppending, GridAction::AppendRecord},
    Row{EntryKey::Tab, kCells, Editor::Any, kLastField | kLastRecord, GridAction::Stay},
    Row{EntryKey::Tab, kCells, Editor::Any, kLastField, GridAction::NextRecordFirst},
    Row{EntryKey::Tab, kCells, Editor::Any, kAnywhere, GridAction::NextField},
    Row{EntryKey::ShiftTab, kCells, Editor::Any, kFirstField | kFirstRecord, GridAction::Stay},
    Row{EntryKey::ShiftTab, kCells, Editor::Any, kFirstField, GridAction::PriorRecordLast},
    Row{EntryKey::ShiftTab, kCells, Editor::Any, kAnywhere, GridAction::PreviousField},
    Row{EntryKey::CtrlTab, kAny, Editor::Any, kAnywhere, GridAction::LeaveNext},
    Row{EntryKey::CtrlShiftTab, kAny, Editor::Any, kAnywhere, GridAction::LeavePrevious},
    // Between records
    Row{EntryKey::Up, kCells, Editor::Any, kFirstRecord, GridAction::Stay},
    Row{EntryKey::Up, kCells, Editor::Any, kAnywhere, GridAction::Up},
    Row{EntryKey::Down, kCells, Editor::Any, kLastRecord | kNewRecord, GridAction::Beep},
    Row{EntryKey::Down, kCells, Editor::Any, kLastRecord | kAppending, GridAction::AppendRecord},
    Row{EntryKey::Down, kCells, Editor::Any, kLastRecord, GridAction::Stay},
    Row{EntryKey::Down, kCells, Editor::Any, kAnywhere, GridAction::Down},
    Row{EntryKey::Down, kNoCell, Editor::Closed, kAppending, GridAction::StartFirstRecord},
    Row{EntryKey::PageUp, kCells, Editor::Any, kAnywhere, GridAction::PageUp},
    Row{EntryKey::PageDown, kCells, Editor::Any, kAnywhere, GridAction::PageDown},
    Row{EntryKey::CtrlHome, kCells, Editor::Any, kAnywhere, GridAction::FirstRecord},
    Row{EntryKey::CtrlEnd, kCells, Editor::Any, kAnywhere, GridAction::LastRecord},
    Row{EntryKey::Insert, kCells, Editor::Any, kAppending, GridAction::InsertRecord},
    Row{EntryKey::Insert, kNoCell, Editor::Closed, kAppending, GridAction::StartFirstRecord},
    Row{EntryKey::Insert, kCells, Editor::Any, kAnywhere, GridAction::Beep},
    // Within the record, or within the editor's text
    Row{EntryKey::Left, kCells, Editor::Open, kAnywhere, GridAction::Editor},
    Row{EntryKey::Right, kCells, Editor::Open, kAnywhere, GridAction::Editor},
    Row{EntryKey::Home, kCells, Editor::Open, kAnywhere, GridAction::Editor},
    Row{EntryKey::End, kCells, Editor::Open, kAnywhere, GridAction::Editor},
    Row{EntryKey::Delete, kCells, Editor::Open, kAnywhere, GridAction::Editor},
    Row{EntryKey::Printable, kCells, Editor::Open, kAnywhere, GridAction::Editor},
    Row{EntryKey::F2, kCells, Editor::Open, kAnywhere, GridAction::Editor},
    Row{EntryKey::SelectAll, kCells, Editor::Open, kAnywhere, GridAction::Editor},
    Row{EntryKey::Left, kCells, Editor::Closed, kAnywhere, GridAction::Left},
    Row{EntryKey::Right, kCells, Editor::Closed, kAnywhere, GridAction::Right},
    Row{EntryKey::Home, kCells, Editor::Closed, kAnywhere, GridAction::FirstOfRecord},
    Row{EntryKey::End, kCells, Editor::Closed, kAnywhere, GridAction::LastOfRecord},
    Row{EntryKey::Delete, kCells, Editor::Closed, kAnywhere, GridAction::Stay},
    Row{EntryKey::SelectAll, kCells, Editor::Closed, kAnywhere, GridAction::SelectAll},
};

// True when every place bit the row asks for is true in the place, and bits the row does not ask
// for are ignored. For example, want = kLastField|kLastRecord with lastField true and lastRecord
// false fails on kLastRecord, so the row is skipped.
bool holds(unsigned want, const GridPlace& p) {
    // need() is true when the bit is not wanted, or when it is wanted and the place has it.
    const auto need = [&](unsigned bit, bool have) { return !(want & bit) || have; };
    return need(kFirstField, p.firstField) && need(kLastField, p.lastField) && need(kFirstRecord, p.firstRecord) &&
           need(kLastRecord, p.lastRecord) && need(kNewRecord, p.newRecord) && need(kAppending, p.appending);
}

// Key names for the help text; the switch covers each EntryKey enumerator.
const char* keyName(EntryKey k) {
    switch (k) {
        case EntryKey::Printable: return "a character";
        case EntryKey::Tab: return "Tab";
        case EntryKey::ShiftTab: return "Shift+Tab";
        case EntryKey::CtrlTab: return "Ctrl+Tab";
        case EntryKey::CtrlShiftTab: return "Ctrl+Shift+Tab";
        case EntryKey::Enter: return "Enter";
        case EntryKey::Escape: return "Escape";
        case EntryKey::Up: return "Up";
        case EntryKey::Down: return "Down";
        case EntryKey::Left: return "Left";
        case EntryKey::Right: return "Right";
        case EntryKey::Home: return "Home";
        case EntryKey::End: return "End";
        case EntryKey::PageUp: return "Page Up";
        case EntryKey::PageDown: return "Page Down";
        case EntryKey::CtrlHome: return "Ctrl+Home";
        case EntryKey::CtrlEnd: return "Ctrl+End";
        case EntryKey::Insert: return "Insert";
        case EntryKey::Delete: return "Delete";
        case EntryKey::F2: return "F2";
        case EntryKey::SelectAll: return "Ctrl+A";
        case EntryKey::Other: return "any other key";
    }
    // Reached only when k holds a value that is none of the enumerators.
    return "?";
}

// One phrase per action, as the help text shows it in place of the action's name.
const char* actionText(GridAction a) {
    switch (a) {
        case GridAction::NotMine: return "not the grid's (the window's shortcuts)";
        case GridAction::Editor: return "the editor's own (text, cursor in the text)";
        case GridAction::Beep: return "nothing, a beep";
        case GridAction::Stay: return "nothing";
        case GridAction::EditWithKey: return "opens the cell's editor with the character in place of the value";
        case GridAction::EditFirstField: return "opens the record's first editable field with the character (a beep when it has none)";
        case GridAction::OpenEditor: return "opens the cell's editor on its value";
        case GridAction::OpenFirstField: return "opens the record's first editable field on its value (a beep when it has none)";
        case GridAction::CommitCell: return "what was typed goes into the record, the editor closes, the cursor stays";
        case GridAction::DiscardEditor: return "the editor closes, what was typed is dropped";
        case GridAction::CancelRecord: return "the record's changes are undone, a new record dropped";
        case GridAction::NextField: return "next editable field";
        case GridAction::PreviousField: return "previous editable field";
        case GridAction::NextRecordFirst: return "next record, first editable field";
        case GridAction::PriorRecordLast: return "previous record, last editable field";
        case GridAction::AppendRecord: return "a new record after the last (Tab: its first editable field; Down: the same column)";
        case GridAction::Up: return "record above, same column";
        case GridAction::Down: return "record below, same column";
        case GridAction::Left: return "field to the left (not the record number)";
        case GridAction::Right: return "field to the right";
        case GridAction::FirstOfRecord: return "the record's first field";
        case GridAction::LastOfRecord: return "the record's last field";
        case GridAction::PageUp: return "a page up, same column";
        case GridAction::PageDown: return "a page down, same column (no new record)";
        case GridAction::FirstRecord: return "first record, first field";
        case GridAction::LastRecord: return "last record, last field";
        case GridAction::InsertRecord: return "a new record where the data set puts it (as the navigator's +)";
        case GridAction::LeaveNext: return "the focus to the next control";
        case GridAction::LeavePrevious: return "the focus to the previous control";
        case GridAction::SelectAll: return "every record selected";
        case GridAction::StartFirstRecord: return "the first record starts (a character goes into its first field)";
    }
    return "?";
}

// The names of the bits set, joined by commas.
template <size_t N>
std::string namesOf(unsigned bits, const std::pair<unsigned, const char*> (&names)[N]) {
    std::string out;
    for (const auto& [bit, name] : names) {
        if (!(bits & bit)) continue;
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

// The three combined masks are checked first so that common sets read as one phrase; other masks
// are spelled out bit by bit, for example kNoCell gives "no records".
std::string kindsText(unsigned kinds) {
    if (kinds == kAny) return "any cell or none";
    if (kinds == kCells) return "any cell";
    if (kinds == kReadOnly) return "record number, calculated, hidden";
    static const std::pair<unsigned, const char*> names[] = {
        {kEditable, "editable"}, {kRecNo, "record number"}, {kCalc, "calculated"}, {kHidden, "hidden"}, {kNoCell, "no records"}};
    return namesOf(kinds, names);
}

// kAnywhere is zero, which would give an empty string from namesOf, so it is named here;
// kLastField|kLastRecord gives "last field, last record".
std::string placeText(unsigned place) {
    if (place == kAnywhere) return "anywhere";
    static const std::pair<unsigned, const char*> names[] = {
        {kFirstField, "first field"},         {kLastField, "last field"},
        {kFirstRecord, "first record"},       {kLastRecord, "last record"},
        {kNewRecord, "new record nothing typed into"}, {kAppending, "grid takes new records"}};
    return namesOf(place, names);
}

}  // namespace

// Trace Tab with the editor closed on an editable last field of the last record, which is not a
// new record, while appending is on. The Beep row needs newRecord and fails, and the next row
// (last field, last record, appending) fits, so the result is AppendRecord. With appending off,
// the result is Stay. On a last field that is not on the last record, the result is
// NextRecordFirst.
GridAction gridKeyAction(EntryKey key, CellKind kind, const GridPlace& place) {
    // The bit is built the same way as the kinds masks, so it can be tested against a row's kinds.
    const unsigned bit = 1u << int(kind);
    for (const Row& r : kTable) {
        if (r.key != key || !(r.kinds & bit)) continue;
        // Together with the next line, this keeps Open rows to an open editor and Closed rows to a
        // closed one; Any rows pass both checks.
        if (r.editor == Editor::Open && !place.editing) continue;
        if (r.editor == Editor::Closed && place.editing) continue;
        if (!holds(r.place, place)) continue;
        return r.action;
    }
    // With an editor open, an unlisted key stays with the editor for its text; otherwise NotMine
    // leaves the key to the window's shortcuts.
    return place.editing ? GridAction::Editor : GridAction::NotMine;
}

// True for the actions that commit the cell, move the cursor to another cell or record, or send
// the focus to another control. EditFirstField and OpenFirstField are included because they may
// move to another field of the record. Left, Right, Home and End are false; the table has their
// moving rows only with the editor closed, and with the editor open they are the editor's own.
bool leavesCell(GridAction a) {
    switch (a) {
        case GridAction::CommitCell:
        case GridAction::NextField:
        case GridAction::PreviousField:
        case GridAction::NextRecordFirst:
        case GridAction::PriorRecordLast:
        case GridAction::AppendRecord:
        case GridAction::Up:
        case GridAction::Down:
        case GridAction::PageUp:
        case GridAction::PageDown:
        case GridAction::FirstRecord:
        case GridAction::LastRecord:
        case GridAction::InsertRecord:
        case GridAction::LeaveNext:
        case GridAction::LeavePrevious:
        case GridAction::EditFirstField:
        case GridAction::OpenFirstField: return true;
        default: return false;
    }
}

// One line per row in table order, so a reader sees which row wins first, followed by a last line
// for keys that no row matches.
std::string gridKeyTableText() {
    std::string out;
    for (const Row& r : kTable) {
        out += keyName(r.key);
        out += " | ";
        out += kindsText(r.kinds);
        out += " | ";
        // Editor::Any is printed as "either".
        out += r.editor == Editor::Open ? "editor open" : r.editor == Editor::Closed ? "no editor" : "either";
        out += " | ";
        out += placeText(r.place);
        out += " -> ";
        out += actionText(r.action);
        out += "\n";
    }
    out += "any other key | any | either | anywhere -> ";
    out += actionText(GridAction::NotMine);
    out += "\n";
    return out;
}

}  // namespace korb
