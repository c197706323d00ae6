// Windows-1252 <-> UTF-8 with our own table. Text in the core is Windows-1252 bytes, as the
// program's files store it; the GUI edge converts. Characters with no Windows-1252 code become
// '?'; the five undefined codes (0x81 0x8D 0x8F 0x90 0x9D) map to the C1 controls of the same
// number so that every byte round-trips.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korb {

char32_t cp1252ToUnicode(uint8_t byte);
// The Windows-1252 byte of a code point, or '?' when it has none.
uint8_t unicodeToCp1252(char32_t cp, bool* mapped = nullptr);

std::string cp1252ToUtf8(std::string_view cp1252);
// Invalid UTF-8 sequences also become '?'.
std::string utf8ToCp1252(std::string_view utf8);
// The same, telling what was lost: `replaced` grows by the '?'s put in place of characters (or
// invalid sequences); `replacedAt` receives the offset of each such '?' in the result.
std::string utf8ToCp1252(std::string_view utf8, size_t& replaced);
std::string utf8ToCp1252(std::string_view utf8, std::vector<size_t>& replacedAt);

// What an import tells the user, once, when `cells` cells (above 0) lost characters that way:
// "3 cells held characters that Windows-1252 lacks; each became \"?\"."
std::string ReplacedCellsText(int64_t cells);

}  // namespace korb
