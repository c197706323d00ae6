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

bool TImportGrid::IsMissingMark(std::string_view text) {
    // Read for every number cell: the length first.
    const auto upper = [&](size_t i) { return static_cast<char>(text[i] & ~0x20); };  // ASCII letters
    switch (text.size()) {
    case 2: return upper(0) == 'N' && upper(1) == 'A';
    case 3: return upper(0) == 'N' && upper(1) == 'A' && upper(2) == 'N';
    case 4: return text[0] == '#' && upper(1) == 'N' && text[2] == '/' && upper(3) == 'A';
    default: return false;
    }
}

int TImportGrid::detectKind(int col, int firstRow, int lastRow) const {
    enum { kInt, kFloat, kDate, kBool, kChar };
    static_assert(kImportTypes[kInt].FieldType == ftInteger && kImportTypes[kFloat].FieldType == ftFloat &&
                  kImportTypes[kDate].FieldType == ftDateTime && kImportTypes[kBool].FieldType == ftBoolean &&
                  kImportTypes[kChar].FieldType == ftString);
    int count[5] = {};
    int marks = 0;  // missing marks: missing in a number or date column, else texts
    const FormatSettings numbers = NumberSettings();
    for (int r = firstRow; r <= lastRow; ++r) {
        const std::string_view cell = Cells(col, r);
        std::string s = UpperCase(cell);
        if (s.empty()) continue;
        if (IsMissingMark(s)) {
            ++marks;
            continue;
        }
        const auto asInt = TryStrToInt(s);
        if (asInt && *asInt < std::numeric_limits<int32_t>::max()) {
            ++count[kInt];
            continue;
        }
        std::string f = s;
        if (!Comma)
            if (const size_t p = f.find(','); p != std::string::npos) f.erase(p, 1);
        if (TryStrToFloat(f, numbers)) ++count[kFloat];
        else if (importgrid::cellDate(cell, Settings, TDayMonthDates::Refused)) ++count[kDate];
        else if (s == "TRUE" || s == "FALSE") ++count[kBool];
        else ++count[kChar];
    }
    const auto pick = [&count] {
        int best = kChar, bestCount = 0;
        for (int k = 0; k < 5; ++k)
            if (count[k] > bestCount) {
                best = k;
                bestCount = count[k];
            }
        return best == kInt && count[kFloat] > 0 ? kFloat : best;
    };
    int best = pick();
    if (marks > 0 && (best == kBool || best == kChar)) {  // a Boolean is never missing
        count[kChar] += marks;
        best = pick();
    }
    return best;
}

std::string TImportGrid::DetectColumnType(int col) const {
    const int first = HeaderRows() + 1;
    return std::string(kImportTypes[detectKind(col, first, first + 20)].Name);
}

bool TImportGrid::TitleLineByShape() const {
    const int columns = colCount_ - 1;
    if (columns < 1 || RowCount() < 4) return false;
    bool text = false;
    for (int c = 1; c < colCount_; ++c) {
        if (Trim(Cells(c, 2)).empty() || IsMissingMark(Cells(c, 2))) continue;
        // The line's cell alone, as the detection would count it.
        if (kImportTypes[detectKind(c, 2, 2)].FieldType != ftString) return false;
        text = true;
    }
    if (!text) return false;
    int numbers = 0;
    for (int c = 1; c < colCount_; ++c) {
        const TFieldType t = kImportTypes[detectKind(c, 3, 23)].FieldType;
        numbers += t == ftInteger || t == ftFloat;
    }
    return 2 * numbers > columns;
}

bool TImportGrid::GuessTitles() const { return IsIdentifier(Cells(1, 2)) || TitleLineByShape(); }

void TImportGrid::DetectColumnTypes() {
    for (int c = 1; c < colCount_; ++c) SetCells(c, 1, DetectColumnType(c));
}

void TImportGrid::SetColumnType(int col, std::string_view typeName) {
    if (col < 1 || col >= colCount_) return;
    // The mark's room first: once the cell is written, marking cannot fail.
    if (typedByUser_.size() <= static_cast<size_t>(col)) typedByUser_.resize(static_cast<size_t>(col) + 1);
    SetCells(col, 1, typeName);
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
