// Column types of the import grid: detected from the first data cells, and the fields they make.
#include "io/uImportGrid.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "io/uImportGrid_Numbers.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

const TImportType& ImportTypeOf(std::string_view typeName) {
    for (const TImportType& t : kImportTypes)
        if (t.Name == typeName) return t;
    return kImportTypes[std::size(kImportTypes) - 1];
}

const TImportType* ImportTypeTyped(std::string_view typed) {
    const std::string t = Trim(typed);
    for (const TImportType& k : kImportTypes)
        if (SameText(t, k.Name) || SameText(t, k.Caption)) return &k;
    return nullptr;
}

std::string UnknownImportTypeText(std::string_view typed) {
    return "\"" + std::string(typed) + "\" is no column type: the types are Integer, Float, Date, "
           "Boolean and Character.";
}

std::string TImportGrid::DetectColumnType(int col) const {
    enum { kInt, kFloat, kDate, kBool, kChar };
    static_assert(kImportTypes[kInt].FieldType == ftInteger && kImportTypes[kFloat].FieldType == ftFloat &&
                  kImportTypes[kDate].FieldType == ftDateTime && kImportTypes[kBool].FieldType == ftBoolean &&
                  kImportTypes[kChar].FieldType == ftString);
    int count[5] = {};
    const int first = HeaderRows() + 1;
    for (int r = first; r <= first + 20; ++r) {
        const std::string_view cell = Cells(col, r);
        std::string s = UpperCase(cell);
        if (s.empty()) continue;
        const auto asInt = TryStrToInt(s);
        if (asInt && *asInt < std::numeric_limits<int32_t>::max()) {
            ++count[kInt];
            continue;
        }
        std::string f = s;
        if (!Comma)
            if (const size_t p = f.find(','); p != std::string::npos) f.erase(p, 1);
        if (TryStrToFloat(f, Settings)) ++count[kFloat];
        else if (importgrid::cellDate(cell, Settings, TDayMonthDates::Refused)) ++count[kDate];
        else if (s == "TRUE" || s == "FALSE") ++count[kBool];
        else ++count[kChar];
    }
    int best = kChar, bestCount = 0;
    for (int k = 0; k < 5; ++k)
        if (count[k] > bestCount) {
            best = k;
            bestCount = count[k];
        }
    if (best == kInt && count[kFloat] > 0) best = kFloat;
    return std::string(kImportTypes[best].Name);
}

void TImportGrid::DetectColumnTypes() {
    for (int c = 1; c < colCount_; ++c) SetCells(c, 1, DetectColumnType(c));
}

void TImportGrid::SetColumnType(int col, std::string_view typeName) {
    if (col < 1 || col >= colCount_) return;
    SetCells(col, 1, typeName);
    if (typedByUser_.size() <= static_cast<size_t>(col)) typedByUser_.resize(static_cast<size_t>(col) + 1);
    typedByUser_[static_cast<size_t>(col)] = true;
}

std::optional<std::string> TImportGrid::SetColumnTypeTyped(int col, std::string_view typed) {
    const TImportType* type = ImportTypeTyped(typed);
    if (!type) return UnknownImportTypeText(typed);
    SetColumnType(col, type->Name);
    return std::nullopt;
}

bool TImportGrid::DropOwnRecordNumbers() {
    if (!useTitles_) return false;
    for (int c = 1; c < colCount_; ++c) {
        if (!SameText(Trim(Cells(c, 2)), "RecNo")) continue;
        const int first = HeaderRows() + 1;
        bool numbered = RowCount() > first;
        for (int r = first; numbered && r < RowCount(); ++r)
            numbered = importgrid::cellInteger(Trim(Cells(c, r))) == std::optional<int32_t>(r - first + 1);
        if (!numbered) return false;
        DeleteCols(c, c);
        return true;
    }
    return false;
}

TFieldType TImportGrid::ColumnFieldType(int col) const { return ImportTypeOf(Cells(col, 1)).FieldType; }

int TImportGrid::ColumnFieldSize(int col) const {
    switch (ColumnFieldType(col)) {
    case ftInteger:
    case ftFloat: return 8;
    case ftDateTime: return 0;
    case ftBoolean: return 1;
    default: break;
    }
    size_t longest = 0;
    for (int r = HeaderRows() + 1; r < RowCount(); ++r) longest = std::max(longest, Cells(col, r).size());
    return static_cast<int>(std::min<size_t>(longest, std::numeric_limits<int>::max() - 1)) + 1;
}

}  // namespace korb
