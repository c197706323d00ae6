#include "shell/uVwPlot_Print.h"

#include <cmath>

namespace korb {

TPrintRect SpinGraphPrintRect(int W, int H, double aspect) {
    const int a = W / 10;
    const int b = H / 10;
    TPrintRect r{a, b, W - a, H - b};
    if (H < W) return r;
    if (!(aspect > 0) || !std::isfinite(aspect)) return r;
    const double height = double(W - 2 * a) / aspect;
    // A plot far taller than wide would leave the int range: clamp before converting.
    const double bottom = std::trunc(double(b) + std::trunc(height));
    r.Bottom = bottom > 2147483647.0 ? 2147483647 : int(bottom);
    return r;
}

}  // namespace korb
