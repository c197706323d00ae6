// What a text source of the import preview holds before it is loaded: its encoding, told from
// its first bytes, and whether the memory left holds its load.
//
// Windows spreadsheets save "Unicode text" as UTF-16 (little-endian, with a byte-order mark);
// text without a mark whose bytes alternate with NULs is UTF-16 too. Text in the program is
// Windows-1252, so UTF-16 is narrowed as UTF-8 is: a character without a Windows-1252 code
// becomes '?'. Bytes that hold NULs in no such pattern (a sparse or binary file) are no text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korb {

enum class TTextEncoding {
    Bytes,     // 8-bit: valid UTF-8 is narrowed, anything else is Windows-1252 already
    Utf8Bom,   // UTF-8 after a byte-order mark
    Utf16LE,   // with or without its mark
    Utf16BE,
    NotText,   // NULs that no text holds
};

// The bytes looked at to tell the encoding of a file.
inline constexpr size_t kTextSniffBytes = 64 * 1024;

// The encoding of a text whose first bytes are `head` and whose whole size is `totalBytes`.
// UTF-16 without a mark needs an even size, NULs in at least half the odd (LE) or even (BE)
// places and almost none in the others; otherwise more than one NUL in 64 bytes is no text.
TTextEncoding SniffTextEncoding(std::string_view head, uint64_t totalBytes);
// The length of the byte-order mark that `encoding` found at the start of `bytes` (0 when none).
size_t ByteOrderMarkLength(std::string_view bytes, TTextEncoding encoding);
// UTF-16 code units to Windows-1252: a surrogate pair is one character, a lone surrogate or an
// odd last byte is '?', as is every character without a code.
std::string Utf16ToCp1252(std::string_view bytes, bool bigEndian);

// The bytes of memory this process may still take: the kernel's MemAvailable, less where the
// address-space or data-size limit of the process is nearer. Without either figure, no bound.
uint64_t FreeMemoryBytes();
// The refusal of a load that needs `neededBytes` when `freeBytes` are free, in words with the
// figures in MB; nothing when it fits. `what` names the source ("'<path>'" or "The text").
std::optional<std::string> TooLargeToLoad(const std::string& what, uint64_t sourceBytes,
                                          uint64_t neededBytes, uint64_t freeBytes);
// Raises Exception with TooLargeToLoad's text when the load does not fit in FreeMemoryBytes().
// Loads below kLoadCheckFloorBytes are never refused and do not look at the memory.
void CheckLoadFits(const std::string& what, uint64_t sourceBytes, uint64_t neededBytes);
inline constexpr uint64_t kLoadCheckFloorBytes = uint64_t(64) << 20;

}  // namespace korb
