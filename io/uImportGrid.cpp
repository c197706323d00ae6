// The import grid's cells: rows kept back to back, the numbered first column, titles and counts.
#include "io/uImportGrid.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#include "io/uImportGrid_Internal.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

using namespace importgrid;

// Column 0's text for a row: an override set in col0_ wins, then rows numberedFrom_..numberedTo_ -
// 1 read as their number k counted from 1, else empty. The digits of every number are written once
// into numbers_ on first read (UpdateCounts empties it), so the returned view lasts until then or
// until col0_ changes.
std::string_view TImportGrid::col0Cell(int row) const {
    if (const auto it = col0_.find(row); it != col0_.end()) return it->second;
    if (row < numberedFrom_ || row >= numberedTo_) return {};
    if (numbers_.empty()) {
        // Sixteen bytes hold any int in decimal, so to_chars cannot run short.
        char buf[16];
        for (int k = 1; k <= numberedTo_ - numberedFrom_; ++k) {
            const auto end = std::to_chars(buf, buf + sizeof buf, k).ptr;
            numbers_.append(buf, end);
        }
    }
    // The digits of number k follow those of 1..k-1: nine of one digit, ninety of two, ...
    const uint64_t k = static_cast<uint64_t>(row - numberedFrom_) + 1;
    // Worked example: k = 12 passes the nine one-digit numbers (offset 9, low 10, digits 2), then
    // adds (12 - 10) * 2 = 4, so offset 13 in "123456789101112" gives "12".
    uint64_t offset = 0, low = 1, digits = 1;
    while (k >= low * 10) {
        offset += 9 * low * digits;
        low *= 10;
        ++digits;
    }
    offset += (k - low) * digits;
    return std::string_view(numbers_).substr(offset, digits);
}

// Leaves `rows` empty rows with zero offsets and empty arenas with nothing counted dead, a state
// every storage rule accepts.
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

// Ends are uint32 offsets from the row's first byte, so a row's text may not pass what a uint32
// holds; the cell count is capped by kMaxCells.
void TImportGrid::RowImage::endCell() {
    if (text.size() > std::numeric_limits<uint32_t>::max() || ends.size() >= kMaxCells)
        throw Exception("Line too long");
    ends.push_back(static_cast<uint32_t>(text.size()));
}

// Text that points into cellText_ or numbers_ is copied first, because the write that follows may
// shift or reallocate those bytes; std::less gives a total order even for pointers into unrelated
// objects. Empty text needs no copy.
std::string_view TImportGrid::ownText(std::string_view text, std::string& own) const {
    const auto inside = [&](std::string_view store) {
        return !store.empty() && std::less_equal<>()(store.data(), text.data()) &&
               std::less<>()(text.data(), store.data() + store.size());
    };
    if (text.empty() || !(inside(cellText_) || inside(numbers_))) return text;
    own.assign(text);
    return own;
}

namespace {

// Capacity for `size` elements, grown by half at least, so that a run of small edits copies the
// arena seldom.
template <typename Container>
void reserveFor(Container& c, uint64_t size) {
    // Example: capacity 1000 and size 1010 reserves 1500; size 2000 reserves 2000.
    if (size <= c.capacity()) return;
    // A size past max_size is reported as bad_alloc, like any other shortage, before anything
    // changes.
    if (size > c.max_size()) throw std::bad_alloc();
    c.reserve(std::max<size_t>(static_cast<size_t>(size), c.capacity() + c.capacity() / 2));
}

}  // namespace

// Called before an edit writes anything, so a shortage throws while the cells are still whole and
// the later resizes and appends stay inside capacity.
void TImportGrid::reserveRoom(uint64_t bytes, uint64_t ends) {
    reserveFor(cellText_, cellText_.size() + bytes);
    reserveFor(cellEnds_, cellEnds_.size() + ends);
}

// Three cases: the row ending both arenas is resized where it lies; an image no longer in bytes
// nor in cells than the row is written over its old place and the leftover counted dead; anything
// else goes to the arenas' end and the whole old place is counted dead. An empty image resets the
// row to zero offsets. The room must already be reserved.
void TImportGrid::putRow(Row& r, const RowImage& image) {
    const uint32_t length = rowLength(r);
    const size_t newLength = image.text.size();
    const auto cells = static_cast<uint32_t>(image.ends.size());
    if (isLastRow(r)) {  // grows or shrinks where it lies
        cellText_.resize(r.text + newLength);
        cellEnds_.resize(r.ends + cells);
    } else if (newLength <= length && cells <= r.cells) {  // fits where it lies
        deadText_ += length - newLength;
        deadEnds_ += r.cells - cells;
    } else {
        const uint64_t text = cellText_.size(), ends = cellEnds_.size();
        cellText_.resize(text + newLength);
        cellEnds_.resize(ends + cells);
        deadText_ += length;
        deadEnds_ += r.cells;
        r.text = text;
        r.ends = ends;
    }
    if (cells == 0) {
        r = Row{};
        return;
    }
    std::memcpy(cellText_.data() + r.text, image.text.data(), newLength);
    std::copy_n(image.ends.data(), cells, cellEnds_.data() + r.ends);
    r.cells = cells;
}

// Keeps the cells but takes their bytes out: ends {3, 5, 9} with cell 1 emptied give begin 3 and
// removed 2, bytes 5..9 move to 3 and the ends become {3, 3, 7}. The ends arena keeps its size, so
// only text is trimmed at the arena's end or counted dead; nothing allocates.
void TImportGrid::emptyRowCells(Row& r, uint32_t first, uint32_t last) {
    if (first >= r.cells || first > last) return;
    last = std::min(last, r.cells - 1);
    uint32_t* const ends = cellEnds_.data() + r.ends;
    const uint32_t begin = first == 0 ? 0 : ends[first - 1];
    const uint32_t removed = ends[last] - begin;
    if (removed == 0) return;
    const uint32_t length = ends[r.cells - 1];
    const bool lastRow = isLastRow(r);
    char* const text = cellText_.data() + r.text;
    std::memmove(text + begin, text + ends[last], length - ends[last]);
    for (uint32_t k = first; k <= last; ++k) ends[k] = begin;
    for (uint32_t k = last + 1; k < r.cells; ++k) ends[k] -= removed;
    if (lastRow) cellText_.resize(cellText_.size() - removed);
    else deadText_ += removed;
}

// Cuts the row to its first `keep` cells; the last row trims both arenas, any other row leaves the
// cut bytes and ends dead. Zero kept resets the offsets, as the rule for empty rows asks.
void TImportGrid::dropRowCells(Row& r, uint32_t keep) {
    if (keep >= r.cells) return;
    const uint32_t length = rowLength(r);
    const uint32_t kept = keep == 0 ? 0 : cellEnds_[r.ends + keep - 1];
    if (isLastRow(r)) {
        cellText_.resize(r.text + kept);
        cellEnds_.resize(r.ends + keep);
    } else {
        deadText_ += length - kept;
        deadEnds_ += r.cells - keep;
    }
    r.cells = keep;
    if (keep == 0) r = Row{};
}

void TImportGrid::relayCells(uint32_t dropFrom, uint32_t dropTo, bool keepFirst) {
    // Whether a row loses none of its cells, and the cells it keeps.
    const auto untouched = [&](const Row& r) { return dropFrom > dropTo || dropFrom >= r.cells; };
    // Example: a row of 5 cells with 1..2 dropped keeps 3, or 4 when keepFirst leaves an empty
    // cell at 1. The second pass relies on this count matching what the first pass pushed for each
    // row.
    const auto keptCells = [&](const Row& r) {
        if (untouched(r)) return r.cells;
        const uint32_t dropped = std::min(dropTo + 1, r.cells) - dropFrom;
        return r.cells - dropped + (keepFirst ? 1 : 0);
    };
    std::string text;
    std::vector<uint32_t> ends;
    // Reserved for the live cells alone; any bad_alloc while building leaves the old arenas
    // untouched.
    text.reserve(cellText_.size() - deadText_);
    ends.reserve(cellEnds_.size() - deadEnds_);
    for (const Row& r : rows_) {
        const uint32_t* const oldEnds = cellEnds_.data() + r.ends;
        const char* const oldText = cellText_.data() + r.text;
        if (untouched(r)) {
            text.append(oldText, rowLength(r));
            ends.insert(ends.end(), oldEnds, oldEnds + r.cells);
            continue;
        }
        uint32_t begin = 0, length = 0;
        for (uint32_t k = 0; k < r.cells; ++k) {
            const uint32_t end = oldEnds[k];
            if (k < dropFrom || k > dropTo) {
                text.append(oldText + begin, end - begin);
                length += end - begin;
                ends.push_back(length);
            } else if (k == dropFrom && keepFirst) {
                ends.push_back(length);
            }
            begin = end;
        }
    }
    // All is built: from here on nothing can fail. The rows take their new places in the order
    // they were laid out.
    uint64_t at = 0, endAt = 0;
    for (Row& r : rows_) {
        const uint32_t cells = keptCells(r);
        if (cells == 0) {
            r = Row{};
            continue;
        }
        r.text = at;
        r.ends = endAt;
        r.cells = cells;
        // A row's last new end is its length in the new text, so `at` steps to the next row's
        // first byte.
        at += ends[endAt + cells - 1];
        endAt += cells;
    }
    // Swapping the vectors cannot throw, so the old arenas are replaced whole.
    cellText_.swap(text);
    cellEnds_.swap(ends);
    deadText_ = deadEnds_ = 0;
}

// Worked example with the defaults: a text arena of 200000 bytes with 120000 dead passes both
// 65536 and half (100000), so the rows are relaid whatever the ends arena holds dead; either arena
// alone suffices.
void TImportGrid::compactCells() {
    // Reclaimed once the room left behind outweighs the cells in use (and is worth a pass).
    if ((deadText_ < compaction_.MinDeadBytes || deadText_ < cellText_.size() / 2) &&
        (deadEnds_ < compaction_.MinDeadEnds || deadEnds_ < cellEnds_.size() / 2))
        return;
    // With the minima set to zero, arenas with nothing dead would otherwise be relaid on every
    // edit.
    if (deadText_ == 0 && deadEnds_ == 0) return;
    try {
        // dropFrom above dropTo drops nothing: every row is copied back to back in row order.
        relayCells(1, 0, false);
    } catch (const std::bad_alloc&) {
        // Without the memory for new arenas the room stays until a later edit: the edit that
        // left it is whole either way.
    }
}

// Cell k of a row is column k + 1; an empty text past the row's end changes nothing, since such
// cells read as empty anyway.
void TImportGrid::setRowCell(size_t row, size_t k, std::string_view text) {
    Row& r = rows_[row];
    if (k >= r.cells && text.empty()) return;
    std::string own;
    text = ownText(text, own);
    const uint32_t length = rowLength(r);
    if (k < r.cells) {
        const uint32_t begin = k == 0 ? 0 : cellEnds_[r.ends + k - 1];
        const uint32_t oldLength = cellEnds_[r.ends + k] - begin;
        if (text.size() <= oldLength) {
            // In place: the rest of the row moves up; the bytes it frees go back to the arena
            // when the row ends it, else are left behind.
            const bool last = isLastRow(r);
            const size_t shrink = oldLength - text.size();
            char* const row0 = cellText_.data() + r.text;
            std::memmove(row0 + begin + text.size(), row0 + begin + oldLength, length - begin - oldLength);
            if (!text.empty()) std::memcpy(row0 + begin, text.data(), text.size());
            for (size_t i = k; i < r.cells; ++i) cellEnds_[r.ends + i] -= static_cast<uint32_t>(shrink);
            if (last) cellText_.resize(cellText_.size() - shrink);
            else deadText_ += shrink;
            compactCells();
            return;
        }
    } else if (r.cells == 0 || isLastRow(r)) {
        // Past the end of the last row (or of a row with none): the row grows where it lies, or
        // starts at the arenas' end.
        const uint64_t newLength = uint64_t(length) + text.size();
        // Checked before reserveRoom and before any write, so a refused cell leaves the row as it
        // was.
        if (newLength > std::numeric_limits<uint32_t>::max() || k >= kMaxCells) throw Exception("Line too long");
        reserveRoom(text.size(), k + 1 - r.cells);
        // A row without cells holds offsets 0, which must point at the arenas' ends before it
        // grows there.
        if (r.cells == 0) {
            r.text = cellText_.size();
            r.ends = cellEnds_.size();
        }
        // Example: a last row of 2 cells and length 7 given "ab" at k 4 gets ends 7, 7 for the
        // empty cells 2 and 3, then 9, and holds 5 cells.
        cellEnds_.resize(cellEnds_.size() + (k - r.cells), length);
        cellText_.append(text);
        cellEnds_.push_back(static_cast<uint32_t>(newLength));
        r.cells = static_cast<uint32_t>(k) + 1;
        compactCells();
        return;
    }
    // A cell that grows inside the row, or a row that grows and is not the last: the row is
    // written anew.
    rewriteRows(row, row, false, false, [&](size_t, RowImage& image) {
        // Only cell k is replaced; the count k + 1 covers a cell past the row's old end.
        return imageOf(r, static_cast<uint32_t>(k) + 1, image, [&](uint32_t i, std::string_view, RowImage& out) {
            if (i != k) return false;
            out.text.append(text);
            return true;
        });
    });
}

// changes_ rises on every call with a non-negative place, even for an empty text past the last row
// that writes nothing.
void TImportGrid::SetCells(int col, int row, std::string_view text) {
    if (col < 0 || row < 0) return;
    ++changes_;
    const size_t rows = rows_.size();
    if (row >= RowCount()) {
        if (text.empty()) return;
        // The new rows are empty Rows with zero offsets; the catch below removes them again when
        // the write throws.
        rows_.resize(static_cast<size_t>(row) + 1);
    }
    try {
        // Column 0 is not kept in the arenas: its text becomes an override that col0Cell returns
        // first.
        if (col == 0) col0_[row].assign(text.data(), text.size());
        else setRowCell(static_cast<size_t>(row), static_cast<size_t>(col) - 1, text);
    } catch (...) {
        rows_.resize(rows);
        throw;
    }
    // The column count only widens here, never narrows.
    if (col >= colCount_) colCount_ = col + 1;
}

// A first walk checks each row's own rules and marks in startingAt where in the ends arena it
// starts; a second walk in that order checks that rows lie apart and alike ordered in both arenas;
// last, the dead counts are compared with what no row uses.
std::optional<std::string> TImportGrid::CheckStorage() const {
    const auto fault = [](size_t row, const std::string& what) {
        return "row " + std::to_string(row) + ": " + what;
    };
    uint64_t usedText = 0, usedEnds = 0;
    // Per place in the arena of ends, the row that starts there (plus 1).
    std::vector<size_t> startingAt(cellEnds_.size() + 1, 0);
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        if (r.cells == 0) {
            if (r.text != 0 || r.ends != 0)
                return fault(i, "no cells but offsets " + std::to_string(r.text) + ", " + std::to_string(r.ends));
            continue;
        }
        // Column 0 is never stored, so a row holds at most colCount_ - 1 cells.
        if (r.cells > static_cast<uint64_t>(std::max(0, colCount_ - 1)))
            return fault(i, std::to_string(r.cells) + " cells in a grid of " + std::to_string(colCount_) + " columns");
        // Compares by subtraction, so a large planted offset cannot overflow the sum.
        if (r.ends > cellEnds_.size() || r.cells > cellEnds_.size() - r.ends)
            return fault(i, "cell ends past the arena of ends (" + std::to_string(r.ends) + " + " +
                                std::to_string(r.cells) + " > " + std::to_string(cellEnds_.size()) + ")");
        for (uint32_t k = 1; k < r.cells; ++k)
            if (cellEnds_[r.ends + k] < cellEnds_[r.ends + k - 1]) return fault(i, "cell ends fall at cell " + std::to_string(k));
        const uint64_t length = rowLength(r);
        if (r.text > cellText_.size() || length > cellText_.size() - r.text)
            return fault(i, "cells past the text (" + std::to_string(r.text) + " + " + std::to_string(length) + " > " +
                                std::to_string(cellText_.size()) + ")");
        // Two rows starting at one place in the ends arena would share cells.
        if (startingAt[r.ends] != 0)
            return fault(i, "starts where row " + std::to_string(startingAt[r.ends] - 1) + " starts");
        startingAt[r.ends] = i + 1;
        usedText += length;
        usedEnds += r.cells;
    }
    // In the order they lie in the ends, each row starts past the one before in both arenas.
    std::optional<size_t> before;
    for (size_t at = 0; at < cellEnds_.size(); ++at) {
        if (startingAt[at] == 0) continue;
        const size_t i = startingAt[at] - 1;
        const Row& r = rows_[i];
        if (before) {
            const Row& b = rows_[*before];
            if (b.ends + b.cells > r.ends || b.text + rowLength(b) > r.text)
                return fault(i, "overlaps row " + std::to_string(*before) + " or lies before it in the text");
        }
        before = i;
    }
    if (deadText_ != cellText_.size() - usedText)
        return "dead bytes counted " + std::to_string(deadText_) + ", unused " + std::to_string(cellText_.size() - usedText);
    if (deadEnds_ != cellEnds_.size() - usedEnds)
        return "dead ends counted " + std::to_string(deadEnds_) + ", unused " + std::to_string(cellEnds_.size() - usedEnds);
    return std::nullopt;
}

// Three rows (titles, types, one data line) and two columns; the labels become col0_ overrides in
// rows 0 and 1, which UpdateCounts keeps because it erases only from row 2.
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

// A letter or '_' first, then letters, digits or '_' as isAsciiLetter and isAsciiDigit take them;
// an empty text is none.
bool TImportGrid::IsIdentifier(std::string_view t) {
    if (t.empty() || !(isAsciiLetter(t[0]) || t[0] == '_')) return false;
    return std::all_of(t.begin() + 1, t.end(),
                       [](char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_'; });
}

// If the titles cannot be written the flag goes back, so useTitles_ and row 0 keep agreeing.
void TImportGrid::SetUseTitles(bool on) {
    const bool was = useTitles_;
    useTitles_ = on;
    try {
        ApplyTitles();
    } catch (...) {
        useTitles_ = was;
        throw;
    }
}

// With Use Titles, row 0 takes the trimmed cells of the title line (row 2), else "Var1", "Var2",
// ... per column; all in one edit, then the counts follow the titles choice.
void TImportGrid::ApplyTitles() {
    std::vector<std::string> titles;
    for (int c = 1; c < colCount_; ++c)
        titles.push_back(useTitles_ ? Trim(Cells(c, 2)) : "Var" + std::to_string(c));
    setTitleCells(1, titles, false);
    UpdateCounts();
}

void TImportGrid::UpdateCounts() {
    ++changes_;
    // Example: 10 rows with Use Titles hold 10 - 3 = 7 data rows (rows 3..9), numbered 1..7 in
    // column 0; without, rows 2..9 are 8 data rows.
    dataRowCount_ = RowCount() - (useTitles_ ? 3 : 2);
    // Column 0 of the title line is empty, the data rows are numbered from 1.
    col0_.erase(col0_.lower_bound(2), col0_.end());
    numberedFrom_ = HeaderRows() + 1;
    numberedTo_ = RowCount();
    // Emptied so that col0Cell writes the digits again for the new range.
    numbers_.clear();
}

void TImportGrid::CellsChanged(int firstCol, int lastCol, int firstRow, int lastRow) {
    // Only an edit that reaches the title line with Use Titles on changes row 0.
    if (!useTitles_ || firstRow > 2 || lastRow < 2) return;
    std::vector<std::string> titles;
    // Column 0 holds no title, so the range starts at column 1 at least; columns past colCount_
    // are left out.
    for (int c = std::max(1, firstCol); c <= lastCol && c < colCount_; ++c) titles.push_back(Trim(Cells(c, 2)));
    setTitleCells(std::max(1, firstCol), titles, false);
}

void TImportGrid::setTitleCells(int firstCol, const std::vector<std::string>& titles, bool titleLine) {
    ++changes_;
    // With titleLine false the range 2..1 holds no rows, so only row 0 is rewritten; with it true
    // row 2 is rewritten too, both in one edit.
    rewriteRows(2, titleLine ? 2 : 1, true, false,
                [&](size_t row, RowImage& image) { return titleRowImage(row, firstCol, titles, image); });
}

bool TImportGrid::titleRowImage(size_t row, int firstCol, const std::vector<std::string>& titles,
                                RowImage& image) const {
    // Example: firstCol 3 with two titles gives count 4; cells k 2 and 3 (columns 3 and 4) take
    // the titles, cells 0 and 1 keep their text.
    const auto count = static_cast<uint32_t>(firstCol - 1 + static_cast<int>(titles.size()));
    return imageOf(rows_[row], count, image, [&](uint32_t k, std::string_view, RowImage& out) {
        const int c = static_cast<int>(k) + 1;
        if (c < firstCol || c - firstCol >= static_cast<int>(titles.size())) return false;
        out.text.append(titles[static_cast<size_t>(c - firstCol)]);
        return true;
    });
}

}  // namespace korb
