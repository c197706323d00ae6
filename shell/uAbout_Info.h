// The About box's system lines, from the kernel's /proc/meminfo.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/FormatSettings.h"

namespace korb {

// Three lines: "<load>% memory in use", "<total MB> MBytes of Total Physical Memory",
// "<available MB> MBytes of Available Physical Memory" (two decimals, the user's separator).
// The load is the used share of the total, rounded; empty when MemTotal is missing.
std::vector<std::string> MemoryInfoLines(std::string_view meminfo, const FormatSettings& fs);

}  // namespace korb
