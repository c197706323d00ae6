// Where a spin plot goes on a printed page: inside margins of a tenth of the page, keeping the
// plot's proportions on an upright page.
#pragma once

namespace korb {

struct TPrintRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TPrintRect&) const = default;
};

// W and H: the printer's page size in device units; aspect: the plot's width / height. With
// a = W / 10 and b = H / 10 (truncated) the rectangle starts at (a, b); in landscape (H < W) it
// ends at (W - a, H - b), otherwise at x = W - a and y = b + (W - 2a) / aspect, truncated. An
// aspect that is not a positive finite number keeps the landscape bottom.
TPrintRect SpinGraphPrintRect(int W, int H, double aspect);

}  // namespace korb
