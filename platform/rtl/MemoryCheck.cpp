// Whether a load fits in the memory the system has left, and the refusal when it does not.
#include "platform/rtl/MemoryCheck.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/rtl/Errors.h"

namespace korb {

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
        free = std::min({free, leftUnder(RLIMIT_AS, total + kAddressSpaceReserveBytes),
                         leftUnder(RLIMIT_DATA, data)});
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
