// The import grid's cells: rows kept back to back, the numbered first column, titles and counts.
#include "io/uImportGrid.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "io/uImportGrid_Internal.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

using namespace importgrid;

std::string_view TImportGrid::col0Cell(int row) const {
    if (const auto it = col0_.find(row); it != col0_.end()) return it->second;
    if (row < numberedFrom_ || row >= numberedTo_) return {};
    if (numbers_.empty()) {
        char buf[16];
        for (int k = 1; k <= numberedTo_ - numberedFrom_; ++k) {
            const auto end = std::to_chars(buf, buf + sizeof buf, k).ptr;
            numbers_.append(buf, end);
        }
    }
    // The digits of number k follow those of 1..k-1: nine of one digit, ninety of two, ...
    const uint64_t k = static_cast<uint64_t>(row - numberedFrom_) + 1;
    uint64_t offset = 0, low = 1, digits = 1;
    while (k >= low * 10) {
        offset += 9 * low * digits;
        low *= 10;
        ++digits;
    }
    offset += (k - low) * digits;
    return std::string_view(numbers_).substr(offset, digits);
}

void TImportGrid::clearCells(size_t rows) {
    if (rows > rows_.capacity()) {
        rows_.clear();
        ReserveToWrite(rows_, rows);
    }
    rows_.assign(rows, Row{});
    cellText_.clear();
    cellEnds_.clear();
    deadText_ = deadEnds_ = 0;
}

void TImportGrid::appendRowCell(Row& r, std::string_view text) {
    const uint64_t length = cellText_.size() + text.size() - r.text;
    if (length > std::numeric_limits<uint32_t>::max()) throw Exception("Line too long");
    if (r.cells >= kMaxCells) throw Exception("Line too long");
    cellText_.append(text);
    cellEnds_.push_back(static_cast<uint32_t>(length));
    ++r.cells;
}

void TImportGrid::moveRowToEnd(Row& r) {
    const uint32_t length = rowLength(r);
    if (r.text + length == cellText_.size() && r.ends + r.cells == cellEnds_.size()) return;
    const uint64_t text = cellText_.size(), ends = cellEnds_.size();
    cellText_.resize(text + length);
    std::memcpy(cellText_.data() + text, cellText_.data() + r.text, length);
    cellEnds_.resize(ends + r.cells);
    std::copy_n(cellEnds_.data() + r.ends, r.cells, cellEnds_.data() + ends);
    deadText_ += length;
    deadEnds_ += r.cells;
    r.text = text;
    r.ends = ends;
}

void TImportGrid::dropRowCells(Row& r, uint32_t keep) {
    if (keep >= r.cells) return;
    const uint32_t length = rowLength(r);
    const uint32_t kept = keep == 0 ? 0 : cellEnds_[r.ends + keep - 1];
    if (r.text + length == cellText_.size() && r.ends + r.cells == cellEnds_.size()) {
        cellText_.resize(r.text + kept);
        cellEnds_.resize(r.ends + keep);
    } else {
        deadText_ += length - kept;
        deadEnds_ += r.cells - keep;
    }
    r.cells = keep;
}

void TImportGrid::compactCells() {
    // Reclaimed once the room left behind outweighs the cells in use (and is worth a pass).
    if ((deadText_ < (size_t(1) << 16) || deadText_ < cellText_.size() / 2) &&
        (deadEnds_ < (size_t(1) << 14) || deadEnds_ < cellEnds_.size() / 2))
        return;
    std::string text;
    std::vector<uint32_t> ends;
    text.reserve(cellText_.size() - deadText_);
    ends.reserve(cellEnds_.size() - deadEnds_);
    for (Row& r : rows_) {
        const uint64_t t = text.size(), e = ends.size();
        text.append(cellText_, r.text, rowLength(r));
        ends.insert(ends.end(), cellEnds_.begin() + static_cast<ptrdiff_t>(r.ends),
                    cellEnds_.begin() + static_cast<ptrdiff_t>(r.ends + r.cells));
        r.text = t;
        r.ends = e;
    }
    cellText_ = std::move(text);
    cellEnds_ = std::move(ends);
    deadText_ = deadEnds_ = 0;
}

void TImportGrid::setRowCell(size_t row, size_t k, std::string_view text) {
    Row& r = rows_[row];
    if (k >= r.cells && text.empty()) return;
    // Text taken from the grid itself is copied first: the arenas may move.
    std::string own;
    if (!cellText_.empty() && text.data() >= cellText_.data() &&
        text.data() < cellText_.data() + cellText_.size()) {
        own.assign(text);
        text = own;
    }
    const uint32_t length = rowLength(r);
    const uint32_t begin = k == 0 ? 0 : (k <= r.cells ? cellEnds_[r.ends + k - 1] : length);
    const uint32_t oldLength = k < r.cells ? cellEnds_[r.ends + k] - begin : 0;
    if (uint64_t(length) - oldLength + text.size() > std::numeric_limits<uint32_t>::max())
        throw Exception("Line too long");
    if (k >= r.cells || text.size() > oldLength) {
        // Growing: only the last row of the arenas grows in place.
        moveRowToEnd(r);
        while (r.cells < k) appendRowCell(r, {});
        if (k == r.cells) {
            appendRowCell(r, text);
            compactCells();
            return;
        }
        const size_t grow = text.size() - oldLength;
        cellText_.insert(r.text + begin + oldLength, grow, '\0');
    } else if (text.size() < oldLength) {
        // Shrinking in place: the rest of the row moves up, the bytes it frees are left behind.
        const size_t shrink = oldLength - text.size();
        char* row0 = cellText_.data() + r.text;
        std::memmove(row0 + begin + text.size(), row0 + begin + oldLength,
                     length - begin - oldLength);
        // Only the last row of both arenas gives the bytes back: a row after it whose cells are
        // all empty starts where its text ends.
        if (r.text + length == cellText_.size() && r.ends + r.cells == cellEnds_.size())
            cellText_.resize(cellText_.size() - shrink);
        else
            deadText_ += shrink;
    }
    if (!text.empty()) std::memcpy(cellText_.data() + r.text + begin, text.data(), text.size());
    const int64_t delta = static_cast<int64_t>(text.size()) - oldLength;
    if (delta != 0)
        for (size_t i = k; i < r.cells; ++i)
            cellEnds_[r.ends + i] = static_cast<uint32_t>(cellEnds_[r.ends + i] + delta);
    compactCells();
}

void TImportGrid::SetCells(int col, int row, std::string_view text) {
    if (col < 0 || row < 0) return;
    ++changes_;
    if (row >= RowCount()) {
        if (text.empty()) return;
        rows_.resize(static_cast<size_t>(row) + 1);
    }
    if (col >= colCount_) colCount_ = col + 1;
    if (col == 0) col0_[row].assign(text.data(), text.size());
    else setRowCell(static_cast<size_t>(row), static_cast<size_t>(col) - 1, text);
}

void TImportGrid::Reset() {
    ++changes_;
    replacedCells_ = 0;
    clearCells(3);
    col0_.clear();
    numberedFrom_ = numberedTo_ = 0;
    numbers_.clear();
    colCount_ = 2;
    SetCells(0, 0, "Title:");
    SetCells(0, 1, "Type:");
    useTitles_ = false;
    Sheets.clear();
    UpdateCounts();
}

bool TImportGrid::IsIdentifier(std::string_view t) {
    if (t.empty() || !(isAsciiLetter(t[0]) || t[0] == '_')) return false;
    return std::all_of(t.begin() + 1, t.end(),
                       [](char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_'; });
}

void TImportGrid::SetUseTitles(bool on) {
    ++changes_;
    useTitles_ = on;
    ApplyTitles();
}

void TImportGrid::ApplyTitles() {
    for (int c = 1; c < colCount_; ++c)
        SetCells(c, 0, useTitles_ ? Trim(Cells(c, 2)) : "Var" + std::to_string(c));
    UpdateCounts();
}

void TImportGrid::UpdateCounts() {
    ++changes_;
    dataRowCount_ = RowCount() - (useTitles_ ? 3 : 2);
    // Column 0 of the title line is empty, the data rows are numbered from 1.
    col0_.erase(col0_.lower_bound(2), col0_.end());
    numberedFrom_ = HeaderRows() + 1;
    numberedTo_ = RowCount();
    numbers_.clear();
}

void TImportGrid::CellsChanged(int firstCol, int lastCol, int firstRow, int lastRow) {
    if (!useTitles_ || firstRow > 2 || lastRow < 2) return;
    for (int c = std::max(1, firstCol); c <= lastCol && c < colCount_; ++c)
        SetCells(c, 0, Trim(Cells(c, 2)));
}

}  // namespace korb
