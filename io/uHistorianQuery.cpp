/*
 * Builds the historian SQL, runs it through TBasicODBC and pivots its long rows (tag, value, time,
 * ordered by time) into wide records: one DateTime column and one Float column per tag.
 * THistorianPivot groups consecutive rows whose times lie within the tolerance of the group's
 * first time. Each group becomes one record, and a second value for the same tag in a group
 * replaces the first and sets Overwritten. RunHistorianQuery keeps the pivot's records in memory,
 * then writeRecords rebuilds the data set's fields and appends them in one step.
 * QueryHistorianTags feeds the dialog's tag list.
 */
#include "io/uHistorianQuery.h"

#include <cmath>
#include <limits>
#include <optional>

#include "core/StatData_Cells.h"
#include "io/uBaseOdbc_Import.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stop.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

// ASCII only: bytes above 127, such as accented Windows-1252 letters, count as other characters
// and become '_'.
bool isIdentifierChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// SameText compares without case, so "Flow" and "FLOW" are treated as the same name.
bool taken(const std::vector<std::string>& names, const std::string& name) {
    for (const auto& n : names)
        if (SameText(n, name)) return true;
    return false;
}

// The run time's message for a variant that has no number or date form.
[[noreturn]] void cannotConvert(const Value& v, const char* to) {
    const char* from = v.isBlank() ? "Null" : v.kind() == ValueKind::String ? "String" : "Boolean";
    throw EConvertError(std::string("Could not convert variant of type (") + from +
                        ") into type (" + to + ")");
}

// Strings are trimmed and parsed with English settings (decimal point), so " 3.5 " gives 3.5.
// Anything else raises EConvertError, whose text RunHistorianQuery returns as the error.
double valueNumber(const Value& v) {
    switch (v.kind()) {
        case ValueKind::Integer:
        case ValueKind::Float:
        case ValueKind::Date: return v.toDouble();
        case ValueKind::String:
            if (auto d = TryStrToFloat(Trim(v.asString()), FormatSettings::english())) return *d;
            break;
        default: break;
    }
    cannotConvert(v, "Double");
}

// Numbers count as day values; strings are parsed with English settings. A day value that has no
// millisecond time stamp also raises EConvertError.
int64_t valueTimeMs(const Value& v) {
    std::optional<double> days;
    switch (v.kind()) {
        case ValueKind::Integer:
        case ValueKind::Float:
        case ValueKind::Date: days = v.toDouble(); break;
        case ValueKind::String: days = TryStrToDateTime(v.asString(), FormatSettings::english()); break;
        default: break;
    }
    if (days)
        if (auto ms = TryDateTimeToTimeStampMs(*days)) return *ms;
    cannotConvert(v, "Date");
}

}  // namespace

// A run of replaced or underscore characters collapses to one '_'. For example, "Tank 1.Level"
// gives "Tank_1_Level" and "A_ B" gives "A_B". Leading and trailing underscores are kept.
std::string MakeTagIdentifier(const std::string& tag) {
    std::string name;
    for (char c : tag) {
        const char k = isIdentifierChar(c) ? c : '_';
        if (k == '_' && !name.empty() && name.back() == '_') continue;  // "__" -> "_"
        name += k;
    }
    return name;
}

// The list is seeded with "DateTime" so that no tag can take the date column's name; the seed is
// removed at the end, leaving one name per tag in tag order. For tags "T 1" and "T.1", the second
// gives "T_1", which is taken, then "T_1_1".
std::vector<std::string> MakeTagFieldNames(const std::vector<std::string>& tags) {
    std::vector<std::string> names{"DateTime"};
    for (const std::string& tag : tags) {
        std::string name = MakeTagIdentifier(tag);
        for (int n = 1; taken(names, name); ++n)
            name = MakeTagIdentifier(tag + "_" + std::to_string(n));
        names.push_back(name);
    }
    names.erase(names.begin());
    return names;
}

// For example, 30 seconds gives 30/86400 days, about 0.000347. Any unit other than seconds or
// hours counts as minutes.
double ToleranceDays(const THistorianQuery& query) {
    const double value = StrToFloat(Trim(query.Tolerance), query.Settings);
    switch (query.ToleranceUnit) {
        case tuSeconds: return value / 86400;
        case tuHours: return value / 24;
        default: return value / 1440;
    }
}

// Each tag becomes one ? parameter, in order, and a date filter adds two more, with both bounds
// exclusive. Two tags with a date filter give "... where (tag in (?, ?)) and (date > ? and date <
// ?) ... order by date" with the parameters tag1, tag2, start, end. The extra filter is added as
// written, in parentheses. The ordering by date is what the pivot's grouping of consecutive rows
// relies on.
std::string BuildHistorianSql(const THistorianQuery& query, const TQuoteIdentifier& quote,
                              std::vector<Value>& params) {
    const std::string tag = quote(query.TagField), date = quote(query.DateField);
    std::string sql = "select " + tag + ", " + quote(query.ValueField) + ", " + date + " from " +
                      quote(query.Table) + " where (" + tag + " in (";
    params.clear();
    for (size_t i = 0; i < query.Tags.size(); ++i) {
        sql += i ? ", ?" : "?";
        params.emplace_back(query.Tags[i]);
    }
    sql += "))";
    if (query.DateFilter) {
        sql += " and (" + date + " > ? and " + date + " < ?)";
        params.push_back(Value::date(query.StartTime));
        params.push_back(Value::date(query.EndTime));
    }
    if (!Trim(query.WhereFilter).empty()) sql += " and (" + query.WhereFilter + ")";
    return sql + " order by " + date;
}

// distinct returns each tag once. Here the filter follows "where" without parentheses.
std::string BuildTagListSql(const std::string& table, const std::string& tagField,
                            const std::string& whereFilter, const TQuoteIdentifier& quote) {
    std::string sql = "select distinct " + quote(tagField) + " from " + quote(table);
    if (!Trim(whereFilter).empty()) sql += " where " + whereFilter;
    return sql;
}

// ---------------------------------------------------------------------------------------------
// The pivot.

THistorianPivot::THistorianPivot(const std::vector<std::string>& tags, int64_t toleranceMs,
                                 Emit emit)
    : toleranceMs_(toleranceMs), emit_(std::move(emit)), slots_(tags.size(), kMissing) {
    // Keys are upper-cased, so tag matching ignores case. For duplicate tags, emplace keeps the
    // first, and the later duplicate's slot is never filled.
    for (size_t i = 0; i < tags.size(); ++i) slotOf_.emplace(UpperCase(tags[i]), i);  // first wins
}

// A group whose slots are all missing, such as one made only of unknown tags, yields no record.
// The slots are reset either way.
void THistorianPivot::flush() {
    bool any = false;
    for (double s : slots_) any = any || HoldsValue(s);
    if (any) emit_(Record{time_, slots_});
    std::fill(slots_.begin(), slots_.end(), kMissing);
}

// With a tolerance of 60000 ms, rows at 0, 30000, 60000 and 90000 give one record at time 0 for
// the first three (a gap of 60000 is not > 60000), and 90000 starts the next. A negative tolerance
// puts every row in its own group. A row of an unknown tag still opens or closes groups before it
// is dropped.
void THistorianPivot::Add(const std::string& tag, double value, int64_t timeMs) {
    if (!started_) {
        started_ = true;
        time_ = timeMs;
        std::fill(slots_.begin(), slots_.end(), kMissing);
    }
    // |T - t| in unsigned arithmetic, which cannot overflow for any two time stamps.
    const uint64_t gap = time_ > timeMs ? uint64_t(time_) - uint64_t(timeMs)
                                        : uint64_t(timeMs) - uint64_t(time_);
    if (toleranceMs_ < 0 || gap > uint64_t(toleranceMs_)) {
        flush();
        time_ = timeMs;
    }
    auto it = slotOf_.find(UpperCase(tag));
    if (it == slotOf_.end()) return;
    double& slot = slots_[it->second];
    if (HoldsValue(slot)) overwritten_ = true;
    slot = value;
}

// Emits the last open group; with no rows at all, nothing is emitted.
void THistorianPivot::Finish() {
    if (started_) flush();
}

// ---------------------------------------------------------------------------------------------
// Running it.

namespace {

// The pivot's records as they come: their times and, record after record, one value slot a tag.
struct TPivotRecords {
    // Values are stored record by record: the slot of tag k in record i is values[i * tags + k],
    // so with 3 tags, record 2, tag 1 is at index 7.
    size_t tags = 0;
    std::vector<int64_t> times;
    std::vector<double> values;
};

// Empties the data set, gives it the fields "DateTime" and one per tag (label = the tag) and
// appends the records in one step, each cell written as the store converts a value.
void writeRecords(TStatDataSet& dataSet, const std::vector<std::string>& tags,
                  const std::vector<std::string>& names, const TPivotRecords& records) {
    // Controls stay quiet while the data set is rebuilt. Index and filter are cleared before the
    // old fields are deleted from the last one down; the loop stops if a deletion fails rather
    // than repeating it.
    TDisabledControls quiet(dataSet);
    dataSet.Close();
    dataSet.SetIndexFieldNames("");
    dataSet.SetFilterText("");
    while (dataSet.DataStore()->GetFieldCount() > 0)
        if (!dataSet.DeleteField(dataSet.DataStore()->GetFieldCount() - 1)) break;
    dataSet.AddField("DateTime", "", ftDateTime, 0, -1, "");
    for (size_t i = 0; i < names.size(); ++i) dataSet.AddField(names[i], tags[i], ftFloat, 0, -1, "");
    dataSet.Open();
    TStatDSData& store = *dataSet.DataStore();
    // Pseudo fields have no stored column. A tag field not found is left out of `filled`, and
    // slotOf keeps the mapping from the remaining columns to their value slots.
    auto columnOf = [&](const std::string& name) -> TStatCol* {
        const TField* f = dataSet.FindField(name);
        return f && !f->IsPseudo() ? store.GetColumn(f->ColumnIndex()) : nullptr;
    };
    TStatCol* dateCol = columnOf("DateTime");
    if (!dateCol) throw EDatabaseError(kFieldNotFound);
    std::vector<TStatCol*> filled{dateCol};
    std::vector<size_t> slotOf;  // the value slot of each tag column in `filled`, after the date
    for (size_t i = 0; i < names.size(); ++i)
        if (TStatCol* col = columnOf(names[i])) {
            filled.push_back(col);
            slotOf.push_back(i);
        }
    const auto count = static_cast<int32_t>(records.times.size());
    const FormatSettings& fs = store.Settings;
    // The callback receives the first appended row. Each date goes through valueToSlot into a
    // scratch cell of the column's size and is then copied in. Missing values become blank cells.
    dataSet.AppendRecords(count, filled, {}, [&](int32_t first) {
        std::vector<uint8_t> slot(size_t(dateCol->DataSize()));
        for (int32_t i = 0; i < count; ++i) {
            statdata::valueToSlot(Value::date(TimeStampMsToDateTime(records.times[size_t(i)])), ftDateTime,
                                  dateCol->Size, slot.data(), fs);
            dateCol->CopyCellIn(first + i, slot.data());
        }
        for (size_t k = 0; k < slotOf.size(); ++k) {
            TStatCol& col = *filled[k + 1];
            for (int32_t i = 0; i < count; ++i) {
                const double v = records.values[size_t(i) * records.tags + slotOf[k]];
                if (THistorianPivot::HoldsValue(v)) col.SetFloat(first + i, v);
                else col.SetBlank(first + i);
            }
        }
    });
}

}  // namespace

std::string RunHistorianQuery(TBasicODBC& odbc, const THistorianQuery& query, int limit,
                              TStatDataSet& dataSet, std::string& message,
                              const THistorianProgress& progress, const std::stop_token& stop) {
    // With no tag, value or date column, or no tags, nothing runs: the data set is untouched and
    // no error is returned.
    if (query.TagField.empty() || query.ValueField.empty() || query.DateField.empty() ||
        query.Tags.empty())
        return {};
    const double days = ToleranceDays(query);
    const double ms = std::round(days * double(kMsPerDay));
    // NaN or beyond the range of time stamps: no gap exceeds it / every gap does.
    const int64_t toleranceMs = std::isnan(ms) || ms >= 9.2e18 ? std::numeric_limits<int64_t>::max()
                                : ms <= -9.2e18              ? -1
                                                             : int64_t(ms);
    const std::vector<std::string> names = MakeTagFieldNames(query.Tags);

    std::string error;
    std::optional<THistorianPivot> pivot;
    TPivotRecords records;
    records.tags = query.Tags.size();
    bool opened = false;
    try {
        std::vector<Value> params;
        // The connection object is shared with the dialog's other queries, so it is closed before
        // the new statement. A negative limit becomes 0 for MaxRows.
        odbc.Close();
        odbc.SetSQL(BuildHistorianSql(
            query, [&](const std::string& s) { return odbc.QuoteIdentifier(s); }, params));
        odbc.SetParams(std::move(params));
        odbc.MaxRows = std::max(limit, 0);
        odbc.Open();
        // Errors before this point leave the data set as it was; after it, the records gathered so
        // far are written.
        opened = true;
        pivot.emplace(query.Tags, toleranceMs, [&](const THistorianPivot::Record& r) {
            records.times.push_back(r.timeMs);
            records.values.insert(records.values.end(), r.values.begin(), r.values.end());
        });
        // Columns are read by position, in the order the select names them: tag, value, date.
        const TODBCCol *tag = odbc.GetColumn(0), *value = odbc.GetColumn(1),
                       *time = odbc.GetColumn(2);
        if (!tag || !value || !time) throw EDatabaseError(kFieldNotFound);
        int64_t rows = 0;
        for (; !odbc.Eof(); odbc.Next()) {
            // Progress and the stop check come every 1000 rows, so Cancel takes effect within that
            // many rows. A stop throws WorkStopped, which is rethrown below without writing the
            // data set.
            if (++rows % 1000 == 0) {
                if (progress) progress(rows);
                StopPoint(stop);
            }
            // A row that fails conversion ends the loop with that error. Finish is then not
            // reached, so only groups already closed are among the records.
            const int64_t t = valueTimeMs(time->GetValue());
            const double v = valueNumber(value->GetValue());
            // The tag text uses English settings, as QueryHistorianTags does, so numeric tags read
            // here match the tag list's strings.
            pivot->Add(statdata::valueText(tag->GetValue(), FormatSettings::english()), v, t);
        }
        pivot->Finish();
    } catch (const std::exception& e) {
        error = e.what();
    } catch (const WorkStopped&) {
        odbc.Close();  // stopped before the data set was touched
        throw;
    }
    odbc.Close();
    // Once the statement has run, the data set takes what it gave, also after an error.
    if (opened) {
        try {
            writeRecords(dataSet, query.Tags, names, records);
        } catch (const std::exception& e) {
            if (error.empty()) error = e.what();
        }
    }
    if (dataSet.Active()) dataSet.First();
    // message is set only when values were overwritten; otherwise it keeps what the caller passed
    // in.
    if (pivot && pivot->Overwritten()) message = kDataWasOverwritten;
    return error;
}

// Appends to `tags`, which the dialog clears first. Null tags are skipped. If the statement has no
// first column, the result is true with no tags. On any exception the connection is closed and
// false is returned, and the tags read so far stay.
bool QueryHistorianTags(TBasicODBC& odbc, const std::string& table, const std::string& tagField,
                        const std::string& whereFilter, std::vector<std::string>& tags) {
    try {
        odbc.Close();
        odbc.SetSQL(BuildTagListSql(table, tagField, whereFilter,
                                    [&](const std::string& s) { return odbc.QuoteIdentifier(s); }));
        odbc.SetParams({});
        odbc.MaxRows = 0;
        odbc.Open();
        for (const TODBCCol* col = odbc.GetColumn(0); col && !odbc.Eof(); odbc.Next())
            if (!col->IsNull()) tags.push_back(statdata::valueText(col->GetValue(), FormatSettings::english()));
        odbc.Close();
        return true;
    } catch (const std::exception&) {
        odbc.Close();
        return false;
    }
}

}  // namespace korb
