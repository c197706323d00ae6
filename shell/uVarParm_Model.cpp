#include "shell/uVarParm_Model.h"

#include "platform/rtl/SysUtils.h"

namespace korb {

std::string ValueToText(double value, const FormatSettings& fs) {
    return value < 1.7e307 ? FloatToStr(value, fs) : std::string();
}

double TextToValue(std::string_view text, const FormatSettings& fs) {
    return text.empty() ? kVarParamUnset : StrToFloat(text, fs);
}

}  // namespace korb
