// The filter dialog's rules without widgets: a filter from up to three condition rows, and the
// check of a typed filter against a data store's variables.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korb {

class TStatDataSet;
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
// variables, else the message ("Code %d, %s : at %d.", followed on a second line by the parser's
// advice when it has any, or "A True/False expression must be entered.").
std::optional<std::string> CheckFilterText(TStatDSData& store, const std::string& text);

// What the dialog gives on OK: the typed text when there is one (checked as above), else the
// rows composed (any compile error: "Invalid value entered for variable."), else nothing. With an
// error the dialog stays open.
struct TFilterChoice {
    std::string Text;
    std::optional<std::string> Error;
};
TFilterChoice ChooseFilter(TStatDSData& store, const std::string& typed,
                           const std::vector<TFilterRow>& rows, const std::string& conjunction);

inline constexpr const char* kNoFilterApplied = "(no filter applied)";

// Before the dialog: a filter in force that the history lacks (without regard to case) goes to
// its top.
void RememberFilter(std::vector<std::string>& history, const std::string& current);
// Runs a change of the data set's filter, which rebuilds its record index, and says whether it
// ran to its end. The data window runs it behind the processing dialog, whose Cancel stops it
// with the filter as it was; without a runner the change simply runs.
using TFilterChangeRunner = std::function<bool(const std::function<void()>& change)>;

// After OK, with the data set's controls disabled and the data set closed and opened again
// around it: a non-empty text becomes the filter and moves to the top of the history (at most
// 10 texts); an empty one removes the filter. The answer is the caption text: the filter, or
// "(no filter applied)"; nothing when the change was cancelled, which leaves the filter, the
// order, the current record and the history as they were.
std::optional<std::string> ApplyFilter(TStatDataSet& dataSet, std::vector<std::string>& history,
                                       const std::string& text,
                                       const TFilterChangeRunner& run = {});
// Remove Filter: the filter in force is remembered in the history, then removed. False when the
// change was cancelled (everything as it was).
bool RemoveFilter(TStatDataSet& dataSet, std::vector<std::string>& history,
                  const TFilterChangeRunner& run = {});

}  // namespace korb
