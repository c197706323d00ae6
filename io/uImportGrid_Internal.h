// Small helpers the import grid's source files share, and the edit of many cells at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "io/uImportGrid.h"

namespace korb::importgrid {

// Cells a row may hold: the column count stays an int.
inline constexpr uint32_t kMaxCells = std::numeric_limits<int32_t>::max() - 1;

inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// Whether a column of this field type holds numbers (a date is one): its cells are read into
// number buffers, and a missing mark in one is missing.
inline bool holdsNumbers(TFieldType t) { return t == ftInteger || t == ftFloat || t == ftDateTime; }

}  // namespace korb::importgrid

namespace korb {

template <typename Write>
bool TImportGrid::imageOf(const Row& r, uint32_t cells, RowImage& image, Write&& write) const {
    const uint32_t count = std::max(cells, r.cells);
    for (uint32_t k = 0; k < count; ++k) {
        const std::string_view old = rowCell(r, k);
        if (!write(k, old, image)) image.text.append(old);
        image.endCell();
    }
    // Cells past the row's end that stay empty are not kept.
    while (image.ends.size() > r.cells &&
           (image.ends.size() == 1 ? 0 : image.ends[image.ends.size() - 2]) == image.ends.back())
        image.ends.pop_back();
    return image.ends.size() != r.cells ||
           !std::equal(image.ends.begin(), image.ends.end(), cellEnds_.begin() + static_cast<ptrdiff_t>(r.ends)) ||
           std::string_view(image.text) != std::string_view(cellText_.data() + r.text, rowLength(r));
}

template <typename MakeRow>
bool TImportGrid::rewriteRows(size_t first, size_t last, bool titleRow, bool shrinking, MakeRow&& makeRow) {
    const bool title = titleRow && first > 0;
    const auto eachRow = [&](auto&& visit) {
        if (title) visit(size_t(0));
        for (size_t row = first; row <= last && row < rows_.size(); ++row) visit(row);
    };
    RowImage image;
    uint64_t roomText = 0, roomEnds = 0;
    size_t longest = 0, widest = static_cast<size_t>(std::max(colCount_, 1));
    if (shrinking) {
        // No row grows: each image fits where its row lies, in room as large as the longest.
        eachRow([&](size_t row) {
            longest = std::max<size_t>(longest, rowLength(rows_[row]));
            widest = std::max<size_t>(widest, rows_[row].cells);
        });
    } else {
        // Measured: every row's image, and the room the rows that grow take at the arenas' end.
        bool changes = false;
        eachRow([&](size_t row) {
            image.clear();
            if (!makeRow(row, image)) return;
            changes = true;
            longest = std::max(longest, image.text.size());
            widest = std::max(widest, image.ends.size());
            const Row& r = rows_[row];
            if (image.text.size() > rowLength(r) || image.ends.size() > r.cells) {
                roomText += image.text.size();
                roomEnds += image.ends.size();
            }
        });
        if (!changes) return false;
    }
    reserveRoom(roomText, roomEnds);
    image.text.reserve(longest);
    image.ends.reserve(widest);
    // Written: within the room taken, the same images again, so nothing below can fail.
    bool changed = false;
    eachRow([&](size_t row) {
        image.clear();
        if (!makeRow(row, image)) return;
        putRow(rows_[row], image);
        changed = true;
    });
    if (!changed) return false;
    ++changes_;
    compactCells();
    return true;
}

}  // namespace korb
