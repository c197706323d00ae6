// Reading an open ODBC result into a data set: the fill that the data window's import and append
// commands and the import dialog's preview share.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "core/StatData.h"
#include "io/uBaseOdbc.h"

namespace korb {

// A data set's controls disabled for a scope, enabled again on every path.
class TDisabledControls {
public:
    explicit TDisabledControls(TStatDataSet& ds) : ds_(ds) { ds_.DisableControls(); }
    ~TDisabledControls() { ds_.EnableControls(); }
    TDisabledControls(const TDisabledControls&) = delete;
    TDisabledControls& operator=(const TDisabledControls&) = delete;

private:
    TStatDataSet& ds_;
};

// Told the number of the row about to be read at every 100th row.
using TODBCImportProgress = std::function<void(int64_t row)>;

// The status text shown at those rows: "Appending record 100 ...".
std::string AppendingRecordText(int64_t row);

struct TODBCImportResult {
    int64_t rows = 0;  // records appended
    int64_t replacedCells = 0;  // values in which a character Windows-1252 lacks became '?'
};

// Reads the result's rows until it ends, or `maxRows` rows when that is above 0; then adds a
// field for every result column whose data-set field type is String, Integer, Boolean, Float or
// DateTime and whose name no field of the data set has yet (in column order: the column's name,
// no label, no expression, decimals -1, its field size and type), opens the data set and
// appends one record per row in one step (TStatDataSet::AppendRecords). Each non-NULL value goes
// to the field of the column's name, converted as a write of that field converts it; a field
// that cannot be written (calculated) is left blank. The data set's controls are disabled
// meanwhile and it ends on its first record. A value the field refuses (an integer beyond 32
// bits, a date out of range) or a failing fetch raises that error after the rows before it are
// appended. `stop` is asked at every 100th row, after `progress`: once requested, the fill
// leaves by WorkStopped (platform/rtl/Stop.h) with the data set as it was.
TODBCImportResult ImportODBCToDataSet(TBasicODBC& odbc, TStatDataSet& dataSet, int64_t maxRows = 0,
                                      const TODBCImportProgress& progress = {},
                                      const std::stop_token& stop = {});

}  // namespace korb
