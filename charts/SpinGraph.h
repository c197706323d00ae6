// TSpinGraph: the rotatable 3-D spin plot, a thin widget over TSpinData (SpinData.h). It paints
// the plot off-screen with its focus frame and six option buttons, rotates with left drags and
// the arrow keys, reports the point under the pointer, prints and copies itself.
#pragma once

#include <QRect>
#include <QWidget>

#include <array>
#include <string>

#include "charts/SpinData.h"

class QFont;
class QMenu;
class QPainter;
class QPrinter;
class QTimer;

namespace korb {

class Stream;
class TSpinGraph;

// A spin-plot font as the plot draws it (sizes as the charts' pixels).
QFont spinFontToQFont(const TFontSpec& f);

// One of the six small buttons in the plot's top corners.
struct TOptionButton {
    QRect Bounds;  // the 16 x 16 picture
    bool Visible = true;
    bool Highlighted = false;
    bool Pressed = false;
    QTimer* Timer = nullptr;  // 1000 ms, runs only while highlighted
};

class TSpinGraph : public QWidget {
    Q_OBJECT
public:
    explicit TSpinGraph(QWidget* parent = nullptr);

    // The model with every streamed setting. After changing it directly call Changed().
    TSpinData& Data() { return data_; }
    const TSpinData& Data() const { return data_; }
    void Changed();  // prepares again and repaints

    void setBackColor(TColor c);
    void setStandardized(bool on);  // prepares again
    void setAxisVisible(bool on);
    void setProximity(int pixels) { data_.Proximity = pixels; }
    void setPopupMenu(QMenu* menu) { popupMenu_ = menu; }

    void AddPoint(double X, double Y, double Z, TColor Color, int Size, int Tag,
                  const std::string& Label);
    void BeginUpdate() { data_.BeginUpdate(); }
    void EndUpdate();
    bool GetPoint(int Index, double& X, double& Y, double& Z, std::string& Label, int& Tag) const {
        return data_.GetPoint(Index, X, Y, Z, Label, Tag);
    }
    // Copies this plot into target: raises "TSpinGraph expected" for anything but a spin plot.
    void Assign(QObject* target);

    // Prints into R on the printer (the job titled by the first title line).
    void Print(QPrinter& printer, const QRect& R);
    void Print(const QRect& R);  // on the program's printer
    void CopyToClipboardBitmap();
    // SVG (our metafile) beside a bitmap on the clipboard.
    void CopyToClipboardMetafile(bool Enhanced = true);
    void ShowSetupDialog();

    void SaveToStream(Stream& s) const { data_.SaveToStream(s); }
    void LoadFromStream(Stream& s);  // replaces the points, prepares and repaints

    // The drawing routine for every device. Print mode draws points as ellipses sized by the
    // device's dots per inch (Size in hundredths of an inch).
    void Draw(QPainter& p, const QRect& R, bool printMode) const;

    const std::array<TOptionButton, 6>& Buttons() const {
        placeButtons();
        return buttons_;
    }
    void ButtonAction(int index);
    bool Painted() const { return painted_; }

signals:
    void OverPoint(int pointIndex);
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void placeButtons() const;  // from the current width (a hidden widget gets no resize event)
    int buttonAt(const QPoint& pos) const;
    void rotateAndRepaint(double ry, double rx);
    void drawButton(QPainter& p, int index) const;

    TSpinData data_;
    mutable std::array<TOptionButton, 6> buttons_;
    QMenu* popupMenu_ = nullptr;
    bool painted_ = false;
    bool dragging_ = false;
    QPoint last_;
};

}  // namespace korb
