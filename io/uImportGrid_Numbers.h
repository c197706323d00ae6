// The one reading of an import cell as its column's type: the type detection, the validation, the
// data overview and the fill all ask readCell, so that what one of them takes for a number the
// others take for the same number. (Inline: the validation reads every cell through it.)
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/StatData.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtils_Date.h"

namespace korb::importgrid {

// What a cell reads as for its column's type.
enum class TCellRead : uint8_t {
    Value,     // a value of the type (the number in `value`; a Boolean 1 or 0)
    Missing,   // empty, or a missing mark in a number or date column: stored blank
    Refused,   // no value of the type: the import stops at it
};

// How the cells of a grid are read: its number settings (TImportGrid::NumberSettings), with the
// thousands separator only where it is no delimiter, and its date settings.
struct TCellReader {
    FormatSettings numbers;
    FormatSettings dates;
    char thousands = '\0';  // '\0': none taken
    // Day and month without a year, as the validation takes them (this year) or the detection
    // (refused: under '.' as date separator "1.5" is a number far more often).
    TDayMonthDates dayMonth = TDayMonthDates::ThisYear;
};

inline bool isMissingMark(std::string_view text) {
    // Read for every number cell: the length first.
    const auto upper = [&](size_t i) { return static_cast<char>(text[i] & ~0x20); };  // ASCII letters
    switch (text.size()) {
    case 2: return upper(0) == 'N' && upper(1) == 'A';
    case 3: return upper(0) == 'N' && upper(1) == 'A' && upper(2) == 'N';
    case 4: return text[0] == '#' && upper(1) == 'N' && text[2] == '/' && upper(3) == 'A';
    default: return false;
    }
}

inline std::string_view trimmedBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The text of a number without its thousands separators, into `out`, when every one of them
// stands between groups of three digits of the whole part: [sign]d{1,3}(Sd{3})+ with no leading
// zero, then the decimal part. A separator anywhere else ("3.25" under a decimal comma, or
// "000879.17") makes the text no number: dropping it would read 325 or 87917. True when the text
// holds no separator (`out` is then not touched) or a valid grouping.
inline bool ungrouped(std::string_view s, char thousands, char decimal, std::string& out, bool& grouped) {
    grouped = false;
    if (thousands == '\0' || s.find(thousands) == std::string_view::npos) return true;
    size_t i = s.size() > 0 && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    const size_t begin = i;
    size_t lead = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++lead;
    if (lead == 0 || lead > 3 || s[begin] == '0') return false;
    out.assign(s.substr(0, i));
    while (i < s.size() && s[i] == thousands) {
        if (s.size() - i < 4) return false;
        for (size_t k = 1; k <= 3; ++k)
            if (s[i + k] < '0' || s[i + k] > '9') return false;
        out.append(s.substr(i + 1, 3));
        i += 4;
    }
    // What follows the whole part: nothing, or the decimal separator and digits only.
    if (i < s.size()) {
        if (s[i] != decimal) return false;
        for (size_t k = i + 1; k < s.size(); ++k)
            if (s[k] < '0' || s[k] > '9') return false;
        out.append(s.substr(i));
    }
    grouped = true;
    return true;
}

// An Integer cell: [sign]digits in decimal (a "$12" is no hexadecimal 18 here), grouped as
// ungrouped allows, within the field's range less its blank marker 2147483647 (stored, it would
// read back as a missing value).
inline std::optional<int32_t> cellInteger(std::string_view text, char thousands, char decimal) {
    std::string_view s = trimmedBlanks(text);
    std::string plain;
    bool grouped;
    if (!ungrouped(s, thousands, decimal, plain, grouped)) return std::nullopt;
    if (grouped) s = plain;
    size_t i = s.size() > 0 && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    const bool negative = i == 1 && s[0] == '-';
    if (i >= s.size() || s.size() - i > 10 + 9) return std::nullopt;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        const unsigned d = static_cast<unsigned>(static_cast<uint8_t>(s[i])) - '0';
        if (d > 9) return std::nullopt;
        v = v * 10 + d;
        if (v > int64_t(1) << 32) return std::nullopt;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v >= std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(v);
}

// A Float cell: the run time's reading with the cells' decimal separator, grouped as ungrouped
// allows (a grouped number has no exponent). The common shapes, [-]digits[separator digits]
// whose digits make an integer below 2^53 with at most 22 fraction digits, are read here at
// once: that integer and the power of ten are exact doubles, so their quotient is the correctly
// rounded value the run time gives, bit for bit.
inline bool cellFloat(std::string_view text, const FormatSettings& fs, char thousands, double& out) {
    static constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::string plain;
    bool grouped;
    std::string_view s = text;
    if (!ungrouped(trimmedBlanks(text), thousands, fs.decimalSeparator, plain, grouped)) return false;
    if (grouped) s = plain;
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

// A Date cell's day number: the run time's date-and-time conversion (ISO dates in every locale),
// and only a day a DateTime field can store, so a cell that passes is never stored blank.
inline std::optional<double> cellDate(std::string_view s, const FormatSettings& fs,
                                      TDayMonthDates dayMonth = TDayMonthDates::ThisYear) {
    const std::optional<TDateTime> d = TryStrToDateTime(s, fs, dayMonth);
    if (!d || !TryDateTimeToTimeStampMs(*d)) return std::nullopt;
    return *d;
}

// A Boolean cell: True or False without regard to case (blanks around them aside).
inline std::optional<bool> cellBoolean(std::string_view text) {
    const std::string_view s = trimmedBlanks(text);
    if (s.size() == 4 && SameText(s, "TRUE")) return true;
    if (s.size() == 5 && SameText(s, "FALSE")) return false;
    return std::nullopt;
}

// The one answer to "what does this cell hold as a value of that type". Empty cells and missing
// marks are missing in number and date columns; a Boolean field has no blank, so there they are
// refused (the validation says why); in a text column every cell is its text.
inline TCellRead readCell(TFieldType type, std::string_view text, const TCellReader& r, double& value) {
    const bool number = type == ftInteger || type == ftFloat || type == ftDateTime;
    if (text.empty() || (number && isMissingMark(text))) return type == ftBoolean ? TCellRead::Refused : TCellRead::Missing;
    switch (type) {
    case ftInteger:
        if (const auto v = cellInteger(text, r.thousands, r.numbers.decimalSeparator)) {
            value = *v;
            return TCellRead::Value;
        }
        return TCellRead::Refused;
    case ftFloat: return cellFloat(text, r.numbers, r.thousands, value) ? TCellRead::Value : TCellRead::Refused;
    case ftDateTime:
        if (const auto d = cellDate(text, r.dates, r.dayMonth)) {
            value = *d;
            return TCellRead::Value;
        }
        return TCellRead::Refused;
    case ftBoolean:
        if (const auto b = cellBoolean(text)) {
            value = *b ? 1 : 0;
            return TCellRead::Value;
        }
        return TCellRead::Refused;
    default: return TCellRead::Value;
    }
}

}  // namespace korb::importgrid
