// The import grid's data overview: a pixel per block of cells, coloured by what the cells hold.
#include "io/uImportGrid.h"

#include <algorithm>

#include "io/uImportGrid_Internal.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

bool TImportGrid::typeValid(TFieldType type, std::string_view text, const FormatSettings& numbers) const {
    switch (type) {
    case ftInteger: {
        std::string s(text);
        s.erase(std::remove(s.begin(), s.end(), ','), s.end());
        return TryStrToInt(s).has_value();
    }
    case ftFloat: return TryStrToFloat(text, numbers).has_value();
    case ftDateTime: return TryStrToDateTime(text, Settings).has_value();
    case ftBoolean: {
        const std::string u = UpperCase(Trim(text));
        return u == "TRUE" || u == "FALSE" || TryStrToInt(u).has_value();
    }
    default: return true;
    }
}

bool TImportGrid::CellValueValid(int col, int row) const {
    return typeValid(ColumnFieldType(col), Cells(col, row), NumberSettings());
}

TImportOverview TImportGrid::Overview(const std::function<void()>& pump) const {
    TImportOverview ov;
    constexpr int n = TImportOverview::kSize;
    ov.BlockCols = (colCount_ + n - 1) / n;
    ov.BlockRows = (RowCount() + n - 1) / n;
    ov.Pixels.assign(static_cast<size_t>(n) * n, TOverviewColor::White);
    const int rows = RowCount();
    const FormatSettings numbers = NumberSettings();
    for (int x = 0; x < n; ++x) {
        const int c0 = x * ov.BlockCols;
        if (c0 >= colCount_) break;
        for (int c = c0; c < c0 + ov.BlockCols && c < colCount_; ++c) {
            const TFieldType type = ColumnFieldType(c);
            const bool number = importgrid::holdsNumbers(type);
            for (int r = 0; r < rows; ++r) {
                TOverviewColor& px = ov.Pixels[static_cast<size_t>(r / ov.BlockRows) * n + x];
                if (c == 0 || r < 2 || (r == 2 && useTitles_)) {
                    px = TOverviewColor::Black;
                    continue;
                }
                if (px == TOverviewColor::White || px == TOverviewColor::Black)
                    px = TOverviewColor::Green;
                const std::string_view text = Cells(c, r);
                if (text.empty() || (number && IsMissingMark(text))) {
                    if (px == TOverviewColor::Green) px = TOverviewColor::Yellow;
                } else if (!typeValid(type, text, numbers)) {
                    px = TOverviewColor::Red;
                }
            }
        }
        if (pump) pump();
    }
    return ov;
}

std::optional<std::pair<int, int>> TImportGrid::OverviewCell(const TImportOverview& ov, int x,
                                                             int y, int colCount, int rowCount) {
    const int64_t c = static_cast<int64_t>(x) * ov.BlockCols + ov.BlockCols / 2;
    const int64_t r = static_cast<int64_t>(y) * ov.BlockRows + ov.BlockRows / 2;
    if (x < 0 || y < 0 || c >= colCount || r >= rowCount) return std::nullopt;
    return std::make_pair(static_cast<int>(c), static_cast<int>(r));
}

}  // namespace korb
