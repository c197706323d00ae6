// The filter dialog's rules without widgets: a filter from up to three condition rows, and the
// check of a typed filter against a data store's variables.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korb {

class TStatDSData;

inline constexpr const char* kFilterNotBoolean = "A True/False expression must be entered.";
inline constexpr const char* kFilterInvalidValue = "Invalid value entered for variable.";

// One condition row: variable, operator (">", "<", "=", ">=", "<="), value as typed.
struct TFilterRow {
    std::string Variable, Op, Value;
    bool Complete() const { return !Variable.empty() && !Op.empty() && !Value.empty(); }
};

// The rows as a filter: "(" condition 1 ")" then " AND (" / " OR (" each further condition ")".
// A String variable's value goes between double quotes, a DateTime variable's into
// TextToDate("..."), any other value as typed. The first row must be complete; later rows count
// when their variable is chosen.
std::string ComposeFilter(const TStatDSData& store, const std::vector<TFilterRow>& rows,
                          const std::string& conjunction);

// A typed filter: nothing when it compiles to a True/False expression over the store's
// variables, else the message ("Code %d, %s : at %d." or "A True/False expression must be
// entered.").
std::optional<std::string> CheckFilterText(TStatDSData& store, const std::string& text);

}  // namespace korb
