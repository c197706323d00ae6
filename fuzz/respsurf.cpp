// Arbitrary data binned and smoothed: NaN, infinities, 1e308, constant columns, huge integer
// categories, every interval count and smoothing. Must end without a crash or sanitizer report.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "multivariate/uRespSurf_Grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const int32_t rows = data[0] % 64;
    const int32_t xIntervals = 1 + data[1] % 30;
    const int32_t yIntervals = 1 + data[2] % 30;
    const int32_t smoothing = 1 + data[3] % 3;
    const uint8_t flags = data[4];
    const uint8_t* p = data + 5;
    const uint8_t* end = data + size;
    korb::TZelMatrix m(rows, 3);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < 3; ++c) {
            double v = r;
            if (end - p >= 8) {
                std::memcpy(&v, p, 8);
                p += 8;
            }
            m.SetValue(r, c, v);
        }
    auto range = [&](int32_t col, int32_t intervals) {
        double lo = 1.7e308, hi = -1.7e308;
        for (int32_t r = 0; r < rows; ++r) {
            lo = std::min(lo, m.GetValue(r, col));
            hi = std::max(hi, m.GetValue(r, col));
        }
        return korb::TVariableRanges(intervals, lo, hi, korb::FormatSettings());
    };
    const korb::TVariableRanges xr = range(0, xIntervals), yr = range(1, yIntervals);
    const korb::TVariableCategories xc("X", m, 0), yc("Y", m, 1);
    const korb::TVariableGrouping& xs = (flags & 1) ? static_cast<const korb::TVariableGrouping&>(xc) : xr;
    const korb::TVariableGrouping& ys = (flags & 2) ? static_cast<const korb::TVariableGrouping&>(yc) : yr;
    const auto cells = korb::BinResponse(m, (flags & 4) ? -1 : 2, xs, ys);
    for (auto fn : {korb::TResponseFunction::Count, korb::TResponseFunction::Mean, korb::TResponseFunction::Minimum,
                    korb::TResponseFunction::Maximum, korb::TResponseFunction::Sum}) {
        const auto points = korb::BuildSurfacePoints(cells, fn, smoothing, flags & 8);
        for (const auto& pt : points) (void)pt;
    }
    for (int32_t i = -1; i <= xs.Count(); ++i) (void)xs.BinLabel(i * 1.0 / smoothing);
    return 0;
}
