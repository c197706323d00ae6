/*
 * Appends the records of one data set to another, or merges them into matching target records, and
 * holds the search that finds each merge match. AppendRecords first builds a TTargetState, which
 * saves the target's record position, closes the target and later restores the sort, filter,
 * hidden columns and position when it is destroyed. It then shows hidden columns, adds target
 * columns for the source columns that have no mapping and opens both sets. A single pass over the
 * source either appends each record or edits the target row found by FindMergeMatch (a halving
 * search over the index order) or FindMergeMatchLiteral (a row-by-row scan). Both searches must
 * return the same row, and each search starts just before the previous match.
 */
#include "io/uAppendRecords.h"

#include <cmath>
#include <limits>

#include "core/StatData_Cells.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stop.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

double AllowedDifferenceDays(const TAppendSettings& s) {
    if (!s.ExactMatch) return 0;
    const double d = TryStrToFloat(s.MatchDiff, FormatSettings::english()).value_or(0.0);
    switch (s.MatchUnit) {
        case muSeconds: return d / 86400.0;
        case muMinutes: return d / 1440.0;
        case muHours: return d / 24.0;
        default: return d;
    }
}

// Tries name, name_1, name_2, ... and rescans every column for each candidate. With columns "Age"
// and "age_1", the candidate "age" clashes with "Age", "age_1" is taken, and the result is
// "age_2".
std::string FreeColumnName(const TStatDSData& store, const std::string& name) {
    const auto taken = [&store](const std::string& candidate) {
        for (int32_t j = 0; j < store.GetFieldCount(); ++j)
            if (SameText(store.GetColumn(j)->Name, candidate)) return true;
        return false;
    };
    std::string candidate = name;
    for (int n = 1; taken(candidate); ++n) candidate = name + "_" + std::to_string(n);
    return candidate;
}

// ---- the merge's search ----------------------------------------------------------------------

namespace {

// Without Exact, any target time at or after the source time matches. With Exact, the target must
// lie within DiffMs on either side, bounds included: for DiffMs 60000 and src 1000000, tgt matches
// from 940000 to 1060000.
bool timeMatches(const TMergeRule& rule, int64_t src, int64_t tgt) {
    if (!rule.Exact) return src <= tgt;
    return tgt >= src - rule.DiffMs && tgt <= src + rule.DiffMs;
}

// First row in [lo, hi) for which `before` is false; `before` holds on a prefix.
template <class P>
int firstNotBefore(int lo, int hi, P before) {
    // A lower-bound search: it returns hi when `before` holds for every row and lo when it holds
    // for none. Writing the midpoint as lo + (hi - lo) / 2 keeps the sum from overflowing.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (before(mid)) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

}  // namespace

int FindMergeMatchLiteral(const TMergeTargetKeys& keys, int start, const TMergeSourceKey& src,
                          const TMergeRule& rule) {
    // A negative start scans from row 0. Text equality is checked before the time rule, and a
    // target row with no time (Ms empty) can match by text only.
    for (int row = std::max(0, start); row < keys.Count; ++row) {
        if (keys.Text(row) == src.Text) return row;
        if (keys.Kind == TMergeKeyKind::Date && src.Ms)
            if (const auto t = keys.Ms(row); t && timeMatches(rule, *src.Ms, *t)) return row;
    }
    return -1;
}

int FindMergeMatch(const TMergeTargetKeys& keys, int start, const TMergeSourceKey& src,
                   const TMergeRule& rule) {
    // Every branch must return the row the literal scan would return, which holds only when the
    // rows from `start` on are ascending by Text (Text kind) or by Order (Number and Date kinds).
    const int s = std::max(0, start), n = keys.Count;
    if (s >= n) return -1;
    switch (keys.Kind) {
        case TMergeKeyKind::Text: {
            // In ascending text order, the first row whose text is not below the source text is
            // the earliest row that can be equal, so it is the literal scan's first text match.
            const int row = firstNotBefore(s, n, [&](int r) { return keys.Text(r) < src.Text; });
            return row < n && keys.Text(row) == src.Text ? row : -1;
        }
        case TMergeKeyKind::Number: {
            // Integer texts are canonical: only the run of equal values can hold the text; an
            // empty text is a blank, which sorts as 0.
            double value = 0;
            if (!src.Text.empty()) {
                const auto v = TryStrToInt(src.Text);
                // A text that does not round-trip through the integer, such as "007" (which prints
                // back as "7"), cannot equal any target text, so the search ends with -1.
                if (!v || std::to_string(*v) != src.Text) return -1;
                value = *v;
            }
            // Walks the run of rows whose Order equals the value. The run for 0 holds both blanks
            // (text "") and real zeros ("0"), so the text is compared again on each row.
            for (int row = firstNotBefore(s, n, [&](int r) { return keys.Order(r) < value; });
                 row < n && keys.Order(row) == value; ++row)
                if (keys.Text(row) == src.Text) return row;
            return -1;
        }
        case TMergeKeyKind::Date: break;
    }
    if (!src.Ms) {
        // A key that is no time matches by text only; a text that is no time can only equal a
        // blank target.
        if (!src.Text.empty()) return -1;
        // An empty source text can equal only a blank target text, which the literal scan finds by
        // text alone.
        return FindMergeMatchLiteral(keys, s, src, rule);
    }
    const int64_t t = *src.Ms;
    int timeRow = -1;
    {
        // The earliest time that could match is t - DiffMs with Exact and t without it. The first
        // row with a time at or past that bound is the only candidate, and timeMatches then
        // applies the upper bound that Exact sets.
        const double from = double(rule.Exact ? t - rule.DiffMs : t);
        int row = firstNotBefore(s, n, [&](int r) { return keys.Order(r) < from; });
        while (row < n && !keys.Ms(row)) ++row;  // blank times never match by time
        if (row < n && timeMatches(rule, t, *keys.Ms(row))) timeRow = row;
    }
    // An equal text lies within the text window of the time.
    const double lo = double(t - rule.TextWindowMs), hi = double(t + rule.TextWindowMs);
    // A text match must come before timeRow to win, because the literal scan stops at the earlier
    // of the two. When there is no time match, the scan may run to the end of the window.
    const int end = timeRow >= 0 ? timeRow : n;
    for (int row = firstNotBefore(s, n, [&](int r) { return keys.Order(r) < lo; });
         row < end && keys.Order(row) <= hi; ++row)
        if (keys.Text(row) == src.Text) return row;
    return timeRow;
}

// ---- the operation ---------------------------------------------------------------------------

namespace {

// Puts the target back as it was on every path.
class TTargetState {
public:
    // The record number is the store position of the current record (through the index) plus one,
    // so the same record can be found again after the sort changes. The target is closed here, so
    // later column changes happen on a closed set.
    explicit TTargetState(TStatDataSet& ds) : ds_(ds) {
        if (ds_.Active() && !ds_.IsEmpty()) {
            const int32_t row = ds_.RecNo() - 1;
            const int32_t pos = ds_.DataStore()->Index().IndexToPosition(row);
            if (pos >= 0) recordNumber_ = pos + 1;
        }
        ds_.DisableControls();
        ds_.Close();
    }
    // Must be called on the open target. Clearing the sort and the filter leaves the target in
    // store order with every record visible. Only after this call does restore put the saved order
    // back.
    void SaveOrder() {
        sortField_ = ds_.IndexFieldNames();
        ascending_ = ds_.SortAscending();
        ds_.SetIndexFieldNames("");
        const std::string filter = ds_.GetFilterText();
        if (!filter.empty()) {
            filter_ = filter;
            ds_.SetFilterText("");
        }
        orderSaved_ = true;
    }
    std::vector<std::string> Hidden;

    // Errors from restore are swallowed so that EnableControls still runs and no exception leaves
    // the destructor.
    ~TTargetState() {
        try {
            restore();
        } catch (...) {
        }
        ds_.EnableControls();
    }

private:
    // Any edit or insert still pending is cancelled before the sort is set back. The target is
    // then closed again so the saved hidden columns can be hidden by name; columns added during
    // the run stay visible. Finally the target is reopened on the saved record.
    void restore() {
        if (orderSaved_) {
            if (!ds_.Active()) ds_.Open();
            if (ds_.State() != TDataSetState::dsBrowse) ds_.Cancel();
            ds_.SetIndexFieldNames("");
            ds_.SetSortAscending(ascending_);
            ds_.SetIndexFieldNames(sortField_);
            if (!filter_.empty()) ds_.SetFilterText(filter_);
        }
        ds_.Close();
        TStatDSData* store = ds_.DataStore();
        for (const std::string& name : Hidden)
            for (int32_t j = 0; j < store->GetFieldCount(); ++j)
                if (SameText(store->GetColumn(j)->Name, name)) {
                    store->GetColumn(j)->Visible = false;
                    break;
                }
        ds_.Open();
        if (recordNumber_ > 0) ds_.GotoRecordNumber(recordNumber_);
    }

    TStatDataSet& ds_;
    // 0 means the target was closed or empty, and no record is sought after the restore.
    int32_t recordNumber_ = 0;
    std::string sortField_, filter_;
    bool ascending_ = true;
    bool orderSaved_ = false;
};

// Picks the window from the long time format: with milliseconds ('z') two texts can differ by 1
// ms, and with seconds by 1000 ms. Otherwise the window is one day.
int64_t textWindowMs(const FormatSettings& fs) {
    const std::string& f = fs.longTimeFormat;
    if (f.find_first_of("zZ") != std::string::npos) return 1;
    if (f.find_first_of("sS") != std::string::npos) return 1000;
    return 86400000;
}

std::optional<int64_t> valueMs(const Value& v, const FormatSettings& fs) {
    // A Date value gives its time directly, and a String value is parsed with the store's
    // settings. Any other kind, or a text that does not parse, gives no time.
    if (v.kind() == ValueKind::Date) return TryDateTimeToTimeStampMs(v.asDate());
    if (v.kind() == ValueKind::String)
        if (const auto dt = TryStrToDateTime(v.asString(), fs)) return TryDateTimeToTimeStampMs(*dt);
    return std::nullopt;
}

}  // namespace

void AppendRecords(TStatDataSet& target, TStatDataSet& source, const TAppendSettings& settings,
                   const std::function<void(int percent)>& progress, const std::stop_token& stop,
                   int64_t* written) {
    TStatDSData* store = target.DataStore();
    // Returning here, before TTargetState exists, leaves the target untouched.
    if (!store || !source.DataStore()) return;
    const double diffDays = AllowedDifferenceDays(settings);
    // Built before anything changes, so every later throw, including a stop, restores the target.
    TTargetState state(target);

    // Hidden columns are shown for the duration of the run, and their names are kept so restore
    // can hide them again.
    for (int32_t j = 0; j < store->GetFieldCount(); ++j)
        if (TStatCol* c = store->GetColumn(j); !c->Visible) {
            c->Visible = true;
            state.Hidden.push_back(c->Name);
        }

    // Target names of the source columns.
    const TStatDSData& src = *source.DataStore();
    const int32_t srcCols = src.GetFieldCount();
    std::vector<std::string> targetName(static_cast<size_t>(srcCols));
    // An unticked column keeps an empty target name and is skipped. A mapped column writes into
    // the existing variable. Any other column gets a new column under a free name, and if AddField
    // fails the name stays empty.
    for (int32_t i = 0; i < srcCols; ++i) {
        if (size_t(i) < settings.Ticked.size() && !settings.Ticked[size_t(i)]) continue;
        const TStatCol& c = *src.GetColumn(i);
        if (size_t(i) < settings.MappedTo.size() && !settings.MappedTo[size_t(i)].empty()) {
            targetName[size_t(i)] = settings.MappedTo[size_t(i)];
            continue;
        }
        const std::string name = FreeColumnName(*store, c.Name);
        if (target.AddField(name, c.Label, c.FieldType, c.Size, c.Decimals, "")) targetName[size_t(i)] = name;
    }

    target.Open();
    // SaveOrder reads the sort and filter of the open set, so it comes after Open and after the
    // columns are added.
    state.SaveOrder();
    if (!source.Active()) source.Open();

    TField* keyField = nullptr;
    TField* srcKeyField = nullptr;
    // The target is sorted ascending by its key (a pseudo key keeps record order) and the source
    // by its own key. The fields are then looked up again after the sort changes, and the code
    // uses those later pointers.
    if (settings.Merge) {
        keyField = target.FindField(settings.KeyOrig);
        srcKeyField = source.FindField(settings.KeyNew);
        if (!keyField || !srcKeyField) throw EDatabaseError(kFieldNotFound);
        target.SetSortAscending(true);
        if (!keyField->IsPseudo()) target.SetIndexFieldNames(keyField->FieldName());
        source.SetIndexFieldNames(srcKeyField->FieldName());
        keyField = target.FindField(settings.KeyOrig);
        srcKeyField = source.FindField(settings.KeyNew);
    }

    // The fields written, looked up once: (target field, source field or none).
    std::vector<std::pair<TField*, TField*>> writes;
    for (int32_t i = 0; i < srcCols; ++i) {
        if (targetName[size_t(i)].empty()) continue;
        TField* tf = target.FindField(targetName[size_t(i)]);
        if (!tf || tf->IsPseudo()) continue;
        writes.emplace_back(tf, source.FindField(src.GetColumn(i)->Name));
    }
    // When merging without Overwrite, only target values that are null or empty strings get
    // filled.
    const bool keepValues = settings.Merge && !settings.Overwrite;
    const auto writeRecord = [&] {
        for (auto [tf, sf] : writes) {
            if (keepValues && !(tf->IsNull() || (tf->DataType() == ftString && tf->AsString().empty())))
                continue;
            if (!sf || sf->IsNull()) continue;
            try {
                tf->SetValue(sf->AsValue());
            } catch (const std::exception&) {
                // a value the field cannot take is left out
            }
        }
        target.Post();
        if (written) ++*written;
    };

    const FormatSettings& fs = store->Settings;
    TMergeTargetKeys keys;
    TMergeRule rule;
    bool fast = false;
    if (keyField) {
        const TStatCol* col = keyField->IsPseudo() ? nullptr : store->GetColumn(keyField->ColumnIndex());
        const TStatDataIndex& index = store->Index();
        // Text and Ms read the key through the field at an index row, so row numbers in the search
        // follow the target's current sort.
        keys.Text = [keyField, &fs](int row) { return statdata::valueText(keyField->ValueAt(row), fs); };
        keys.Ms = [keyField](int row) -> std::optional<int64_t> {
            const Value v = keyField->ValueAt(row);
            if (v.kind() != ValueKind::Date) return std::nullopt;
            return TryDateTimeToTimeStampMs(v.asDate());
        };
        switch (keyField->DataType()) {
            case ftDateTime: keys.Kind = TMergeKeyKind::Date; break;
            case ftInteger: keys.Kind = TMergeKeyKind::Number; break;
            default: keys.Kind = TMergeKeyKind::Text; break;
        }
        // A pseudo key (the record number) is ordered by its own value, and only its Number kind
        // takes the halving search. Stored string, integer or datetime columns that are not
        // calculated read Order straight from the column. In every other case fast stays false and
        // the literal scan is used.
        if (keyField->IsPseudo()) {
            fast = keys.Kind == TMergeKeyKind::Number;
            keys.Order = [keyField](int row) { return keyField->ValueAt(row).toDouble(); };
        } else if (col && !col->IsCalculated() &&
                   (col->FieldType == ftString || col->FieldType == ftInteger || col->FieldType == ftDateTime)) {
            fast = true;
            keys.Order = [col, &index](int row) {
                const int32_t pos = index.IndexToPosition(row);
                if (col->FieldType == ftInteger) {
                    const int32_t v = col->GetInteger(pos);
                    // A blank integer orders as 0, which the Number branch of FindMergeMatch
                    // relies on. A NaN float orders as minus infinity, before every time.
                    return v == kBlankInteger ? 0.0 : double(v);
                }
                const double v = col->GetFloat(pos);
                return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v;
            };
        }
        rule.Exact = settings.ExactMatch;
        // Worked example: one minute gives diffDays = 1 / 1440, which rounds to 60000 ms.
        rule.DiffMs = std::llround(diffDays * 86400000.0);
        rule.TextWindowMs = textWindowMs(fs);
    }

    const int32_t total = source.RecordCount();
    int lastMatch = -1;
    int counter = 0;
    source.First();
    while (!source.Eof()) {
        bool write = true;
        if (settings.Merge) {
            // Re-read for each record, because appended records grow the target.
            keys.Count = target.RecordCount();
            // The search starts one row before the last match, or at row 0 after a miss or at the
            // first record. For example, a last match at row 10 gives start 9.
            const int start = lastMatch < 0 ? 0 : std::max(0, lastMatch - 1);
            const Value sv = srcKeyField->AsValue();
            const TMergeSourceKey key{statdata::valueText(sv, fs),
                                      keys.Kind == TMergeKeyKind::Date ? valueMs(sv, fs) : std::nullopt};
            const int row = fast ? FindMergeMatch(keys, start, key, rule)
                                 : FindMergeMatchLiteral(keys, start, key, rule);
            lastMatch = -1;
            if (row >= 0) {
                // Search rows count from 0, while RecNo counts from 1.
                target.SetRecNo(row + 1);
                target.Edit();
                writeRecord();
                // Read after Post, so the hint is the edited record's row as the target then
                // stands.
                lastMatch = target.RecNo() - 1;
                write = false;
            } else if (settings.OmitOther) {
                write = false;
            }
        }
        if (write) {
            target.Last();
            target.Append();
            writeRecord();
        }
        source.Next();
        // The counter is masked with 63, so a report comes every 64 records. For 1000 source
        // records, reports come at 64, 128, ... 960, and then 100 comes after the loop.
        if ((++counter & 63) == 0) {
            // Counted, not timed: the same records pass between two reports on every machine.
            if (progress) progress(int(int64_t(source.RecNo()) * 100 / std::max(1, total)));
            StopPoint(stop);
        }
    }
    if (progress) progress(100);
}

std::string AppendStoppedText(int64_t written) {
    // The count is the `written` total kept by AppendRecords.
    return "The append was cancelled: " + std::to_string(written) +
           " record(s) had been written and stay in the data.";
}

}  // namespace korb
