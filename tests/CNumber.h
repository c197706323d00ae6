// Numbers of oracle tables and fixtures read in the C locale, whatever the process locale: a Qt
// test program takes the user's locale (LC_NUMERIC included) when its application starts, and
// std::strtod would then stop at the '.' of "9.96" under a decimal-comma locale.
#pragma once

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace korb::test {

inline double CStrtod(const char* text, char** end) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text, end, c);
}

}  // namespace korb::test
