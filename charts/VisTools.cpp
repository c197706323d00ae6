#include "charts/VisTools.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/rtl/RtlMath.h"

namespace korb {

namespace {

int component(int a, int b, double t) {
    return clampToInt(roundHalfEven(a + t * (b - a)), 0, 255);
}

int stepCount(TColor a, TColor b) {
    return std::max({std::abs(colorRed(a) - colorRed(b)), std::abs(colorGreen(a) - colorGreen(b)),
                     std::abs(colorBlue(a) - colorBlue(b))});
}

// The band width: the whole extent for one colour, else extent div steps, never below the floor.
int bandStep(int extent, int steps, int minIncrement) {
    const int floor = std::max(1, minIncrement);
    if (steps == 0) return std::max(extent, floor);
    return std::max(extent / steps, floor);
}

// Frame3D: `width` nested rectangles, top and left lines in `topLeft`, bottom and right in
// `bottomRight`; the rectangle shrinks by one pixel per line.
void frame3D(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight, int width) {
    for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
        p.setPen(topLeft);
        p.drawLine(r.left(), r.bottom(), r.left(), r.top());
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.setPen(bottomRight);
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        p.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
        r.adjust(1, 1, -1, -1);
    }
}

void bevel(QPainter& p, QRect& r, TPanelBevel b, int width, const QColor& panel) {
    if (b == bvNone) return;
    const QColor light = colorToQColor(clBtnHighlight), dark = colorToQColor(clBtnShadow);
    if (b == bvRaised) frame3D(p, r, light, dark, width);
    else if (b == bvLowered) frame3D(p, r, dark, light, width);
    else frame3D(p, r, panel, panel, width);
}

}  // namespace

TColor gradientColor(TColor a, TColor b, double t) {
    return rgbToColor(component(colorRed(a), colorRed(b), t),
                      component(colorGreen(a), colorGreen(b), t),
                      component(colorBlue(a), colorBlue(b), t));
}

std::vector<GradientBand> gradientBands(TGradientType type, int width, int height, TColor start,
                                        TColor end, int minIncrement) {
    std::vector<GradientBand> bands;
    if (width <= 0 || height <= 0) return bands;
    const int steps = stepCount(start, end);
    if (type == gtConical) {
        const int radius =
            clampToInt(roundHalfEven(std::sqrt(width * double(width) / 4 + height * double(height) / 4)),
                       0, 1 << 30);
        const int s = bandStep(radius, steps, minIncrement);
        for (int r = radius; r > 0; r -= s)
            bands.push_back({r, s, gradientColor(end, start, double(r) / radius)});
        return bands;
    }
    const int extent = type == gtHorizontal ? width : height;
    const int s = bandStep(extent, steps, minIncrement);
    for (int x = 0; x < extent; x += s)
        bands.push_back({x, s, gradientColor(start, end, double(x) / extent)});
    return bands;
}

TGradient::TGradient(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // the picture covers the whole client
}

template <class T>
void TGradient::assign(T& field, T value) {
    if (field == value) return;
    field = value;
    update();
}

void TGradient::setCaption(const QString& text) { assign(caption_, text); }

void TGradient::setAlignment(Qt::Alignment a) { assign(alignment_, a & Qt::AlignHorizontal_Mask); }

void TGradient::setColorStart(TColor c) { assign(colorStart_, c); }

void TGradient::setColorEnd(TColor c) { assign(colorEnd_, c); }

void TGradient::setGradientType(TGradientType t) { assign(type_, t); }

void TGradient::setMinIncrement(int pixels) { assign(minIncrement_, pixels); }

void TGradient::setBevelOuter(TPanelBevel b) { assign(bevelOuter_, b); }

void TGradient::setBevelInner(TPanelBevel b) { assign(bevelInner_, b); }

void TGradient::setBevelWidth(int w) {
    assign(bevelWidth_, std::max(1, w));
}

void TGradient::setBorderWidth(int w) {
    assign(borderWidth_, std::max(0, w));
}

int TGradient::displayDepth() const {
    const QScreen* s = screen();
    return s ? s->depth() : 32;
}

QSize TGradient::sizeHint() const {
    return {160, QFontMetrics(font()).height() + 8};
}

QImage TGradient::paintImage() {
    QImage image(size(), QImage::Format_RGB32);
    if (image.isNull()) return image;
    if (displayDepth() <= 8) colorEnd_ = colorStart_;  // too few colours for a gradient
    const TColor a = qColorToColor(colorToQColor(colorStart_));
    const TColor b = qColorToColor(colorToQColor(colorEnd_));

    QPainter p(&image);
    p.setPen(Qt::NoPen);
    const int w = width(), h = height();
    const auto bands = gradientBands(type_, w, h, a, b, minIncrement_);
    if (type_ == gtConical) {
        image.fill(colorToQColor(a));
        p.setRenderHint(QPainter::Antialiasing, false);
        const int cx = w / 2, cy = h / 2;
        for (const GradientBand& band : bands) {
            p.setBrush(colorToQColor(band.color));
            p.drawEllipse(QRect(cx - band.pos, cy - band.pos, 2 * band.pos, 2 * band.pos));
        }
    } else {
        for (const GradientBand& band : bands) {
            const QRect r = type_ == gtHorizontal ? QRect(band.pos, 0, band.size, h)
                                                  : QRect(0, band.pos, w, band.size);
            p.fillRect(r, colorToQColor(band.color));
        }
    }

    QRect r = rect();
    const QColor panel = palette().color(QPalette::Window);
    bevel(p, r, bevelOuter_, bevelWidth_, panel);
    frame3D(p, r, panel, panel, borderWidth_);
    bevel(p, r, bevelInner_, bevelWidth_, panel);

    if (!caption_.isEmpty()) {
        p.setFont(font());
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
        const QFontMetrics fm(font());
        const int th = fm.boundingRect(QStringLiteral("W")).height();
        const QRect text(r.left(), r.top() + (r.height() - th) / 2, r.width(), th);
        p.drawText(text, int(alignment_) | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs |
                             Qt::TextDontClip,
                   caption_);
    }
    return image;
}

void TGradient::paintEvent(QPaintEvent*) {
    const QImage image = paintImage();
    QPainter p(this);
    p.drawImage(0, 0, image);
}

}  // namespace korb
