// The user's edits of the import grid: cells, rows, columns, cut, copy, paste, find, replace.
#include "io/uImportGrid.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "io/uImportGrid_Internal.h"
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
    // The type row takes the text as a type (its name as the type menus write it), or nothing
    // is changed.
    const TImportType* type = nullptr;
    if (top <= 1 && bottom >= 1 && !(type = ImportTypeTyped(text))) return UnknownImportTypeText(text);
    std::string own;
    text = ownText(text, own);
    const int firstCol = std::max(0, left), lastCol = std::min(right, colCount_ - 1);
    const int firstRow = std::max(0, top), lastRow = std::min(bottom, RowCount() - 1);
    const bool cells = firstCol <= lastCol && firstRow <= lastRow;
    // Row 0 of the current column follows the title line.
    const bool title = currentRow == 2 && useTitles_ && currentCol >= 0;
    if (!cells && !title) return std::nullopt;
    const bool typeRow = type && cells && firstRow <= 1 && lastRow >= 1;
    const auto edited = [&](int c, int r) {
        return (cells && c >= firstCol && c <= lastCol && r >= firstRow && r <= lastRow) ||
               (title && r == 0 && c == currentCol);
    };
    const auto textOf = [&](int r) { return typeRow && r == 1 ? type->Name : text; };
    // Column 0 is kept apart; its new texts are set up first and put in place last. Its type
    // row cell ("Type:") is no column's type and stays.
    std::map<int, std::string> col0;
    const bool inCol0 = (cells && firstCol == 0) || (title && currentCol == 0);
    if (inCol0) {
        col0 = col0_;
        if (cells && firstCol == 0)
            for (int r = firstRow; r <= lastRow; ++r)
                if (!(typeRow && r == 1)) col0[r].assign(text);
        if (title && currentCol == 0) col0[0].assign(text);
    }
    // The columns whose type the edit sets are marked as the user's; the room for the marks is
    // taken first, so that marking cannot fail once the cells are written.
    if (typeRow && typedByUser_.size() < static_cast<size_t>(lastCol) + 1)
        typedByUser_.resize(static_cast<size_t>(lastCol) + 1);
    // Cells past a row's end are written only when the text is not empty.
    const int widest = text.empty() ? 0 : std::max(cells ? lastCol : 0, title ? currentCol : 0);
    rewriteRows(static_cast<size_t>(cells ? std::max(firstRow, 1) : 1), static_cast<size_t>(cells ? lastRow : 0),
                title || (cells && firstRow == 0), false, [&](size_t row, RowImage& image) {
                    const int r = static_cast<int>(row);
                    const std::string_view cellText = textOf(r);
                    return imageOf(rows_[row], static_cast<uint32_t>(widest), image,
                                   [&](uint32_t k, std::string_view, RowImage& out) {
                                       if (!edited(static_cast<int>(k) + 1, r)) return false;
                                       out.text.append(cellText);
                                       return true;
                                   });
                });
    ++changes_;
    if (inCol0) col0_.swap(col0);
    if (title && currentCol >= colCount_) colCount_ = currentCol + 1;
    if (typeRow)
        for (int c = std::max(1, firstCol); c <= lastCol; ++c) typedByUser_[static_cast<size_t>(c)] = true;
    return std::nullopt;
}

void TImportGrid::TypeCell(int col, int row, std::string_view text) {
    if (!useTitles_ || row != 2 || col < 1) {
        SetCells(col, row, text);
        return;
    }
    std::string own;
    text = ownText(text, own);
    const std::vector<std::string> title{Trim(text)};
    rewriteRows(2, 2, true, false, [&](size_t r, RowImage& image) {
        if (r == 0) return titleRowImage(0, col, title, image);
        return imageOf(rows_[r], static_cast<uint32_t>(col), image, [&](uint32_t k, std::string_view, RowImage& out) {
            if (static_cast<int>(k) + 1 != col) return false;
            out.text.append(text);
            return true;
        });
    });
    ++changes_;
    if (col >= colCount_) colCount_ = col + 1;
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
    const bool all = last - first + 1 == colCount_ - 1;
    // Every row is laid out again without the deleted columns (and with an empty first one when
    // all go), into fresh arenas.
    relayCells(static_cast<uint32_t>(first - 1), static_cast<uint32_t>(last - 1), all);
    ++changes_;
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
    const int lastCol = std::min(right, colCount_ - 1), lastRow = std::min(bottom, RowCount() - 1);
    if (left > lastCol || top > lastRow) return;
    // Emptied where they lie, which cannot fail; row 0 follows the title line, emptied too.
    const auto first = static_cast<uint32_t>(left - 1), last = static_cast<uint32_t>(lastCol - 1);
    if (useTitles_ && top == 2) emptyRowCells(rows_[0], first, last);
    for (int r = top; r <= lastRow; ++r) emptyRowCells(rows_[static_cast<size_t>(r)], first, last);
    ++changes_;
    compactCells();
}

void TImportGrid::PasteCells(int col, int row, std::string_view pasted) {
    std::string own;
    pasted = ownText(pasted, own);
    col = std::max(1, col);
    row = std::max(2, row);
    // The pasted lines that land in the grid: CR LF, LF or CR between them; a break at the end
    // starts no line.
    std::vector<std::string_view> lines;
    for (size_t pos = 0; row + static_cast<int>(lines.size()) < RowCount();) {
        size_t end = pasted.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = pasted.size();
        lines.push_back(pasted.substr(pos, end - pos));
        if (end >= pasted.size()) break;
        pos = end + (pasted[end] == '\r' && end + 1 < pasted.size() && pasted[end + 1] == '\n' ? 2 : 1);
        if (pos >= pasted.size()) break;
    }
    if (lines.empty()) return;
    const auto lineCells = [&](std::string_view line) {
        return std::min<int>(static_cast<int>(std::count(line.begin(), line.end(), '\t')) + 1, colCount_ - col);
    };
    int lastCol = col;
    for (std::string_view line : lines) lastCol = std::max(lastCol, col + lineCells(line) - 1);
    const int lastRow = row + static_cast<int>(lines.size()) - 1;
    // Row 0 follows the title line: the trimmed texts it will hold, set up first, in one pass
    // over the first line's tab-separated texts (columns past its end keep theirs).
    const bool title = useTitles_ && row == 2;
    std::vector<std::string> titles;
    if (title) {
        std::string_view rest = lines[0];
        bool reached = true;  // the first line reaches column c
        for (int c = col; c <= lastCol && c < colCount_; ++c) {
            if (!reached) {
                titles.push_back(Trim(Cells(c, 2)));
                continue;
            }
            const size_t tab = rest.find('\t');
            titles.push_back(Trim(rest.substr(0, tab)));
            if (tab == std::string_view::npos) reached = false;
            else rest.remove_prefix(tab + 1);
        }
    }
    rewriteRows(static_cast<size_t>(row), static_cast<size_t>(lastRow), title, false, [&](size_t r, RowImage& image) {
        if (r == 0) return titleRowImage(0, col, titles, image);
        const std::string_view line = lines[r - static_cast<size_t>(row)];
        const int cellsInLine = lineCells(line);
        size_t from = 0;
        return imageOf(rows_[r], static_cast<uint32_t>(col - 1 + cellsInLine), image,
                       [&](uint32_t k, std::string_view, RowImage& out) {
                           const int c = static_cast<int>(k) + 1;
                           if (c < col || c >= col + cellsInLine) return false;
                           const size_t tab = line.find('\t', from);
                           out.text.append(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
                           from = tab + 1;
                           return true;
                       });
    });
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

void TImportGrid::appendReplaced(std::string_view cell, std::string& out) const {
    if (Search.ReplaceCell) {
        out.append(Search.Replacement);
        return;
    }
    if (Search.Text.empty()) {
        out.append(cell);
        return;
    }
    size_t from = 0;
    for (size_t p; (p = findText(cell, Search.Text, from, Search.MatchCase)) != std::string_view::npos;) {
        out.append(cell.substr(from, p - from));
        out.append(Search.Replacement);
        from = p + Search.Text.size();
    }
    out.append(cell.substr(from));
}

std::string TImportGrid::replaced(std::string_view cell) const {
    std::string out;
    appendReplaced(cell, out);
    return out;
}

void TImportGrid::ReplaceInCell(int col, int row) {
    TypeCell(col, row, replaced(Cells(col, row)));  // on the title line, the title follows
}

int TImportGrid::ReplaceAll(int startCol, int startRow) {
    if (Search.FromStart) {
        startCol = 1;
        startRow = 2;
    }
    // Every cell that matches from the start cell on, in the search's order, is replaced once
    // (a replacement that matches again is not visited again), all in one edit. The cells are
    // independent, so they are taken row by row.
    const auto inRange = [&](int c, int r) {
        if (Search.LeftToRight) return c >= std::max(startCol, 1) && (c != startCol || r >= std::max(startRow, 2));
        return r >= std::max(startRow, 2) && (r != startRow || c >= std::max(startCol, 1));
    };
    const auto hit = [&](int c, int r, std::string_view cell) { return inRange(c, r) && CellMatches(cell); };
    // Row 0 follows the cells replaced on the title line (it is visited first, from the title
    // line as it was: the same image both times).
    const bool titles = useTitles_ && RowCount() > 2;
    // A replacement no longer than what it replaces shortens cells or keeps them (a title may
    // grow: then the room is measured).
    const bool shrinking =
        !titles && (Search.ReplaceCell ? Search.Replacement.empty() : Search.Replacement.size() <= Search.Text.size());
    // Rows are visited in order, once or twice: the cells found are counted on the first visit.
    int count = 0, counted = 1;
    rewriteRows(2, static_cast<size_t>(RowCount() - 1), titles, shrinking, [&](size_t row, RowImage& image) {
        const int r = static_cast<int>(row);
        if (r == 0)
            return imageOf(rows_[0], static_cast<uint32_t>(colCount_ - 1), image,
                           [&](uint32_t k, std::string_view, RowImage& out) {
                               const int c = static_cast<int>(k) + 1;
                               if (!hit(c, 2, Cells(c, 2))) return false;
                               out.text.append(Trim(replaced(Cells(c, 2))));
                               return true;
                           });
        bool any = false;
        for (int c = 1; c < colCount_ && !any; ++c) any = hit(c, r, Cells(c, r));
        if (!any) return false;
        int hits = 0;
        const bool changes = imageOf(rows_[row], static_cast<uint32_t>(colCount_ - 1), image,
                                     [&](uint32_t k, std::string_view old, RowImage& out) {
                                         if (!hit(static_cast<int>(k) + 1, r, old)) return false;
                                         appendReplaced(old, out.text);
                                         ++hits;
                                         return true;
                                     });
        if (r > counted) {
            count += hits;
            counted = r;
        }
        return changes;
    });
    if (count == 0) return 0;
    ++changes_;
    return count;
}

}  // namespace korb
