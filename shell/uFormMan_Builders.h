// The data-matrix builders and the other Qt-free services that every analysis screen gets from
// its data window: a matrix of selected variables under the missing-data rule, the distinct texts
// of a field, the watch-list text of the current record, and the parsing of point-hint links.
// The data window calls these with its own data set and options; kbf_tool calls them on a file.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/StatData.h"
#include "core/uMatrix.h"

namespace korb {

// A set of field types (the builders pick the fields of these types when no variable is named).
class TFieldTypeSet {
public:
    constexpr TFieldTypeSet() = default;
    constexpr TFieldTypeSet(std::initializer_list<TFieldType> types) {
        for (TFieldType t : types) bits_ |= bit(t);
    }
    constexpr bool contains(TFieldType t) const { return (bits_ & bit(t)) != 0; }
    constexpr void include(TFieldType t) { bits_ |= bit(t); }

private:
    static constexpr uint32_t bit(TFieldType t) { return t < 32 ? 1u << t : 0u; }
    uint32_t bits_ = 0;
};

// A kept missing value in a matrix (analyses take any value of 1.7e307 or more as missing).
constexpr double kMissingValue = 1.7e308;

// TAppOptions::MissingData: 0 skips records with a missing value, 1 substitutes the mean.
constexpr int32_t kMissingSkip = 0;
constexpr int32_t kMissingMean = 1;

// Data: one row per kept record (in the data set's current order), one column per variable.
// Variables: when empty on entry, every field after the record number whose type is in
// fieldTypes, in field order. recordNumbers (when given) gets the 1-based record numbers, one
// row per kept record. `pump` (when given) runs before every 500th kept record, starting with
// the first, so a Cancel button can be pressed. Once `stop` is requested (looked at on entry,
// every 512 records and after each pump) the build leaves by WorkStopped (platform/rtl/Stop.h)
// with data, recordNumbers and the group outputs as they were. The data set's current record is
// not moved and its listeners hear nothing.
void BuildDataMatrix(TStatDataSet& ds, int32_t missingData, std::vector<std::string>& variables,
                     TZelMatrix& data, TZelMatrix* recordNumbers, TFieldTypeSet fieldTypes,
                     bool keepMissing, const std::function<void()>& pump = {},
                     const std::stop_token& stop = {});

// As BuildDataMatrix, with groups: for each kept record the group field's text is looked up in
// groupLabels without regard to case and appended when absent (labels keep the order of first
// appearance); groupIndex gets the label's 0-based position. groupLabels is cleared first and
// must be given whenever groupField is not empty.
void BuildDataMatrixEx(TStatDataSet& ds, int32_t missingData, std::vector<std::string>& variables,
                       TZelMatrix& data, TZelMatrix* recordNumbers, TFieldTypeSet fieldTypes,
                       const std::string& groupField, std::vector<std::string>* groupLabels,
                       TZelMatrix* groupIndex, bool keepMissing, const std::function<void()>& pump = {},
                       const std::stop_token& stop = {});

// Adds every non-empty text of the field, over the records the data set shows in its current
// order, that `values` does not already hold (compared without regard to case). `values` is not
// cleared first. Nothing for an empty name.
void GetDistinctValues(TStatDataSet& ds, const std::string& fieldName,
                       std::vector<std::string>& values);

// "<br><br><b>Watch List</b>" and, per name, "<br>name: text" of the current record; "" for an
// empty list. Names and texts are HTML-escaped; a name that is no field shows an empty text.
std::string WatchListHtml(TStatDataSet& ds, const std::vector<std::string>& watchList);

// Drops the watch-list names that are no longer fields of the data set.
void RemoveStaleWatchNames(std::vector<std::string>& watchList, const TStatDataSet& ds);

// A link of a point-information window: the part before the first ':' upper-cased, and the part
// after it split at every ',' with each name trimmed (an empty part is an empty name; a trailing
// ',' adds none).
struct THtmlLink {
    std::string Command;
    std::vector<std::string> Names;
};
THtmlLink ParseHtmlLink(std::string_view link);

}  // namespace korb
