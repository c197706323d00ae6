// Number cells of the import grid read as the run time reads them, the common shapes at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/rtl/FormatSettings.h"

namespace korb::importgrid {

// A plain decimal Integer of up to nine digits is read here, any other text by TryStrToInt.
std::optional<int32_t> cellInteger(std::string_view s);
// A Float of [-]digits[separator digits] whose digits make an integer below 2^53 and whose
// fraction has at most 22 digits is read here, bit for bit as TryStrToFloat reads it; any other
// text by TryStrToFloat. The value goes straight to `out` (true), or the text is refused (false).
bool cellFloat(std::string_view s, const FormatSettings& fs, double& out);

}  // namespace korb::importgrid
