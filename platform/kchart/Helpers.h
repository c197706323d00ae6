// Helpers shared by the chart units: formatting through the run time's rules, marks, clipping.
#pragma once

#include <QFontMetrics>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "platform/kchart/Series.h"
#include "platform/kchart/Types.h"
#include "platform/rtl/FormatSettings.h"

class QPainter;

namespace korb::kchart {

// FormatFloat / FormatDateTime of the run time, on QStrings (patterns and results go through
// Windows-1252 as the run time keeps them).
QString formatFloatQ(const QString& pattern, double v, const FormatSettings& fs);
QString formatDateTimeQ(const QString& pattern, double dt, const FormatSettings& fs);

// A mark: an arrow up from (x, y), then the text in a framed box above it.
// markRise is how far above (x, y) it reaches, frame included.
int markRise(const Marks& marks, const QFontMetrics& fm);
void drawMarkAt(QPainter& p, const Marks& marks, const QString& text, const QFontMetrics& fm,
                double x, double y, TColor pointColor);

// Clips the segment a-b to r (Liang-Barsky); false when nothing of it is inside.
bool clipSegment(QPointF& a, QPointF& b, const QRectF& r);

}  // namespace korb::kchart
