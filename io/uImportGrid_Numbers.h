// Number cells of the import grid read as the run time reads them, the common shapes at once.
// (Inline: the validation reads every number cell through them.) Date cells too, with the one
// conversion the detection, the validation and the fill share.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtils_Date.h"

namespace korb::importgrid {

// Cells as the run time reads them, with the common shapes read here at once: a plain decimal
// Integer of up to nine digits, and a Float of [-]digits[separator digits] whose digits make an
// integer below 2^53 and whose fraction has at most 22 digits. That integer and the power of ten
// are exact doubles, so their quotient is the correctly rounded value the run time's conversion
// gives, bit for bit. Every other text goes to the run time.
inline std::optional<int32_t> cellInteger(std::string_view s) {
    const size_t n = s.size();
    const size_t i = n > 0 && s[0] == '-' ? 1 : 0;
    if (n > i && n - i <= 9) {
        int32_t v = 0;
        size_t j = i;
        for (; j < n; ++j) {
            const unsigned d = static_cast<unsigned>(static_cast<uint8_t>(s[j])) - '0';
            if (d > 9) break;
            v = v * 10 + static_cast<int32_t>(d);
        }
        if (j == n) return i ? -v : v;
    }
    return TryStrToInt(s);
}

// The value goes straight to `out` (true), or the text is refused (false).
inline bool cellFloat(std::string_view s, const FormatSettings& fs, double& out) {
    static constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const size_t n = s.size();
    size_t i = n > 0 && s[0] == '-' ? 1 : 0;
    const bool negative = i == 1;
    auto digit = [&s](size_t k) { return static_cast<unsigned>(static_cast<uint8_t>(s[k])) - '0'; };
    uint64_t m = 0;
    size_t digits = 0, fraction = 0;
    for (; i < n && digit(i) <= 9; ++i, ++digits) m = m * 10 + digit(i);
    if (i < n && s[i] == fs.decimalSeparator) {
        ++i;
        for (; i < n && digit(i) <= 9; ++i, ++fraction) m = m * 10 + digit(i);
        digits += fraction;
    }
    if (i == n && digits > 0 && digits <= 19 && fraction <= 22 && m <= (uint64_t(1) << 53)) {
        const double v = static_cast<double>(m) / kPow10[fraction];
        out = negative ? -v : v;
        return true;
    }
    const std::optional<double> v = TryStrToFloat(s, fs);
    if (v) out = *v;
    return v.has_value();
}

// A Date cell's day number, as the type detection, the validation and the fill all read it: the
// run time's date-and-time conversion (ISO dates in every locale), and only a day a DateTime
// field can store, so a cell that passes is never stored blank. The detection refuses a day and
// month without a year (`dayMonth`): under '.' as date separator "1.5" is a number far more often.
inline std::optional<double> cellDate(std::string_view s, const FormatSettings& fs,
                                      TDayMonthDates dayMonth = TDayMonthDates::ThisYear) {
    const std::optional<TDateTime> d = TryStrToDateTime(s, fs, dayMonth);
    if (!d || !TryDateTimeToTimeStampMs(*d)) return std::nullopt;
    return *d;
}

}  // namespace korb::importgrid
