// Chart fonts between the stored record (TFontSpec), the chart library's Font and Qt. Charts
// draw with toQFont (Renderer.h), whose sizes are pixels at 96 per inch on every device; a font
// chooser and the samples beside it work in points.
#pragma once

#include "platform/kchart/Types.h"
#include "platform/rtl/FontSpec.h"

class QFont;

namespace korb::kchart {

Font toChartFont(const TFontSpec& f);
TFontSpec toFontSpec(const Font& f);

// The font in points, as a font chooser opens on it.
QFont toPointFont(const Font& f);
// A chooser's answer: its family, size and styles; the colour stays. A size given only in pixels
// is read at 96 per inch; a font without a size keeps the old one.
void takeChosenFont(Font& f, const QFont& chosen);

}  // namespace korb::kchart
