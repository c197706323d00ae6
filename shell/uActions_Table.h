// "Copy Table": the titles and the selected range of a string grid as tab-separated text.
#pragma once

#include <functional>
#include <string>

namespace korb {

struct TGridSelection {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive cell range
};

// For each fixed row: a tab per fixed column, then that row's cells of the selected columns
// separated by tabs, then CR LF. Then each selected row: every fixed column's cell followed by a
// tab, then the selected cells separated by tabs; rows separated by CR LF, none after the last.
std::string CopyTableText(int fixedRows, int fixedCols, const TGridSelection& sel,
                          const std::function<std::string(int col, int row)>& cell);

}  // namespace korb
