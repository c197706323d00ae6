// The data set: navigation, editing, field definitions and record operations over a store, in
// the order and selection of the store's index.
//
// The current record is read straight from the store; Edit and Insert copy it into one record
// buffer laid out by the columns' Offset (record number, a reserved word, then the visible
// columns' cells), which Post writes back. Listeners hear nothing while controls are disabled.
#include <algorithm>
#include <cstring>
#include <limits>

#include "core/StatData.h"
#include "core/StatData_Cells.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

using namespace statdata;

namespace {
constexpr const char* kDataSetClosed = "Cannot perform this operation on a closed dataset";
constexpr const char* kDataSetEmpty = "Cannot perform this operation on an empty dataset";
constexpr int32_t kFieldsStart = 8;  // record number and a reserved word precede the cells

// Every event hook goes through here, so a hook that was never assigned is skipped and no hook is
// ever required.
void call(const TStatDataSet::THook& hook, TStatDataSet& ds) {
    if (hook) hook(ds);
}
}  // namespace

// A new data set owns an empty store from the start. SetDataStore can later leave it with none,
// which is why the other members check store_.
TStatDataSet::TStatDataSet() : store_(std::make_unique<TStatDSData>()) {}
TStatDataSet::~TStatDataSet() = default;

// Only a closed data set can change stores. The previous store is handed back to the caller, who
// then owns it. Passing null leaves the data set without a store, and Open then throws
// kNoDataStore.
std::unique_ptr<TStatDSData> TStatDataSet::SetDataStore(std::unique_ptr<TStatDSData> store) {
    checkClosed();
    std::swap(store_, store);
    return store;
}

// Both sets are checked before anything moves, so if either is open the throw leaves both stores
// where they were.
void TStatDataSet::ExchangeDataStores(TStatDataSet& a, TStatDataSet& b) {
    a.checkClosed();
    b.checkClosed();
    std::swap(a.store_, b.store_);
}

void TStatDataSet::checkActive() const {
    if (!Active()) throw EDatabaseError(kDataSetClosed);
}

void TStatDataSet::checkClosed() const {
    if (Active()) throw EDatabaseError(kTableMustClose);
}

// While controls are disabled nothing is sent; EnableControls makes up for it with one
// DataSetChange. Iterating a copy keeps the loop valid when a listener adds or removes listeners.
// A listener added during a call does not hear the event being sent.
void TStatDataSet::notify(TDataEvent event) {
    if (disableCount_ > 0) return;
    const auto listeners = listeners_;  // a listener may remove itself
    for (const auto& [id, fn] : listeners) fn(event);
}

// Identifiers only grow and are never reused, so the returned id always names this listener for
// RemoveListener. An id that is already gone removes nothing.
int TStatDataSet::AddListener(std::function<void(TDataEvent)> listener) {
    listeners_.emplace_back(nextListenerId_, std::move(listener));
    return nextListenerId_++;
}

void TStatDataSet::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

// At a count of zero this does nothing, so extra calls cannot underflow. Only the call that brings
// the count back to zero notifies.
void TStatDataSet::EnableControls() {
    if (disableCount_ > 0 && --disableCount_ == 0) notify(TDataEvent::DataSetChange);
}

// A StateChange is sent only on a real change. Open, Close, Post and Delete assign state_
// directly, so they send DataSetChange instead.
void TStatDataSet::setState(TDataSetState state) {
    if (state_ == state) return;
    state_ = state;
    notify(TDataEvent::StateChange);
}

// ---------------------------------------------------------------------------------------------
// Open and close

void TStatDataSet::layoutAndFields() {
    // Builds the fields and FieldMap from the store's columns and gives each column its Offset
    // into the edit buffer. Open calls it while closed.
    TStatDSData& store = *store_;
    // Each String is bounded by the store; many of them together must still give offsets.
    int64_t bytes = kFieldsStart + 5;
    for (int32_t c = 0; c < store.GetFieldCount(); ++c)
        if (const TStatCol& col = *store.GetColumn(c); col.Visible) bytes += col.DataSize();
    // The sum is taken in 64 bits first, so a layout the 32-bit offsets cannot hold is refused
    // before fields_ or FieldMap are cleared.
    if (bytes > std::numeric_limits<int32_t>::max()) throw EDatabaseError(kInvalidFieldTypeOrSize);
    fields_.clear();
    store.FieldMap.clear();
    const int32_t columns = store.GetFieldCount();
    // A store without columns gets no pseudo field. If both flags were set, the record number
    // would win, but the setters keep them exclusive.
    pseudoField_ = columns > 0 && (showRecordNumber_ || showTimeStamp_);
    if (pseudoField_) {
        if (showRecordNumber_) {
            // The pseudo field is made first, so the column fields take indexes from 1 on when it
            // is present.
            fields_.emplace_back(new TField(*this, "RecNo", ftInteger, 0, 0, -1, true));
        } else {
            fields_.emplace_back(new TField(*this, "TimeStamp", ftDateTime, 0, 0, -1, false));
        }
    }
    store.PrepareCalcFields();
    int32_t offset = kFieldsStart;
    for (int32_t c = 0; c < columns; ++c) {
        TStatCol& col = *store.GetColumn(c);
        // Offset is set before the Visible test, so a hidden column gets the offset of the next
        // visible cell but takes no bytes. For example, with the first visible column of DataSize
        // 8, its Offset is 8 and the next column's is 16.
        col.Offset = offset;
        if (!col.Visible) continue;
        // FieldMap lists, in order, the store indexes of the visible columns only. Edit,
        // beginInsert and Post copy cells through it, so hidden columns never pass through the
        // buffer.
        store.FieldMap.push_back(c);
        offset += col.DataSize();
        // FieldCount() before the push is the new field's own index. Only a String passes its
        // Size; other types pass 0.
        auto* field = new TField(*this, col.Name, col.FieldType,
                                 col.FieldType == ftString ? col.Size : 0, FieldCount(), c,
                                 col.IsCalculated());
        fields_.emplace_back(field);
        if (!col.Label.empty()) field->SetDisplayLabel(col.Label);
        // Decimals 2 shows through "0.##", 0 through "0.".
        if (col.FieldType == ftFloat && col.Decimals >= 0)
            field->SetDisplayFormat("0." + std::string(size_t(col.Decimals), '#'));
    }
    fieldsEnd_ = offset;
    // These 5 extra bytes match the 5 counted in the size check above.
    editBuffer_.assign(size_t(fieldsEnd_) + 5, 0);  // bookmark and its flag follow the cells
}

// BeforeOpen runs before the store check, so even a failing open calls it. Renumbering first and
// then setting recordCounter_ to the record count means Post and AppendRecords give new records
// identifiers above the existing ones.
void TStatDataSet::Open() {
    if (Active()) return;
    call(BeforeOpen, *this);
    if (!store_) throw EDatabaseError(kNoDataStore);
    store_->RenumberRecordIds();
    recordCounter_ = store_->GetRecordCount();
    try {
        layoutAndFields();
        if (store_->Index().NeedsRebuild) store_->Index().Rebuild();
    } catch (...) {
        fields_.clear();
        throw;
    }
    modified_ = false;
    state_ = TDataSetState::dsBrowse;
    // An open data set starts on the first shown entry, or on none when the index is empty.
    setCursor(0);
    call(AfterOpen, *this);
    notify(TDataEvent::DataSetChange);
}

void TStatDataSet::Close() {
    if (!Active()) return;
    call(BeforeClose, *this);
    // No Cancel hooks run; the buffer's content is simply abandoned.
    state_ = TDataSetState::dsInactive;  // an unposted edit is dropped
    modified_ = false;
    fields_.clear();
    recordCounter_ = 0;
    cursor_ = curPosition_ = -1;
    bof_ = eof_ = true;
    call(AfterClose, *this);
    notify(TDataEvent::DataSetChange);
}

// ---------------------------------------------------------------------------------------------
// Navigation

int32_t TStatDataSet::RecordCount() const {
    // This counts the index's entries, the records the filter shows, not the store's records.
    return Active() && store_ ? store_->Index().Count() : 0;
}

bool TStatDataSet::hasRecord() const {
    return Active() && cursor_ >= 0 && curPosition_ >= 0 &&
           curPosition_ < store_->GetRecordCount();
}

// Places the cursor without hooks or notification. The entry is clamped, so entry 7 with 5 entries
// gives entry 4, and -1 gives 0. An empty index leaves no record, with both bof_ and eof_ set.
void TStatDataSet::setCursor(int32_t entry) {
    const int32_t n = store_ ? store_->Index().Count() : 0;
    if (n == 0) {
        cursor_ = curPosition_ = -1;
        bof_ = eof_ = true;
        return;
    }
    cursor_ = std::clamp(entry, 0, n - 1);
    curPosition_ = store_->Index().IndexToPosition(cursor_);
    bof_ = eof_ = false;
}

void TStatDataSet::resyncTo(int32_t position) {
    const int32_t entry = position >= 0 ? store_->Index().PositionToIndex(position) : -1;
    setCursor(entry < 0 ? 0 : entry);  // a record no longer shown gives way to the first
}

// Any edit in progress is posted if it changed or cancelled if not, so every navigation starts
// from browse state.
void TStatDataSet::checkBrowseMode() {
    checkActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        if (modified_) Post();
        else Cancel();
    }
}

void TStatDataSet::scrollTo(int32_t entry) {
    checkBrowseMode();
    call(BeforeScroll, *this);
    setCursor(entry);
    call(AfterScroll, *this);
    notify(TDataEvent::DataSetScroll);
}

void TStatDataSet::First() {
    scrollTo(0);
    // setCursor clears bof_, so it is set again afterwards. It stays set until a move clears it,
    // which makes the next Prior a no-op.
    bof_ = true;
}

void TStatDataSet::Last() {
    // On an empty set the target -1 is clamped away and setCursor leaves no record.
    scrollTo(RecordCount() - 1);
    eof_ = true;
}

int32_t TStatDataSet::MoveBy(int32_t distance) {
    checkBrowseMode();
    // A move past an edge already reached returns 0 without firing any scroll hooks.
    if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_)) return 0;
    call(BeforeScroll, *this);
    const int64_t n = RecordCount();
    const int64_t target = int64_t(cursor_) + distance;
    const int32_t from = cursor_;
    // The upper bound of at least 0 keeps the clamp's range valid when the index is empty. For
    // example, with cursor 3 of 5 entries and distance 10, the target 13 gives cursor 4 with eof_
    // set, and the return value is 1.
    setCursor(static_cast<int32_t>(std::clamp<int64_t>(target, 0, std::max<int64_t>(n - 1, 0))));
    if (target > n - 1) eof_ = true;
    if (target < 0) bof_ = true;
    call(AfterScroll, *this);
    notify(TDataEvent::DataSetScroll);
    return cursor_ - from;
}

void TStatDataSet::Next() { MoveBy(1); }
void TStatDataSet::Prior() { MoveBy(-1); }

// The 1-based entry number in index order, not the record's store position; 0 with no record.
int32_t TStatDataSet::RecNo() const { return hasRecord() ? cursor_ + 1 : 0; }

void TStatDataSet::SetRecNo(int32_t recNo) { scrollTo(recNo - 1); }

// The current record is found again by identifier because sorting, filtering or deletes may have
// moved its position. If it is gone or no longer shown, the cursor goes to the first entry.
void TStatDataSet::Refresh() {
    checkBrowseMode();
    const int32_t id = curPosition_ >= 0 ? curId() : -1;
    resyncTo(id >= 0 ? store_->FindRecordId(id) : -1);
    notify(TDataEvent::DataSetChange);
}

bool TStatDataSet::GotoRecordNumber(int32_t recNo) {
    // recNo is a 1-based store position, not an entry number. A number out of range returns false
    // before any edit is posted or any hook runs.
    if (!Active() || !store_ || recNo <= 0 || recNo > store_->GetRecordCount()) return false;
    checkBrowseMode();
    const int32_t entry = store_->Index().PositionToIndex(recNo - 1);
    call(BeforeScroll, *this);
    setCursor(entry < 0 ? 0 : entry);
    call(AfterScroll, *this);
    notify(TDataEvent::DataSetScroll);
    // A record the index does not show still moves the cursor to the first entry, but returns
    // false.
    return entry >= 0;
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

int32_t TStatDataSet::curId() const { return store_->GetRecordId(curPosition_); }

// A bookmark is the record's identifier. During an insert the current record is not the new one,
// so there is none.
TBookmark TStatDataSet::GetBookmark() const {
    if (!hasRecord() || state_ == TDataSetState::dsInsert) return std::nullopt;
    return curId();
}

void TStatDataSet::GotoBookmark(const TBookmark& bookmark) {
    checkBrowseMode();
    if (!bookmark) return;
    // An unknown identifier throws before any hook runs. A known record that is no longer shown
    // lands on the first entry.
    const int32_t position = store_->FindRecordId(*bookmark);
    if (position < 0) throw EDatabaseError(kBookmarkNotFound);
    call(BeforeScroll, *this);
    resyncTo(position);
    call(AfterScroll, *this);
    notify(TDataEvent::DataSetScroll);
}

bool TStatDataSet::BookmarkValid(const TBookmark& bookmark) const {
    return bookmark && store_ && store_->FindRecordId(*bookmark) >= 0;
}

// An empty bookmark sorts after every real one. Otherwise the identifiers' difference gives the
// order, so ids 5 and 9 give -4.
int32_t TStatDataSet::CompareBookmarks(const TBookmark& b1, const TBookmark& b2) {
    if (!b1 && !b2) return 0;
    if (!b1) return 1;
    if (!b2) return -1;
    return *b1 - *b2;
}

// ---------------------------------------------------------------------------------------------
// Editing

void TStatDataSet::Edit() {
    checkActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    // Editing an empty set starts an insert instead.
    if (RecordCount() == 0) {
        Insert();
        return;
    }
    call(BeforeEdit, *this);
    std::fill(editBuffer_.begin(), editBuffer_.end(), 0);
    // The buffer's first four bytes hold the 1-based record number. The cells follow at their
    // columns' offsets.
    store<int32_t>(editBuffer_.data(), curPosition_ + 1);
    for (int32_t c : store_->FieldMap)
        store_->ReadCell(curPosition_, c, editBuffer_.data() + store_->GetColumn(c)->Offset);
    // modified_ starts false and only setFieldData sets it, so checkBrowseMode cancels an edit in
    // which nothing was written.
    modified_ = false;
    setState(TDataSetState::dsEdit);
    call(AfterEdit, *this);
}

void TStatDataSet::beginInsert(bool append) {
    // Any open edit is posted or cancelled first, so the buffer can be reused.
    checkBrowseMode();
    call(BeforeInsert, *this);
    std::fill(editBuffer_.begin(), editBuffer_.end(), 0);
    for (int32_t c : store_->FieldMap) {
        const TStatCol& col = *store_->GetColumn(c);
        // A new record starts with each visible cell holding its type's blank marker rather than
        // zero bytes.
        blankSlot(col.FieldType, col.Size, editBuffer_.data() + col.Offset);
    }
    // The new record goes before the current one, except that on the last shown record (or
    // with nothing shown, or appending) it goes to the end of the store.
    const int32_t n = RecordCount();
    // insertBefore_ is a store position, taken from the current record. For example, with 5
    // entries and the cursor on entry 2 the record goes before that record's position; on entry 4
    // it gets -1, the end of the store.
    insertBefore_ = (append || n == 0 || cursor_ >= n - 1) ? -1 : curPosition_;
    modified_ = false;
    setState(TDataSetState::dsInsert);
    // The state is already dsInsert here, so OnNewRecord can write fields into the buffer.
    call(OnNewRecord, *this);
    call(AfterInsert, *this);
}

void TStatDataSet::Insert() { beginInsert(false); }
void TStatDataSet::Append() { beginInsert(true); }

void TStatDataSet::Post() {
    checkActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    call(BeforePost, *this);
    TStatDSData& store = *store_;
    int32_t position;
    int32_t entry = -1;
    if (state_ == TDataSetState::dsEdit) {
        position = curPosition_;
        for (int32_t c : store.FieldMap) {
            TStatCol& col = *store.GetColumn(c);
            // Calculated columns are never written back. A column with fewer cells than the
            // position is skipped.
            if (!col.IsCalculated() && position < col.CellCount())
                col.CopyCellIn(position, editBuffer_.data() + col.Offset);
        }
        // It may move, or leave the index; the cursor's entry still holds it.
        entry = store.Index().UpdateRecord(position, cursor_);
    } else {
        const int32_t before = store.GetRecordCount();
        // The incremented counter becomes the new record's identifier.
        store.InsertRecord(insertBefore_, editBuffer_.data(), ++recordCounter_);
        // If the store did not grow, position -1 sends the cursor to the first entry. Appending to
        // 10 records gives position 9, and inserting before 3 gives position 3.
        position = store.GetRecordCount() > before
                       ? (insertBefore_ < 0 ? store.GetRecordCount() - 1 : insertBefore_)
                       : -1;
    }
    modified_ = false;
    const bool edited = state_ == TDataSetState::dsEdit;
    state_ = TDataSetState::dsBrowse;
    // After an edit the cursor follows the entry the index returned. After an insert it follows
    // the new record's position.
    if (edited) setCursor(entry < 0 ? 0 : entry);  // a record no longer shown gives way to the first
    else resyncTo(position);
    call(AfterPost, *this);
    notify(TDataEvent::DataSetChange);
}

void TStatDataSet::AppendRecords(int32_t count, std::span<TStatCol* const> filled,
                                 std::span<TCellBuffer> given,
                                 const std::function<void(int32_t first)>& fill) {
    checkBrowseMode();
    // A count of zero or less does nothing beyond leaving browse state in place.
    if (count <= 0) return;
    TStatDSData& store = *store_;
    int32_t first = store.GetRecordCount(), taken = 0;
    if (store.GetFieldCount() > 0) {  // a store without columns holds no records
        first = store.AppendRecordsToFill(count, recordCounter_ + 1, filled, given);
        taken = count;
    }
    // The counter advances by count even when no record was made, so those identifiers are
    // skipped.
    recordCounter_ += count;
    if (taken > 0) {
        store.Index().NeedsRebuild = true;  // should the fill fail, the next open shows them
        if (fill) fill(first);
        // The rebuild comes after fill, so the filter and sort see the filled values.
        store.Index().Rebuild();
    }
    // Posting a record moves to it; without hooks only the last move is seen. In entry order
    // the new records are the last entries, in turn.
    if (BeforeInsert || OnNewRecord || AfterInsert || BeforePost || AfterPost) {
        const TStatDataIndex& index = store.Index();
        const int32_t tail = index.Count() - taken;
        // Stepping entry by entry is valid only when the new records are the last entries in
        // order. That needs an unsorted index whose entry at tail holds the first new record;
        // otherwise each record is found by position. For example, 3 records added giving 7
        // entries give tail 4 and entries 4, 5 and 6.
        const bool atTail = taken > 0 && !index.Sorted && index.IndexToPosition(tail) == first;
        for (int32_t k = 0; k < count; ++k) {
            call(BeforeInsert, *this);
            call(OnNewRecord, *this);
            call(AfterInsert, *this);
            call(BeforePost, *this);
            if (atTail) setCursor(tail + k);
            else resyncTo(k < taken ? first + k : -1);
            call(AfterPost, *this);
        }
    }
    // The cursor ends on the last new record, or on the first entry if none was made or it is not
    // shown.
    resyncTo(taken > 0 ? first + taken - 1 : -1);
    notify(TDataEvent::DataSetChange);
}

// The buffer is simply left behind. setState sends StateChange, unlike the direct assignments in
// Post and Delete.
void TStatDataSet::Cancel() {
    checkActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    call(BeforeCancel, *this);
    modified_ = false;
    setState(TDataSetState::dsBrowse);
    call(AfterCancel, *this);
}

void TStatDataSet::Delete() {
    checkActive();
    // Deleting during an insert only cancels the unposted record.
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (RecordCount() == 0) throw EDatabaseError(kDataSetEmpty);
    call(BeforeDelete, *this);
    call(BeforeScroll, *this);
    modified_ = false;  // an edit in progress is dropped with its record
    state_ = TDataSetState::dsBrowse;
    const int32_t entry = cursor_;
    store_->DeleteRecord(curPosition_);
    // The cursor keeps its entry number, so it lands on the record that followed. Deleting entry 4
    // of 5 puts it on entry 3.
    setCursor(entry);  // past the end it steps back to the new last record
    call(AfterDelete, *this);
    call(AfterScroll, *this);
    notify(TDataEvent::DataSetChange);
}

namespace {
// Positions of the records of these bookmarks, ascending, found in one pass over the identifiers.
std::vector<int32_t> positionsOf(const TStatDSData& store, const std::vector<TBookmark>& bookmarks) {
    // Empty bookmarks are dropped and duplicates removed. Identifiers no record has contribute
    // nothing.
    std::vector<int32_t> ids;
    ids.reserve(bookmarks.size());
    for (const TBookmark& b : bookmarks)
        if (b) ids.push_back(*b);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<int32_t> positions;
    // Positions come out ascending because p walks upward. The walk stops once as many records as
    // identifiers are found.
    for (int32_t p = 0; p < store.GetRecordCount() && positions.size() < ids.size(); ++p)
        if (std::binary_search(ids.begin(), ids.end(), store.GetRecordId(p))) positions.push_back(p);
    return positions;
}
}  // namespace

int32_t TStatDataSet::HideRecords(const std::vector<TBookmark>& bookmarks) {
    checkBrowseMode();
    const std::vector<int32_t> positions = positionsOf(*store_, bookmarks);
    int32_t hidden = 0;
    for (const int32_t p : positions)
        if (store_->GetRecordVisible(p) && store_->SetRecordVisible(p, false)) ++hidden;
    if (hidden == 0) return 0;
    store_->Index().DropHidden();
    // Refresh keeps the current record when it is still shown.
    Refresh();
    return hidden;
}

int32_t TStatDataSet::DeleteRecords(const std::vector<TBookmark>& bookmarks) {
    checkBrowseMode();
    std::vector<int32_t> positions = positionsOf(*store_, bookmarks);
    if (positions.empty()) return 0;
    // The first shown entry among them, in one walk of the index.
    const std::vector<int32_t>& entries = store_->Index().Entries();
    // The entry is found before deleting, because the deletion changes both positions and entries.
    // If none of the records is shown, the entry equals Count and setCursor clamps it to the last
    // entry.
    const auto first = std::find_if(entries.begin(), entries.end(), [&](int32_t p) {
        return std::binary_search(positions.begin(), positions.end(), p);
    });
    const int32_t entry = static_cast<int32_t>(first - entries.begin());
    call(BeforeDelete, *this);
    call(BeforeScroll, *this);
    const int32_t deleted = store_->DeleteRecords(std::move(positions));
    setCursor(entry);
    call(AfterDelete, *this);
    call(AfterScroll, *this);
    notify(TDataEvent::DataSetChange);
    return deleted;
}

// ---------------------------------------------------------------------------------------------
// Fields

TField& TStatDataSet::Field(int32_t index) const {
    // Field indexes include the pseudo field when present.
    if (index < 0 || index >= FieldCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *fields_[size_t(index)];
}

TField* TStatDataSet::FindField(std::string_view name) const {
    // Names match without regard to case, and the first match wins.
    for (const auto& f : fields_)
        if (SameText(f->FieldName(), name)) return f.get();
    return nullptr;
}

TField& TStatDataSet::FieldByName(std::string_view name) const {
    if (TField* f = FindField(name)) return *f;
    throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

bool TStatDataSet::cellIsNull(const TField& field, const uint8_t* data) const {
    switch (field.DataType()) {
        case ftInteger: return load<int32_t>(data) == kBlankInteger;
        // Written as "not less than" so a NaN also counts as blank.
        case ftFloat: return !(load<double>(data) < kReadBlankFloat);
        case ftDateTime: return load<double>(data) == 0;
        default: return false;
    }
}

// The pseudo field's slot: the record number, or the creation time as a time stamp.
static bool pseudoData(const TField& field, int32_t position, const TStatDSData& data,
                       uint8_t* dst) {
    if (field.DataType() == ftInteger) {
        // The whole 8-byte slot is zeroed so nothing stale follows the 4-byte number. A position
        // below 0 reads as null.
        std::memset(dst, 0, 8);
        store<int32_t>(dst, position + 1);
        return position >= 0;
    }
    const auto time = data.GetCreationTime(position);
    const auto ms = time ? TryDateTimeToTimeStampMs(*time) : std::nullopt;
    // A missing or unconvertible creation time stores 0 and reads as null.
    store<double>(dst, ms ? double(*ms) : 0.0);
    return ms && *ms > 0;
}

bool TStatDataSet::getFieldData(const TField& field, uint8_t* dst) const {
    if (!Active()) return false;
    const bool editing = state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert;
    if (field.IsPseudo()) {
        // During an insert the record-number field is null, because the new record has no number
        // yet.
        if (state_ == TDataSetState::dsInsert && field.DataType() == ftInteger) return false;
        return hasRecord() && pseudoData(field, curPosition_, *store_, dst);
    }
    // While editing, column fields read the buffer, so unposted writes are seen.
    if (editing) {
        const TStatCol& col = *store_->GetColumn(field.ColumnIndex());
        std::memcpy(dst, editBuffer_.data() + col.Offset, size_t(col.DataSize()));
    } else {
        if (!hasRecord()) return false;
        store_->ReadCell(curPosition_, field.ColumnIndex(), dst);
    }
    return !cellIsNull(field, dst);
}

bool TStatDataSet::getFieldDataAt(const TField& field, int32_t row, uint8_t* dst) const {
    if (!Active()) return false;
    // row is an entry number. Only the row being edited reads from the buffer; during an insert
    // every row reads the store.
    if (row == cursor_ && state_ == TDataSetState::dsEdit) return getFieldData(field, dst);
    const int32_t position = store_->Index().IndexToPosition(row);
    if (position < 0) return false;
    if (field.IsPseudo()) return pseudoData(field, position, *store_, dst);
    store_->ReadCell(position, field.ColumnIndex(), dst);
    return !cellIsNull(field, dst);
}

void TStatDataSet::setFieldData(const TField& field, const uint8_t* data) {
    checkActive();
    // The writable pseudo field, the time stamp, silently ignores writes. The read-only record
    // number falls through to the error below.
    if (field.IsPseudo() && !field.ReadOnly()) return;  // the time stamp ignores writes
    if (field.ReadOnly())
        throw EDatabaseError("Field '" + field.FieldName() + "' cannot be modified");
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        throw EDatabaseError("Dataset not in edit or insert mode");
    const TStatCol& col = *store_->GetColumn(field.ColumnIndex());
    uint8_t* slot = editBuffer_.data() + col.Offset;
    // data must hold the column's DataSize bytes. A null pointer writes the type's blank marker
    // instead.
    if (data) std::memcpy(slot, data, size_t(col.DataSize()));
    else blankSlot(col.FieldType, col.Size, slot);
    modified_ = true;
    notify(TDataEvent::FieldChange);
}

// ---------------------------------------------------------------------------------------------
// Properties

// The two pseudo fields exclude each other; changing either on an open data set reopens it so
// the fields are made again.
void TStatDataSet::setPseudoField(bool& flag, bool& other, bool show) {
    if (show == flag) return;
    const bool reopen = Active();
    // The fields are built at open, so an open set is closed and reopened around the change.
    // Showing one field clears the other, while hiding only clears its own flag.
    if (reopen) Close();
    flag = show;
    if (show) other = false;
    if (reopen) Open();
}

void TStatDataSet::SetShowRecordNumber(bool show) {
    setPseudoField(showRecordNumber_, showTimeStamp_, show);
}

void TStatDataSet::SetShowTimeStamp(bool show) {
    setPseudoField(showTimeStamp_, showRecordNumber_, show);
}

void TStatDataSet::SetIndexFieldNames(const std::string& name) {
    // Only a field of the open data set can be the index field; anything else clears it.
    const std::string value = FindField(name) ? name : std::string();
    if (value == indexFieldNames_ || !store_) return;
    if (Active()) checkBrowseMode();
    // If the store refuses the name, the throw leaves indexFieldNames_ unchanged.
    store_->SetSort(value, sortAscending_);  // "Field not found" for the time stamp
    indexFieldNames_ = value;
    if (Active()) {
        // The cursor keeps its entry number, not its record, after the order changes.
        setCursor(cursor_);
        notify(TDataEvent::DataSetChange);
    }
}

void TStatDataSet::SetSortAscending(bool ascending) {
    if (ascending == sortAscending_) return;
    // Without a sort field only the direction is stored, for the next SetSort or
    // SetIndexFieldNames.
    if (indexFieldNames_.empty() || !store_) {
        sortAscending_ = ascending;
        return;
    }
    if (Active()) checkBrowseMode();
    store_->SetSort(indexFieldNames_, ascending);
    sortAscending_ = ascending;
    if (Active()) {
        setCursor(cursor_);
        notify(TDataEvent::DataSetChange);
    }
}

void TStatDataSet::SetSort(const std::string& name, bool ascending) {
    const std::string value = FindField(name) ? name : std::string();
    // Nothing reaches the store when the field and direction are unchanged, or when the sort stays
    // cleared; the direction is still stored.
    if (!store_ || (value == indexFieldNames_ && (value.empty() || ascending == sortAscending_))) {
        sortAscending_ = ascending;
        return;
    }
    if (Active()) checkBrowseMode();
    store_->SetSort(value, ascending);
    indexFieldNames_ = value;
    sortAscending_ = ascending;
    if (Active()) {
        setCursor(cursor_);
        notify(TDataEvent::DataSetChange);
    }
}

std::string TStatDataSet::GetFilterText() const {
    return store_ ? store_->Index().FilterText : std::string();
}

bool TStatDataSet::SetFilterText(const std::string& text) {
    if (!store_) return false;
    // An empty text clears the filter without being checked.
    if (!text.empty() && !store_->CheckExpression(text)) return false;  // keeps the old filter
    if (Active()) checkBrowseMode();
    store_->Index().SetFilter(text);
    if (Active()) {
        // A new filter always starts again from the first shown entry.
        setCursor(0);
        notify(TDataEvent::DataSetChange);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Field definitions (closed only) and records

template <class Op>
bool TStatDataSet::fieldOperation(Op op) {
    // An open set throws rather than returning false. Only a failure raised inside the store's
    // operation becomes false.
    checkClosed();
    if (!store_) return false;
    try {
        op(*store_);
        return true;
    } catch (const std::exception&) {
        return false;  // the store's refusal: no effect, nothing reported
    }
}

bool TStatDataSet::AddField(const std::string& name, const std::string& label, TFieldType type,
                            int32_t size, int16_t decimals, const std::string& expression) {
    return fieldOperation([&](TStatDSData& s) { s.AddField(name, label, type, size, decimals, expression); });
}

bool TStatDataSet::InsertField(int32_t index, const std::string& name, const std::string& label,
                               TFieldType type, int32_t size, int16_t decimals,
                               const std::string& expression) {
    return fieldOperation(
        [&](TStatDSData& s) { s.InsertField(index, name, label, type, size, decimals, expression); });
}

bool TStatDataSet::ExchangeFields(int32_t index1, int32_t index2) {
    return fieldOperation([&](TStatDSData& s) { s.ExchangeFields(index1, index2); });
}

bool TStatDataSet::DeleteField(int32_t index) {
    return fieldOperation([&](TStatDSData& s) { s.DeleteField(index); });
}

bool TStatDataSet::ChangeField(int32_t index, const std::string& name, const std::string& label,
                               TFieldType type, int32_t size, int16_t decimals,
                               const std::string& expression) {
    return fieldOperation(
        [&](TStatDSData& s) { s.ChangeField(index, name, label, type, size, decimals, expression); });
}

bool TStatDataSet::SetRecordVisibleById(const TBookmark& bookmark, bool visible) {
    if (!bookmark || !store_) return false;
    const int32_t position = store_->FindRecordId(*bookmark);
    // The index is told of the record on its own, without moving the cursor or notifying
    // listeners.
    if (!store_->SetRecordVisible(position, visible)) return false;
    store_->Index().UpdateRecord(position);
    return true;
}

bool TStatDataSet::SetRecordVisible(int32_t recNo, bool visible) {
    if (!store_ || recNo <= 0 || recNo > store_->GetRecordCount()) return false;
    // The flag's result is not checked, so every number in range returns true and is passed to the
    // index.
    store_->SetRecordVisible(recNo - 1, visible);
    store_->Index().UpdateRecord(recNo - 1);
    return true;
}

bool TStatDataSet::SetRecordComment(const TBookmark& bookmark, const std::string& text) {
    return bookmark && store_ && store_->SetComment(store_->FindRecordId(*bookmark), text);
}

std::string TStatDataSet::GetRecordComment(const TBookmark& bookmark) const {
    if (!bookmark || !store_) return {};
    return store_->GetComment(store_->FindRecordId(*bookmark));
}

void TStatDataSet::ShowAllRecords() {
    if (!store_) return;
    if (Active()) checkBrowseMode();
    // The loop walks GetRecordFlagCount, not GetRecordCount.
    const int32_t n = store_->GetRecordFlagCount();
    for (int32_t p = 0; p < n; ++p) store_->SetRecordVisible(p, true);
    // One rebuild places every record as re-inserting each in turn would, in one pass.
    store_->Index().Rebuild();
    if (Active()) {
        // The current record is kept if it is still shown; otherwise the cursor goes to the first
        // entry.
        resyncTo(curPosition_);
        notify(TDataEvent::DataSetChange);
    }
}

std::optional<TDateTime> TStatDataSet::GetTimeStamp() const {
    // With no current record there is no time stamp, even during an insert.
    if (!hasRecord()) return std::nullopt;
    return store_->GetCreationTime(curPosition_);
}

}  // namespace korb
