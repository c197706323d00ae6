// Small regression work data built from bytes: rows, columns and values chosen by the input,
// among them NaN, infinities, 1e308, constant, duplicate and collinear columns and n <= k + 1.
// Every search and the final fit with diagnostics must end without a crash or sanitizer report.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "multivariate/uMultReg_Fit.h"
#include "platform/rtl/Errors.h"

namespace {

double valueFrom(const uint8_t*& p, const uint8_t* end, int32_t row, int32_t col, double previous) {
    if (p >= end) return row * 0.5 + col;
    const uint8_t code = *p++;
    switch (code % 12) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return 1e308;
        case 3: return -1e308;
        case 4: return 0.0;
        case 5: return previous;          // repeats: constant or duplicate columns
        case 6: return 2.0 * previous + 1; // collinear with the column before
        default: {
            double v = 0;
            if (end - p >= 8) {
                std::memcpy(&v, p, 8);
                p += 8;
            } else {
                v = code - 128.0;
            }
            return v;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    const int32_t rows = 1 + p[0] % 24;
    const int32_t cols = 2 + p[1] % 5;
    const uint8_t flags = p[2];
    const int32_t limit = p[3] % 4;
    p += 4;
    korb::TZelMatrix x(rows, cols);
    std::vector<std::string> names;
    for (int32_t c = 0; c < cols; ++c) names.push_back("V" + std::to_string(c));
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            x.SetValue(r, c, valueFrom(p, end, r, c, c > 0 ? x.GetValue(r, c - 1) : 1.0));

    for (auto procedure : {korb::TSearchProcedure::None, korb::TSearchProcedure::Stepwise,
                           korb::TSearchProcedure::Forward, korb::TSearchProcedure::Backward}) {
        korb::TMultiRegressWork work;
        work.SetData(x, names);
        if (flags & 8) work.AddFProb = 0.5;
        work.GenerateTerms(flags & 1, flags & 2, flags & 4);
        work.Search(procedure, limit);
        if (!work.Terms.empty()) {
            try {
                (void)work.FitModel(work.Terms, true);
            } catch (const korb::Exception&) {
            }
        }
    }
    return 0;
}
