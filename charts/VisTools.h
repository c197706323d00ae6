// TGradient: a panel that paints a colour gradient behind its one-line caption; the section
// header of dialogs and screens. Forms set its colours at run time from the application colours.
#pragma once

#include <QWidget>

#include <vector>

#include "platform/ui/Colors.h"

namespace korb {

enum TGradientType { gtConical, gtHorizontal, gtVertical };
enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };

// One band of a gradient: for gtHorizontal a strip [pos, pos + size) across the width, for
// gtVertical the same down the height, for gtConical a filled circle of radius `pos` around the
// centre (size is the ring step). `color` is $00BBGGRR.
struct GradientBand {
    int pos = 0;
    int size = 0;
    TColor color = clBlack;
};

// The bands of a gradient over a width x height area from RGB colour `start` to RGB colour `end`.
// The band width is the area's extent divided by the number of distinct steps (the largest
// component difference), never below `minIncrement`; one band when the colours are equal.
// A `minIncrement` of 0 or less counts as 1 (it would never advance otherwise).
std::vector<GradientBand> gradientBands(TGradientType type, int width, int height, TColor start,
                                        TColor end, int minIncrement);

// Each component Round(a + t * (b - a)), halves to even.
TColor gradientColor(TColor a, TColor b, double t);

class TGradient : public QWidget {
    Q_OBJECT
public:
    explicit TGradient(QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& text);
    // Horizontal placement of the caption (Qt::AlignLeft, AlignHCenter or AlignRight); default centre.
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment a);

    TColor colorStart() const { return colorStart_; }
    void setColorStart(TColor c);
    TColor colorEnd() const { return colorEnd_; }
    void setColorEnd(TColor c);
    TGradientType gradientType() const { return type_; }
    void setGradientType(TGradientType t);
    int minIncrement() const { return minIncrement_; }
    void setMinIncrement(int pixels);

    TPanelBevel bevelOuter() const { return bevelOuter_; }
    void setBevelOuter(TPanelBevel b);
    TPanelBevel bevelInner() const { return bevelInner_; }
    void setBevelInner(TPanelBevel b);
    int bevelWidth() const { return bevelWidth_; }
    void setBevelWidth(int w);
    int borderWidth() const { return borderWidth_; }
    void setBorderWidth(int w);

    // The painted picture of the whole control (what paintEvent copies to the screen).
    QImage paintImage();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Bits per pixel times planes of the display; at 8 or fewer the gradient is flat.
    virtual int displayDepth() const;

private:
    template <class T>
    void assign(T& field, T value);  // sets and repaints when the value differs

    QString caption_;
    Qt::Alignment alignment_ = Qt::AlignHCenter;
    TColor colorStart_ = clBlack;
    TColor colorEnd_ = clBlue;
    TGradientType type_ = gtHorizontal;
    int minIncrement_ = 4;
    TPanelBevel bevelOuter_ = bvNone;
    TPanelBevel bevelInner_ = bvNone;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
};

}  // namespace korb
