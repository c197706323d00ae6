// Column types of the import grid: detected from the first data cells, and the fields they make.
#include "io/uImportGrid.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_set>

#include "io/uImportGrid_Internal.h"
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

bool TImportGrid::IsMissingMark(std::string_view text) { return importgrid::isMissingMark(text); }

int TImportGrid::detectKind(int col, int firstRow, int lastRow) const {
    enum { kInt, kFloat, kDate, kBool, kChar };
    static_assert(kImportTypes[kInt].FieldType == ftInteger && kImportTypes[kFloat].FieldType == ftFloat &&
                  kImportTypes[kDate].FieldType == ftDateTime && kImportTypes[kBool].FieldType == ftBoolean &&
                  kImportTypes[kChar].FieldType == ftString);
    int count[5] = {};
    int marks = 0;    // missing marks: missing in a number or date column, else texts
    int empties = 0;  // empty cells of the grid: missing, which no Boolean can be
    // A cell counts for the first type that reads it (readCell, as the validation will), so
    // that a column is never typed as what the import then refuses.
    const importgrid::TCellReader reader = cellReader(true);
    lastRow = std::min(lastRow, RowCount() - 1);
    for (int r = firstRow; r <= lastRow; ++r) {
        const std::string_view cell = Cells(col, r);
        if (cell.empty()) {
            ++empties;
            continue;
        }
        if (IsMissingMark(cell)) {
            ++marks;
            continue;
        }
        int kind = kChar;
        double value;
        for (int k = kInt; k < kChar; ++k)
            if (importgrid::readCell(kImportTypes[k].FieldType, cell, reader, value) == importgrid::TCellRead::Value) {
                kind = k;
                break;
            }
        ++count[kind];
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
    // A Boolean is never missing: with a missing cell the column is text (the user may choose
    // Integer), and a missing mark is a text there too.
    if (best == kBool && empties > 0) return kChar;
    if (marks > 0 && (best == kBool || best == kChar)) {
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
    if (colCount_ < 2 || RowCount() < 4) return false;
    bool text = false;
    for (int c = 1; c < colCount_; ++c) {
        if (Trim(Cells(c, 2)).empty() || IsMissingMark(Cells(c, 2))) continue;
        // The line's cell alone, as the detection would count it.
        if (kImportTypes[detectKind(c, 2, 2)].FieldType != ftString) return false;
        text = true;
    }
    if (!text) return false;
    for (int c = 1; c < colCount_; ++c)
        if (kImportTypes[detectKind(c, 3, 23)].FieldType != ftString) return true;
    // Text over text: titles only when every one is a name (blanks around it aside) and no two
    // are alike; a line of names and addresses ("12 Main St") is data.
    std::unordered_set<std::string> seen;
    for (int c = 1; c < colCount_; ++c) {
        const std::string t = Trim(Cells(c, 2));
        if (t.empty() || IsMissingMark(t)) continue;
        if (!IsIdentifier(t) || !seen.insert(UpperCase(t)).second) return false;
    }
    return true;
}

bool TImportGrid::GuessTitles() const { return TitleLineByShape(); }

bool TImportGrid::TitlesOverRowNames() {
    if (RowCount() < 4 || colCount_ < 4) return false;  // two titles at least, over three cells
    const uint32_t titles = rows_[2].cells;
    if (titles + 2 != static_cast<uint32_t>(colCount_)) return false;
    int lines = 0;
    for (int r = 3; r < RowCount() && lines < 20; ++r) {
        const Row& row = rows_[static_cast<size_t>(r)];
        if (row.cells == 0) continue;
        if (row.cells != titles + 1) return false;
        ++lines;
    }
    if (lines == 0) return false;
    for (int c = 1; c <= static_cast<int>(titles); ++c) {
        const std::string_view t = Cells(c, 2);
        if (!t.empty() && kImportTypes[detectKind(c, 2, 2)].FieldType != ftString) return false;
    }
    rewriteRows(2, 2, false, false, [&](size_t r, RowImage& image) {
        return imageOf(rows_[r], titles + 1, image, [&](uint32_t k, std::string_view, RowImage& out) {
            if (k > 0) out.text.append(rowCell(rows_[r], k - 1));
            return true;
        });
    });
    return true;
}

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
            numbered = importgrid::cellInteger(Cells(c, r), '\0', '.') == std::optional<int32_t>(r - first + 1);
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
