// The in-memory table behind every data set of the program, its record index and the data set
// that windows read and edit through.
//
//   TStatDSData     the column store: ordered columns (TStatCol), one cell per record in each,
//                   and four per-record lists (identifier, creation time, visibility, comment).
//                   It is the expression language's host for calculated columns and filters.
//   TStatDataIndex  which records are shown (visibility flag and filter) and in which order
//                   (entry order or sorted by one column).
//   TStatDataSet    navigation, field access, editing and field definitions over a store, in
//                   the order and selection of its index.
//
// Cells are kept contiguously per column, one fixed-width slot per record. The blank markers are
// the stored values below; which readers take a cell as blank differs by reader (thresholds
// below), and the file keeps the markers as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/uParse.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/Value.h"

namespace korb {

// Field-type codes; the same numbers go into the data file. The store creates no other type.
using TFieldType = uint8_t;
constexpr TFieldType ftUnknown = 0;
constexpr TFieldType ftString = 1;
constexpr TFieldType ftInteger = 3;
constexpr TFieldType ftBoolean = 5;
constexpr TFieldType ftFloat = 6;
constexpr TFieldType ftDateTime = 11;

// Column kinds: a data column, or a calculated one (its cells exist but are never used).
constexpr uint8_t fkData = 0;
constexpr uint8_t fkInternalCalc = 3;

// Blank markers as stored. String and Boolean cells have none (empty text, false).
constexpr int32_t kBlankInteger = 2147483647;
constexpr double kBlankFloat = 1.7e308;
constexpr double kBlankDateTime = 0;  // time stamp 0: no valid date
constexpr double kParamNotSet = 1.7e308;  // Mean, StdDev, LowerSpec, UpperSpec

// Float blank thresholds, one per reader; they differ on purpose and files depend on none.
constexpr double kExprBlankFloat = 1.7e307;   // expressions: variable values, LAG, ISBLANK (>=)
constexpr double kReadBlankFloat = 1.69e308;  // GetCellValue, field reads (>=), sort keys (>)
constexpr double kTextBlankFloat = 1.6e308;   // ChangeField Float to String (>)

// The most bytes one record's cells take in a data file or a document read from outside, and
// with it the widest String the store takes (the record's cells make the data set's edit buffer
// whatever the record count, so a width beyond this is damage, not a size to allocate).
constexpr uint64_t kMaxRecordBytes = uint64_t(64) << 20;
constexpr int32_t kMaxStringSize = int32_t(kMaxRecordBytes) - 1;
// Expressions build no text longer than a String cell can hold.
static_assert(TExprParse::kMaxTextLength == size_t(kMaxStringSize));
// The cell bytes a reader of `sourceBytes` bytes of outside data (a document, a text, a sheet)
// may make the store hold: fixed-width cells are sized by the widest value or a declared width,
// so a few wide cells, or a declared width, could otherwise ask far more than the source holds.
constexpr uint64_t ReaderCellBudget(uint64_t sourceBytes) { return (uint64_t(32) << 20) + 64 * sourceBytes; }

// Database-error texts of the store and the data set.
inline constexpr const char* kInvalidFieldTypeOrSize = "Invalid Field Type or Size.";
inline constexpr const char* kIndexColumnOperation =
    "The operation cannot be performed on an index column.";
inline constexpr const char* kTableMustClose = "Table must close to perform this operation.";
inline constexpr const char* kNoDataStore = "No DataStore selected.";
inline constexpr const char* kBookmarkNotFound = "Bookmark not found";
inline constexpr const char* kFieldNotFound = "Field not found";

class TStatDSData;
class TStatDataSet;

// A column's cells as they lie in memory.
using TCellBuffer = LargeBuffer<uint8_t>;

// One column of the store.
class TStatCol {
public:
    std::string Name;   // unique without regard to case (ensured by callers)
    std::string Label;  // display label; empty means none
    TFieldType FieldType = ftUnknown;
    uint8_t Kind = fkData;
    int32_t Size = 0;     // String: declared length; 8 Integer, Float, DateTime; 2 Boolean
    int32_t Offset = 0;   // byte offset in the data set's record buffer, set at open
    int16_t Decimals = -1;  // decimals shown for Float fields; -1 = not set
    bool Visible = true;
    double Mean = kParamNotSet, StdDev = kParamNotSet;
    double LowerSpec = kParamNotSet, UpperSpec = kParamNotSet;
    std::unique_ptr<TExprParse> Parser;  // compiled expression of a calculated column

    TStatCol(std::string name, std::string label, TFieldType type, int32_t size, int16_t decimals);
    ~TStatCol();

    const std::string& Expression() const { return expression_; }
    // Stores a different text; an existing parser clears its error and compiles the new one.
    void SetExpression(const std::string& text);
    bool IsCalculated() const { return !expression_.empty(); }
    // Bytes of a cell in the record buffer and the file: Size + 1 for String, else Size.
    int32_t DataSize() const { return FieldType == ftString ? Size + 1 : Size; }

    // Typed cell access by record position (the caller keeps positions in range).
    int32_t CellCount() const { return stride_ ? static_cast<int32_t>(cells_.size() / stride_) : 0; }
    double GetFloat(int32_t pos) const;  // Float and DateTime cells (DateTime: ms time stamp)
    void SetFloat(int32_t pos, double v);
    int32_t GetInteger(int32_t pos) const;
    void SetInteger(int32_t pos, int32_t v);
    int16_t GetBoolean(int32_t pos) const;  // 0 false, any other value true
    void SetBoolean(int32_t pos, int16_t v);
    std::string_view GetText(int32_t pos) const;  // up to the first zero byte
    void SetText(int32_t pos, std::string_view text);  // cut to Size
    void SetBlank(int32_t pos);  // the type's blank marker (String empty, Boolean false)
    // The cell as a field written with `text` stores it (texts read with `fs`); raises the
    // field write's error, with the cell unchanged, when the type holds no such text.
    void SetCellText(int32_t pos, std::string_view text, const FormatSettings& fs);
    // Copies the cell into / from a record buffer slot of DataSize bytes (Integer: the
    // 32-bit value then 4 zero bytes; String: the text and a zero byte).
    void CopyCellOut(int32_t pos, uint8_t* dst) const;
    void CopyCellIn(int32_t pos, const uint8_t* src);
    // The cells from record pos on as they lie in memory, SlotWidth bytes each (Integer its 32
    // bits, Boolean 16, Float and DateTime 64, String Size bytes and a zero byte), for loops over
    // many cells at once; the caller keeps positions in range.
    uint8_t* Slots(int32_t pos) { return cell(pos); }
    const uint8_t* Slots(int32_t pos) const { return cell(pos); }
    int32_t SlotWidth() const { return stride_; }

private:
    friend class TStatDSData;
    void setLayout();  // cell width in memory from type and size
    void insertBlankCells(int32_t pos, int32_t count);
    void eraseCell(int32_t pos);
    void eraseCells(std::span<const int32_t> ascending);  // distinct positions, in order
    void reserveCells(int32_t count);
    uint8_t* cell(int32_t pos) { return cells_.data() + size_t(pos) * stride_; }
    const uint8_t* cell(int32_t pos) const { return cells_.data() + size_t(pos) * stride_; }

    std::string expression_;
    size_t stride_ = 0;           // bytes per cell in memory (Integer keeps only its 32 bits)
    TCellBuffer cells_;           // contiguous, one slot per record
    int evaluating_ = 0;          // > 0 while its expression is being evaluated
    bool cycle_ = false;          // the evaluation reached the column itself
    // Its values may be kept for the rest of the outermost evaluation: no circle of column
    // references passes through it (TStatDSData::KeptValues).
    bool keepValues_ = false;
};

// Which records a data set shows and in which order. Entries hold record positions.
class TStatDataIndex {
public:
    int32_t SortColumn = 0;
    bool Ascending = false;
    bool Sorted = false;
    bool Filtered = false;
    std::string FilterText;
    bool NeedsRebuild = false;
    std::unique_ptr<TExprParse> FilterParser;
    // Called while Rebuild runs, between blocks of records (and every so many comparisons of
    // its sort), with the fraction of the rebuild done. An exception it throws ends the rebuild
    // and reaches the caller with the index as it was.
    std::function<void(double)> Progress;

    explicit TStatDataIndex(TStatDSData& store);
    ~TStatDataIndex();

    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    const std::vector<int32_t>& Entries() const { return entries_; }
    // Record position of entry i, -1 out of range; entry holding position p, -1 when none.
    int32_t IndexToPosition(int32_t i) const;
    int32_t PositionToIndex(int32_t p) const;

    bool RecordPasses(int32_t position);
    // The new entries are made apart and take the old ones' place when complete: a rebuild that
    // fails (an exception of an evaluation or of Progress) leaves the entries as they were.
    void Rebuild();
    // Raises Exception("Field not found") for a name no column has; "" and "RECNO": entry order.
    // Both leave the settings as they were when their rebuild fails.
    void SetSort(const std::string& name, bool ascending);
    void SetFilter(const std::string& text);
    // InsertRecord and UpdateRecord give the record's entry afterwards, -1 when it is not shown.
    // `hint` is the entry the caller believes holds the record (its cursor), checked before use;
    // it spares a search when the record's sort key has just changed.
    int32_t InsertRecord(int32_t position);
    void RemoveRecord(int32_t position, int32_t hint = -1);
    int32_t UpdateRecord(int32_t position, int32_t hint = -1);
    void DropHidden();  // after records were hidden: their entries go, the order stays

private:
    friend class TStatDSData;
    struct KeyOrder;
    void clear() { entries_.clear(); }
    void shiftUp(int32_t fromPosition);     // a record was inserted at fromPosition
    void removeAndShiftDown(int32_t position);  // the record at position was deleted
    void removeAndShiftDown(std::span<const int32_t> ascending);  // these were, all at once
    bool sortedByStoredColumn() const;
    // Sorts a rebuild's entries; Progress runs from `from` to 1 meanwhile.
    void sortEntries(std::vector<int32_t>& entries, double from);

    TStatDSData& store_;
    std::vector<int32_t> entries_;
    std::vector<int32_t> spare_;  // the entries before the last rebuild, room for the next
};

// The column store and expression host.
class TStatDSData {
public:
    int32_t CurrentRecord = 0;     // position at which expressions are evaluated
    std::vector<int32_t> FieldMap;  // column indexes of the visible columns (built at open)
    FormatSettings Settings = RunFormatSettings();  // texts of conversions and parsers

    TStatDSData();
    ~TStatDSData();
    TStatDSData(const TStatDSData&) = delete;
    TStatDSData& operator=(const TStatDSData&) = delete;

    int32_t GetRecordCount() const;
    int32_t GetFieldCount() const { return static_cast<int32_t>(columns_.size()); }
    TStatCol* GetColumn(int32_t index) const;
    TStatCol* FindColumn(std::string_view name) const;
    int32_t FindColumnIndex(std::string_view name) const;  // -1 when none
    int32_t GetFieldOffset(int32_t fieldNo) const;
    TStatDataIndex& Index() { return index_; }
    const TStatDataIndex& Index() const { return index_; }

    // Field operations (the data set calls them only while closed). They raise EDatabaseError
    // with kInvalidFieldTypeOrSize (a String of size 0 or below, or above kMaxStringSize) or
    // kIndexColumnOperation and then change nothing.
    void AddField(const std::string& name, const std::string& label, TFieldType type,
                  int32_t size, int16_t decimals, const std::string& expression);
    void InsertField(int32_t index, const std::string& name, const std::string& label,
                     TFieldType type, int32_t size, int16_t decimals,
                     const std::string& expression);
    void DeleteField(int32_t index);
    void ChangeField(int32_t index, const std::string& name, const std::string& label,
                     TFieldType type, int32_t size, int16_t decimals,
                     const std::string& expression);
    // Raises EListError for an index out of range; the sort follows its column.
    void ExchangeFields(int32_t index1, int32_t index2);
    void PrepareCalcFields();
    bool CheckExpression(const std::string& text);
    // Installs the store's host events: all four, or only the two lookups.
    void InstallHostEvents(TExprParse& parser, bool lookupsOnly = false);

    // Per-record lists. Positions out of range are refused (false / nothing).
    bool SetRecordVisible(int32_t position, bool visible);  // does not touch the index
    bool GetRecordVisible(int32_t position) const;
    int32_t GetRecordFlagCount() const { return static_cast<int32_t>(visible_.size()); }
    int32_t GetRecordId(int32_t position) const;  // -1 out of range
    int32_t FindRecordId(int32_t id) const;       // position, -1 when absent
    void RenumberRecordIds();                     // 1..n in entry order
    std::optional<TDateTime> GetCreationTime(int32_t position) const;
    bool SetCreationTime(int32_t position, TDateTime time);
    std::string GetComment(int32_t position) const;
    bool SetComment(int32_t position, const std::string& text);

    // The cell as a value: blank by the field-read thresholds; calculated columns evaluated.
    // Blank for positions or columns out of range. Sets CurrentRecord to the position.
    Value GetCellValue(int32_t position, int32_t columnIndex);
    // GetCellValue at each of `positions` into out (one value each), calculated columns
    // evaluated a block of records at a time. CurrentRecord is left at the last position.
    void GetCellValues(int32_t columnIndex, std::span<const int32_t> positions,
                       std::span<Value> out);
    void SetSort(const std::string& name, bool ascending) { index_.SetSort(name, ascending); }
    int32_t IndexToPosition(int32_t i) const { return index_.IndexToPosition(i); }
    int32_t PositionToIndex(int32_t p) const { return index_.PositionToIndex(p); }

    // Record operations of the data set. position < 0 appends. The buffer is laid out by the
    // columns' Offset (visible columns only); hidden columns receive blank cells.
    void InsertRecord(int32_t position, const uint8_t* buffer, int32_t id);
    void DeleteRecord(int32_t position);
    // Deletes the records at these positions in one pass over the store (any order; repeats and
    // positions out of range are passed over). Returns how many went.
    int32_t DeleteRecords(std::vector<int32_t> positions);
    void ReadField(uint8_t* buffer, int32_t indexPosition, int32_t fieldNo);
    void WriteField(const uint8_t* buffer, int32_t indexPosition, int32_t fieldNo);
    // One column's value at a record position into a DataSize slot, calculated columns
    // evaluated and converted to the column's cell format (an evaluation error gives blank).
    void ReadCell(int32_t position, int32_t columnIndex, uint8_t* dst);

    // For the file reader: drop every column and record; pre-size the cell storage; append
    // a record of blank cells (identifier id, created now, visible, no comment).
    void Clear();
    void ReserveRecords(int32_t count);
    int32_t AppendBlankRecord(int32_t id);
    // Appends `count` such records at once (identifiers firstId, firstId + 1, ...); returns the
    // position of the first.
    int32_t AppendBlankRecords(int32_t count, int32_t firstId);
    // The same for a caller that writes every new cell of the columns `filled` right after: those
    // cells are left zero bytes instead of blank. The other columns' new cells are blank.
    // given[k], where given and not empty, already holds the new cells of filled[k], `count`
    // slots as they lie in memory (see TStatCol::Slots): a column without cells takes the
    // buffer whole, another has them copied in.
    int32_t AppendRecordsToFill(int32_t count, int32_t firstId, std::span<TStatCol* const> filled,
                                std::span<TCellBuffer> given = {});

private:
    friend class TStatDataIndex;
    struct HostGuard;
    struct BlockHost;  // the columns as a block host of expressions
    struct KeptValues;  // calculated values of the outermost evaluation in progress

    void checkNewType(TFieldType type, int32_t& size) const;
    std::unique_ptr<TStatCol> makeColumn(const std::string& name, const std::string& label,
                                         TFieldType type, int32_t size, int16_t decimals,
                                         const std::string& expression) const;
    void giveCells(TStatCol& col) const;  // one blank cell per record
    void convertColumn(TStatCol& col, TFieldType type, int32_t size);
    void fieldsChanged();  // recompile what names columns by place
    void compile(TStatCol& col);

    // Expression host.
    Value variableValue(TStatCol& col, int32_t position);
    Value evaluateCalc(TStatCol& col, int32_t position);  // may raise; blank on a cycle
    KeptValues* keptValuesFor(const TStatCol& col);
    void findColumnsToKeep();
    Value lagValue(std::span<const TExprArgument> args, bool text);
    Value isBlankValue(std::span<const TExprArgument> args);
    TStatCol* columnByLiteral(const std::string& literal) const;

    std::vector<std::unique_ptr<TStatCol>> columns_;
    LargeBuffer<int32_t> ids_;
    LargeBuffer<TDateTime> created_;
    LargeBuffer<uint8_t> visible_;
    std::vector<std::string> comments_;  // records past its end have no comment
    TStatDataIndex index_;
    bool hasParsers_ = false;  // some column was given a parser (field changes recompile them)
    std::unique_ptr<KeptValues> kept_;
    // The compile count and column count when keepValues_ was last worked out.
    uint64_t keepCompileCount_ = ~uint64_t(0);
    size_t keepColumnCount_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The data set.

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// What listeners (grids, the data entry screen) are told. While controls are disabled they are
// told nothing; enabling them again tells DataSetChange once.
enum class TDataEvent {
    DataSetChange,  // records, order or structure may have changed: re-read everything
    RecordChange,   // the current record's values changed (edit started, cancelled, posted)
    DataSetScroll,  // another record became current
    StateChange,    // browse / edit / insert / inactive
    FieldChange,    // a field of the record being edited was written
};

using TBookmark = std::optional<int32_t>;  // a record identifier; nothing = no bookmark

// One field of an open data set: the pseudo field "RecNo" or "TimeStamp", or a visible column.
class TField {
public:
    const std::string& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int32_t Size() const { return size_; }
    int32_t Index() const { return index_; }        // 0-based among the data set's fields
    int32_t FieldNo() const { return index_ + 1; }  // 1-based
    int32_t ColumnIndex() const { return column_; }  // store column; -1 for the pseudo field
    bool IsPseudo() const { return column_ < 0; }
    bool ReadOnly() const { return readOnly_; }
    std::string DisplayLabel() const { return label_.empty() ? name_ : label_; }
    void SetDisplayLabel(const std::string& label) { label_ = label; }
    void SetDisplayFormat(const std::string& format) { displayFormat_ = format; }

    // Reads of the current record (the edit buffer while editing or inserting). A NULL field
    // reads as 0, "" or false.
    bool IsNull() const;
    Value AsValue() const;  // blank when NULL
    double AsFloat() const;
    int32_t AsInteger() const;
    std::string AsString() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    std::string DisplayText() const;  // through the display format; "" when NULL
    // Reads of the record shown at a row of the index, without moving (for grids).
    Value ValueAt(int32_t row) const;
    std::string DisplayTextAt(int32_t row) const;

    // Writes (edit or insert state only). A blank value or Clear stores the blank marker.
    void SetValue(const Value& v);
    void SetAsFloat(double v);
    void SetAsInteger(int32_t v);
    void SetAsString(const std::string& v);
    void SetAsBoolean(bool v);
    void SetAsDateTime(TDateTime v);
    void Clear();

private:
    friend class TStatDataSet;
    TField(TStatDataSet& ds, std::string name, TFieldType type, int32_t size, int32_t index,
           int32_t column, bool readOnly);
    Value valueOf(bool isRow, int32_t row) const;
    std::string textOf(const Value& v, bool display) const;
    void write(const uint8_t* data);  // nullptr writes the blank marker
    [[noreturn]] void cannotConvert(const char* typeName) const;

    TStatDataSet& ds_;
    std::string name_;
    TFieldType type_;
    int32_t size_;
    int32_t index_;
    int32_t column_;
    bool readOnly_;
    std::string label_;
    std::string displayFormat_;
};

class TStatDataSet {
public:
    using THook = std::function<void(TStatDataSet&)>;
    THook BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit,
        AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete,
        BeforeScroll, AfterScroll, OnNewRecord;

    TStatDataSet();  // with a new, empty store
    ~TStatDataSet();
    TStatDataSet(const TStatDataSet&) = delete;
    TStatDataSet& operator=(const TStatDataSet&) = delete;

    // The store served. The data set owns the one it holds. Exchanging and replacing need the
    // data set closed (kTableMustClose); SetDataStore hands the previous store back.
    TStatDSData* DataStore() const { return store_.get(); }
    std::unique_ptr<TStatDSData> SetDataStore(std::unique_ptr<TStatDSData> store);
    static void ExchangeDataStores(TStatDataSet& a, TStatDataSet& b);

    // Opening and state.
    void Open();   // EDatabaseError(kNoDataStore) without a store
    void Close();  // an unposted edit is discarded
    void SetActive(bool active) { active ? Open() : Close(); }
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    TDataSetState State() const { return state_; }
    bool Modified() const { return modified_; }

    // Navigation over the shown records.
    int32_t RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    bool Eof() const { return eof_; }
    void First();
    void Last();
    void Next();
    void Prior();
    int32_t MoveBy(int32_t distance);
    int32_t RecNo() const;  // 1-based place in the index; 0 when empty or inactive
    void SetRecNo(int32_t recNo);
    void Refresh();  // back to the current record by identifier, re-read
    // Makes the record of record number recNo (entry order, 1-based) current, or the first
    // shown record when it is hidden or filtered out. False, with nothing moved, when recNo is
    // out of range or the data set is closed; also false when it fell back to the first record.
    bool GotoRecordNumber(int32_t recNo);

    // Bookmarks: the record identifiers, renumbered 1..n at every open.
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);  // EDatabaseError(kBookmarkNotFound)
    bool BookmarkValid(const TBookmark& bookmark) const;
    static int32_t CompareBookmarks(const TBookmark& b1, const TBookmark& b2);

    // Editing.
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Appends `count` records at the end at once, as that many Append and Post calls would: the
    // store takes them in one step (TStatDSData::AppendRecordsToFill with `filled` and
    // `given`), `fill` (given the first new position) then writes every new cell of `filled`,
    // and the index is rebuilt once. The insert and post hooks then run for each record in
    // turn, the record already stored, in browse state: BeforeInsert, OnNewRecord,
    // AfterInsert and BeforePost, then AfterPost with the record current (the first shown one
    // when the filter hides it). A store without columns takes no records (the hooks still
    // run). Ends on the last record appended; listeners hear one DataSetChange.
    void AppendRecords(int32_t count, std::span<TStatCol* const> filled,
                       std::span<TCellBuffer> given,
                       const std::function<void(int32_t first)>& fill);
    // Deletes the records of these bookmarks together (an edit in progress is posted first;
    // bookmarks of records no longer there are passed over). BeforeDelete, AfterDelete and the
    // scroll hooks run once; the cursor goes to the first shown record after the first that
    // went. Returns how many records went.
    int32_t DeleteRecords(const std::vector<TBookmark>& bookmarks);
    // Hides the records of these bookmarks together (the index drops them in one pass) and
    // resynchronises. Returns how many were hidden.
    int32_t HideRecords(const std::vector<TBookmark>& bookmarks);

    // Fields (valid while open; rebuilt at every open).
    int32_t FieldCount() const { return static_cast<int32_t>(fields_.size()); }
    TField& Field(int32_t index) const;  // EListError out of range
    TField* FindField(std::string_view name) const;
    TField& FieldByName(std::string_view name) const;  // EDatabaseError "Field 'X' not found"

    // Listeners and the controls-disabled counter.
    int AddListener(std::function<void(TDataEvent)> listener);
    void RemoveListener(int id);
    void DisableControls() { ++disableCount_; }
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Properties.
    bool ShowRecordNumber() const { return showRecordNumber_; }
    void SetShowRecordNumber(bool show);
    bool ShowTimeStamp() const { return showTimeStamp_; }
    void SetShowTimeStamp(bool show);
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& name);
    bool SortAscending() const { return sortAscending_; }
    void SetSortAscending(bool ascending);
    // Field and direction at once, with at most one rebuild of the index (the two setters one
    // after the other may sort twice); both stay as they were when the rebuild fails.
    void SetSort(const std::string& name, bool ascending);
    std::string GetFilterText() const;
    // False, with the filter unchanged, for a non-empty text that does not compile.
    bool SetFilterText(const std::string& text);

    // Field-definition operations, only while closed: EDatabaseError(kTableMustClose) when
    // open. The store's own refusals are swallowed; the result tells whether it was done.
    bool AddField(const std::string& name, const std::string& label, TFieldType type,
                  int32_t size, int16_t decimals, const std::string& expression);
    bool InsertField(int32_t index, const std::string& name, const std::string& label,
                     TFieldType type, int32_t size, int16_t decimals,
                     const std::string& expression);
    bool ExchangeFields(int32_t index1, int32_t index2);
    bool DeleteField(int32_t index);
    bool ChangeField(int32_t index, const std::string& name, const std::string& label,
                     TFieldType type, int32_t size, int16_t decimals,
                     const std::string& expression);

    // Records by identifier or record number; out-of-range or unknown ones are refused.
    bool SetRecordVisibleById(const TBookmark& bookmark, bool visible);
    bool SetRecordVisible(int32_t recNo, bool visible);  // not resynchronised
    bool SetRecordComment(const TBookmark& bookmark, const std::string& text);
    std::string GetRecordComment(const TBookmark& bookmark) const;
    void ShowAllRecords();
    // Creation time of the current record; nothing when no record is shown.
    std::optional<TDateTime> GetTimeStamp() const;

private:
    friend class TField;
    void checkActive() const;
    void checkClosed() const;
    void checkBrowseMode();
    void notify(TDataEvent event);
    void setState(TDataSetState state);
    void setPseudoField(bool& flag, bool& other, bool show);
    void layoutAndFields();
    void setCursor(int32_t entry);    // clamps; makes the record current
    void resyncTo(int32_t position);  // the record at that position, else the first shown
    void scrollTo(int32_t entry);     // with the scroll hooks
    bool hasRecord() const;
    int32_t curId() const;
    void beginInsert(bool append);
    template <class Op> bool fieldOperation(Op op);
    // The current (or edit) record's slot of a field; false when NULL. dst gets DataSize bytes.
    bool getFieldData(const TField& field, uint8_t* dst) const;
    bool getFieldDataAt(const TField& field, int32_t row, uint8_t* dst) const;
    bool cellIsNull(const TField& field, const uint8_t* data) const;
    void setFieldData(const TField& field, const uint8_t* data);

    std::unique_ptr<TStatDSData> store_;
    TDataSetState state_ = TDataSetState::dsInactive;
    std::vector<std::unique_ptr<TField>> fields_;
    bool pseudoField_ = false;
    int32_t cursor_ = -1;       // index entry of the current record
    int32_t curPosition_ = -1;  // its store position (the fetched record)
    bool bof_ = true, eof_ = true;
    int32_t recordCounter_ = 0;
    int32_t fieldsEnd_ = 0;
    std::vector<uint8_t> editBuffer_;
    bool modified_ = false;
    bool appending_ = false;
    int32_t insertBefore_ = -1;  // store position the inserted record goes before; -1 appends
    int disableCount_ = 0;
    std::vector<std::pair<int, std::function<void(TDataEvent)>>> listeners_;
    int nextListenerId_ = 1;
    bool showRecordNumber_ = false;
    bool showTimeStamp_ = false;
    std::string indexFieldNames_;
    bool sortAscending_ = true;
};

}  // namespace korb
