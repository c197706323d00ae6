// Helpers shared by the files of the XLSRead unit. Internal to io/.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "io/XLSRead.h"

namespace korb::xlsread {

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline double leF64(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Two or four upper-case hexadecimal digits, as the error texts show identifiers and bytes.
std::string hex(unsigned value, int digits);

[[noreturn]] void damaged(uint16_t id);

// A column's letters as the A1 notation writes them: 0 "A", 26 "AA".
std::string columnName(int col);

// Text to UTF-8: 8-bit Windows-1252 (BIFF2 to BIFF5), 8-bit Latin-1 (BIFF8's compressed form)
// and 16-bit little-endian UTF-16 (BIFF8). UTF-16 to UTF-8 is the compound-file layer's
// conversion (platform/cfb/CfbFormat.h).
std::string fromCp1252(const uint8_t* p, size_t n);
std::string fromLatin1(const uint8_t* p, size_t n);
void appendUtf16(std::u16string& out, const uint8_t* p, size_t units);
std::string fromUtf16(const uint8_t* p, size_t units);
// 8-bit text before BIFF8 in the code page of the workbook's CODEPAGE record: Windows-1250 to
// 1258 and Mac Roman (10000 or 0x8000) by tables (XLSRead_Codepage.cpp), any other code page
// through fromSystemCodepage.
std::string fromCodepage(int codepage, const uint8_t* p, size_t n);
// Windows-1252 for no code page (0), US-ASCII, Windows-1252 itself, its BIFF2-4 number 0x8001
// and the UTF-16 (1200) some writers name for the 8-bit text of a BIFF5 stream; any other code
// page (932, 936, 949, 950, DOS pages, ...) through the C library's converter (iconv "CPnnn"),
// a byte it cannot decode becoming U+FFFD; Windows-1252 for a page the converter does not know.
std::string fromSystemCodepage(int codepage, const uint8_t* p, size_t n);

}  // namespace korb::xlsread

namespace korb {

// One record's body. Every field read is checked against the body's length.
struct TXLSRead::Record {
    uint16_t id;
    const uint8_t* p;
    size_t n;

    void need(size_t at, size_t len) const {
        if (at > n || len > n - at) xlsread::damaged(id);
    }
    uint8_t u8(size_t at) const { need(at, 1); return p[at]; }
    uint16_t u16(size_t at) const { need(at, 2); return xlsread::le16(p + at); }
    uint32_t u32(size_t at) const { need(at, 4); return xlsread::le32(p + at); }
    double f64(size_t at) const { need(at, 8); return xlsread::leF64(p + at); }
};

}  // namespace korb
