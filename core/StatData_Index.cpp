// The record index: which records are shown (visibility flag and filter) and in which order.
//
// Sort keys: the sort column's value at the record; blank stored cells sort as zero (an Integer
// 2147483647 and a Float above 1.69e308), a NaN below every number. A calculated column's blank
// key sorts below every value in a rebuild. Equal keys keep entry order in both directions.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "core/StatData.h"
#include "core/StatData_Block.h"
#include "core/StatData_Cells.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

using namespace statdata;

namespace {

double numericKey(const TStatCol& col, int32_t pos) {
    switch (col.FieldType) {
        case ftInteger: {
            const int32_t v = col.GetInteger(pos);
            return v == kBlankInteger ? 0.0 : double(v);
        }
        case ftBoolean: return col.GetBoolean(pos) != 0 ? 1.0 : 0.0;
        case ftFloat: {
            const double v = col.GetFloat(pos);
            if (std::isnan(v)) return -std::numeric_limits<double>::infinity();
            return v > kReadBlankFloat ? 0.0 : v;
        }
        case ftDateTime: {  // the stored time stamp: its order is the time order
            const double v = col.GetFloat(pos);
            return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v;
        }
        default: return 0.0;
    }
}

}  // namespace

// Compares two records by the sort column of a stored (not calculated) column.
struct TStatDataIndex::KeyOrder {
    const TStatCol& col;
    bool text;
    int compare(int32_t a, int32_t b) const {
        if (text) {
            const int c = col.GetText(a).compare(col.GetText(b));  // 8-bit codes, unsigned
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        const double x = numericKey(col, a), y = numericKey(col, b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
};

TStatDataIndex::TStatDataIndex(TStatDSData& store) : store_(store) {}
TStatDataIndex::~TStatDataIndex() = default;

int32_t TStatDataIndex::IndexToPosition(int32_t i) const {
    if (i < 0 || i >= Count()) return -1;
    return entries_[size_t(i)];
}

bool TStatDataIndex::sortedByStoredColumn() const {
    const TStatCol* col = store_.GetColumn(SortColumn);
    return Sorted && col && !col->IsCalculated();
}

int32_t TStatDataIndex::PositionToIndex(int32_t p) const {
    auto found = [&](std::vector<int32_t>::const_iterator it) {
        return it != entries_.end() && *it == p ? static_cast<int32_t>(it - entries_.begin()) : -1;
    };
    int32_t i = -1;
    if (!Sorted) {
        // Entry order: the positions ascend.
        i = found(std::lower_bound(entries_.begin(), entries_.end(), p));
    } else if (sortedByStoredColumn() && p >= 0 && p < store_.GetRecordCount()) {
        // Sorted by a stored column: the run of entries with p's key holds it.
        const TStatCol& col = *store_.GetColumn(SortColumn);
        const KeyOrder order{col, col.FieldType == ftString};
        const int sign = Ascending ? 1 : -1;
        const auto first = std::partition_point(entries_.begin(), entries_.end(), [&](int32_t e) {
            return sign * order.compare(e, p) < 0;
        });
        const auto last = std::partition_point(first, entries_.end(), [&](int32_t e) {
            return order.compare(e, p) == 0;
        });
        // From the back: records entered later join the end of their run of equal keys.
        for (auto it = last; it != first;)
            if (*--it == p) return static_cast<int32_t>(it - entries_.begin());
    }
    if (i < 0) {
        const auto it = std::find(entries_.begin(), entries_.end(), p);
        i = found(it);
    }
    return i;
}

bool TStatDataIndex::RecordPasses(int32_t position) {
    if (!store_.GetRecordVisible(position)) return false;
    if (!Filtered) return true;
    TExprParse* parser = TStatDSData::BlockHost::compiledFilter(*this);
    if (!parser) return false;  // a filter that does not compile shows nothing
    store_.CurrentRecord = position;
    Value v;
    parser->Evaluate(v);
    // An evaluation error (an unknown name, a division by zero) excludes this record only.
    parser->ClearError();
    return valueIsTrue(v);
}

// The filter runs a block of records at a time; RecordPasses is its record-by-record reference.
void TStatDataIndex::Rebuild() {
    // Evaluating the filter takes this share of a sorted rebuild's progress, the keys and the
    // sort the rest.
    const double filterShare = Sorted ? 0.5 : 1.0;
    std::vector<int32_t> next;
    next.swap(spare_);
    next.clear();
    if (next.capacity() < size_t(store_.GetRecordCount())) {
        ReserveToWrite(next, size_t(store_.GetRecordCount()));
    }
    std::function<void(double)> filterProgress;
    if (Progress) filterProgress = [&](double done) { Progress(done * filterShare); };
    TStatDSData::BlockHost::passingRecords(*this, next, filterProgress);
    if (Sorted) sortEntries(next, filterShare);
    entries_.swap(next);
    spare_.swap(next);
    NeedsRebuild = false;
}

namespace {

// A sort's comparisons counted, with Progress told every so many of them how far the sort has
// come against the count a sort of n entries takes.
class SortProgress {
public:
    SortProgress(const std::function<void(double)>& progress, double from, double to, size_t n)
        : progress_(progress), from_(from), span_(to - from),
          expected_(1.2 * double(n) * std::log2(double(std::max<size_t>(n, 2)))) {}
    void count() {
        if ((++comparisons_ & kEvery) == 0 && progress_)
            progress_(from_ + span_ * std::min(0.99, double(comparisons_) / expected_));
    }
    void at(double fraction) const {
        if (progress_) progress_(from_ + span_ * fraction);
    }

private:
    static constexpr uint64_t kEvery = (uint64_t(1) << 14) - 1;
    const std::function<void(double)>& progress_;
    double from_, span_, expected_;
    uint64_t comparisons_ = 0;
};

}  // namespace

void TStatDataIndex::sortEntries(std::vector<int32_t>& entries, double from) {
    TStatCol* col = store_.GetColumn(SortColumn);
    if (!col) return;  // no key: every key blank, entry order stays
    const bool asc = Ascending;
    if (col->IsCalculated()) {
        // The keys take most of the time left; they are computed a chunk at a time to report.
        const double keysTo = from + 0.8 * (1.0 - from);
        SortProgress order(Progress, keysTo, 1.0, entries.size());
        std::vector<std::pair<Value, int32_t>> keys;
        ReserveToWrite(keys, entries.size());
        constexpr size_t kChunk = 1024;
        Value values[kChunk];
        for (size_t at = 0; at < entries.size(); at += kChunk) {
            const size_t n = std::min(kChunk, entries.size() - at);
            TStatDSData::BlockHost::calculatedValues(store_, *col, std::span(entries).subspan(at, n),
                                                     values, /*catchErrors=*/false);
            for (size_t i = 0; i < n; ++i) keys.emplace_back(std::move(values[i]), entries[at + i]);
            if (Progress) Progress(from + (keysTo - from) * double(at + n) / double(entries.size()));
        }
        std::sort(keys.begin(), keys.end(), [asc, &order](const auto& a, const auto& b) {
            order.count();
            const int c = compareValues(a.first, b.first);
            return c != 0 ? (asc ? c < 0 : c > 0) : a.second < b.second;
        });
        for (size_t i = 0; i < keys.size(); ++i) entries[i] = keys[i].second;
        return;
    }
    SortProgress order(Progress, from, 1.0, entries.size());
    // The position breaks ties, which makes the unstable sort keep entry order.
    if (col->FieldType == ftString) {
        std::vector<std::pair<std::string_view, int32_t>> keys;
        ReserveToWrite(keys, entries.size());
        for (int32_t p : entries) keys.emplace_back(col->GetText(p), p);
        std::sort(keys.begin(), keys.end(), [asc, &order](const auto& a, const auto& b) {
            order.count();
            const int c = a.first.compare(b.first);
            return c != 0 ? (asc ? c < 0 : c > 0) : a.second < b.second;
        });
        for (size_t i = 0; i < keys.size(); ++i) entries[i] = keys[i].second;
        return;
    }
    std::vector<std::pair<double, int32_t>> keys;
    ReserveToWrite(keys, entries.size());
    for (int32_t p : entries) keys.emplace_back(numericKey(*col, p), p);
    if (asc) {
        std::sort(keys.begin(), keys.end(), [&order](const auto& a, const auto& b) {
            order.count();
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        });
    } else {
        std::sort(keys.begin(), keys.end(), [&order](const auto& a, const auto& b) {
            order.count();
            return a.first > b.first || (a.first == b.first && a.second < b.second);
        });
    }
    for (size_t i = 0; i < keys.size(); ++i) entries[i] = keys[i].second;
}

void TStatDataIndex::SetSort(const std::string& name, bool ascending) {
    const bool wasSorted = Sorted, wasAscending = Ascending;
    const int32_t wasColumn = SortColumn;
    if (name.empty() || SameText(name, "RECNO")) {
        Sorted = false;
    } else {
        const int32_t c = store_.FindColumnIndex(name);
        if (c < 0) throw Exception(kFieldNotFound);
        Ascending = ascending;
        Sorted = true;
        SortColumn = c;
    }
    try {
        Rebuild();
    } catch (...) {
        Sorted = wasSorted, Ascending = wasAscending, SortColumn = wasColumn;
        throw;
    }
}

void TStatDataIndex::SetFilter(const std::string& text) {
    if (text == FilterText) return;
    const bool wasFiltered = Filtered;
    std::string wasText = std::move(FilterText);
    std::unique_ptr<TExprParse> wasParser = std::move(FilterParser);
    Filtered = !text.empty();
    FilterText = text;
    try {
        Rebuild();
    } catch (...) {
        Filtered = wasFiltered;
        FilterText = std::move(wasText);
        FilterParser = std::move(wasParser);
        throw;
    }
}

int32_t TStatDataIndex::InsertRecord(int32_t position) {
    if (!RecordPasses(position)) return -1;
    TStatCol* col = Sorted ? store_.GetColumn(SortColumn) : nullptr;
    const auto placed = [this](std::vector<int32_t>::const_iterator it, int32_t p) {
        return static_cast<int32_t>(entries_.insert(it, p) - entries_.begin());
    };
    if (!Sorted) {
        // Entry order: right after the last entry with a smaller position.
        return placed(std::lower_bound(entries_.begin(), entries_.end(), position), position);
    }
    if (!col) {  // every key blank: the new record goes to the end
        return placed(entries_.end(), position);
    }
    const int sign = Ascending ? 1 : -1;
    if (!col->IsCalculated()) {
        // Stored keys are never blank and the entries are in key order, so the first entry
        // past the new key is found by halving; equal keys keep the new record after them.
        const KeyOrder order{*col, col->FieldType == ftString};
        const auto it = std::partition_point(entries_.begin(), entries_.end(), [&](int32_t e) {
            return sign * order.compare(e, position) <= 0;
        });
        return placed(it, position);
    }
    // Calculated keys may be blank: scan from the front, skipping entries where either key is
    // blank, and stop at the first entry whose key comes after the new one.
    const Value key = store_.evaluateCalc(*col, position);
    size_t at = entries_.size();
    if (!key.isBlank()) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Value other = store_.evaluateCalc(*col, entries_[i]);
            if (other.isBlank()) continue;
            if (sign * compareValues(other, key) > 0) {
                at = i;
                break;
            }
        }
    }
    return placed(entries_.begin() + ptrdiff_t(at), position);
}

void TStatDataIndex::RemoveRecord(int32_t position, int32_t hint) {
    const int32_t i = hint >= 0 && hint < Count() && entries_[size_t(hint)] == position
                          ? hint
                          : PositionToIndex(position);
    if (i >= 0) entries_.erase(entries_.begin() + i);
}

int32_t TStatDataIndex::UpdateRecord(int32_t position, int32_t hint) {
    RemoveRecord(position, hint);
    return InsertRecord(position);
}

void TStatDataIndex::shiftUp(int32_t fromPosition) {
    auto it = entries_.begin();
    if (!Sorted) it = std::lower_bound(entries_.begin(), entries_.end(), fromPosition);
    for (; it != entries_.end(); ++it)
        if (*it >= fromPosition) ++*it;
}

void TStatDataIndex::DropHidden() {
    std::erase_if(entries_, [this](int32_t p) { return !store_.GetRecordVisible(p); });
}

void TStatDataIndex::removeAndShiftDown(std::span<const int32_t> ascending) {
    // Each entry left moves down by the number of deleted positions below it.
    size_t to = 0;
    for (const int32_t e : entries_) {
        const auto below = std::lower_bound(ascending.begin(), ascending.end(), e);
        if (below != ascending.end() && *below == e) continue;
        entries_[to++] = e - static_cast<int32_t>(below - ascending.begin());
    }
    entries_.resize(to);
}

void TStatDataIndex::removeAndShiftDown(int32_t position) {
    if (!Sorted) {
        // Entry order: the positions past it are the entries after its place.
        auto it = std::lower_bound(entries_.begin(), entries_.end(), position);
        if (it != entries_.end() && *it == position) it = entries_.erase(it);
        for (; it != entries_.end(); ++it) --*it;
        return;
    }
    RemoveRecord(position);
    for (int32_t& e : entries_)
        if (e > position) --e;
}

}  // namespace korb
