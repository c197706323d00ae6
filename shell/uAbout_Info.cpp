#include "shell/uAbout_Info.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

// The kB figure of one "Name:   1234 kB" line.
std::optional<double> field(std::string_view text, std::string_view name) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
            line[name.size()] != ':')
            continue;
        line.remove_prefix(name.size() + 1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        uint64_t kb = 0;
        auto [p, ec] = std::from_chars(line.data(), line.data() + line.size(), kb);
        if (ec != std::errc() || p == line.data()) return std::nullopt;
        return double(kb);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> MemoryInfoLines(std::string_view meminfo, const FormatSettings& fs) {
    const auto total = field(meminfo, "MemTotal");
    if (!total || *total <= 0) return {};
    // A table that claims more free memory than there is counts as all free.
    const double available = std::min(
        *total, field(meminfo, "MemAvailable").value_or(field(meminfo, "MemFree").value_or(0)));
    const double load = std::round(100.0 * (*total - available) / *total);  // 0 to 100
    // kB / 1024 = MB; two decimals as the user writes them.
    auto mb = [&](double kb) { return FloatToStrF(kb / 1024.0, FloatFormat::Fixed, 15, 2, fs); };
    return {std::to_string(int(load)) + "% memory in use",
            mb(*total) + " MBytes of Total Physical Memory",
            mb(available) + " MBytes of Available Physical Memory"};
}

}  // namespace korb
