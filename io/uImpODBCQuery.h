// Saved SQL queries (extension qry): plain text, written by the import dialog as Windows-1252
// lines ending in CR LF. Reading also takes UTF-8 (with or without a byte-order mark), which
// editors of today write, and any line ends.
#pragma once

#include <string>
#include <string_view>

namespace korb {

// Files larger than this are refused ("File is too large").
constexpr size_t kMaxQueryFileBytes = 16u << 20;

// The query text (Windows-1252, lines separated by "\n") of a file's bytes.
std::string DecodeQueryFile(std::string_view bytes);
// Reads a query file; raises EFOpenError or EReadError with the reason.
std::string ReadQueryFile(const std::string& path);
// Writes the text with CR LF line ends, in place of the file as a whole (a failed write leaves
// the old file as it was); raises EFCreateError or EWriteError.
void WriteQueryFile(const std::string& path, const std::string& text);

}  // namespace korb
