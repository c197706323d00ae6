// The import preview's grid without Qt: every foreign table (delimited text, clipboard text, an
// Excel sheet, a Lotus worksheet) is loaded into it, typed, checked and repaired, and then fills a
// data set. Layout: row 0 the titles, row 1 the type names, row 2 on the source lines (row 2 is the
// title line when Use Titles is on), column 0 the row numbers, columns 1.. one per variable. Cells
// hold Windows-1252 text.
//
// Storage follows the bytes loaded, not columns x rows: the rows' cells lie back to back in one
// text with their end offsets, and cells past a row's end read as empty.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/StatData.h"
#include "platform/rtl/FormatSettings.h"

namespace korb {

namespace importgrid {
struct TCellReader;
}

// A refusal of the validation: the cell, the fixed message, and under it where the fault is
// (`Where`: 'Column "Ozone", row 5: "NA"', the column's title, the data row and the cell's text;
// for a title 'Column 2, title line: "Sepal.Length"').
struct TImportError {
    int Col = 0;
    int Row = 0;
    std::string Message;
    std::string Where;
    bool operator==(const TImportError&) const = default;
    // The message and, on a line of its own, where.
    std::string Text() const { return Where.empty() ? Message : Message + "\n" + Where; }
};

// Why a source or a preview with no cell that holds anything is refused.
inline constexpr std::string_view kNoDataText = "The preview holds no data: there is nothing to import.";

// The five type names of row 1.
inline constexpr std::string_view kImportTypeInteger = "Integer";
inline constexpr std::string_view kImportTypeFloat = "Float";
inline constexpr std::string_view kImportTypeDate = "Date";
inline constexpr std::string_view kImportTypeBoolean = "Boolean";
inline constexpr std::string_view kImportTypeCharacter = "Character";

// The one table of the column types: the name row 1 holds, the caption of the type menus and
// the field the column becomes. The detection counts the types in this order (the first of
// equal counts wins); a type row holding any other text is Character.
struct TImportType {
    std::string_view Name;
    std::string_view Caption;
    TFieldType FieldType;
};
inline constexpr TImportType kImportTypes[] = {
    {kImportTypeInteger, "Integer", ftInteger},
    {kImportTypeFloat, "Floating-point number", ftFloat},
    {kImportTypeDate, "Date", ftDateTime},
    {kImportTypeBoolean, "Boolean", ftBoolean},
    {kImportTypeCharacter, "Character String", ftString},
};
// The type of a type row's text: its name exactly, else Character.
const TImportType& ImportTypeOf(std::string_view typeName);
// The type a user typed: a name or a menu caption, without regard to case; nullptr for none.
const TImportType* ImportTypeTyped(std::string_view typed);
// Why a typed text sets no type.
std::string UnknownImportTypeText(std::string_view typed);

// Colours of the data overview's pixels.
enum class TOverviewColor : uint8_t { White, Black, Green, Yellow, Red };

struct TImportOverview {
    static constexpr int kSize = 100;
    int BlockCols = 1;
    int BlockRows = 1;
    std::vector<TOverviewColor> Pixels;  // kSize x kSize, row-major (y * kSize + x)
    TOverviewColor At(int x, int y) const { return Pixels[static_cast<size_t>(y) * kSize + x]; }
};

// Options of the search box and its check boxes.
struct TImportSearch {
    std::string Text;
    std::string Replacement;
    bool MatchCase = false;
    bool LeftToRight = true;
    bool ReplaceCell = false;
    bool FromStart = false;
    bool ExactMatch = false;
};

// When the room that edits leave behind in the grid's storage is reclaimed: once it outweighs
// the cells in use and is at least this much. Tests and the fuzz target set it low, so that small
// grids are reclaimed as often as large ones.
struct TImportGridCompaction {
    size_t MinDeadBytes = size_t(1) << 16;
    size_t MinDeadEnds = size_t(1) << 14;
};

class TImportGrid {
public:
    // Delimiter and quote boxes, as on showing (UseDefaultDelimiters).
    bool Comma = true;
    bool Tab = true;
    bool Space = false;
    bool Quote = true;
    // The list-separator box (ListSeparatorChar) checked: the locale's list separator where it
    // is none of the three above (";" where the comma separates decimals), or ';' when a text's
    // first lines split at it.
    bool ListSeparator = false;
    FormatSettings Settings = RunFormatSettings();  // the cells' numbers and dates
    // Whether a text load first sets the boxes from the text's first lines (the preview's
    // start; see GuessDelimitersOf).
    bool GuessDelimiters = false;

    explicit TImportGrid(TImportGridCompaction compaction = {}) : compaction_(compaction) {
        UseDefaultDelimiters();
        Reset();
    }

    // Whether the list separator of `fs` is a delimiter box of its own.
    static bool OffersListSeparator(const FormatSettings& fs);
    // The character of the list-separator box: the locale's list separator where it is a box of
    // its own; else ';' once the first lines of a text were found to split alike at it (a
    // semicolon file under a locale whose list separator is the comma); else none ('\0').
    char ListSeparatorChar() const;
    // The boxes as the preview shows them first, for Settings: Tab and Quote checked, Space not;
    // Comma checked unless the comma separates decimals (it would cut every number in two); the
    // list separator checked where it is offered, so that text as the user's other programs
    // write it in that locale is cut at once.
    void UseDefaultDelimiters();
    // The boxes as the first lines of `text` say them: of tab, the list separator (';' where the
    // locale's is the comma) and the comma, the first that splits each of the first ten lines
    // that hold anything into the same number of fields, more than one, becomes the one of the
    // three checked; when none does, the boxes stay as they are. The decimal separator is passed
    // over where every line it splits is one decimal number ("1,5" under a decimal comma: one
    // column, not two of Integers). Space and Quote stay; delimiters in quotes count as the
    // quote box says.
    void GuessDelimitersOf(std::string_view text);
    // The settings the cells' numbers are read with: Settings, except where the locale's decimal
    // separator is itself a chosen delimiter (a comma-delimited file under a decimal comma):
    // then the point separates decimals and nothing separates thousands, the only reading left.
    // Dates keep Settings.
    FormatSettings NumberSettings() const;

    // The grid.
    int ColCount() const { return colCount_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // The text of a cell; empty outside the grid. The view lives until the grid next changes.
    std::string_view Cells(int col, int row) const {
        if (row < 0 || row >= RowCount() || col < 0) return {};
        if (col == 0) return col0Cell(row);
        return rowCell(rows_[static_cast<size_t>(row)], static_cast<size_t>(col) - 1);
    }
    std::string Cell(int col, int row) const { return std::string(Cells(col, row)); }
    // Writes a cell, widening the grid when needed; negative places are ignored.
    void SetCells(int col, int row, std::string_view text);
    // Clears every cell and sets the layout of an empty grid: "Title:", "Type:", 2 x 3.
    void Reset();

    // Text sources. File or clipboard bytes are taken as Windows-1252 text: UTF-16 (with a
    // byte-order mark, or without one when its bytes alternate with NULs), UTF-8 with a BOM and
    // valid UTF-8 are converted (characters outside Windows-1252 become '?'), anything else is
    // taken as Windows-1252 already (io/uImportGrid_Text.h).
    // Keeps the lines of the decoded text (CR LF, LF and a lone CR all end a line), cuts them,
    // guesses Use Titles, fills the title row and detects the column types. A text of more lines
    // than the grid has rows, or whose lines the memory left cannot hold, is refused in words.
    // LoadTextFile does so with the bytes of a file, refusing at once, before reading it whole,
    // what is no regular file (ENotAFile), no text ("'<path>' is not a text file.") or too large
    // for the memory left (CheckLoadFits); else EFOpenError, EReadError.
    // A text with nothing but blanks, tabs and line breaks is refused: "<what> holds no data."
    // (`what` "The clipboard", "The text"; a file's "'<path>'").
    void LoadText(std::string_view bytes, std::string_view what = "The text");
    void LoadTextFile(const std::string& fileName);
    // Cuts the kept lines into cells with the current boxes.
    void ParseText();
    // "Reload Data" of the text panel: ParseText, the counts and the titles of the current Use
    // Titles choice, and the column types detected again for the new cells, except in columns
    // whose type the user set (SetColumnType), which keep it.
    void ReparseText();
    void ClearTextBuffer();
    // Cells of the last load (or cut) in which a character that Windows-1252 lacks became '?'
    // (text decoded from UTF-8 or UTF-16, an Excel sheet's strings).
    int64_t ReplacedCells() const { return replacedCells_; }

    // Sheet sources. PutCell widens the grid to hold sheet cell (row, col) at (col + 1, row + 2).
    void PutCell(int row, int col, std::string_view text);
    // An Excel workbook through TXLSRead. Sheet choice: with no selection only the first sheet
    // is read, else the sheet numbered `SelectedSheet` (index + 1). Sheet names met are listed.
    struct TSheetEntry {
        std::string Name;
        int Number = 0;
    };
    std::vector<TSheetEntry> Sheets;
    int SelectedSheet = 0;  // 0: none selected
    // The file loads refuse what is no regular file and a file too large for the memory left
    // before reading it.
    void LoadExcel(std::span<const uint8_t> bytes);
    void LoadExcelFile(const std::string& fileName);
    void LoadLotus(std::span<const uint8_t> bytes);
    void LoadLotusFile(const std::string& fileName);
    // What showing the dialog does after a sheet (or nothing) is loaded: the Use Titles guess,
    // the title row and the type detection.
    void FinishLoad();
    // Date cells as text: the short date with a four-digit year, then the long time unless the
    // time of day is zero.
    std::string DateText(double dateTime) const;

    // Titles and counts.
    bool UseTitles() const { return useTitles_; }
    void SetUseTitles(bool on);  // fills row 0 and updates the counts
    void ApplyTitles();
    void UpdateCounts();
    int DataRowCount() const { return dataRowCount_; }
    int VariableCount() const { return colCount_ - 1; }
    int HeaderRows() const { return useTitles_ ? 2 : 1; }
    // Cells of rows `firstRow`..`lastRow` of columns `firstCol`..`lastCol` changed: row 0 follows
    // row 2 with Use Titles.
    void CellsChanged(int firstCol, int lastCol, int firstRow, int lastRow);
    // Every title made valid: a character other than letters, digits and '_' becomes '_' (a
    // letter with an accent its base letter, a, o and u with umlauts "ae", "oe" and "ue", sharp
    // s "ss"), "__" becomes "_"; a title left without a letter (an empty one, R's row-names
    // column) becomes the first "VarN" from Var1 up that no other title holds; a title alike an
    // earlier one without regard to case takes the first free "_2", "_3", ... With Use Titles
    // the title line is corrected and row 0 follows; without, row 0 alone (row 2 is data).
    void AutoCorrectTitles();
    static bool IsIdentifier(std::string_view text);
    // A first line one cell short of every data line below it (of the first 20 that hold
    // anything), all text: R's titles over its row names (write.table with row names), which
    // stand over the last columns. Its cells move one column right, over them; the row names'
    // title is empty. Whether they moved.
    bool TitlesOverRowNames();
    // The title guess of a load: the first line looks like titles (TitleLineByShape).
    bool GuessTitles() const;
    // Every cell of the first line is text or empty (none a number, date, True/False; at least
    // one text; a missing mark counts as empty), and at least one column below it holds another
    // type than text by the detection: titles over data, however few data lines follow. Over
    // text columns alone, titles only when every title is a name (letters, digits, '_', blanks
    // around it aside) and no two are alike without regard to case: a line of names and
    // addresses ("12 Main St", "Smith, Jr.") is data.
    bool TitleLineByShape() const;

    // Types. A number or date cell that reads "NA", "NaN" or "#N/A" (without regard to case) is
    // missing, as an empty one: R, pandas and spreadsheets write those (IsMissingMark). A cell
    // counts for the first type it reads as (importgrid::readCell, as the validation reads it);
    // a column with an empty cell is no Boolean.
    void DetectColumnTypes();
    std::string DetectColumnType(int col) const;
    static bool IsMissingMark(std::string_view text);
    // The user's choice of a column's type: kept when the text is cut again.
    void SetColumnType(int col, std::string_view typeName);
    // A type typed over the type row (ImportTypeTyped): set as the type menu sets it, or the
    // words why not (UnknownImportTypeText) and nothing changed.
    std::optional<std::string> SetColumnTypeTyped(int col, std::string_view typed);
    bool TypeSetByUser(int col) const {
        return col >= 0 && static_cast<size_t>(col) < typedByUser_.size() && typedByUser_[static_cast<size_t>(col)];
    }

    // The program's own record-number column, as its exports write it: with Use Titles, a
    // column titled "RecNo" whose cells are the numbers 1, 2, ... of the data rows in order.
    // A new data set numbers its records so itself, so the column is left out (deleted) and the
    // title, refused as a keyword otherwise, never stops the import. Returns whether it was.
    bool DropOwnRecordNumbers();
    TFieldType ColumnFieldType(int col) const;
    int ColumnFieldSize(int col) const;

    // Validation on Import: the cells, each as importgrid::readCell reads it for its column's
    // type (the cells stay as written; the numbers read go to the fill), the widths, then the
    // titles. The first fault, or nothing. A number with a thousands separator anywhere but
    // between groups of three digits is refused; so is an empty cell of a Boolean column (a
    // Boolean field holds no missing value).
    std::optional<TImportError> ValidateCells();
    std::optional<TImportError> ValidateTitles() const;
    // Text columns become fields as wide as their longest cell, for every record: a few long
    // cells among many rows could ask far more memory than the source holds. Refused ("Text too
    // long in Column N (L characters)", at the longest cell of the widest text column) when
    // the text columns' widths times the data rows pass ReaderCellBudget of the loaded text, or
    // one text is wider than a String field can be.
    std::optional<TImportError> ValidateWidths() const;
    // Data rows of which no cell holds anything are refused (kNoDataText); then ValidateCells,
    // ValidateWidths, ValidateTitles: the first fault.
    std::optional<TImportError> Validate();
    // The numbers the last ValidateCells read from Integer, Float or Date column `col` (one per
    // row from HeaderRows() + 1, NaN for an empty cell; a Date cell's day number), so a fill
    // right after it parses no cell twice and stores what the validation read; nothing when no such validation passed or a cell, the titles choice or the type
    // changed since.
    std::optional<std::span<const double>> ParsedNumbers(int col) const;
    // Hands over what ParsedNumbers(col) gives, a double per row as they lie in memory; empty
    // when that is nothing. ParsedNumbers(col) gives nothing from then on.
    TCellBuffer TakeParsedNumbers(int col);

    // Editing. Every edit is made whole or not at all: one that fails (for want of memory, or a
    // row that would pass 4 GiB: "Line too long") leaves every cell as it was.
    // Writes `text` into every cell of the rectangle; row 0 follows when the current row is the
    // title line. Where the rectangle holds the type row, `text` must name a type, which its
    // columns take as SetColumnTypeTyped sets it; else nothing changes and the words why are
    // returned.
    std::optional<std::string> EditCells(int left, int top, int right, int bottom, int currentCol,
                                         int currentRow, std::string_view text);
    // A cell typed over in the grid, in one edit: the cell, and with Use Titles row 0 of its
    // column when it is on the title line (the trimmed text). Either both change or neither.
    void TypeCell(int col, int row, std::string_view text);
    // Deletes rows first..last (data rows only, from row 2) or columns first..last (from column 1);
    // when that is every row (column) the first is emptied and kept. Counts updated.
    void DeleteRows(int first, int last);
    void DeleteCols(int first, int last);

    // Cut, copy and paste: the cells of a rectangle as lines of tab-separated texts (CR LF
    // between lines). Cut and paste touch data cells only (columns from 1, rows from 2) and
    // stay inside the grid; row 0 follows a changed title line.
    std::string CopyCells(int left, int top, int right, int bottom) const;
    std::string CutCells(int left, int top, int right, int bottom);
    void ClearCells(int left, int top, int right, int bottom);  // Cut without the clipboard
    void PasteCells(int col, int row, std::string_view text);

    // Find and replace.
    TImportSearch Search;
    bool CellMatches(std::string_view text) const;
    bool FindNextCell(int& col, int& row, bool includeStart) const;
    // Replace Cell and Replace All: on the title line, row 0 follows (trimmed), in the same edit.
    void ReplaceInCell(int col, int row);
    // Replace All from (startCol, startRow), or (1, 2) with From Start; cells replaced.
    int ReplaceAll(int startCol, int startRow);

    // The data overview. A cell is valid when the validation takes it (importgrid::readCell).
    bool CellValueValid(int col, int row) const;
    TImportOverview Overview(const std::function<void()>& pump = {}) const;
    // The cell a click at pixel (x, y) jumps to, when it lies inside the grid.
    static std::optional<std::pair<int, int>> OverviewCell(const TImportOverview& ov, int x, int y,
                                                           int colCount, int rowCount);

    // The rules of the cells' storage (see Row below), checked whole: the first that does not
    // hold, in words, or nothing. Tests and the fuzz target run it after every edit.
    std::optional<std::string> CheckStorage() const;

private:
    friend struct TImportGridStorageProbe;  // tests: plants faults in the storage for CheckStorage
    // Columns 1.. of every row: each row's cells back to back in cellText_, and per cell its end
    // counted from the row's first byte in cellEnds_ (the two arenas). Rules (CheckStorage):
    // - a row's cells lie inside both arenas, and its cell ends rise;
    // - a row with no cells holds no offsets (both 0), so that no arena shrinks under it;
    // - rows lie apart and in the same order in both arenas, so that one row at most is the last
    //   of both (isLastRow), and only that row grows or shrinks in place at the arenas' ends;
    // - no row holds more cells than the grid has columns;
    // - deadText_ and deadEnds_ count exactly the bytes and ends no row uses.
    // A row that grows moves to the end of both; the room it leaves is reclaimed (compactCells)
    // once it outweighs the cells in use.
    struct Row {
        uint64_t text = 0;   // first byte in cellText_
        uint64_t ends = 0;   // first end in cellEnds_
        uint32_t cells = 0;  // cells kept, for columns 1..cells
    };
    // One row's cells as an edit leaves them, built before anything is written.
    struct RowImage {
        std::string text;
        std::vector<uint32_t> ends;
        void clear() {
            text.clear();
            ends.clear();
        }
        // Ends the cell whose bytes were appended to `text`; "Line too long" past what a row holds.
        void endCell();
    };
    bool isDelimiter(char c) const;
    void loadLines(std::string_view what);  // text_ holds the decoded text, `what` names it
    // Cuts the record that begins on text line `line` into grid row `row`, writing its cells from
    // `at` in cellText_; `line` moves past the record's last line. Returns the end of the cut.
    size_t cutRecord(size_t& line, int row, size_t at);
public:
    // How this grid's cells are read (importgrid::readCell): its number settings, the thousands
    // separator where it is no delimiter, and dates as the validation (or, `detecting`, the
    // type detection) takes them.
    importgrid::TCellReader cellReader(bool detecting) const;

private:
    // The index in kImportTypes of a column's cells `firstRow`..`lastRow` as the detection
    // counts them.
    int detectKind(int col, int firstRow, int lastRow) const;
    // Where a fault of cell (col, row) is, for TImportError::Where.
    std::string faultPlace(int col, int row) const;
    // The cell with the search text replaced as Replace Cell and Replace All do, appended to `out`.
    void appendReplaced(std::string_view cell, std::string& out) const;
    std::string replaced(std::string_view cell) const;
    uint32_t rowLength(const Row& r) const { return r.cells ? cellEnds_[r.ends + r.cells - 1] : 0; }
    // Cell k of a row, counted from column 1.
    std::string_view rowCell(const Row& r, size_t k) const {
        if (k >= r.cells) return {};
        const uint32_t* ends = cellEnds_.data() + r.ends;
        const uint32_t begin = k == 0 ? 0 : ends[k - 1];
        return std::string_view(cellText_.data() + r.text + begin, ends[k] - begin);
    }
    // Whether `r` ends both arenas: the one row that may grow or shrink where it lies.
    bool isLastRow(const Row& r) const {
        return r.cells > 0 && r.text + rowLength(r) == cellText_.size() && r.ends + r.cells == cellEnds_.size();
    }
    // Text handed in that lies in the grid's own storage, copied to `own` (the arenas may move).
    std::string_view ownText(std::string_view text, std::string& own) const;
    // Capacity for `bytes` and `ends` more, taken before anything changes.
    void reserveRoom(uint64_t bytes, uint64_t ends);
    void setRowCell(size_t row, size_t k, std::string_view text);
    // The cells of `r` into `image` as an edit leaves them: cell k (from column 1), for k below
    // `cells` or the row's own count, is what write(k, old, image) appends when it returns true,
    // else `old`. Cells past the row's end that stay empty are left out. Whether the row changes.
    template <typename Write>
    bool imageOf(const Row& r, uint32_t cells, RowImage& image, Write&& write) const;
    // An edit of many cells, rows `first`..`last` and row 0 first when `titleRow`:
    // makeRow(row, image) builds each row's image (imageOf) and says whether the row changes.
    // Every image is built and measured first, and the room taken, so that writing them cannot
    // fail: an edit that cannot be made fails before it changes anything. makeRow must build
    // the same image both times (it may read rows after the one it builds, which are not yet
    // written). An edit `shrinking` no row (it lengthens no cell and adds none) needs no room
    // and is written in one pass. Returns whether a row changed.
    template <typename MakeRow>
    bool rewriteRows(size_t first, size_t last, bool titleRow, bool shrinking, MakeRow&& makeRow);
    // Writes `image` as row `r`'s cells, in place when it fits there, else at the arenas' end;
    // the room must have been taken.
    void putRow(Row& r, const RowImage& image);
    // Empties cells first..last of `r` (from column 1) where they lie; cannot fail.
    void emptyRowCells(Row& r, uint32_t first, uint32_t last);
    void dropRowCells(Row& r, uint32_t keep);
    // Lays every row out again, back to back in row order, in arenas built aside, leaving out
    // cells dropFrom..dropTo (from column 1; none when dropFrom > dropTo) and keeping an empty
    // cell for dropFrom when `keepFirst`. Nothing changes unless all is built.
    void relayCells(uint32_t dropFrom, uint32_t dropTo, bool keepFirst);
    void compactCells();
    void clearCells(size_t rows);
    // Writes titles[i] into column firstCol + i of row 0, and of the title line (row 2) too when
    // `titleLine`, in one edit.
    void setTitleCells(int firstCol, const std::vector<std::string>& titles, bool titleLine);
    // The image of a title row (row 0 or the title line) with titles[i] in column firstCol + i
    // (imageOf); whether the row changes.
    bool titleRowImage(size_t row, int firstCol, const std::vector<std::string>& titles, RowImage& image) const;
    std::string_view col0Cell(int row) const;

    TImportGridCompaction compaction_;
    bool semicolonBox_ = false;  // ';' offered as the list-separator box by the guess
    std::vector<Row> rows_;
    std::string cellText_;
    std::vector<uint32_t> cellEnds_;
    size_t deadText_ = 0;  // bytes and ends no row uses any more
    size_t deadEnds_ = 0;
    // Column 0: rows numberedFrom_..numberedTo_ - 1 show their number counted from 1 (the
    // digits of all of them are written into numbers_ when first read); texts set in column 0
    // are kept in col0_ and come first.
    std::map<int, std::string> col0_;
    int numberedFrom_ = 0;
    int numberedTo_ = 0;
    mutable std::string numbers_;
    std::vector<bool> typedByUser_;    // per column: its type set by the user
    std::vector<TCellBuffer> parsed_;  // see ParsedNumbers: a double per row
    std::vector<TFieldType> parsedTypes_;  // the type each column of parsed_ was read as
    uint64_t changes_ = 0;                     // counts every change of the cells
    uint64_t parsedAt_ = UINT64_MAX;           // changes_ when parsed_ was read
    int colCount_ = 2;
    bool useTitles_ = false;
    int dataRowCount_ = 1;
    std::vector<size_t> replacedAt_;   // offsets in text_ of the '?'s its decoding put in
    size_t replacedNext_ = 0;          // the first of them the cut has not passed yet
    int64_t replacedCells_ = 0;
    std::string text_;                 // the kept text lines, back to back
    std::vector<size_t> lineEnds_;   // end of each line in text_
    std::vector<size_t> lineStarts_;
};

// How a fill names its fields.
enum class TImportNames {
    Titles,        // always from row 0 (a temporary data set for appending)
    TitlesOrVars,  // from row 0 with Use Titles, else var1, var2, ... (a new window's data set)
};

// Fills `dataSet` (closed and reopened) from the grid: fields are added for the grid columns the
// store lacks and the others renamed, then one record per data row, each cell assigned as text to
// the field of its column when the field has the column's type (numbers the validation just read
// are taken as read). The records are appended together (TStatDataSet::AppendRecords: the insert
// and post hooks run once per record). The filter is cleared meanwhile and put back. `progress`
// receives the fraction done now and then.
void ImportGridToDataSet(TImportGrid& grid, TStatDataSet& dataSet,
                         TImportNames names = TImportNames::Titles,
                         const std::function<void(double)>& progress = {});

}  // namespace korb
