// Floating-point text: FloatToStr, FloatToStrF, FormatFloat and the digit rounding under them.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtils_Decimal.h"

namespace korb {
namespace detail {

namespace {

constexpr int kMaxPrecision = 18;  // the digits that extended precision carries

std::string zeros(int n) { return std::string(size_t(std::max(n, 0)), '0'); }

std::string exponentText(int e, bool plusSign, int minDigits) {
    std::string s;
    if (e < 0) {
        s += '-';
        e = -e;
    } else if (plusSign) {
        s += '+';
    }
    const std::string digits = std::to_string(e);
    s += zeros(minDigits - int(digits.size())) + digits;
    return s;
}

}  // namespace

DecimalDigits toDecimal(long double value, int precision, int decimals) {
    DecimalDigits d;
    if (std::isnan(value)) {
        d.kind = DecimalDigits::Kind::NaN;
        return d;
    }
    if (std::isinf(value)) {
        d.kind = value > 0 ? DecimalDigits::Kind::PosInf : DecimalDigits::Kind::NegInf;
        return d;
    }
    if (value == 0) return d;
    precision = std::clamp(precision, 1, kMaxPrecision);

    // 18 significant digits, correctly rounded from the exact binary value. Most values are
    // doubles, which to_chars converts several times faster than printf does.
    char buf[64];
    const long double magnitude = std::fabs(value);
    const double asDouble = double(magnitude);
    if (static_cast<long double>(asDouble) == magnitude) {
        const auto r = std::to_chars(buf, buf + sizeof buf - 1, asDouble, std::chars_format::scientific, 17);
        *r.ptr = '\0';
    } else {
        std::snprintf(buf, sizeof buf, "%.17Le", magnitude);
    }
    std::string digits;
    digits += buf[0];
    digits.append(buf + 2, 17);
    int exponent = std::atoi(std::strchr(buf, 'e') + 1) + 1;

    // Round the digit text half up at the last digit kept.
    const long keep = std::min<long>(precision, long(exponent) + decimals);
    if (keep < 0) return d;  // nothing survives: zero
    if (keep < long(digits.size())) {
        const bool up = digits[size_t(keep)] >= '5';
        digits.resize(size_t(keep));
        if (up) {
            long i = keep - 1;
            while (i >= 0 && digits[size_t(i)] == '9') digits[size_t(i--)] = '0';
            if (i < 0) {
                digits.insert(digits.begin(), '1');
                ++exponent;
            } else {
                ++digits[size_t(i)];
            }
        }
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty()) return d;
    d.negative = value < 0;
    d.exponent = exponent;
    d.digits = std::move(digits);
    return d;
}

std::string specialText(const DecimalDigits& d) {
    switch (d.kind) {
        case DecimalDigits::Kind::NaN: return "NAN";
        case DecimalDigits::Kind::PosInf: return "INF";
        case DecimalDigits::Kind::NegInf: return "-INF";
        default: return std::string();
    }
}

std::string integerPart(const DecimalDigits& d) {
    if (d.isZero() || d.exponent <= 0) return std::string();
    const int len = int(d.digits.size());
    return d.digits.substr(0, size_t(std::min(len, d.exponent))) + zeros(d.exponent - len);
}

void appendFractionDigits(std::string& out, const DecimalDigits& d, int count) {
    for (int i = 0; i < count; ++i) {
        const int pos = d.exponent + i;
        out += (!d.isZero() && pos >= 0 && pos < int(d.digits.size())) ? d.digits[size_t(pos)] : '0';
    }
}

std::string groupThousands(const std::string& integerDigits, char separator) {
    std::string out;
    const size_t n = integerDigits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += separator;
        out += integerDigits[i];
    }
    return out;
}

std::string formatGeneral(long double value, int precision, int exponentDigits,
                          const FormatSettings& fs) {
    precision = std::clamp(precision, 1, kMaxPrecision);
    const DecimalDigits d = toDecimal(value, precision);
    if (d.kind != DecimalDigits::Kind::Finite) return specialText(d);
    if (d.isZero()) return "0";
    std::string s = d.negative ? "-" : "";
    const int len = int(d.digits.size());
    if (d.exponent > precision || d.exponent < -3) {
        s += d.digits[0];
        if (len > 1) s += fs.decimalSeparator + d.digits.substr(1);
        s += 'E' + exponentText(d.exponent - 1, false, std::clamp(exponentDigits, 0, 4));
    } else if (d.exponent <= 0) {
        s += '0';
        s += fs.decimalSeparator + zeros(-d.exponent) + d.digits;
    } else {
        s += integerPart(d);
        if (len > d.exponent) s += fs.decimalSeparator + d.digits.substr(size_t(d.exponent));
    }
    return s;
}

std::string formatExponent(long double value, int precision, int exponentDigits,
                           const FormatSettings& fs) {
    precision = std::clamp(precision, 1, kMaxPrecision);
    const DecimalDigits d = toDecimal(value, precision);
    if (d.kind != DecimalDigits::Kind::Finite) return specialText(d);
    const std::string digits = d.digits + zeros(precision - int(d.digits.size()));
    std::string s = d.negative ? "-" : "";
    s += digits[0];
    if (precision > 1) s += fs.decimalSeparator + digits.substr(1);
    s += 'E' + exponentText(d.isZero() ? 0 : d.exponent - 1, true, std::clamp(exponentDigits, 0, 4));
    return s;
}

namespace {

// The unsigned fixed text of already rounded digits: integer part (grouped or not), then
// exactly `decimals` digits after the separator.
std::string fixedText(const DecimalDigits& d, int decimals, bool thousands, const FormatSettings& fs) {
    std::string integer = integerPart(d);
    if (integer.empty()) integer = "0";
    std::string s = thousands ? groupThousands(integer, fs.thousandSeparator) : integer;
    if (decimals > 0) {
        s += fs.decimalSeparator;
        appendFractionDigits(s, d, decimals);
    }
    return s;
}

}  // namespace

std::string formatFixed(long double value, int precision, int decimals, bool thousands,
                        const FormatSettings& fs) {
    precision = std::clamp(precision, 1, kMaxPrecision);
    decimals = std::clamp(decimals, 0, kMaxPrecision);
    const DecimalDigits d = toDecimal(value, precision, decimals);
    if (d.kind != DecimalDigits::Kind::Finite) return specialText(d);
    if (d.exponent > precision) return formatGeneral(value, precision, 0, fs);
    return (d.negative ? "-" : "") + fixedText(d, decimals, thousands, fs);
}

std::string formatCurrency(long double value, int precision, int decimals,
                           const FormatSettings& fs) {
    precision = std::clamp(precision, 1, kMaxPrecision);
    decimals = std::clamp(decimals, 0, kMaxPrecision);
    const DecimalDigits d = toDecimal(value, precision, decimals);
    if (d.kind != DecimalDigits::Kind::Finite) return specialText(d);
    if (d.exponent > precision) return formatGeneral(value, precision, 0, fs);
    const std::string n = fixedText(d, decimals, true, fs);
    const std::string& c = fs.currencyString;
    if (!d.negative) {
        switch (fs.currencyFormat) {
            case 1: return n + c;
            case 2: return c + ' ' + n;
            case 3: return n + ' ' + c;
            default: return c + n;
        }
    }
    switch (fs.negCurrFormat) {
        case 1: return '-' + c + n;
        case 2: return c + '-' + n;
        case 3: return c + n + '-';
        case 4: return '(' + n + c + ')';
        case 5: return '-' + n + c;
        case 6: return n + '-' + c;
        case 7: return n + c + '-';
        case 8: return '-' + n + ' ' + c;
        case 9: return '-' + c + ' ' + n;
        case 10: return n + ' ' + c + '-';
        case 11: return c + ' ' + n + '-';
        case 12: return c + ' ' + '-' + n;
        case 13: return n + '-' + ' ' + c;
        case 14: return '(' + c + ' ' + n + ')';
        case 15: return '(' + n + ' ' + c + ')';
        default: return '(' + c + n + ')';
    }
}

namespace {

// FloatToStr of a double written to `dst` (kFloatTextBufferSize bytes) without the 18-digit
// text, for the common case; returns the text's length, or 0 when the value needs the general
// path (zero, not finite, subnormal, or a rounding that the shortest digits cannot tell).
//
// The shortest digits S that read back as the double (to_chars) lie within half an ulp of it,
// and so does the 18-digit text T that the general path rounds half up at the 15th digit. Half
// an ulp is below 1.12 units of the 16th digit. With at most 15 digits, S is on the 15-digit grid
// and T is less than half a grid step away from it, so T rounds to S. With 16 or 17 digits, S
// and T round alike unless the grid's midpoint lies between them, which needs the part of S past
// the 15th digit to lie within half an ulp of one half: those values take the general path.
// Copies are of fixed sizes into the buffer's slack, so that they need no calls.
// The 15 decimal digits of n (1e14 <= n < 1e15), two at a time from a table.
void writeFifteenDigits(char* d, uint64_t n) {
    static constexpr char kPairs[201] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    uint32_t hi = uint32_t(n / 100000000);  // seven digits
    uint32_t lo = uint32_t(n % 100000000);  // eight digits
    d[0] = char('0' + hi / 1000000);
    hi %= 1000000;
    std::memcpy(d + 1, kPairs + 2 * (hi / 10000), 2);
    std::memcpy(d + 3, kPairs + 2 * (hi / 100 % 100), 2);
    std::memcpy(d + 5, kPairs + 2 * (hi % 100), 2);
    std::memcpy(d + 7, kPairs + 2 * (lo / 1000000), 2);
    std::memcpy(d + 9, kPairs + 2 * (lo / 10000 % 100), 2);
    std::memcpy(d + 11, kPairs + 2 * (lo / 100 % 100), 2);
    std::memcpy(d + 13, kPairs + 2 * (lo % 100), 2);
}

// The value's first 15 significant digits into `digits`, and the power of ten of the first one into
// `exponent10`, as the general path gives them (it rounds the exact value to 18 digits, then those
// half up to 15); 15, or 0 when the short way cannot decide. The value is scaled onto [1e14, 1e15)
// in long double: powers of ten up to 1e27 are exact there and one multiply or divide is off by at
// most 2^-64 of the result, under 1e-4 in units of the 15th digit. Rounding the exact value and
// rounding its 18 digits agree unless the part past the 15th digit lies within 0.0005 of a half.
int fifteenDigits(char* digits, double magnitude, int& exponent10) {
    static constexpr long double kPowers[28] = {
        1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
        1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
        1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int binary = int(bits >> 52) - 1022;  // magnitude lies in [2^(binary-1), 2^binary)
    // The power of ten of the first digit: this estimate or one above it.
    int e = int(std::floor((binary - 1) * 0.30102999566398120));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int k = 14 - e;
        if (k < -27 || k > 27) return 0;
        const long double scaled = k >= 0 ? magnitude * kPowers[k] : magnitude / kPowers[-k];
        if (scaled >= 1e15L) {
            ++e;
            continue;
        }
        // The nearest integer by adding and taking away 2^63, where the long double grid is 1 (a
        // direct conversion would switch the x87 rounding mode twice per value).
        const long double nearest = (scaled + 0x1p63L) - 0x1p63L;
        const long double fraction = scaled - nearest;  // exact, within [-0.5, 0.5]
        if (std::fabs(std::fabs(fraction) - 0.5L) <= 1e-3L) return 0;
        uint64_t n = uint64_t(double(nearest));  // below 2^50: exact in a double
        if (n == 1000000000000000ULL) {
            n = 100000000000000ULL;
            ++e;
        }
        writeFifteenDigits(digits, n);
        exponent10 = e;
        return 15;
    }
    return 0;
}

size_t fastFloatText(char* dst, double value, const FormatSettings& fs) {
    // Subnormals have fewer significant bits: their shortest digits say less than 15 digits.
    const double magnitude = std::fabs(value);
    if (!(magnitude >= DBL_MIN && magnitude <= DBL_MAX)) return 0;
    char digits[40];  // room for the fixed-size copies below (bytes past `count` are slack)
    int count = 0;
    int exponent10 = 0;  // of the first digit
    // Measurements mostly have a few decimals: when the double is the one nearest to a decimal
    // of at most 6 decimals and 15 digits, that decimal is its text (it lies within half an ulp
    // on the 15-digit grid, as above), and its digits come from an integer.
    const double scaled = std::nearbyint(magnitude * 1e6);
    if (magnitude < 1e9 && scaled != 0 && scaled / 1e6 == magnitude) {
        char buf[24] = {};  // zeroed: the copy below takes a fixed 16 bytes
        const auto r = std::to_chars(buf, buf + sizeof buf, uint64_t(scaled));
        count = int(r.ptr - buf);
        std::memcpy(digits, buf, 16);
        exponent10 = count - 7;
    } else if (const int n = fifteenDigits(digits, magnitude, exponent10)) {
        count = n;
    } else {
        char buf[40];
        const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
        // buf: d[.ddd]e[+-]xx
        const char* p = buf;
        for (; *p != 'e'; ++p)
            if (*p != '.') digits[count++] = *p;
        for (const char* q = p + 2; q < r.ptr; ++q) exponent10 = exponent10 * 10 + (*q - '0');
        if (p[1] == '-') exponent10 = -exponent10;
    }
    if (count > 15) {
        // The part past the 15th digit in units of the 16th digit, and half an ulp in the same
        // units (the leading digits bound the value's size in units of its first digit).
        const double tail = (digits[15] - '0') + (count > 16 ? (digits[16] - '0') / 10.0 : 0.0);
        uint64_t bits;
        std::memcpy(&bits, &magnitude, sizeof bits);
        // ulp = 2^(e - 52) for the biased exponent e; a power of two built from its bits when
        // it is a normal double itself.
        const uint64_t biased = bits >> 52;
        double ulp;
        if (biased > 52) {
            const uint64_t ulpBits = (biased - 52) << 52;
            std::memcpy(&ulp, &ulpBits, sizeof ulp);
        } else {
            ulp = std::ldexp(1.0, int(biased) - 1075);
        }
        const double lead = (digits[0] - '0') + (digits[1] - '0' + 1) / 10.0;
        const double halfUlp = 0.5 * (ulp / magnitude) * lead * 1e15;
        if (std::fabs(tail - 5.0) <= halfUlp + 0.01) return 0;
        const bool up = digits[15] >= '5';
        count = 15;
        if (up) {
            int i = 14;
            while (i >= 0 && digits[i] == '9') digits[i--] = '0';
            if (i < 0) {
                digits[0] = '1';
                count = 1;
                ++exponent10;
            } else {
                ++digits[i];
            }
        }
    }
    while (count > 1 && digits[count - 1] == '0') --count;
    // The general format with 15 digits: fixed unless the exponent is beyond the precision or
    // below -4. Digits are copied 16 at a time; what lies past the text is slack.
    char* t = dst;
    if (value < 0) *t++ = '-';
    const int exponent = exponent10 + 1;
    if (exponent > 15 || exponent < -3) {
        *t++ = digits[0];
        if (count > 1) {
            *t++ = fs.decimalSeparator;
            std::memcpy(t, digits + 1, 16);
            t += count - 1;
        }
        *t++ = 'E';
        t = std::to_chars(t, dst + kFloatTextBufferSize, exponent - 1).ptr;
    } else if (exponent <= 0) {
        std::memcpy(t, "0.000000", 8);  // the separator is put in below
        t[1] = fs.decimalSeparator;
        t += 2 - exponent;
        std::memcpy(t, digits, 16);
        t += count;
    } else if (count <= exponent) {
        std::memcpy(t, digits, 16);
        std::memcpy(t + count, "000000000000000", 16);
        t += exponent;
    } else {
        std::memcpy(t, digits, 16);
        t += exponent;
        *t++ = fs.decimalSeparator;
        std::memcpy(t, digits + exponent, 16);
        t += count - exponent;
    }
    return size_t(t - dst);
}

}  // namespace

}  // namespace detail

std::string FloatToStr(double value, const FormatSettings& fs) {
    char text[kFloatTextBufferSize];
    if (const size_t n = detail::fastFloatText(text, value, fs)) return std::string(text, n);
    return detail::formatGeneral(value, 15, 0, fs);
}

size_t FloatToStrBuffer(char* buffer, double value, const FormatSettings& fs) {
    if (const size_t n = detail::fastFloatText(buffer, value, fs)) return n;
    const std::string text = detail::formatGeneral(value, 15, 0, fs);  // at most 22 characters
    std::memcpy(buffer, text.data(), text.size());
    return text.size();
}

std::string FloatToStr(long double value, const FormatSettings& fs) {
    return detail::formatGeneral(value, 15, 0, fs);
}

std::string FloatToStrF(double value, FloatFormat format, int precision, int digits,
                        const FormatSettings& fs) {
    switch (format) {
        case FloatFormat::General: return detail::formatGeneral(value, precision, digits, fs);
        case FloatFormat::Exponent: return detail::formatExponent(value, precision, digits, fs);
        case FloatFormat::Fixed: return detail::formatFixed(value, precision, digits, false, fs);
        case FloatFormat::Number: return detail::formatFixed(value, precision, digits, true, fs);
        case FloatFormat::Currency: return detail::formatCurrency(value, precision, digits, fs);
    }
    return std::string();
}

// ---- FormatFloat ------------------------------------------------------------------------------

namespace {

// The sections of a pattern split at ';' outside quotes (at most three are used).
std::vector<std::string_view> splitSections(std::string_view pattern) {
    std::vector<std::string_view> sections;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    return sections;
}

bool isExponentMark(std::string_view s, size_t i) {
    return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// What a section asks for.
struct SectionLayout {
    int integerPlaces = 0;     // '0' and '#' before the decimal point
    int minIntegerDigits = 0;  // placeholders from the first '0' before the point on
    int decimalPlaces = 0;     // '0' and '#' after the point
    int minDecimals = 0;       // up to the last '0' after the point
    bool hasPoint = false;
    bool thousands = false;
    bool scientific = false;
};

SectionLayout scanSection(std::string_view s) {
    SectionLayout l;
    bool firstZeroSeen = false;
    char quote = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '0' || c == '#') {
            if (l.hasPoint) {
                ++l.decimalPlaces;
                if (c == '0') l.minDecimals = l.decimalPlaces;
            } else {
                ++l.integerPlaces;
                if (c == '0' && !firstZeroSeen) {
                    firstZeroSeen = true;
                    l.minIntegerDigits = 0;
                }
                if (firstZeroSeen) ++l.minIntegerDigits;
            }
        } else if (c == '.') {
            l.hasPoint = true;
        } else if (c == ',') {
            l.thousands = true;
        } else if (isExponentMark(s, i) && !l.scientific) {
            l.scientific = true;
            ++i;  // the sign; the exponent's zeros are not digit placeholders
            while (i + 1 < s.size() && s[i + 1] == '0') ++i;
        }
    }
    return l;
}

}  // namespace

std::string FormatFloat(std::string_view pattern, double value, const FormatSettings& fs) {
    using detail::DecimalDigits;
    if (std::isnan(value) || std::isinf(value)) return detail::specialText(detail::toDecimal(value, 15));
    if (pattern.empty()) return FloatToStr(value, fs);

    const auto sections = splitSections(pattern);
    // Zero (to 15 digits) takes the third section, a negative value the second; an empty
    // section falls back to the first. Only the first section shows a minus sign.
    int index = 0;
    if (detail::toDecimal(value, 15).isZero())
        index = 2;
    else if (value < 0)
        index = 1;
    if (index >= int(sections.size()) || sections[size_t(index)].empty()) index = 0;
    const std::string_view section = sections[size_t(index)];
    const SectionLayout l = scanSection(section);

    // The digits: fixed notation rounds to the decimals asked for (15 significant digits at
    // most); scientific notation to as many significant digits as there are placeholders.
    DecimalDigits d;
    int shownExponent = 0;
    if (l.scientific) {
        d = detail::toDecimal(std::fabs(value), std::max(1, l.integerPlaces + l.decimalPlaces));
        if (!d.isZero()) shownExponent = d.exponent - l.integerPlaces;
        d.exponent = d.isZero() ? 0 : l.integerPlaces;
    } else {
        d = detail::toDecimal(std::fabs(value), 15, l.decimalPlaces);
        if (d.exponent > 18) return FloatToStr(value, fs);
    }
    std::string integer = detail::integerPart(d);
    if (int(integer.size()) < l.minIntegerDigits)
        integer.insert(0, size_t(l.minIntegerDigits - int(integer.size())), '0');
    std::string fraction;
    detail::appendFractionDigits(fraction, d, l.decimalPlaces);
    while (int(fraction.size()) > l.minDecimals && fraction.back() == '0') fraction.pop_back();

    std::string out;
    if (index == 0 && value < 0 && !d.isZero()) out += '-';
    const int intLen = int(integer.size());
    int placeholder = 0;  // integer placeholders seen so far
    int fractionPos = 0;
    bool afterPoint = false;
    auto emitIntegerDigit = [&](int fromRight) {
        // The digit `fromRight` places left of the point, with a separator after it when a
        // group of three ends there.
        out += integer[size_t(intLen - 1 - fromRight)];
        if (l.thousands && fromRight > 0 && fromRight % 3 == 0) out += fs.thousandSeparator;
    };
    char quote = 0;
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if ((c == '0' || c == '#') && !afterPoint) {
            const int fromRight = l.integerPlaces - 1 - placeholder;
            if (placeholder == 0)  // digits beyond the placeholders go at the first one
                for (int p = intLen - 1; p > fromRight; --p) emitIntegerDigit(p);
            if (fromRight < intLen) emitIntegerDigit(fromRight);
            ++placeholder;
        } else if (c == '0' || c == '#') {
            if (fractionPos < int(fraction.size())) out += fraction[size_t(fractionPos)];
            ++fractionPos;
        } else if (c == '.') {
            if (!afterPoint && l.integerPlaces == 0)  // ".00": the integer digits still show
                for (int p = intLen - 1; p >= 0; --p) emitIntegerDigit(p);
            if (!afterPoint && !fraction.empty()) out += fs.decimalSeparator;
            afterPoint = true;
        } else if (c == ',') {
            // grouping is done with the digits
        } else if (isExponentMark(section, i)) {
            out += c;
            const bool plus = section[i + 1] == '+';
            i += 2;
            int expDigits = 0;
            for (; i < section.size() && section[i] == '0'; ++i) expDigits = std::min(expDigits + 1, 4);
            --i;
            out += detail::exponentText(shownExponent, plus, expDigits);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace korb
