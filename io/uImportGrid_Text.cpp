#include "io/uImportGrid_Text.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/rtl/Errors.h"
#include "platform/rtl/Win1252.h"

namespace korb {

TTextEncoding SniffTextEncoding(std::string_view head, uint64_t totalBytes) {
    if (head.substr(0, 3) == "\xEF\xBB\xBF") return TTextEncoding::Utf8Bom;
    if (head.substr(0, 2) == "\xFF\xFE") return TTextEncoding::Utf16LE;
    if (head.substr(0, 2) == "\xFE\xFF") return TTextEncoding::Utf16BE;
    size_t nulAtEven = 0, nulAtOdd = 0;
    for (size_t i = 0; i < head.size(); ++i)
        if (head[i] == '\0') ++(i % 2 ? nulAtOdd : nulAtEven);
    const size_t pairs = head.size() / 2;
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
    case TTextEncoding::Utf16LE: return bytes.substr(0, 2) == "\xFF\xFE" ? 2 : 0;
    case TTextEncoding::Utf16BE: return bytes.substr(0, 2) == "\xFE\xFF" ? 2 : 0;
    default: return 0;
    }
}

std::string Utf16ToCp1252(std::string_view bytes, bool bigEndian) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t units = bytes.size() / 2;
    auto unit = [&](size_t k) -> char32_t {
        const uint8_t a = p[2 * k], b = p[2 * k + 1];
        return bigEndian ? char32_t(a << 8 | b) : char32_t(b << 8 | a);
    };
    std::string out;
    out.resize(units + bytes.size() % 2);
    char* o = out.data();
    for (size_t k = 0; k < units; ++k) {
        const char32_t u = unit(k);
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
        } else if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
                   unit(k + 1) <= 0xDFFF) {
            *o++ = '?';  // a character beyond the first plane: none has a Windows-1252 code
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            *o++ = '?';
        } else {
            *o++ = static_cast<char>(unicodeToCp1252(u));
        }
    }
    if (bytes.size() % 2) *o++ = '?';
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

namespace {

// A "Name:   1234 kB" line of /proc/meminfo, in bytes.
std::optional<uint64_t> memInfoField(const char* name) {
    std::FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f) return std::nullopt;
    char line[256];
    std::optional<uint64_t> value;
    const size_t len = std::strlen(name);
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kb = 0;
        if (std::strncmp(line, name, len) == 0 && line[len] == ':' &&
            std::sscanf(line + len + 1, "%llu", &kb) == 1) {
            value = uint64_t(kb) * 1024;
            break;
        }
    }
    std::fclose(f);
    return value;
}

// Total and data sizes of this process (the first and sixth figures of /proc/self/statm).
bool processSizes(uint64_t& total, uint64_t& data) {
    std::FILE* f = std::fopen("/proc/self/statm", "re");
    if (!f) return false;
    unsigned long long v[6] = {};
    const bool ok = std::fscanf(f, "%llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3],
                                &v[4], &v[5]) == 6;
    std::fclose(f);
    const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    total = v[0] * page;
    data = v[5] * page;
    return ok;
}

// What is left under a limit of the process, or no bound.
uint64_t leftUnder(int resource, uint64_t used) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<uint64_t>::max();
    return limit.rlim_cur > used ? uint64_t(limit.rlim_cur) - used : 0;
}

std::string megabytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); }

}  // namespace

uint64_t FreeMemoryBytes() {
    uint64_t free = memInfoField("MemAvailable").value_or(std::numeric_limits<uint64_t>::max());
    if (uint64_t total = 0, data = 0; processSizes(total, data))
        free = std::min({free, leftUnder(RLIMIT_AS, total), leftUnder(RLIMIT_DATA, data)});
    return free;
}

std::optional<std::string> TooLargeToLoad(const std::string& what, uint64_t sourceBytes,
                                          uint64_t neededBytes, uint64_t freeBytes) {
    if (neededBytes <= freeBytes) return std::nullopt;
    return what + " is too large to load: its " + megabytes(sourceBytes) +
           " MB need about " + megabytes(neededBytes) + " MB of memory, and " +
           std::to_string(freeBytes >> 20) + " MB are free.";
}

void CheckLoadFits(const std::string& what, uint64_t sourceBytes, uint64_t neededBytes) {
    if (neededBytes < kLoadCheckFloorBytes) return;
    if (const auto refusal = TooLargeToLoad(what, sourceBytes, neededBytes, FreeMemoryBytes()))
        throw Exception(*refusal);
}

}  // namespace korb
