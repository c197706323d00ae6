// The correlogram: the absolute correlation between a key variable and other variables shifted
// by a number of records into the past or the future, and the names of the lag fields it adds.
// Qt-free.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korb {

// Blanks are 1.7e308; a value counts as present below 1.7e307.
//
// Lag L > 0 pairs the key at row m + L with the variable at row m (the variable L records
// earlier); L < 0 pairs the key at row m with the variable at row m + |L|; L = 0 pairs row with
// row. Only pairs with both values present count. The answer is |r| of those pairs, or nothing
// with 2 pairs or fewer, or when either side of the pairs is constant (no correlation exists).
std::optional<double> LagCorrelation(const std::vector<double>& key, const std::vector<double>& variable,
                                     int lag);

struct TCorrelogramVariable {
    const std::vector<double>* Values = nullptr;  // as many rows as the key
    bool IsKey = false;                           // the key itself: no point at lag 0
};

struct TCorrelogramPoint {
    double X = 0;  // -L: the past left of 0, the future right of it
    double Y = 0;  // |r|
};

struct TCorrelogramResult {
    std::vector<std::vector<TCorrelogramPoint>> Points;  // one list per variable, X descending in L
    bool NotEnoughData = false;  // some point was skipped for 2 pairs or fewer
};

// Lags from `past` down to -`future`, every variable in list order at each lag.
TCorrelogramResult ComputeCorrelogram(const std::vector<double>& key,
                                      const std::vector<TCorrelogramVariable>& variables, int past,
                                      int future);

// True when one of the names equals `name` without regard to case (ASCII letters).
bool FieldNameExists(const std::vector<std::string>& fieldNames, std::string_view name);

// Every character other than 0-9, A-Z, a-z and "_" becomes "_", then "__" becomes "_" until none
// is left.
std::string MakeValidFieldName(std::string_view name);

// A name typed in the rename box: trimmed (characters up to the blank at both ends) and made
// valid. Empty: nothing usable, ask again; Exists: a field has that name ("Field already exists,
// please enter a new name." and ask again); Ok: `name` holds the name to use.
enum class TTypedFieldName { Empty, Exists, Ok };
TTypedFieldName CheckTypedFieldName(std::string_view typed, const std::vector<std::string>& fieldNames,
                                    std::string& name);

// The expression of a lag field: Lag("V", L), with a blank after the comma so that it also reads
// where the decimal separator is a comma. Nothing for a name holding a double quote, which
// cannot stand inside the string literal.
std::optional<std::string> LagFieldExpression(std::string_view variable, int lag);

}  // namespace korb
