// FloatToStr takes a short way for most doubles: every text it gives must be the one the general
// 15-digit path gives. Values are drawn to reach both ways and their border: full-precision
// doubles, values with few decimals, integers near 2^53, halves at the 16th digit, powers of two
// and ten, subnormals and the extremes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtils_Decimal.h"

namespace korb {
namespace {

void expectSameText(double v, const FormatSettings& fs) {
    const std::string general = detail::formatGeneral(v, 15, 0, fs);
    ASSERT_EQ(FloatToStr(v, fs), general) << std::hexfloat << v;
    char buffer[kFloatTextBufferSize];
    ASSERT_EQ(std::string(buffer, FloatToStrBuffer(buffer, v, fs)), general) << std::hexfloat << v;
}

TEST(FloatToStrFast, SameTextAsTheGeneralPath) {
    FormatSettings fs;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_int_distribution<uint64_t> bits;
    for (int i = 0; i < 300000; ++i) {
        const double full = mantissa(rng) * std::pow(10.0, exponent(rng));
        expectSameText(full, fs);
        expectSameText(-full, fs);
        expectSameText(std::round(full * 1000.0) / 1000.0, fs);  // a few decimals
        expectSameText(std::round(full * 1e6) / 1e6, fs);         // six decimals
        expectSameText(std::round(full * 1e7) / 1e7, fs);         // seven: not the short way
        uint64_t b = bits(rng);
        double any;
        std::memcpy(&any, &b, sizeof any);
        if (std::isfinite(any)) expectSameText(any, fs);
        // A 16-digit decimal ending in 5 and its neighbours: the border of the short way.
        const double half = (std::floor(mantissa(rng) * 1e14) + 0.5) * std::pow(10.0, exponent(rng) - 14);
        expectSameText(half, fs);
        expectSameText(std::nextafter(half, 0.0), fs);
        expectSameText(std::nextafter(half, HUGE_VAL), fs);
    }
    for (int e = -1074; e <= 1023; ++e) expectSameText(std::ldexp(1.0, e), fs);
    for (int e = -320; e <= 308; ++e) expectSameText(std::pow(10.0, e), fs);
    for (double v : {9007199254740993.0, 999999999999999.5, 99999999999999.95, 0.1, 1e15, 1e16,
                     123456789012345.0, 1234567890123456.0, 0.0001, 0.00012345, DBL_MAX,
                     DBL_MIN, DBL_TRUE_MIN, 0.0, -0.0})
        expectSameText(v, fs);
    fs.decimalSeparator = ',';
    expectSameText(1234.5678, fs);
    expectSameText(1.5e-7, fs);
}

}  // namespace
}  // namespace korb
