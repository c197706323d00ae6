// Drawing helpers shared by the series of unit ChartPls (not part of its interface).
#pragma once

#include <QPoint>

#include <initializer_list>
#include <optional>
#include <utility>

#include "platform/kchart/Renderer.h"
#include "platform/kchart/Series.h"
#include "platform/kchart/Types.h"

class QPainter;

namespace korb::kchart {
class PropertyReader;
class PropertyWriter;
}  // namespace korb::kchart

namespace korb::chartpls {

// Double fields streamed under their names, in the order given.

// A solid, dotted, ... pen of the colour and width, with flat caps (lines end where told).
void setPen(QPainter& p, TColor color, int width, kchart::PenStyle style);

// The whole pixel of a value on the series' axes; nothing for a value with no position.
std::optional<int> vertPixel(const kchart::Series& s, double v);
std::optional<int> horizPixel(const kchart::Series& s, double v);
std::optional<QPoint> screenPoint(const kchart::Series& s, double x, double y);

// A horizontal reference line at value v with the painter's pen, drawn only when its pixel lies
// between the plot's Top + 1 and Bottom - 1, from Left + 1 to Right - 1, at the front depth.
void referenceLine(kchart::DrawContext& dc, const kchart::Series& s, double v);

}  // namespace korb::chartpls
