#include "shell/uActions_Table.h"

namespace korb {

std::string CopyTableText(int fixedRows, int fixedCols, const TGridSelection& sel,
                          const std::function<std::string(int col, int row)>& cell) {
    std::string out;
    auto selectedCells = [&](int row) {
        for (int c = sel.left; c <= sel.right; ++c) {
            if (c > sel.left) out += '\t';
            out += cell(c, row);
        }
    };
    for (int r = 0; r < fixedRows; ++r) {
        out.append(size_t(fixedCols), '\t');
        selectedCells(r);
        out += "\r\n";
    }
    for (int r = sel.top; r <= sel.bottom; ++r) {
        if (r > sel.top) out += "\r\n";
        for (int c = 0; c < fixedCols; ++c) out += cell(c, r) + '\t';
        selectedCells(r);
    }
    return out;
}

}  // namespace korb
