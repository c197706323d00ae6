// Number and date formatting and the lenient text conversions, with the original run time's
// rules rather than printf's: 15 significant digits, exponents like "1E15" and "1E-7", and the
// decimal text rounded half up (Format("%.2f", 0.125) is "0.13"). All take explicit settings.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

namespace korb {

// One argument of Format ("array of const").
class FormatArg {
public:
    FormatArg(int v) : v_(int64_t(v)) {}
    FormatArg(long v) : v_(int64_t(v)) {}
    FormatArg(long long v) : v_(int64_t(v)) {}
    FormatArg(unsigned v) : v_(int64_t(v)) {}
    // Sizes and counts; a value beyond the int64 range shows as its two's complement.
    FormatArg(unsigned long v) : v_(int64_t(v)) {}
    FormatArg(unsigned long long v) : v_(int64_t(v)) {}
    FormatArg(double v) : v_(v) {}
    FormatArg(long double v) : v_(double(v)) {}
    FormatArg(const char* v) : v_(v ? std::string_view(v) : std::string_view()) {}
    FormatArg(std::string_view v) : v_(v) {}
    FormatArg(const std::string& v) : v_(std::string_view(v)) {}
    const std::variant<int64_t, double, std::string_view>& value() const { return v_; }

private:
    std::variant<int64_t, double, std::string_view> v_;
};

// Format with %d %u %s %f %g %n %e %x %m, "%%", index ("%0:s"), "-" justification, width and
// precision ("*" takes them from the arguments). An argument of the wrong kind or a missing one
// raises EConvertError("Format '%s' invalid or incompatible with argument"); an integer is
// accepted where a float is asked for. A string argument is viewed, not copied: it must live
// until Format returns.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args,
                   const FormatSettings& fs);

// A value as the conversion errors name it: in single quotes, as typed.
std::string QuotedValue(std::string_view text);

enum class FloatFormat { General, Exponent, Fixed, Number, Currency };

// FloatToStr: general format with 15 significant digits.
std::string FloatToStr(double value, const FormatSettings& fs);
std::string FloatToStr(long double value, const FormatSettings& fs);
// FloatToStr's text written into `buffer`, which has room for kFloatTextBufferSize bytes (the
// text is at most 22 of them); returns its length. For writers of many numbers.
constexpr size_t kFloatTextBufferSize = 48;
size_t FloatToStrBuffer(char* buffer, double value, const FormatSettings& fs);
std::string FloatToStrF(double value, FloatFormat format, int precision, int digits,
                        const FormatSettings& fs);
// FormatFloat with a pattern ("0.00", "#,##0.###", "0.00E+00", sections by ';').
std::string FormatFloat(std::string_view pattern, double value, const FormatSettings& fs);
std::string IntToStr(int64_t value);

// FormatDateTime with the run time's specifiers (c d dd ddd dddd ddddd dddddd m mm mmm mmmm
// yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / : 'quoted' "quoted").
std::string FormatDateTime(std::string_view format, TDateTime dt, const FormatSettings& fs);
// The format with every run of year letters (y, Y) made "yyyy": dates written by it read back
// into the same century.
std::string FourDigitYearFormat(std::string_view format);
std::string DateToStr(TDateTime dt, const FormatSettings& fs);
std::string TimeToStr(TDateTime dt, const FormatSettings& fs);
std::string DateTimeToStr(TDateTime dt, const FormatSettings& fs);

// Lenient conversions: surrounding blanks are allowed; the decimal separator is the settings'.
std::optional<double> TryStrToFloat(std::string_view text, const FormatSettings& fs);
std::optional<int64_t> TryStrToInt64(std::string_view text);  // also "$1F" hexadecimal
std::optional<int32_t> TryStrToInt(std::string_view text);
// Raise EConvertError with the run time's texts ("'%s' is not a valid floating point value",
// "'%s' is not a valid integer value", "'%s' is not a valid date", "'%s' is not a valid time",
// "'%s' is not a valid date and time").
double StrToFloat(std::string_view text, const FormatSettings& fs);
int32_t StrToInt(std::string_view text);
// Dates follow the settings' short date order and separator; the ISO 8601 forms "2024-01-31" and
// "2024-01-31 13:45:00" (or "2024-01-31T13:45:00.250") are dates in every locale as well.
std::optional<TDateTime> TryStrToDate(std::string_view text, const FormatSettings& fs);
std::optional<TDateTime> TryStrToTime(std::string_view text, const FormatSettings& fs);
std::optional<TDateTime> TryStrToDateTime(std::string_view text, const FormatSettings& fs);
TDateTime StrToDate(std::string_view text, const FormatSettings& fs);
TDateTime StrToDateTime(std::string_view text, const FormatSettings& fs);

// Text helpers on Windows-1252 bytes (ASCII case rules, as the run time's UpperCase).
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// AnsiUpperCase / AnsiLowerCase also fold the Windows-1252 letters beyond ASCII.
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);  // ASCII case-insensitive
int CompareText(std::string_view a, std::string_view b);
std::string Trim(std::string_view s);  // drops control characters and blanks at both ends
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

}  // namespace korb
