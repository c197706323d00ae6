// The encoding of a text source of the import preview, told from its first bytes, and its text
// as Windows-1252.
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
#include <vector>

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
// `replacedAt`, when given, receives the offset in the result of every such '?'.
std::string Utf16ToCp1252(std::string_view bytes, bool bigEndian, std::vector<size_t>* replacedAt = nullptr);

// The encoding of bytes given whole: SniffTextEncoding over their first kTextSniffBytes.
TTextEncoding TextEncodingOf(std::string_view bytes);
// Whether bytes of that encoding are converted to become Windows-1252 text: UTF-16, UTF-8 after
// its mark, and valid UTF-8 that is not plain ASCII.
bool NeedsDecoding(std::string_view bytes, TTextEncoding encoding);
// The bytes as Windows-1252 text, without a byte-order mark (unchanged when nothing needs
// converting).
// `replacedAt`, when given, receives the offset in the text of every '?' put for a character
// that Windows-1252 lacks (or for bytes that encode none).
std::string DecodedText(std::string_view bytes, TTextEncoding encoding, std::vector<size_t>* replacedAt = nullptr);

}  // namespace korb
