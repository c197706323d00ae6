// The values text of a chart: its title lines, a line of series titles, a line of column names,
// then one row per value index until the longest value list ends, cells separated by ", " (CSV)
// or a tab. Qt-free: the chart properties dialog hands in views of the chart's data, so nothing
// is copied before the text is written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/FormatSettings.h"

namespace korb {

// One value list of a series, with the column name it is exported under (the axis title for X
// and Y when the axis has one, else the list's name).
struct ValuesColumn {
    std::string name;
    std::span<const double> values;
    bool dateTime = false;  // written in the short date format
};

struct ValuesSeries {
    std::string title;
    std::vector<ValuesColumn> lists;  // X, Y, then any further lists
    // Point labels packed as the chart keeps them: UTF-8 bytes and count + 1 offsets (empty
    // offsets: no labels).
    std::string_view labelBytes;
    std::span<const uint32_t> labelOffsets;

    std::string_view label(size_t i) const {
        if (i + 1 >= labelOffsets.size()) return {};
        return labelBytes.substr(labelOffsets[i], labelOffsets[i + 1] - labelOffsets[i]);
    }
    // A label column is written when the first point has a label.
    bool hasLabelColumn() const { return !lists.empty() && !lists[0].values.empty() && !label(0).empty(); }
};

constexpr std::string_view kCsvSeparator = ", ";
constexpr std::string_view kTabSeparator = "\t";

// The whole text, every line ended by `lineEnd`. Titles and column names are written in double
// quotes; any other cell holding the separator, a double quote or a line break is quoted too,
// with inner quotes doubled, so that a CSV reader gets back the cells written.
std::string ChartValuesText(const std::vector<std::string>& titleLines,
                            const std::vector<ValuesSeries>& series, std::string_view separator,
                            std::string_view lineEnd, const FormatSettings& fs);

}  // namespace korb
