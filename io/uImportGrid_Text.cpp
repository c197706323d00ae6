// The encoding of a text source, told from its first bytes, and its text as Windows-1252.
#include "io/uImportGrid_Text.h"

#include <cstring>

#include "platform/rtl/Win1252.h"

namespace korb {

TTextEncoding SniffTextEncoding(std::string_view head, uint64_t totalBytes) {
    if (head.substr(0, 3) == "\xEF\xBB\xBF") return TTextEncoding::Utf8Bom;
    if (head.substr(0, 2) == "\xFF\xFE") return TTextEncoding::Utf16LE;
    if (head.substr(0, 2) == "\xFE\xFF") return TTextEncoding::Utf16BE;
    size_t nulAtEven = 0, nulAtOdd = 0;
    // NULs are counted by offset parity: Latin text in UTF-16LE puts its NUL at odd offsets ("A"
    // is 41 00), and in UTF-16BE at even ones.
    for (size_t i = 0; i < head.size(); ++i)
        if (head[i] == '\0') ++(i % 2 ? nulAtOdd : nulAtEven);
    const size_t pairs = head.size() / 2;
    // An odd total size rules out UTF-16 without a mark, since it stores two bytes per unit.
    if (pairs > 0 && totalBytes % 2 == 0) {
        // Latin text in UTF-16 has a NUL beside nearly every character; a few characters such
        // as U+0100 put one on the other side.
        if (nulAtOdd * 2 >= pairs && nulAtEven * 16 <= pairs) return TTextEncoding::Utf16LE;
        if (nulAtEven * 2 >= pairs && nulAtOdd * 16 <= pairs) return TTextEncoding::Utf16BE;
    }
    // A stray NUL or two in a text is taken as it stands; more is a file of another kind.
    if ((nulAtEven + nulAtOdd) * 64 > head.size()) return TTextEncoding::NotText;
    return TTextEncoding::Bytes;
}

size_t ByteOrderMarkLength(std::string_view bytes, TTextEncoding encoding) {
    switch (encoding) {
    case TTextEncoding::Utf8Bom: return 3;
    // Unmarked UTF-16 is sniffed too, so the mark is skipped only when it is really there.
    case TTextEncoding::Utf16LE: return bytes.substr(0, 2) == "\xFF\xFE" ? 2 : 0;
    case TTextEncoding::Utf16BE: return bytes.substr(0, 2) == "\xFE\xFF" ? 2 : 0;
    default: return 0;
    }
}

std::string Utf16ToCp1252(std::string_view bytes, bool bigEndian, std::vector<size_t>* replacedAt) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t units = bytes.size() / 2;
    auto unit = [&](size_t k) -> char32_t {
        const uint8_t a = p[2 * k], b = p[2 * k + 1];
        return bigEndian ? char32_t(a << 8 | b) : char32_t(b << 8 | a);
    };
    std::string out;
    // Each code unit writes at most one byte (a surrogate pair writes one for two units), and an
    // odd last byte writes one more, so o stays inside out; the resize below trims what was not
    // written.
    out.resize(units + bytes.size() % 2);
    char* o = out.data();
    auto lost = [&] {
        // The offset is taken before the '?' is written, so it points at the '?'.
        if (replacedAt) replacedAt->push_back(static_cast<size_t>(o - out.data()));
        *o++ = '?';
    };
    for (size_t k = 0; k < units; ++k) {
        const char32_t u = unit(k);
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
        } else if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
                   unit(k + 1) <= 0xDFFF) {
            lost();  // a character beyond the first plane: none has a Windows-1252 code
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            lost();
        } else {
            bool mapped = true;
            // unicodeToCp1252 clears mapped for a character with no Windows-1252 code.
            const uint8_t b = unicodeToCp1252(u, &mapped);
            if (mapped) *o++ = static_cast<char>(b);
            else lost();
        }
    }
    if (bytes.size() % 2) lost();
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

namespace {

// Well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<uint8_t>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        // Lead bytes C0 and C1 could only start overlong two-byte forms, and anything above F4 is
        // past U+10FFFF, so both are refused here.
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        if (n - i < static_cast<size_t>(len)) return false;
        for (int k = 1; k < len; ++k) {
            const auto d = static_cast<uint8_t>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // For example, E0 80 80 decodes to 0 (overlong) and ED A0 80 decodes to U+D800 (a
        // surrogate), so both are refused.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += static_cast<size_t>(len);
    }
    return true;
}

bool isAscii(std::string_view s) {
    const char* p = s.data();
    size_t n = s.size();
    // Eight bytes at a time, a block of 64 before each look at the result.
    while (n >= 64) {
        uint64_t any = 0;
        for (int i = 0; i < 8; ++i) {
            uint64_t w;
            std::memcpy(&w, p + 8 * i, 8);
            any |= w;
        }
        if (any & 0x8080808080808080ULL) return false;
        p += 64;
        n -= 64;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<uint8_t>(*p) >= 0x80) return false;
    return true;
}

}  // namespace

TTextEncoding TextEncodingOf(std::string_view bytes) {
    // The whole size is passed so that the evenness test looks at the full file, not just the
    // head.
    return SniffTextEncoding(bytes.substr(0, kTextSniffBytes), bytes.size());
}

bool NeedsDecoding(std::string_view bytes, TTextEncoding encoding) {
    switch (encoding) {
    case TTextEncoding::Utf8Bom:
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE: return true;
    // Plain ASCII reads the same in Windows-1252, and invalid UTF-8 is taken as Windows-1252
    // already, so only valid non-ASCII UTF-8 is converted.
    case TTextEncoding::Bytes: return !isAscii(bytes) && isValidUtf8(bytes);
    case TTextEncoding::NotText: return false;
    }
    return false;
}

std::string DecodedText(std::string_view bytes, TTextEncoding encoding, std::vector<size_t>* replacedAt) {
    const std::string_view body = bytes.substr(ByteOrderMarkLength(bytes, encoding));
    switch (encoding) {
    case TTextEncoding::Utf16LE: return Utf16ToCp1252(body, false, replacedAt);
    case TTextEncoding::Utf16BE: return Utf16ToCp1252(body, true, replacedAt);
    default:
        // For Bytes and NotText no mark is stripped, so returning all of the bytes unchanged loses
        // nothing.
        if (!NeedsDecoding(bytes, encoding)) return std::string(bytes);
        return replacedAt ? utf8ToCp1252(body, *replacedAt) : utf8ToCp1252(body);
    }
}

}  // namespace korb
