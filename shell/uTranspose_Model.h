// The transpose engine of the data window: one output row per combination of key values (each
// compared as text without regard to case), one output column per column value and value
// variable. Column values match a record's column text without regard to case, the rule the
// distinct-value lists use, so every record that shows a listed value lands in its row.
#pragma once

#include <string>
#include <vector>

namespace korb {

class TStatDataSet;

inline constexpr const char* kTransposeNoColumns =
    "Operation cannot continue because there are no columns in the transposed table.";

struct TTransposeSpec {
    std::vector<std::string> Keys;          // key (grouping) variables
    std::string Column;                     // the variable whose values become columns
    std::vector<std::string> Values;        // the value variables
    std::vector<std::string> ColumnValues;  // the column values, in output order
};

// A column value (and, with several value variables, the value variable) as a field name:
// every character other than A-Z, a-z, 0-9 and "_" becomes "_".
std::string TransposedFieldName(const std::string& columnValue, const std::string& valueVariable,
                                bool severalValues);

// Walks the records `source` shows, in its order, and fills `out` (closed and without fields)
// with the transposed table, opened. False, with `out` untouched, when there would be no
// columns (no value variable or no column value). Field names that collide get "_1", "_2", ...
bool TransposeData(TStatDataSet& source, const TTransposeSpec& spec, TStatDataSet& out);

}  // namespace korb
