// Small helpers the import grid's source files share.
#pragma once

#include <cstdint>
#include <limits>

namespace korb::importgrid {

// Cells a row may hold: the column count stays an int.
inline constexpr uint32_t kMaxCells = std::numeric_limits<int32_t>::max() - 1;

inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace korb::importgrid
