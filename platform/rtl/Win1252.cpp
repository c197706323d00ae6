#include "platform/rtl/Win1252.h"

namespace korb {

namespace {

// 0x80..0x9F of Windows-1252. The five codes the code page leaves undefined keep the C1 control of
// the same number, so every byte survives a round trip through Unicode.
constexpr char32_t kHighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

char32_t cp1252ToUnicode(uint8_t byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHighTable[byte - 0x80];
    return byte;  // ASCII and Latin-1 agree with Windows-1252 everywhere else
}

uint8_t unicodeToCp1252(char32_t cp, bool* mapped) {
    if (mapped) *mapped = true;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return uint8_t(cp);
    for (int i = 0; i < 32; ++i)
        if (kHighTable[i] == cp) return uint8_t(0x80 + i);
    if (mapped) *mapped = false;
    return '?';
}

std::string cp1252ToUtf8(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (char c : cp1252) appendUtf8(out, cp1252ToUnicode(uint8_t(c)));
    return out;
}

namespace {

// The conversion; `lost(offset)` is told where each '?' put for what has no code lands.
template <class Lost>
std::string convertUtf8(std::string_view utf8, Lost lost) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        const uint8_t lead = uint8_t(utf8[i]);
        if (lead < 0x80) {
            out += char(lead);
            ++i;
            continue;
        }
        // The length of the sequence and the smallest code point it may carry (shorter forms
        // of the same code point are overlong and invalid).
        int extra;
        char32_t cp, minimum;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, cp = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, cp = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, cp = lead & 0x07, minimum = 0x10000;
        } else {
            lost(out.size());
            out += '?';  // a stray continuation byte or an invalid lead byte
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool complete = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (uint8_t(utf8[j]) & 0xC0) != 0x80) {
                complete = false;
                break;
            }
            cp = (cp << 6) | (uint8_t(utf8[j]) & 0x3F);
        }
        // An incomplete sequence becomes one '?' and reading resumes at the byte that broke it.
        if (!complete || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            lost(out.size());
            out += '?';
            i = j;
            continue;
        }
        bool mapped = true;
        const uint8_t b = unicodeToCp1252(cp, &mapped);
        if (!mapped) lost(out.size());
        out += char(b);
        i = j;
    }
    return out;
}

}  // namespace

std::string utf8ToCp1252(std::string_view utf8) {
    return convertUtf8(utf8, [](size_t) {});
}

std::string utf8ToCp1252(std::string_view utf8, size_t& replaced) {
    return convertUtf8(utf8, [&replaced](size_t) { ++replaced; });
}

std::string utf8ToCp1252(std::string_view utf8, std::vector<size_t>& replacedAt) {
    return convertUtf8(utf8, [&replacedAt](size_t at) { replacedAt.push_back(at); });
}

std::string ReplacedCellsText(int64_t cells) {
    return std::to_string(cells) + (cells == 1 ? " cell held" : " cells held") +
           " characters that Windows-1252 lacks; each became \"?\".";
}

}  // namespace korb
