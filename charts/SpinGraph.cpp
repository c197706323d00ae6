/*
 * Shows the spin plot held in data_ as a Qt widget that the user turns with the mouse and the
 * arrow keys. Each paint fills an off-screen pixmap, places and draws the six option buttons, then
 * calls Draw, which lays out the title, axes and points from TSpinData's projections. Printing and
 * the clipboard exports call the same Draw on other devices. Rotations go into the view matrix and
 * repaint at once, and painted_ keeps a repaint from starting while a paint is still running.
 * Settings that change the prepared coordinates go through Changed, which prepares before
 * repainting; colours and visibility flags only repaint.
 */
#include "charts/SpinGraph.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QSvgGenerator>
#include <QTimer>

#include <cmath>
#include <numbers>

#include "charts/SpinDlg.h"
#include "platform/kchart/Fonts.h"
#include "platform/kchart/Renderer.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/RtlMath.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"

namespace korb {

namespace {

// Each arrow key turns the plot by pi/32, so 64 presses make a full turn.
constexpr double kKeyStep = std::numbers::pi / 32;

QColor qcolor(TColor c) { return kchart::toQColor(c); }

// The six pictures: standardise, axes, setup, front view, top view, side view.
QPixmap buttonPicture(int index) {
    // The 16 x 16 size matches the Bounds that placeButtons gives every button.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
    switch (index) {
    case 0:  // a bell curve over sigma
        p.drawLine(1, 14, 14, 14);
        p.drawPolyline(QPolygon({QPoint(1, 13), QPoint(4, 11), QPoint(6, 4), QPoint(8, 2),
                                 QPoint(10, 4), QPoint(12, 11), QPoint(14, 13)}));
        break;
    case 1:  // three axes from a corner
        p.setPen(Qt::red);
        p.drawLine(5, 11, 14, 11);
        p.setPen(Qt::darkGreen);
        p.drawLine(5, 11, 5, 1);
        p.setPen(Qt::blue);
        p.drawLine(5, 11, 1, 15);
        break;
    case 2:  // a dialog with lines
        p.drawRect(1, 2, 13, 11);
        p.fillRect(2, 3, 12, 2, Qt::darkBlue);
        p.drawLine(4, 8, 11, 8);
        p.drawLine(4, 10, 9, 10);
        break;
    default: {  // a cube seen from the front, the top and the side
        p.drawRect(3, 5, 8, 8);
        if (index == 4) p.drawLine(3, 5, 6, 2), p.drawLine(11, 5, 14, 2), p.drawLine(6, 2, 14, 2);
        if (index == 5) p.drawLine(11, 5, 14, 2), p.drawLine(11, 13, 14, 10), p.drawLine(14, 2, 14, 10);
        p.setPen(Qt::blue);
        // Indexes 3, 4 and 5 show the digits 1, 2 and 3 on the cube face. Index 4 adds a top face
        // and index 5 a side face.
        p.drawText(QRect(3, 5, 9, 9), Qt::AlignCenter, QString::number(index - 2));
        break;
    }
    }
    return pm;
}

// QPainter places text by its baseline. Adding the ascent makes (x, y) the top-left corner of the
// text, which the layout in Draw relies on.
void drawTextTopLeft(QPainter& p, double x, double y, const QString& text) {
    p.drawText(QPointF(x, y + p.fontMetrics().ascent()), text);
}

}  // namespace

QFont spinFontToQFont(const TFontSpec& f) { return kchart::toQFont(kchart::toChartFont(f)); }

// Each button gets a one-second timer. While it runs, it clears the highlight once the cursor is
// outside the button, which catches a cursor that left without a mouseMoveEvent reporting it, for
// example by leaving the widget.
TSpinGraph::TSpinGraph(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TSpinGraph"));
    resize(50, 50);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the off-screen picture covers everything
    for (int i = 0; i < 6; ++i) {
        TOptionButton& b = buttons_[size_t(i)];
        b.Timer = new QTimer(this);
        b.Timer->setInterval(1000);
        connect(b.Timer, &QTimer::timeout, this, guardedSlot([this, i] {
            TOptionButton& btn = buttons_[size_t(i)];
            if (!btn.Bounds.contains(mapFromGlobal(QCursor::pos()))) {
                btn.Highlighted = false;
                btn.Timer->stop();
                update();
            }
        }));
    }
    placeButtons();
}

void TSpinGraph::Changed() {
    data_.Prepare();
    update();
}

// The back colour plays no part in the prepared coordinates, so a repaint is enough.
void TSpinGraph::setBackColor(TColor c) {
    data_.BackColor = c;
    update();
}

// Standardising changes the prepared coordinates, so this goes through Changed rather than a bare
// update.
void TSpinGraph::setStandardized(bool on) {
    data_.Standardized = on;
    Changed();
}

void TSpinGraph::setAxisVisible(bool on) {
    data_.AxisVisible = on;
    update();
}

// The data prepares again on its own unless an update is in progress, and the repaint is held back
// in the same way until EndUpdate.
void TSpinGraph::AddPoint(double X, double Y, double Z, TColor Color, int Size, int Tag,
                          const std::string& Label) {
    data_.AddPoint(X, Y, Z, Color, Size, Tag, Label);
    if (!data_.Updating()) update();
}

void TSpinGraph::EndUpdate() {
    data_.EndUpdate();
    update();
}

// Throws unless the target is a TSpinGraph. The target gains this plot's points and settings, and
// both plots are prepared and repainted.
void TSpinGraph::Assign(QObject* target) {
    auto* other = qobject_cast<TSpinGraph*>(target);
    if (!other) throw Exception("TSpinGraph expected");
    data_.AssignTo(other->data_);
    other->update();
    data_.Prepare();
    update();
}

void TSpinGraph::LoadFromStream(Stream& s) {
    data_.LoadFromStream(s);
    update();
}

// right and bottom are left + width and top + height, one past QRect::right(). So W and H equal
// the rectangle's size, and paintEvent and mouseMoveEvent get the same projection for rect() and
// for (0, 0, width, height).
void TSpinGraph::Draw(QPainter& p, const QRect& R, bool printMode) const {
    const int left = R.left(), top = R.top(), right = R.left() + R.width(),
              bottom = R.top() + R.height();
    const int W = right - left, H = bottom - top;
    p.save();
    p.setBackgroundMode(Qt::TransparentMode);

    // Title, in its four places and three alignments.
    if (!data_.Title.Text.empty()) {
        p.setFont(spinFontToQFont(data_.Title.Font));
        p.setPen(qcolor(data_.Title.Font.Color));
        const QFontMetrics fm = p.fontMetrics();
        const int h = fm.height();
        const std::vector<std::string> lines = data_.TitleLines();
        for (size_t n = 0; n < lines.size(); ++n) {
            // The line counter starts at 1, so the first line sits one line height in from the
            // edge. For example, with top 0 and h = 15, it starts at y = 15.
            const int i = int(n) + 1;
            const QString text = fromCp1252(lines[n]);
            const int w = fm.horizontalAdvance(text);
            const TAlignment a = data_.Title.Alignment;
            switch (data_.Title.Location) {
            case tlTop:
            case tlBottom: {
                const int y = data_.Title.Location == tlTop ? top + i * h : bottom - i * h;
                // For example, centred with W = 400 and w = 100, the text starts at x = left +
                // 150.
                const int x = a == taLeftJustify    ? left + h
                              : a == taRightJustify ? right - h - w
                                                    : left + (W - w) / 2;
                drawTextTopLeft(p, x, y, text);
                break;
            }
            case tlLeft:
            case tlRight: {
                const bool onLeft = data_.Title.Location == tlLeft;
                const int x = onLeft ? left + i * h : right - i * h;
                int y;
                // Left titles are rotated by -90 degrees and read upwards from y. Centred with H =
                // 300 and w = 100, the text starts at bottom - 100 and ends at top + 100.
                if (onLeft)
                    y = a == taLeftJustify    ? bottom - h
                        : a == taRightJustify ? top + h + w
                                              : bottom - (H - w) / 2;
                else
                    y = a == taLeftJustify    ? top + h
                        : a == taRightJustify ? bottom - h - w
                                              : top + (H - w) / 2;
                p.save();
                p.translate(x, y);
                p.rotate(onLeft ? -90 : 90);
                drawTextTopLeft(p, 0, 0, text);
                p.restore();
                break;
            }
            }
        }
    }

    // Project returns nothing when the width, height or Extent is 0. Then only the title is drawn.
    const auto positions = data_.Project(left, top, right, bottom);
    if (positions.empty()) {
        p.restore();
        return;
    }

    // Axes: captions black, or blue when the end points away from the viewer.
    if (data_.DrawAxes && data_.AxisVisible) {
        // ends[0] is the projected centre, and ends[1..3] are the ends of the X, Y and Z axes.
        const auto ends = data_.ProjectAxes(left, top, right, bottom);
        const TAxis* axes[3] = {&data_.AxisX, &data_.AxisY, &data_.AxisZ};
        p.setFont(spinFontToQFont(TFontSpec()));
        const QPointF centre(ends[0].x, ends[0].y);
        for (int a = 0; a < 3; ++a) {
            const TProjected& e = ends[size_t(a) + 1];
            if (!std::isfinite(e.x) || !std::isfinite(e.y)) continue;
            p.setPen(qcolor(axes[a]->Color));
            p.drawLine(centre, QPointF(e.x, e.y));
            // The sign of the projected depth picks the caption colour, so the viewer can tell
            // which way each axis points.
            p.setPen(e.z >= 0 ? Qt::black : Qt::blue);
            drawTextTopLeft(p, e.x, e.y, fromCp1252(axes[a]->Caption));
        }
    }

    // Points: pixel crosses on screen, ellipses sized by the device's resolution on paper.
    p.setFont(spinFontToQFont(data_.Labels.Font));
    const QFontMetrics lfm = p.fontMetrics();
    const int dpiX = p.device() ? p.device()->logicalDpiX() : 96;
    const int dpiY = p.device() ? p.device()->logicalDpiY() : 96;
    const auto& points = data_.Points();
    for (size_t i = 0; i < positions.size(); ++i) {
        if (positions[i] == kNoPosition) continue;
        const auto [x, y] = positions[i];
        const TDataPoint& pt = points[i];
        const QColor c = qcolor(pt.Color);
        int t;
        if (printMode) {
            // On paper, Size is in hundredths of an inch. At 600 dpi a size of 1 gives a 6-pixel
            // ellipse with half-axes of 3, and a label gap t of 3 + 6 = 9.
            const int dx = clampToInt(roundHalfEven(dpiX * double(pt.Size) / 100), 0, 100000);
            const int dy = clampToInt(roundHalfEven(dpiY * double(pt.Size) / 100), 0, 100000);
            const int ea = dx / 2, eb = dy / 2;
            p.setPen(c);
            p.setBrush(c);
            p.drawEllipse(QRect(QPoint(x - ea, y - eb), QPoint(x + ea, y + eb)));
            p.setBrush(Qt::NoBrush);
            t = eb + dy;
        } else {
            p.setPen(c);
            p.drawPoint(x, y);
            // A size of 3 draws a cross with arms two pixels long on each side and a label gap of
            // 4. A size of 0 or 1 draws the single pixel.
            const int size = std::clamp(int(pt.Size), 0, 1000);
            for (int v = 1; v < size; ++v) {
                p.drawPoint(x - v, y);
                p.drawPoint(x, y - v);
                p.drawPoint(x + v, y);
                p.drawPoint(x, y + v);
            }
            t = size + 1;
        }
        // The label sits t pixels beyond the point on the side set by Labels.Location. Above and
        // below it is centred horizontally, and on the left and right vertically.
        if (data_.Labels.Visible && !pt.Label.empty()) {
            const QString label = fromCp1252(pt.Label);  // plain text, never markup
            const int w = lfm.horizontalAdvance(label), h = lfm.height();
            QPoint at;
            switch (data_.Labels.Location) {
            case tlBottom: at = {x - w / 2, y + t}; break;
            case tlLeft: at = {x - w - t, y - h / 2}; break;
            case tlRight: at = {x + t, y - h / 2}; break;
            case tlTop: at = {x - w / 2, y - h - t}; break;
            }
            p.setPen(qcolor(data_.Labels.Font.Color));
            drawTextTopLeft(p, at.x(), at.y(), label);
        }
    }
    p.restore();
}

void TSpinGraph::drawButton(QPainter& p, int index) const {
    const TOptionButton& b = buttons_[size_t(index)];
    if (!b.Visible) return;
    p.drawPixmap(b.Bounds.topLeft(), buttonPicture(index));
    // A pressed button shows a sunken bevel and a highlighted one a raised bevel. Otherwise the
    // frame is drawn in the back colour and does not show.
    const QRect f = b.Bounds.adjusted(-1, -1, 0, 0);  // one pixel outside the picture
    QColor lt = qcolor(data_.BackColor), rb = lt;
    if (b.Pressed) lt = Qt::black, rb = Qt::white;
    else if (b.Highlighted) lt = Qt::white, rb = Qt::black;
    p.setPen(lt);
    p.drawLine(f.topLeft(), f.topRight() + QPoint(1, 0));
    p.drawLine(f.topLeft(), f.bottomLeft() + QPoint(0, 1));
    p.setPen(rb);
    p.drawLine(f.bottomLeft() + QPoint(0, 1), f.bottomRight() + QPoint(1, 1));
    p.drawLine(f.topRight() + QPoint(1, 0), f.bottomRight() + QPoint(1, 1));
}

void TSpinGraph::paintEvent(QPaintEvent*) {
    // painted_ stays false while this paint runs, and rotateAndRepaint checks it.
    painted_ = false;
    QPixmap off(size());
    off.fill(qcolor(data_.BackColor));
    {
        QPainter p(&off);
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::Window).darker(150), 1, Qt::DotLine));
            p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 3, 3);
        }
        // The buttons are placed again before drawing, because buttons 0 to 2 follow the widget's
        // current width.
        placeButtons();
        for (int i = 0; i < 6; ++i) drawButton(p, i);
        Draw(p, rect(), false);
    }
    QPainter(this).drawPixmap(0, 0, off);
    painted_ = true;
}

void TSpinGraph::placeButtons() const {
    for (int i = 0; i < 6; ++i) {
        // Buttons 0 to 2 are right-aligned and buttons 3 to 5 left-aligned. At a width of 200 they
        // start at x = 136, 157 and 178, and at 2, 23 and 44.
        const int left = i < 3 ? width() + 21 * i - 64 : 21 * i - 61;
        buttons_[size_t(i)].Bounds = QRect(left, 2, 16, 16);
    }
}

void TSpinGraph::resizeEvent(QResizeEvent*) { placeButtons(); }

// Returns the index of the visible button under pos, or -1. The bounds are placed again first, so
// the answer matches the current width.
int TSpinGraph::buttonAt(const QPoint& pos) const {
    placeButtons();
    for (int i = 0; i < 6; ++i)
        if (buttons_[size_t(i)].Visible && buttons_[size_t(i)].Bounds.contains(pos)) return i;
    return -1;
}

// Rotates about Y first, then X. A rotation that arrives during a paint still goes into the matrix
// and shows in the next paint.
void TSpinGraph::rotateAndRepaint(double ry, double rx) {
    if (ry != 0) data_.RotateY(ry);
    if (rx != 0) data_.RotateX(rx);
    if (painted_) repaint();  // never queue paints faster than they complete
}

void TSpinGraph::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    // A press on a button only marks it as pressed. Its action waits for the release, and the
    // press never starts a drag.
    const int b = buttonAt(e->position().toPoint());
    if (b >= 0) {
        buttons_[size_t(b)].Pressed = true;
        update();
        return;
    }
    if (e->button() == Qt::LeftButton) {
        dragging_ = true;
        last_ = e->position().toPoint();
    }
}

void TSpinGraph::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (dragging_) {
        // The angle is the move as a share of the widget's size times pi, so a drag across the
        // full width turns the plot half a turn. max(1, ...) keeps a zero width from dividing by
        // zero.
        const double a = double(pos.x() - last_.x()) / std::max(1, width()) * std::numbers::pi;
        const double b = double(pos.y() - last_.y()) / std::max(1, height()) * std::numbers::pi;
        last_ = pos;
        rotateAndRepaint(a, b);
        return;
    }
    // While an update is in progress, neither hovering over points nor button highlighting is
    // handled.
    if (data_.Updating()) return;
    // Points are projected with the same rectangle paintEvent uses, but only when someone listens
    // to OverPoint.
    if (painted_ && receivers(SIGNAL(OverPoint(int))) > 0) {
        const auto positions = data_.Project(0, 0, width(), height());
        for (size_t i = 0; i < positions.size(); ++i) {
            if (positions[i] == kNoPosition) continue;
            // The test is strict, so a Proximity of 2 means within one pixel on each axis. The
            // lowest index wins, and the return also skips button highlighting.
            if (std::abs(positions[i].first - pos.x()) < data_.Proximity &&
                std::abs(positions[i].second - pos.y()) < data_.Proximity) {
                emit OverPoint(int(i));
                return;
            }
        }
    }
    // Only a change of state restarts or stops a timer and repaints. Moving within one button does
    // nothing more.
    const int hit = buttonAt(pos);
    for (int i = 0; i < 6; ++i) {
        TOptionButton& b = buttons_[size_t(i)];
        if (i == hit && !b.Highlighted) {
            b.Highlighted = true;
            b.Timer->start();
            update();
        } else if (i != hit && b.Highlighted) {
            b.Highlighted = false;
            b.Timer->stop();
            update();
        }
    }
}

// A pressed button fires its action only when it is released over itself. Otherwise it loses its
// highlight. Any drag ends here too.
void TSpinGraph::mouseReleaseEvent(QMouseEvent* e) {
    const int hit = buttonAt(e->position().toPoint());
    for (int i = 0; i < 6; ++i) {
        TOptionButton& b = buttons_[size_t(i)];
        if (!b.Pressed) continue;
        b.Pressed = false;
        if (i == hit) {
            guarded([&] { ButtonAction(i); });
        } else {
            b.Highlighted = false;
            b.Timer->stop();
        }
    }
    if (dragging_) dragging_ = false;
    update();
}

void TSpinGraph::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit DoubleClicked();
}

// Buttons 0 and 1 toggle standardising and the axes, and button 2 opens the popup menu if one is
// set, else the setup dialog. Buttons 3 to 5 reset the view to front, top and side.
void TSpinGraph::ButtonAction(int index) {
    switch (index) {
    case 0: setStandardized(!data_.Standardized); break;
    case 1: setAxisVisible(!data_.AxisVisible); break;
    case 2:
        if (popupMenu_) popupMenu_->popup(QCursor::pos());
        else ShowSetupDialog();
        break;
    case 3: data_.ViewMatrix = Multiply4(RotationY(0), RotationX(0)); update(); break;
    case 4: data_.ViewMatrix = Multiply4(RotationY(0), RotationX(std::numbers::pi / 2)); update(); break;
    case 5:
        data_.ViewMatrix = Multiply4(RotationY(std::numbers::pi / 2), RotationX(std::numbers::pi / 2));
        update();
        break;
    default: break;
    }
}

// The arrow keys turn by kKeyStep. Any other key goes to QWidget, so the parent still sees keys
// this widget does not handle.
void TSpinGraph::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Left: rotateAndRepaint(-kKeyStep, 0); break;
    case Qt::Key_Right: rotateAndRepaint(kKeyStep, 0); break;
    case Qt::Key_Up: rotateAndRepaint(0, -kKeyStep); break;
    case Qt::Key_Down: rotateAndRepaint(0, kKeyStep); break;
    default: QWidget::keyPressEvent(e); return;
    }
}

void TSpinGraph::focusInEvent(QFocusEvent*) { update(); }
void TSpinGraph::focusOutEvent(QFocusEvent*) { update(); }

// Names the print job after the first title line, fills R with white whatever BackColor is, and
// draws in print mode so point sizes follow the printer's resolution. It returns quietly if the
// printer cannot be opened.
void TSpinGraph::Print(QPrinter& printer, const QRect& R) {
    if (!data_.Title.Text.empty()) printer.setDocName(fromCp1252(data_.Title.Text.front()));
    QPainter p;
    if (!p.begin(&printer)) return;
    p.fillRect(R, Qt::white);
    Draw(p, R, true);
    p.end();
}

void TSpinGraph::Print(const QRect& R) { Print(appPrinter(), R); }

namespace {
QImage plotImage(const TSpinGraph& g) {
    // The size is widened to at least 1 x 1, so a widget with no area still gives a valid image.
    QImage img(g.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    img.fill(kchart::toQColor(g.Data().BackColor));
    QPainter p(&img);
    g.Draw(p, QRect(QPoint(0, 0), g.size()), false);
    return img;
}
}  // namespace

void TSpinGraph::CopyToClipboardBitmap() {
    QApplication::clipboard()->setImage(plotImage(*this));
}

// Puts both an SVG drawing and a bitmap on the clipboard. The clipboard takes ownership of the
// QMimeData.
void TSpinGraph::CopyToClipboardMetafile(bool /*Enhanced: SVG either way*/) {
    QByteArray svg;
    QBuffer buffer(&svg);
    QSvgGenerator gen;
    gen.setOutputDevice(&buffer);
    gen.setSize(size());
    gen.setViewBox(rect());
    {
        QPainter p(&gen);
        p.fillRect(rect(), kchart::toQColor(data_.BackColor));
        Draw(p, rect(), false);
    }
    auto* mime = new QMimeData;
    mime->setImageData(plotImage(*this));
    mime->setData(QStringLiteral("image/svg+xml"), svg);
    QApplication::clipboard()->setMimeData(mime);
}

// The dialog's OK writes straight into this plot and calls Changed. Cancel leaves it as it was.
void TSpinGraph::ShowSetupDialog() {
    TfrmSpinSetupDlg dlg(this, window());
    prompter().execDialog(dlg);
}

}  // namespace korb
