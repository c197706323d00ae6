// Format, the integer and float text conversions and the text helpers.
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils_Decimal.h"

namespace korb {

namespace {
// Created on the first call, this one object is what both RunFormatSettings reads and
// SetRunFormatSettings overwrites.
FormatSettings& runSettings() {
    static FormatSettings settings;
    return settings;
}
}  // namespace

// A caller gets a reference, not a copy, so a later SetRunFormatSettings changes what an earlier
// caller sees through it.
const FormatSettings& RunFormatSettings() { return runSettings(); }
void SetRunFormatSettings(const FormatSettings& fs) { runSettings() = fs; }

// ---- Format -----------------------------------------------------------------------------------

namespace {

// Widths and precisions beyond this are refused rather than allocated.
constexpr int64_t kMaxFormatWidth = 100000;

// Digits come out least significant first and are reversed at the end; the do-while makes zero
// give "0". For 255 in base 16: 255 % 16 is 15 ("F"), v becomes 15, again "F", v becomes 0, giving
// "FF". The table covers bases up to 16 only.
std::string unsignedText(uint64_t v, int base) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s += kDigits[v % uint64_t(base)];
        v /= uint64_t(base);
    } while (v);
    std::reverse(s.begin(), s.end());
    return s;
}

// "%u" and "%x" show a negative integer as its two's complement: 32 bits when it fits an
// Integer, 64 bits otherwise.
uint64_t asUnsigned(int64_t v) {
    // For example -1 becomes 4294967295 (32 bits), while -2147483649, below the Integer range,
    // keeps all 64 bits of its two's complement.
    if (v < 0 && v >= std::numeric_limits<int32_t>::min()) return uint64_t(uint32_t(int32_t(v)));
    return uint64_t(v);
}

}  // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args,
                   const FormatSettings& fs) {
    // The arguments are copied into a vector so that an index specifier can jump back and forth
    // among them.
    const std::vector<FormatArg> arg(args);
    auto invalid = [&]() -> EConvertError {
        return EConvertError("Format '" + std::string(format) +
                             "' invalid or incompatible with argument");
    };
    // An index specifier resets this, and later specifiers go on from the chosen argument: with
    // "%1:d %d" the second takes argument 2.
    size_t next = 0;  // the argument the next specifier takes
    auto takeArg = [&]() -> const FormatArg& {
        if (next >= arg.size()) throw invalid();
        return arg[next++];
    };
    const size_t n = format.size();
    std::string out;
    size_t i = 0;
    // A number or "*" (taken from the arguments); -1 when there is none.
    auto readNumber = [&]() -> int64_t {
        // A "*" consumes an argument of its own, before the one the specifier formats, and it must
        // be an integer.
        if (i < n && format[i] == '*') {
            ++i;
            const auto* v = std::get_if<int64_t>(&takeArg().value());
            if (!v) throw invalid();
            if (*v > kMaxFormatWidth) throw invalid();
            return *v;
        }
        if (i >= n || format[i] < '0' || format[i] > '9') return -1;
        int64_t value = 0;
        while (i < n && format[i] >= '0' && format[i] <= '9') {
            value = value * 10 + (format[i++] - '0');
            // Checking after each digit keeps the value at most 100000 plus one digit, so the
            // accumulation can never overflow.
            if (value > kMaxFormatWidth) throw invalid();
        }
        return value;
    };
    while (i < n) {
        const char c = format[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        // A "%" ending the format has no type letter and is refused.
        if (i >= n) throw invalid();
        if (format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // "%" [index ":"] ["-"] [width] ["." precision] type
        int64_t number = readNumber();
        // The number before ":" is an argument index, not a width, so it is dropped and the width
        // is read afresh: "%1:5d" takes argument 1 with width 5.
        if (i < n && format[i] == ':') {
            ++i;
            if (number < 0) throw invalid();
            next = size_t(number);
            number = -1;
        }
        bool left = false;
        // "-" is only looked for when no number has been read yet, so "%5-d" leaves "-" as the
        // type letter and is refused.
        if (number < 0 && i < n && format[i] == '-') {
            left = true;
            ++i;
        }
        int64_t width = number >= 0 ? number : readNumber();
        int64_t precision = -1;
        if (i < n && format[i] == '.') {
            ++i;
            precision = readNumber();
            // A "." with no digits after it means precision 0, so "%.s" shows no text.
            if (precision < 0) precision = 0;
        }
        if (i >= n) throw invalid();
        // Setting bit 0x20 turns "D" into "d"; it also changes non-letters, which then fall to the
        // default case and are refused.
        const char type = char(format[i++] | 0x20);  // the type letter in any case
        const auto& value = takeArg().value();
        const auto* integer = std::get_if<int64_t>(&value);
        const auto* real = std::get_if<double>(&value);
        const auto* text = std::get_if<std::string_view>(&value);
        // An integer argument is taken for a float specifier: only the reverse is refused.
        const double asReal = real ? *real : integer ? double(*integer) : 0.0;
        std::string item;
        switch (type) {
            case 'd':
            case 'u':
            case 'x': {
                if (!integer) throw invalid();
                std::string digits;
                bool negative = false;
                if (type == 'd') {
                    negative = *integer < 0;
                    // Negating in unsigned arithmetic gives the magnitude even of the most
                    // negative int64: -9223372036854775808 yields 9223372036854775808.
                    digits = unsignedText(negative ? 0 - uint64_t(*integer) : uint64_t(*integer), 10);
                } else {
                    digits = unsignedText(asUnsigned(*integer), type == 'x' ? 16 : 10);
                }
                // Precision pads the digits with zeros after the sign is taken off, so "%.4d" of
                // -7 gives "-0007".
                if (precision > int64_t(digits.size())) digits.insert(0, size_t(precision) - digits.size(), '0');
                item = (negative ? "-" : "") + digits;
                break;
            }
            case 'e':
                if (text) throw invalid();
                // Without a precision 15 digits are asked for; unlike the fixed, general and
                // currency cases, the precision here is not capped at 18.
                item = detail::formatExponent(asReal, precision < 0 ? 15 : int(precision), 3, fs);
                break;
            case 'f':
            case 'n':
                if (text) throw invalid();
                // "f" and "n" share this call and differ only in the flag passed; the default is 2
                // decimals, and larger precisions are capped at 18.
                item = detail::formatFixed(asReal, 18, precision < 0 ? 2 : int(std::min<int64_t>(precision, 18)),
                                           type == 'n', fs);
                break;
            case 'g':
                if (text) throw invalid();
                item = detail::formatGeneral(asReal, precision < 0 ? 15 : int(std::min<int64_t>(precision, 18)), 0, fs);
                break;
            case 'm':
                if (text) throw invalid();
                // Without a precision the number of decimals comes from the settings'
                // currencyDecimals.
                item = detail::formatCurrency(
                    asReal, 18, precision < 0 ? fs.currencyDecimals : int(std::min<int64_t>(precision, 18)), fs);
                break;
            case 's':
                if (!text) throw invalid();
                // Precision cuts the text: "%.3s" of "abcdef" gives "abc".
                item = std::string(precision >= 0 ? text->substr(0, size_t(precision)) : *text);
                break;
            default:
                throw invalid();
        }
        // Width only pads with spaces, on the right for "-"; an item longer than the width is
        // never cut.
        if (width > int64_t(item.size())) {
            const std::string pad(size_t(width) - item.size(), ' ');
            item = left ? item + pad : pad + item;
        }
        out += item;
    }
    return out;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

// ---- Text to numbers --------------------------------------------------------------------------

namespace {

// Only the space character is removed here, unlike isTrimmed below, which removes every byte up to
// the space.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The power of ten of the leading digit, plus one, of a number written as
// [-]digits[.digits][e[sign]digits] (1.5 gives 1, 0.05 gives -1), saturated; 0 for zero.
int64_t decimalMagnitude(std::string_view number) {
    // The text is never empty here: TryStrToFloat only calls this after reading at least one
    // mantissa digit.
    size_t i = number[0] == '-' ? 1 : 0;
    int64_t integerDigits = 0, leadingFractionZeros = 0;
    bool nonzeroInteger = false, nonzeroFraction = false, afterPoint = false;
    for (; i < number.size() && number[i] != 'e'; ++i) {
        const char c = number[i];
        if (c == '.') {
            afterPoint = true;
        } else if (!afterPoint) {
            // Leading zeros of the integer part are not counted, so "007" counts 1 digit.
            if (nonzeroInteger || c != '0') nonzeroInteger = true, ++integerDigits;
        } else if (!nonzeroFraction) {
            if (c == '0')
                ++leadingFractionZeros;
            else
                nonzeroFraction = true;
        }
    }
    // A mantissa of only zeros, such as "0.000e99", gives 0 whatever its exponent.
    if (!nonzeroInteger && !nonzeroFraction) return 0;
    int64_t exponent = 0;
    bool negative = false;
    if (i < number.size()) {
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
        for (; i < number.size(); ++i)
            exponent = std::min<int64_t>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
    }
    // Tracing "1e400": one integer digit plus 400 gives 401; "1e-400" gives 1 - 400 = -399.
    return (nonzeroInteger ? integerDigits : -leadingFractionZeros) + (negative ? -exponent : exponent);
}

}  // namespace

std::optional<double> TryStrToFloat(std::string_view text, const FormatSettings& fs) {
    // [sign] digits [separator digits] [E [sign] digits], at least one mantissa digit; the
    // settings' decimal separator is the only one accepted and thousands separators are not.
    const std::string_view s = trimBlanks(text);
    size_t i = 0;
    const size_t n = s.size();
    std::string normal;  // the same number in the form from_chars reads
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        // A "+" is dropped because from_chars does not accept a leading plus sign.
        if (s[i] == '-') normal += '-';
        ++i;
    }
    size_t mantissaDigits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') normal += s[i++], ++mantissaDigits;
    // With "," as the separator "1,5" reads as 1.5, while "1.5" stops at the "." and fails the end
    // check below.
    if (i < n && s[i] == fs.decimalSeparator) {
        normal += '.';
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') normal += s[i++], ++mantissaDigits;
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        normal += 'e';
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) normal += s[i++];
        size_t exponentDigits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') normal += s[i++], ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    // Anything left over, such as a thousands separator or a letter, makes the whole text no
    // number.
    if (i != n) return std::nullopt;
    double value = 0;
    const auto r = std::from_chars(normal.data(), normal.data() + normal.size(), value,
                                   std::chars_format::general);
    // Out of range covers both underflow and overflow, so decimalMagnitude tells them apart:
    // "1e-400" (magnitude -399) gives a zero keeping its sign, "1e400" (401) gives no value.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small gives zero; too large is no number the program can hold.
        if (decimalMagnitude(normal) > 0) return std::nullopt;
        return normal[0] == '-' ? -0.0 : 0.0;
    }
    if (r.ec != std::errc() || r.ptr != normal.data() + normal.size()) return std::nullopt;
    return value;
}

std::optional<int64_t> TryStrToInt64(std::string_view text) {
    const std::string_view s = trimBlanks(text);
    size_t i = 0;
    bool negative = false;
    // The sign comes before any hexadecimal prefix: "-$10" gives -16.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Hexadecimal: "$1F", "0x1F" or "x1F"; it fills all 64 bits (so "$FFFFFFFFFFFFFFFF" is -1).
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    }
    // A text that is empty, only a sign or only a prefix, such as "$", has no digits and is
    // refused.
    if (i >= s.size()) return std::nullopt;
    uint64_t magnitude = 0;
    // A decimal negative may reach one beyond INT64_MAX so that "-9223372036854775808" is
    // accepted; hexadecimal may use all 64 bits.
    const uint64_t limit = base == 16 ? std::numeric_limits<uint64_t>::max()
                                      : uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            digit = (c | 0x20) - 'a' + 10;
        else
            return std::nullopt;
        // magnitude * base + digit stays within limit exactly when magnitude is at most (limit -
        // digit) / base, so the product is never formed when it would overflow.
        if (magnitude > (limit - uint64_t(digit)) / uint64_t(base)) return std::nullopt;
        magnitude = magnitude * uint64_t(base) + uint64_t(digit);
    }
    const int64_t value = int64_t(magnitude);  // two's complement for hexadecimal
    // Negation happens in unsigned arithmetic, so the magnitude 9223372036854775808 becomes
    // INT64_MIN without signed overflow.
    return negative ? int64_t(0 - magnitude) : value;
}

std::optional<int32_t> TryStrToInt(std::string_view text) {
    const std::string_view s = trimBlanks(text);
    const auto v = TryStrToInt64(s);
    if (!v) return std::nullopt;
    // Since TryStrToInt64 accepted the text, any "$", "x" or "X" in it can only be the hexadecimal
    // prefix.
    const bool hex = s.find_first_of("$xX") != std::string_view::npos;
    // A hexadecimal Integer holds 32 bits: "$FFFFFFFF" is -1.
    if (hex && *v >= 0 && *v <= int64_t(std::numeric_limits<uint32_t>::max())) return int32_t(uint32_t(*v));
    if (*v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(*v);
}

std::string QuotedValue(std::string_view text) { return "'" + std::string(text) + "'"; }

double StrToFloat(std::string_view text, const FormatSettings& fs) {
    if (auto v = TryStrToFloat(text, fs)) return *v;
    throw EConvertError(QuotedValue(text) + " is not a valid floating point value");
}

int32_t StrToInt(std::string_view text) {
    if (auto v = TryStrToInt(text)) return *v;
    throw EConvertError(QuotedValue(text) + " is not a valid integer value");
}

// ---- Text helpers -----------------------------------------------------------------------------

namespace {

// Only ASCII letters change; bytes from 0x80 up pass through as they are.
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Windows-1252 letters beyond ASCII: the Latin-1 pairs 0xC0..0xDE / 0xE0..0xFE (not the
// multiplication and division signs), and Š Œ Ž Ÿ with their small forms.
uint8_t ansiUpper(uint8_t c) {
    if (c >= 'a' && c <= 'z') return uint8_t(c - 32);
    // Latin-1 capitals and small letters lie 32 apart, as in ASCII; the letters in the switch
    // below do not, so they are mapped one by one.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return uint8_t(c - 32);
    switch (c) {
        case 0x9A: return 0x8A;
        case 0x9C: return 0x8C;
        case 0x9E: return 0x8E;
        case 0xFF: return 0x9F;
        default: return c;
    }
}
uint8_t ansiLower(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return uint8_t(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return uint8_t(c + 32);
    switch (c) {
        case 0x8A: return 0x9A;
        case 0x8C: return 0x9C;
        case 0x8E: return 0x9E;
        case 0x9F: return 0xFF;
        default: return c;
    }
}

// The test is on the unsigned byte, so tab, newline and NUL are trimmed but bytes from 0x80 up are
// not.
bool isTrimmed(char c) { return uint8_t(c) <= ' '; }

}  // namespace

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = asciiUpper(c);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = asciiLower(c);
    return r;
}

std::string AnsiUpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = char(ansiUpper(uint8_t(c)));
    return r;
}

std::string AnsiLowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = char(ansiLower(uint8_t(c)));
    return r;
}

int CompareText(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Bytes are compared as unsigned after ASCII upper-casing; only the sign of the result is
        // meaningful, not its size.
        const int d = int(uint8_t(asciiUpper(a[i]))) - int(uint8_t(asciiUpper(b[i])));
        if (d != 0) return d;
    }
    // When one text is a prefix of the other, the shorter one sorts first: "ab" before "abc".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool SameText(std::string_view a, std::string_view b) {
    // Comparing sizes first avoids the byte loop for texts of different lengths.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

// Every byte up to the space is removed at both ends, control characters included.
std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isTrimmed(s[i])) ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && isTrimmed(s[n - 1])) --n;
    return std::string(s.substr(0, n));
}

}  // namespace korb
