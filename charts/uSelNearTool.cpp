#include "charts/uSelNearTool.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "charts/uPointHint.h"
#include "platform/kchart/Axis.h"
#include "platform/kchart/Chart.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/PropertyTable.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/StandardSeries.h"

namespace korb {

using namespace kchart;

namespace {
// A point farther than this (rounded pixels) is not near: 24 is found, 25 is not.
constexpr int kNearLimit = 25;
constexpr int kNoDistance = 10000;
}  // namespace

TSelectNearestTool::TSelectNearestTool() = default;

TSelectNearestTool::~TSelectNearestTool() {
    if (hint_) delete hint_.data();
}

TfrmPointHint* TSelectNearestTool::PointHint() const { return hint_.data(); }

void TSelectNearestTool::repaint() {
    if (widget_) widget_->update();  // markers are the widget's overlay: no re-render
}

void TSelectNearestTool::setDrawLine(bool on) {
    LinePen.visible = on;
    repaint();
}

void TSelectNearestTool::setSize(int v) {
    if (v == size_) return;
    size_ = v;
    repaint();
}

void TSelectNearestTool::setSelectedSize(int v) {
    if (v == selectedSize_) return;
    selectedSize_ = v;
    repaint();
}

void TSelectNearestTool::setStyle(TNearestToolStyle v) {
    if (v == style_) return;
    style_ = v;
    repaint();
}

void TSelectNearestTool::setPen(const kchart::Pen& p) {
    Pen = p;
    repaint();
}

void TSelectNearestTool::setLinePen(const kchart::Pen& p) {
    LinePen = p;
    repaint();
}

void TSelectNearestTool::setSelectedPen(const kchart::Pen& p) {
    SelectedPen = p;
    repaint();
}

// ---------------------------------------------------------------- selection

bool TSelectNearestTool::IsSelected(int index) const {
    return std::find(selIndexes_.begin(), selIndexes_.end(), index) != selIndexes_.end();
}

int TSelectNearestTool::SelectedIndex() const { return selIndexes_.empty() ? -1 : selIndexes_.front(); }

kchart::Series* TSelectNearestTool::SelectedSeries() const { return selSeries_.empty() ? nullptr : selSeries_.front(); }

int TSelectNearestTool::SelectedIndexAt(int i) const {
    return i >= 0 && i < SelectedCount() ? selIndexes_[size_t(i)] : -1;
}

kchart::Series* TSelectNearestTool::SelectedSeriesAt(int i) const {
    return i >= 0 && i < SelectedCount() ? selSeries_[size_t(i)] : nullptr;
}

void TSelectNearestTool::ClearSelection() {
    selIndexes_.clear();
    selSeries_.clear();
    repaint();
}

void TSelectNearestTool::AddSelection(kchart::Series* series, int index) {
    if (!series || index < 0 || index >= series->count()) return;
    selIndexes_.push_back(index);
    selSeries_.push_back(series);
}

QPointF TSelectNearestTool::PointPos(const kchart::Series& s, int i) { return s.pointPosition(i); }

void TSelectNearestTool::SelectInRect(const QRect& rect) {
    hideHint();
    selIndexes_.clear();
    selSeries_.clear();
    // The corners as given, in either order (QRect::normalized would drop the edge pixels of a
    // rectangle dragged up or left).
    const int left = std::min(rect.left(), rect.right()), right = std::max(rect.left(), rect.right());
    const int top = std::min(rect.top(), rect.bottom()), bottom = std::max(rect.top(), rect.bottom());
    for (kchart::Series* s : SeriesList) {
        if (!s) continue;
        // Plain 2-D positions in whole pixels, a bar's at its middle; null points count too.
        const auto* bar = dynamic_cast<const BarSeries*>(s);
        const int half = bar ? bar->barWidth() / 2 : 0;
        const Axis* h = s->horizAxisPtr();
        const Axis* v = s->vertAxisPtr();
        if (!h || !v) continue;
        const std::vector<double>& xs = s->xValues().values;
        const std::vector<double>& ys = s->yValues().values;
        for (int i = 0; i < s->count(); ++i) {
            // A bar's left edge comes from the series (side-by-side slots); other points lie at
            // their values, read straight from the axes for the million-point case.
            const double xd = bar ? s->calcXPos(i) : h->calcPosValue(xs[size_t(i)]);
            const double yd = v->calcPosValue(ys[size_t(i)]);
            if (std::isnan(xd) || std::isnan(yd)) continue;
            const int x = roundToPixel(xd) + half, y = roundToPixel(yd);
            if (x >= left && x <= right && y >= top && y <= bottom) {
                selIndexes_.push_back(i);
                selSeries_.push_back(s);
            }
        }
    }
    repaint();
}

void TSelectNearestTool::seriesRemoved(const kchart::Series* s) {
    std::erase(SeriesList, s);
    for (size_t k = selSeries_.size(); k-- > 0;) {
        if (selSeries_[k] != s) continue;
        selSeries_.erase(selSeries_.begin() + qsizetype(k));
        selIndexes_.erase(selIndexes_.begin() + qsizetype(k));
    }
    if (Series == s) {
        Series = nullptr;
        NearestIndex = -1;
    }
}

// ---------------------------------------------------------------- mouse

void TSelectNearestTool::mouseMoved(ChartWidget& w, const ChartMouseEvent& e) {
    widget_ = &w;
    if (!Series && SeriesList.empty()) return;
    loadedSeriesIndex_ = -1;
    int best = kNoDistance;
    kchart::Series* winner = nullptr;
    int index = -1;
    for (kchart::Series* s : SeriesList) {
        if (!s || s->chart() != chart()) continue;
        int d = best;
        const int i = s->nearestPoint(e.pos, d);
        // A later series takes over only when strictly closer.
        if (i >= 0 && d < best) {
            best = d;
            winner = s;
            index = i;
        }
    }
    if (best >= kNearLimit) {
        NearestIndex = -1;
        Series = nullptr;
    } else {
        NearestIndex = index;
        Series = winner;
    }
    LastMousePos = e.pos;
    if (OnChange) OnChange(*this);
    repaint();
}

void TSelectNearestTool::mouseLeft(ChartWidget& w) {
    widget_ = &w;
    loadedSeriesIndex_ = -1;
    NearestIndex = -1;
    repaint();
}

void TSelectNearestTool::mousePressed(ChartWidget& w, const ChartMouseEvent& e) {
    widget_ = &w;
    const bool left = e.button == Qt::LeftButton;
    if (!Series || NearestIndex < 0 || NearestIndex >= Series->count()) {
        if (!left) return;
        selIndexes_.clear();
        selSeries_.clear();
        hideHint();
        w.setToolTip(QString());
        if (OnSelectionChange) OnSelectionChange(*this);
        repaint();
        return;
    }
    kchart::Series* const series = Series;
    if (left) {
        if (e.modifiers & Qt::ControlModifier) {
            bool removed = false;
            for (size_t k = 0; k < selIndexes_.size(); ++k) {
                if (selIndexes_[k] == NearestIndex && selSeries_[k] == series) {
                    selIndexes_.erase(selIndexes_.begin() + qsizetype(k));
                    selSeries_.erase(selSeries_.begin() + qsizetype(k));
                    removed = true;
                    break;
                }
            }
            if (!removed) AddSelection(series, NearestIndex);
        } else if ((e.modifiers & Qt::ShiftModifier) && !selIndexes_.empty() && selSeries_.front() == series) {
            const int first = selIndexes_.front();
            selIndexes_.clear();
            selSeries_.clear();
            for (int i = first; i <= NearestIndex; ++i) AddSelection(series, i);
        } else {
            selIndexes_.assign(1, NearestIndex);
            selSeries_.assign(1, series);
            showHint(w);
        }
    }
    if (SelectedCount() != 1) {
        hideHint();
        w.setToolTip(QString());
    }
    if (OnSelectionChange) OnSelectionChange(*this);
    repaint();
    // The screen hears of the click as if the series itself had been clicked.
    emit w.seriesClicked(series, SelectedIndex(), ChartMouseEvent{e.pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier});
    w.cancelMouse();
}

// ---------------------------------------------------------------- hint window

void TSelectNearestTool::hideHint() {
    if (hint_) hint_->hide();
}

void TSelectNearestTool::showHint(ChartWidget& w) {
    // A data label is text, not markup; a screen's OnGetText answers with HTML.
    QString text = Series->markText(NearestIndex).toHtmlEscaped();
    if (OnGetText) OnGetText(*this, text);
    QWidget* top = w.window();
    if (!hint_) hint_ = new TfrmPointHint(top);
    else if (hint_->parentWidget() != top) hint_->setParent(top);
    hint_->onAnchorClicked = [this](const QString& anchor) {
        if (OnAnchorClicked) OnAnchorClicked(*this, anchor);
    };
    hint_->setHtml(TextToHtmlLines(text));
    hint_->show();
    hint_->adjustSize();
    // 2 * Size away from the point, towards the middle of the chart.
    const QPointF at = PointPos(*Series, NearestIndex);
    const QPoint pt(roundToPixel(at.x()), roundToPixel(at.y()));
    const QPoint g = top == &w ? pt : w.mapTo(top, pt);
    const int gap = 2 * size_;
    const int x = pt.x() < w.width() / 2 ? g.x() + gap : g.x() - hint_->width() - gap;
    const int y = pt.y() < w.height() / 2 ? g.y() + gap : g.y() - hint_->height() - gap;
    hint_->move(x, y);
    hint_->show();
    hint_->raise();
}

// ---------------------------------------------------------------- markers

void TSelectNearestTool::drawMarker(QPainter& p, QPointF at, int half) const {
    const double x = at.x(), y = at.y(), h = half;
    switch (style_) {
    case TNearestToolStyle::hsNone: break;
    case TNearestToolStyle::hsCircle: p.drawEllipse(at, h, h); break;
    case TNearestToolStyle::hsRectangle: p.drawRect(QRectF(x - h, y - h, 2 * h, 2 * h)); break;
    case TNearestToolStyle::hsDiamond:
        p.drawPolygon(QPolygonF({{x, y - h}, {x + h, y}, {x, y + h}, {x - h, y}}));
        break;
    }
}

void TSelectNearestTool::drawOverlay(QPainter& p) {
    if (Series && NearestIndex >= 0 && NearestIndex < Series->count()) {
        const QPointF at = PointPos(*Series, NearestIndex);
        if (!std::isnan(at.x()) && !std::isnan(at.y())) {
            p.setPen(toQPen(Pen));
            if (style_ != TNearestToolStyle::hsNone) {
                p.setBrush(toQBrush(Brush));
                drawMarker(p, at, size_);
            }
            if (DrawLine()) {
                p.setPen(toQPen(LinePen));
                p.drawLine(QPointF(LastMousePos), at);
            }
        }
    }
    p.setPen(toQPen(SelectedPen));
    p.setBrush(toQBrush(Brush));
    for (int k = 0; k < SelectedCount(); ++k) {
        const kchart::Series* s = selSeries_[size_t(k)];
        const int i = selIndexes_[size_t(k)];
        if (!s || i >= s->count()) continue;
        const QPointF at = PointPos(*s, i);
        if (std::isnan(at.x()) || std::isnan(at.y())) continue;
        drawMarker(p, at, selectedSize_);
    }
}

// ---------------------------------------------------------------- stream

const kchart::PropertyTable<TSelectNearestTool>& TSelectNearestTool::streamProperties() {
    using Tool = TSelectNearestTool;
    static const kchart::PropertyTable<Tool> table{
        kchart::prop::value<Tool>("Brush", [](auto& t) -> auto& { return t.Brush; }),
        // The line from the mouse is the line pen's visibility, kept twice in the stream: this
        // entry wins over the pen's own flag, which is read after it.
        kchart::prop::custom<Tool>(
            "DrawLine", [](PropertyWriter& w, const QString& k, const Tool& t) { w.put(k, t.DrawLine()); },
            [](PropertyReader& r, const QString& k, Tool& t) { t.LinePen.visible = r.boolean(k, t.LinePen.visible); }),
        kchart::prop::value<Tool>("FullRepaint", [](auto& t) -> auto& { return t.FullRepaint; }),
        kchart::prop::custom<Tool>(
            "LinePen", [](PropertyWriter& w, const QString& k, const Tool& t) { w.put(k, t.LinePen); },
            [](PropertyReader& r, const QString& k, Tool& t) {
                t.LinePen = r.pen(k, t.LinePen);
                t.LinePen.visible = r.boolean("DrawLine", t.LinePen.visible);
            }),
        kchart::prop::value<Tool>("SelectedPen", [](auto& t) -> auto& { return t.SelectedPen; }),
        kchart::prop::value<Tool>("Pen", [](auto& t) -> auto& { return t.Pen; }),
        // The series by its index in the chart; one not yet in a chart keeps the index it was read with.
        kchart::prop::custom<Tool>(
            "Series",
            [](PropertyWriter& w, const QString& k, const Tool& t) {
                w.put(k, t.Series && t.chart() ? t.chart()->seriesIndex(t.Series) : t.loadedSeriesIndex_);
            },
            [](PropertyReader& r, const QString& k, Tool& t) {
                const int count = t.chart() ? t.chart()->seriesCount() : 0;
                t.loadedSeriesIndex_ = r.integer(k, -1, -1, count - 1);
                t.Series = t.loadedSeriesIndex_ >= 0 ? t.chart()->series(t.loadedSeriesIndex_) : nullptr;
            }),
        kchart::prop::integer<Tool>("Size", [](auto& t) -> auto& { return t.size_; }, 0, 10000),
        kchart::prop::integer<Tool>("SelectedSize", [](auto& t) -> auto& { return t.selectedSize_; }, 0, 10000),
        kchart::prop::enumeration<Tool>("Style", [](auto& t) -> auto& { return t.style_; }, TNearestToolStyle::hsDiamond),
    };
    return table;
}

void TSelectNearestTool::saveProperties(PropertyWriter& w) const {
    ChartTool::saveProperties(w);
    writeProperties(streamProperties(), *this, w);
}

void TSelectNearestTool::loadProperties(PropertyReader& r) {
    ChartTool::loadProperties(r);
    readProperties(streamProperties(), r, *this);
}

// ---------------------------------------------------------------- unit functions

TSelectNearestTool* FindSelectNearestTool(const kchart::Chart& chart) {
    for (int i = 0; i < chart.toolCount(); ++i)
        if (auto* t = dynamic_cast<TSelectNearestTool*>(chart.tool(i))) return t;
    return nullptr;
}

void HidePointHints() { HidePointHintForms(); }

QString TextToHtmlLines(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            out += QStringLiteral("<br>");
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void StyleNearestTool(TSelectNearestTool& tool) {
    tool.setDrawLine(true);
    tool.setLinePen({clBlack, 1, kchart::PenStyle::Dot, true});
    tool.setSize(6);
    tool.setSelectedSize(8);
    tool.setSelectedPen({clBlack, 2, kchart::PenStyle::Solid, true});
}

}  // namespace korb
