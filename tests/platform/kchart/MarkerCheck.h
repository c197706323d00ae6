// Whether a pointer is drawn whole and stands clear of the lines around it: the chart's picture
// against the same pointer drawn alone.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>

#include <algorithm>

#include "platform/kchart/StandardSeries.h"

namespace korb::test {

struct MarkerPixels {
    int missing = 0;  // pixels of the pointer that the picture does not show as drawn alone
    int covered = 0;  // pixels of the pointer that belong to a line
    int crowded = 0;  // pixels of a line within the clear margin around the pointer
};

// The pointer `ptr` (fill `fill`) centred on `centre` in `img`, against the pointer drawn alone;
// isLine(QPoint) tells the pixels of the lines it must keep `clear` pixels away from.
template <class IsLine>
MarkerPixels checkMarker(const QImage& img, const kchart::Pointer& ptr, QPoint centre, TColor fill, IsLine isLine,
                         int clear = 2) {
    const int half = std::max(ptr.horizSize, ptr.vertSize) + ptr.pen.width + 2 + clear;
    QImage alone(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32);
    alone.fill(Qt::transparent);
    QPainter p(&alone);
    kchart::drawPointerShape(p, ptr, half, half, fill);
    p.end();
    const auto drawn = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < alone.width() && y < alone.height() && alone.pixelColor(x, y).alpha() == 255;
    };
    MarkerPixels out;
    for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x) {
            const QPoint at = centre + QPoint(x - half, y - half);
            const bool inside = img.rect().contains(at);
            if (drawn(x, y)) {
                if (!inside || img.pixelColor(at).rgb() != alone.pixelColor(x, y).rgb()) ++out.missing;
                if (inside && isLine(at)) ++out.covered;
                continue;
            }
            bool near = false;
            for (int dy = -clear; dy <= clear && !near; ++dy)
                for (int dx = -clear; dx <= clear && !near; ++dx) near = drawn(x + dx, y + dy);
            if (near && inside && isLine(at)) ++out.crowded;
        }
    return out;
}

// Lines of one colour (a black frame around a pointer with a black outline).
inline auto pixelsOf(const QImage& img, const QColor& color) {
    return [&img, rgb = color.rgb()](QPoint at) { return img.pixel(at) == rgb; };
}

}  // namespace korb::test
