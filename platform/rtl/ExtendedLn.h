// The natural logarithm as the expression engine defines it: computed in x87 extended precision
// (std::log of a long double) and rounded to double. The value of LN in the record evaluator is
// (double)std::log((long double)x); a calculated column over a million records wants the same
// doubles at a fraction of the cost.
//
// ExtendedLn gives exactly (double)std::log((long double)x) for every double x. Positive normal
// arguments first go through a table-driven logarithm evaluated as a sum of two doubles
// (ExtendedLn.cpp states its error bound, far below that of the extended-precision log). Its
// result is taken only when the extended log, whose error is a few units in its 64-bit last
// place at most, cannot round to another double: when the interval around the approximation
// that holds both the exact logarithm and the extended result lies inside one double's rounding
// interval. Any other argument (zero, negative, subnormal, infinite, NaN, or one near a rounding
// boundary, about one in a hundred) is handed to std::log on long double.
#pragma once

#include <cstdint>

namespace korb {

// (double)std::log((long double)x).
double ExtendedLn(double x);

// out[i] = ExtendedLn(x[i]) for i < n; out may be x.
void ExtendedLnArray(const double* x, double* out, int32_t n);

}  // namespace korb
