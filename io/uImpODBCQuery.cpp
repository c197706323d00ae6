/*
 * Converts saved query files between bytes on disk and Windows-1252 text with "\n" line ends.
 * Reading checks the size limit, loads every byte and hands them to the decoder. Decoding drops a
 * UTF-8 byte-order mark, converts UTF-8 to Windows-1252 and folds CR LF and lone CR into "\n".
 * Writing turns each "\n" into CR LF, ends the last line, and replaces the file in one step.
 */
#include "io/uImpODBCQuery.h"

#include <iterator>

#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/Win1252.h"

namespace korb {

namespace {

// Whether the bytes are well-formed UTF-8 holding at least one non-ASCII character.
bool isUtf8Text(std::string_view s) {
    bool wide = false;
    for (size_t i = 0; i < s.size();) {
        const auto c = uint8_t(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // n is the count of continuation bytes: a 110xxxxx lead takes 1, 1110xxxx takes 2,
        // 11110xxx takes 3, and a stray continuation byte or 11111xxx gives -1.
        const int n = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // A sequence cut short by the end fails: a two-continuation lead at i = size - 2 gives i +
        // 2 >= size.
        if (n < 0 || c == 0xC0 || c == 0xC1 || c > 0xF4 || i + size_t(n) >= s.size())
            return false;
        for (int k = 1; k <= n; ++k)
            if ((uint8_t(s[i + size_t(k)]) & 0xC0) != 0x80) return false;
        i += size_t(n) + 1;
        wide = true;
    }
    // Pure ASCII gives false, so it is kept as read, since converting it would change nothing.
    return wide;
}

}  // namespace

std::string DecodeQueryFile(std::string_view bytes) {
    const bool bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    if (bom) bytes.remove_prefix(3);
    std::string text = bom || isUtf8Text(bytes) ? utf8ToCp1252(bytes) : std::string(bytes);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // CR LF and a lone CR each become one "\n": "a\r\nb\rc" gives "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string ReadQueryFile(const std::string& path) {
    FileStream in(path, FileStream::Mode::OpenRead);
    const int64_t size = in.size();
    if (size_t(size) > kMaxQueryFileBytes) throw EReadError("File is too large");
    std::string bytes(size_t(size), '\0');
    in.readExact(bytes.data(), bytes.size());
    return DecodeQueryFile(bytes);
}

void WriteQueryFile(const std::string& path, const std::string& text) {
    std::string bytes;
    // One spare byte per 16 characters for the added CRs, plus 2 for a closing CR LF.
    bytes.reserve(text.size() + text.size() / 16 + 2);
    for (const char c : text) {
        if (c == '\n') bytes += "\r\n";
        else if (c != '\r') bytes += c;
    }
    // "a\nb" is written as "a\r\nb\r\n". Empty text gives an empty file.
    if (!text.empty() && text.back() != '\n') bytes += "\r\n";
    // A failed save keeps the query file that was there.
    writeFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace korb
