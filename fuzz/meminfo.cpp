// The About box's reader of the kernel's memory table: any bytes give three lines or none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/uAbout_Info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto lines = korb::MemoryInfoLines(
        std::string_view(reinterpret_cast<const char*>(data), size), korb::FormatSettings::english());
    if (!lines.empty() && lines.size() != 3) __builtin_trap();
    return 0;
}
