// The historian import without its window: a table of narrow rows (tag, value, time stamp) read
// through ODBC and pivoted into one record per moment, with a "DateTime" field and one Float
// field per chosen tag; rows whose times lie within the tolerance of the record's time merge
// into that record.
//
// The statement is built by the program: table and column names are quoted as the driver wants
// them, tags and the date range are bound as parameters. Only the user's extra condition goes in
// as typed.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/StatData.h"
#include "io/uBaseOdbc.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

namespace korb {

inline constexpr const char* kDataWasOverwritten = "Data was overwritten.";
inline constexpr const char* kHistorianWhereError =
    "Error in Sql WHERE clause. Verify that you have entered valid SQL.";

enum THistorianToleranceUnit { tuSeconds = 0, tuMinutes = 1, tuHours = 2 };

struct THistorianQuery {
    std::string Table, TagField, ValueField, DateField;
    std::vector<std::string> Tags;  // in field order
    bool DateFilter = false;
    TDateTime StartTime = 0, EndTime = 0;  // rows strictly between them
    std::string WhereFilter;  // the user's extra condition; applied when not blank
    std::string Tolerance = "1";  // as typed
    int ToleranceUnit = tuMinutes;
    FormatSettings Settings = FormatSettings::english();  // reads the tolerance text
};

// A tag as a field name: every character other than a letter, digit or '_' becomes '_', then
// "__" becomes "_" until none is left.
std::string MakeTagIdentifier(const std::string& tag);
// The field names of the tags in order. "DateTime" is taken first; a name already taken
// (without regard to case) becomes the tag, "_" and the smallest free number from 1.
std::vector<std::string> MakeTagFieldNames(const std::vector<std::string>& tags);

// The tolerance in days. Raises EConvertError for a text that is no number.
double ToleranceDays(const THistorianQuery& query);

using TQuoteIdentifier = std::function<std::string(const std::string&)>;

// The data statement and its parameters (the tags, then start and end when filtered by date).
std::string BuildHistorianSql(const THistorianQuery& query, const TQuoteIdentifier& quote,
                              std::vector<Value>& params);
// The statement listing the distinct tags, with the extra condition when it is not blank.
std::string BuildTagListSql(const std::string& table, const std::string& tagField,
                            const std::string& whereFilter, const TQuoteIdentifier& quote);

// The pivot over rows in time order. Times are compared in whole milliseconds; a gap equal to
// the tolerance is within it.
class THistorianPivot {
public:
    static constexpr double kMissing = 1.7e308;  // a slot without a value
    struct Record {
        int64_t timeMs;                    // milliseconds since 0001-01-01
        const std::vector<double>& values;  // one per tag; below 1.7e307 holds a value
    };
    using Emit = std::function<void(const Record&)>;

    THistorianPivot(const std::vector<std::string>& tags, int64_t toleranceMs, Emit emit);
    // One source row. The tag is looked up without regard to case; unknown tags only move time.
    void Add(const std::string& tag, double value, int64_t timeMs);
    // Writes the last record.
    void Finish();
    bool Overwritten() const { return overwritten_; }

    static bool HoldsValue(double slot) { return slot < 1.7e307; }

private:
    void flush();
    std::unordered_map<std::string, size_t> slotOf_;  // upper-cased tag -> slot
    int64_t toleranceMs_;
    Emit emit_;
    std::vector<double> slots_;
    int64_t time_ = 0;
    bool started_ = false;
    bool overwritten_ = false;
};

// Called every 1000 source rows with the count read.
using THistorianProgress = std::function<void(int64_t rows)>;

// Runs the query into `dataSet` (at most `limit` source rows when above 0). Nothing happens
// unless the three columns are named and there is a tag. Only once the statement has opened is
// the data set emptied and given the fields "DateTime" and one per tag (label = the tag). Sets
// `message` to "Data was overwritten." when two values of one tag fell into one record. Returns
// the text of an error while running or pivoting (empty when none); what was written stays.
// A tolerance that is no number raises EConvertError before anything runs. The records are
// gathered while the rows are read and go into the data set together at the end (also after an
// error while reading). `stop` is asked every 1000 source rows, after `progress`: once requested,
// the query is closed and the run leaves by WorkStopped (platform/rtl/Stop.h) with the data set
// as it was.
std::string RunHistorianQuery(TBasicODBC& odbc, const THistorianQuery& query, int limit,
                              TStatDataSet& dataSet, std::string& message,
                              const THistorianProgress& progress = {}, const std::stop_token& stop = {});

// The distinct tags of the tag column (as text), for the tag list. Returns false when the
// query failed.
bool QueryHistorianTags(TBasicODBC& odbc, const std::string& table, const std::string& tagField,
                        const std::string& whereFilter, std::vector<std::string>& tags);

}  // namespace korb
