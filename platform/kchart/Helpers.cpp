#include "platform/kchart/Helpers.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/kchart/Renderer.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

namespace korb::kchart {

QString formatFloatQ(const QString& pattern, double v, const FormatSettings& fs) {
    if (std::isnan(v)) return QStringLiteral("NAN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return fromCp1252(FormatFloat(toCp1252(pattern), v, fs));
}

QString formatDateTimeQ(const QString& pattern, double dt, const FormatSettings& fs) {
    if (!std::isfinite(dt)) return QString();
    return fromCp1252(FormatDateTime(toCp1252(pattern), dt, fs));
}

namespace {
int markBoxHeight(const QFontMetrics& fm) { return fm.height() + 2; }
}  // namespace

int markRise(const Marks& marks, const QFontMetrics& fm) {
    const int frame = marks.frame.visible ? (std::max(marks.frame.width, 1) + 1) / 2 : 0;
    return std::max(0, marks.arrowLength + markBoxHeight(fm) + frame);
}

void drawMarkAt(QPainter& p, const Marks& marks, const QString& text, const QFontMetrics& fm,
                double x, double y, TColor pointColor) {
    const double tipY = y - marks.arrowLength;
    if (marks.arrow.visible && marks.arrowLength != 0) {
        p.setPen(toQPen(marks.arrow, pointColor));
        p.drawLine(QPointF(x, y), QPointF(x, tipY));
    }
    const int w = fm.horizontalAdvance(text) + 6;
    const int h = markBoxHeight(fm);
    const QRectF box(x - w / 2.0, tipY - h, w, h);
    p.setPen(marks.frame.visible ? toQPen(marks.frame) : QPen(Qt::NoPen));
    p.setBrush(marks.transparent ? QBrush(Qt::NoBrush) : QBrush(toQColor(marks.backColor, Qt::white)));
    p.drawRect(box);
    p.setPen(toQColor(marks.font.color));
    p.drawText(box, Qt::AlignCenter, text);
}

bool clipSegment(QPointF& a, QPointF& b, const QRectF& r) {
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;  // parallel and outside
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > t1) return false;
            if (t > t0) t0 = t;
        } else {
            if (t < t0) return false;
            if (t < t1) t1 = t;
        }
    }
    const QPointF a0 = a;
    if (t1 < 1) b = QPointF(a0.x() + t1 * dx, a0.y() + t1 * dy);
    if (t0 > 0) a = QPointF(a0.x() + t0 * dx, a0.y() + t0 * dy);
    return true;
}

}  // namespace korb::kchart
