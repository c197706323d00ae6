// The import grid's data overview: a pixel per block of cells, coloured by what the cells hold.
#include "io/uImportGrid.h"

#include <algorithm>

#include "io/uImportGrid_Internal.h"
#include "io/uImportGrid_Numbers.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

// Only a refusal makes a cell invalid: an empty cell or a missing mark in a number or date column
// reads as Missing and passes. It uses the same reader settings as Overview, so the two always
// agree.
bool TImportGrid::CellValueValid(int col, int row) const {
    double value;
    return importgrid::readCell(ColumnFieldType(col), Cells(col, row), cellReader(false), value) !=
           importgrid::TCellRead::Refused;
}

TImportOverview TImportGrid::Overview(const std::function<void()>& pump) const {
    TImportOverview ov;
    constexpr int n = TImportOverview::kSize;
    // Each pixel covers a block of whole columns and rows, rounded up so that n blocks reach every
    // column; were n 100, 250 columns would give blocks 3 columns wide.
    ov.BlockCols = (colCount_ + n - 1) / n;
    ov.BlockRows = (RowCount() + n - 1) / n;
    ov.Pixels.assign(static_cast<size_t>(n) * n, TOverviewColor::White);
    const int rows = RowCount();
    // Each cell as the validation reads it (readCell): green a value, yellow missing, red what
    // the import refuses.
    const importgrid::TCellReader reader = cellReader(false);
    // Pixel column x starts at grid column x * BlockCols; once that start passes the last column,
    // the pixel columns to its right stay White.
    for (int x = 0; x < n; ++x) {
        const int c0 = x * ov.BlockCols;
        if (c0 >= colCount_) break;
        for (int c = c0; c < c0 + ov.BlockCols && c < colCount_; ++c) {
            const TFieldType type = ColumnFieldType(c);
            for (int r = 0; r < rows; ++r) {
                // Row r lands in pixel row r / BlockRows, so all the columns and rows of one block
                // share a single pixel.
                TOverviewColor& px = ov.Pixels[static_cast<size_t>(r / ov.BlockRows) * n + x];
                // Column 0, rows 0 and 1, and row 2 when it holds titles paint their block Black.
                if (c == 0 || r < 2 || (r == 2 && useTitles_)) {
                    px = TOverviewColor::Black;
                    continue;
                }
                // A block's first data cell turns White or Black into Green. After that Red
                // outranks Yellow: a refusal always sets Red, and a missing cell only turns a
                // Green pixel Yellow.
                if (px == TOverviewColor::White || px == TOverviewColor::Black)
                    px = TOverviewColor::Green;
                double value;
                const importgrid::TCellRead read = importgrid::readCell(type, Cells(c, r), reader, value);
                if (read == importgrid::TCellRead::Refused) px = TOverviewColor::Red;
                else if (read == importgrid::TCellRead::Missing && px == TOverviewColor::Green)
                    px = TOverviewColor::Yellow;
            }
        }
        // When given, pump runs once after each pixel column.
        if (pump) pump();
    }
    return ov;
}

std::optional<std::pair<int, int>> TImportGrid::OverviewCell(const TImportOverview& ov, int x,
                                                             int y, int colCount, int rowCount) {
    // The cell picked is the middle of the block, in 64 bits so the product cannot overflow; with
    // BlockCols 3, x 2 gives column 7.
    const int64_t c = static_cast<int64_t>(x) * ov.BlockCols + ov.BlockCols / 2;
    const int64_t r = static_cast<int64_t>(y) * ov.BlockRows + ov.BlockRows / 2;
    if (x < 0 || y < 0 || c >= colCount || r >= rowCount) return std::nullopt;
    return std::make_pair(static_cast<int>(c), static_cast<int>(r));
}

}  // namespace korb
