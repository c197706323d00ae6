// The texts of a variable parameter (mean, standard deviation, specification limits): a value
// that is not set (1.7e308, or anything from 1.7e307 up) is the empty text and back.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/FormatSettings.h"

namespace korb {

inline constexpr double kVarParamUnset = 1.7e308;

// The general decimal text (15 significant digits, the settings' decimal separator), or "" for a
// value that is not below 1.7e307.
std::string ValueToText(double value, const FormatSettings& fs);
// "" gives the not-set value; any other text is read as a decimal number with the settings'
// separator, and a text that is no number raises the run time's conversion error.
double TextToValue(std::string_view text, const FormatSettings& fs);

}  // namespace korb
