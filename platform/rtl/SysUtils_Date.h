// Text to dates where a text's kind is being guessed (apart from SysUtils.h, which nearly every
// unit includes).
#pragma once

#include <optional>
#include <string_view>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

// A date of day and month alone ("1.5" in a day-first locale with '.' between them) reads as a
// day of the current year; where a text's kind is being guessed, that is refused, since such a
// text is as likely a number written with a point.
enum class TDayMonthDates { ThisYear, Refused };
std::optional<TDateTime> TryStrToDateTime(std::string_view text, const FormatSettings& fs,
                                          TDayMonthDates dayMonth);

}  // namespace korb
