// Whether a load fits in the memory the system has left, and the refusal when it does not.
#include "platform/rtl/MemoryCheck.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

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
bool processSizes(const std::string& procSelf, uint64_t& total, uint64_t& data) {
    std::FILE* f = std::fopen((procSelf + "/statm").c_str(), "re");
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

// The first line of a small file, without its line end; nothing when it cannot be read.
std::optional<std::string> firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    return line;
}

// A whole unsigned number, or nothing ("max", a blank or anything else).
std::optional<uint64_t> wholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 20 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0) return std::nullopt;
    return uint64_t(v);
}

// A path of /proc/self/mountinfo, whose blanks and backslashes come as octal escapes (\040).
std::string unescapeMountPath(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += char(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string megabytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); }

}  // namespace

std::optional<uint64_t> CgroupMemoryLeft(const std::string& procSelf) {
    // The process's cgroup in the unified hierarchy: the line "0::/PATH".
    std::optional<std::string> group;
    {
        std::ifstream in(procSelf + "/cgroup");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("0::", 0) == 0) group = line.substr(3);
    }
    if (!group || group->empty() || (*group)[0] != '/') return std::nullopt;
    // Where that hierarchy is mounted: fields 4 (the root of the mount within the hierarchy)
    // and 5 (the mount point) of the mountinfo line whose type, after " - ", is cgroup2.
    std::string root, mountPoint;
    {
        std::ifstream in(procSelf + "/mountinfo");
        for (std::string line; std::getline(in, line) && mountPoint.empty();) {
            const size_t dash = line.find(" - ");
            if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
            std::istringstream fields(line.substr(0, dash));
            std::string id, parent, device;
            fields >> id >> parent >> device >> root >> mountPoint;
        }
    }
    if (mountPoint.empty()) return std::nullopt;
    root = unescapeMountPath(root);
    mountPoint = unescapeMountPath(mountPoint);
    // A mount of part of the hierarchy shows the cgroups below its root.
    std::string path = *group;
    if (root != "/" && path.rfind(root, 0) == 0 && (path.size() == root.size() || path[root.size()] == '/'))
        path = path.substr(root.size());
    std::optional<uint64_t> least;
    // From the process's cgroup up to the top of the mount, whose root cgroup has no limit.
    for (std::filesystem::path dir = std::filesystem::path(path).relative_path();;) {
        const std::string at = (std::filesystem::path(mountPoint) / dir).string();
        const std::optional<uint64_t> limit = wholeNumber(firstLine(at + "/memory.max").value_or(""));
        const std::optional<uint64_t> used = wholeNumber(firstLine(at + "/memory.current").value_or(""));
        if (limit && used) {
            const uint64_t left = *limit > *used ? *limit - *used : 0;
            least = least ? std::min(*least, left) : left;
        }
        if (dir.empty()) break;
        dir = dir.parent_path();
    }
    return least;
}

uint64_t FreeMemoryBytes(const std::string& procSelf) {
    uint64_t free = memInfoField("MemAvailable").value_or(std::numeric_limits<uint64_t>::max());
    if (uint64_t total = 0, data = 0; processSizes(procSelf, total, data))
        free = std::min({free, leftUnder(RLIMIT_AS, total + kAddressSpaceReserveBytes),
                         leftUnder(RLIMIT_DATA, data)});
    if (const std::optional<uint64_t> left = CgroupMemoryLeft(procSelf)) free = std::min(free, *left);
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
