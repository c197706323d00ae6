// The user's edits of the import grid: cells, rows, columns, cut, copy, paste, find, replace.
#include "io/uImportGrid.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

bool equalsText(std::string_view a, std::string_view b, bool matchCase) {
    return matchCase ? a == b : SameText(a, b);
}

// Position of `needle` in `hay` from `from`, with or without regard to case (ASCII folding).
size_t findText(std::string_view hay, std::string_view needle, size_t from, bool matchCase) {
    if (matchCase) return hay.find(needle, from);
    if (needle.size() > hay.size()) return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= hay.size(); ++i)
        if (SameText(hay.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}

}  // namespace

std::optional<std::string> TImportGrid::EditCells(int left, int top, int right, int bottom, int currentCol,
                                                  int currentRow, std::string_view text) {
    // The type row takes the text as a type, or nothing is changed.
    const TImportType* type = nullptr;
    if (top <= 1 && bottom >= 1 && !(type = ImportTypeTyped(text))) return UnknownImportTypeText(text);
    for (int c = std::max(0, left); c <= right && c < colCount_; ++c)
        for (int r = std::max(0, top); r <= bottom && r < RowCount(); ++r) {
            if (r == 1) SetColumnType(c, type->Name);
            else SetCells(c, r, text);
        }
    if (currentRow == 2 && useTitles_) SetCells(currentCol, 0, text);
    return std::nullopt;
}

void TImportGrid::DeleteRows(int first, int last) {
    first = std::max(first, 2);
    last = std::min(last, RowCount() - 1);
    if (first > last) return;
    ++changes_;
    if (last - first + 1 == RowCount() - 2) {
        dropRowCells(rows_[static_cast<size_t>(first)], 0);
        col0_.erase(first);
        ++first;
    }
    for (int r = first; r <= last; ++r) dropRowCells(rows_[static_cast<size_t>(r)], 0);
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    compactCells();
    // Row numbers of rows that moved up are rewritten by the counts; stale ones past the end go.
    UpdateCounts();
}

void TImportGrid::DeleteCols(int first, int last) {
    first = std::max(first, 1);
    last = std::min(last, colCount_ - 1);
    if (first > last) return;
    ++changes_;
    const bool all = last - first + 1 == colCount_ - 1;
    // Every row is written again without the deleted columns (and with an empty first one when
    // all go), into fresh arenas.
    const std::string oldText = std::move(cellText_);
    const std::vector<uint32_t> oldEnds = std::move(cellEnds_);
    cellText_.clear();
    cellEnds_.clear();
    cellText_.reserve(oldText.size() - deadText_);
    cellEnds_.reserve(oldEnds.size() - deadEnds_);
    deadText_ = deadEnds_ = 0;
    for (Row& r : rows_) {
        const Row old = r;
        r = Row{cellText_.size(), cellEnds_.size(), 0};
        for (uint32_t k = 0; k < old.cells; ++k) {
            const int c = static_cast<int>(k) + 1;
            if (c >= first && c <= last && !(all && c == first)) continue;
            const uint32_t b = k == 0 ? 0 : oldEnds[old.ends + k - 1];
            const std::string_view cell =
                (all && c == first)
                    ? std::string_view{}
                    : std::string_view(oldText).substr(old.text + b, oldEnds[old.ends + k] - b);
            appendRowCell(r, cell);
        }
    }
    colCount_ -= last - first + 1 - (all ? 1 : 0);
    if (typedByUser_.size() > static_cast<size_t>(first)) {  // the user's types move with their columns
        if (all) typedByUser_[static_cast<size_t>(first)] = false;
        const size_t from = static_cast<size_t>(first) + (all ? 1 : 0);
        const size_t to = std::min(static_cast<size_t>(last) + 1, typedByUser_.size());
        if (from < to) typedByUser_.erase(typedByUser_.begin() + static_cast<ptrdiff_t>(from), typedByUser_.begin() + static_cast<ptrdiff_t>(to));
    }
    UpdateCounts();
}

std::string TImportGrid::CopyCells(int left, int top, int right, int bottom) const {
    std::string out;
    for (int r = std::max(0, top); r <= bottom && r < RowCount(); ++r) {
        if (r > std::max(0, top)) out += "\r\n";
        for (int c = std::max(0, left); c <= right && c < colCount_; ++c) {
            if (c > std::max(0, left)) out += '\t';
            out += Cells(c, r);
        }
    }
    return out;
}

std::string TImportGrid::CutCells(int left, int top, int right, int bottom) {
    std::string out = CopyCells(left, top, right, bottom);
    ClearCells(left, top, right, bottom);
    return out;
}

void TImportGrid::ClearCells(int left, int top, int right, int bottom) {
    left = std::max(1, left);
    top = std::max(2, top);
    for (int r = top; r <= bottom && r < RowCount(); ++r)
        for (int c = left; c <= right && c < colCount_; ++c) SetCells(c, r, "");
    CellsChanged(left, right, top, bottom);
}

void TImportGrid::PasteCells(int col, int row, std::string_view text) {
    col = std::max(1, col);
    row = std::max(2, row);
    int r = row, lastCol = col;
    size_t pos = 0;
    while (pos <= text.size() && r < RowCount()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        int c = col;
        size_t cellStart = 0;
        while (c < colCount_) {
            const size_t tab = line.find('\t', cellStart);
            SetCells(c, r, line.substr(cellStart, tab == std::string_view::npos ? std::string_view::npos : tab - cellStart));
            lastCol = std::max(lastCol, c);
            if (tab == std::string_view::npos) break;
            cellStart = tab + 1;
            ++c;
        }
        if (end >= text.size()) break;
        pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        if (pos >= text.size()) break;
        ++r;
    }
    CellsChanged(col, lastCol, row, r);
}

bool TImportGrid::CellMatches(std::string_view text) const {
    if (Search.ExactMatch) return equalsText(text, Search.Text, Search.MatchCase);
    if (Search.Text.empty()) return false;  // an empty search text is found nowhere
    return findText(text, Search.Text, 0, Search.MatchCase) != std::string_view::npos;
}

bool TImportGrid::FindNextCell(int& col, int& row, bool includeStart) const {
    const int rows = RowCount(), cols = colCount_;
    // The cell (c, r) is the one found: it moves the start there.
    const auto found = [&](int c, int r) {
        if ((c == col && r == row && !includeStart) || !CellMatches(Cells(c, r))) return false;
        col = c;
        row = r;
        return true;
    };
    if (Search.LeftToRight) {
        for (int c = std::max(col, 1); c < cols; ++c)
            for (int r = (c == col ? std::max(row, 2) : 2); r < rows; ++r)
                if (found(c, r)) return true;
    } else {
        for (int r = std::max(row, 2); r < rows; ++r)
            for (int c = (r == row ? std::max(col, 1) : 1); c < cols; ++c)
                if (found(c, r)) return true;
    }
    return false;
}

std::string TImportGrid::replaced(std::string_view cell) const {
    if (Search.ReplaceCell) return Search.Replacement;
    if (Search.Text.empty()) return std::string(cell);
    std::string out;
    size_t from = 0;
    for (size_t p; (p = findText(cell, Search.Text, from, Search.MatchCase)) != std::string_view::npos;) {
        out.append(cell.substr(from, p - from));
        out += Search.Replacement;
        from = p + Search.Text.size();
    }
    out.append(cell.substr(from));
    return out;
}

void TImportGrid::ReplaceInCell(int col, int row) {
    SetCells(col, row, replaced(Cells(col, row)));
}

int TImportGrid::ReplaceAll(int startCol, int startRow) {
    if (Search.FromStart) {
        startCol = 1;
        startRow = 2;
    }
    int count = 0;
    int col = startCol, row = startRow;
    bool include = true;
    // A replacement may match again (replacing a by aa): every cell is visited at most once.
    while (FindNextCell(col, row, include)) {
        ReplaceInCell(col, row);
        ++count;
        include = false;
    }
    return count;
}

}  // namespace korb
