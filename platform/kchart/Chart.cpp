#include "platform/kchart/Chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/kchart/ChartTool.h"

namespace korb::kchart {

Chart::Chart()
    : left_(std::make_unique<Axis>(AxisKind::Left, false)),
      right_(std::make_unique<Axis>(AxisKind::Right, false)),
      top_(std::make_unique<Axis>(AxisKind::Top, true)),
      bottom_(std::make_unique<Axis>(AxisKind::Bottom, true)),
      depth_(std::make_unique<Axis>(AxisKind::Depth, false)) {
    title.font.size = 10;
    title.font.color = clBlue;
    subTitle.font = title.font;
    footer.font.color = clRed;
    subFooter.font = footer.font;
    backWall.brush.style = BrushStyle::Clear;
}

Chart::~Chart() = default;

void Chart::invalidate() {
    if (repaintHook) repaintHook();
}

TColor Chart::defaultSeriesColor(int index) {
    static const TColor palette[] = {clRed,    clGreen,  clYellow, clBlue,   clWhite, clGray,
                                     clFuchsia, clTeal,  clNavy,   clMaroon, clLime,  clOlive,
                                     clPurple, clSilver, clAqua,   clBlack};
    return palette[size_t(index) % std::size(palette)];
}

// ---------------------------------------------------------------- axes

Axis* Chart::addCustomAxis() {
    custom_.push_back(std::make_unique<Axis>(AxisKind::Custom, false));
    invalidate();
    return custom_.back().get();
}

void Chart::removeCustomAxis(Axis* axis) {
    for (auto& s : series_) s->forgetAxis(axis);
    std::erase_if(saved_, [axis](const SavedRange& r) { return r.axis == axis; });
    std::erase_if(custom_, [axis](const std::unique_ptr<Axis>& a) { return a.get() == axis; });
    invalidate();
}

int Chart::customAxisIndex(const Axis* axis) const {
    for (size_t i = 0; i < custom_.size(); ++i)
        if (custom_[i].get() == axis) return int(i);
    return -1;
}

std::vector<Axis*> Chart::axes() const {
    std::vector<Axis*> out{left_.get(), right_.get(), top_.get(), bottom_.get(), depth_.get()};
    for (auto& a : custom_) out.push_back(a.get());
    return out;
}

// ---------------------------------------------------------------- series

Series* Chart::addSeries(std::unique_ptr<Series> s) {
    Series* raw = s.get();
    raw->attach(this);
    if (raw->color == clDefault) raw->color = defaultSeriesColor(int(series_.size()));
    series_.push_back(std::move(s));
    invalidate();
    return raw;
}

std::unique_ptr<Series> Chart::takeSeries(Series* s) {
    for (auto it = series_.begin(); it != series_.end(); ++it) {
        if (it->get() != s) continue;
        for (auto& t : tools_) t->seriesRemoved(s);
        std::unique_ptr<Series> out = std::move(*it);
        series_.erase(it);
        out->attach(nullptr);
        invalidate();
        return out;
    }
    return nullptr;
}

void Chart::clearSeries() {
    for (auto& t : tools_)
        for (auto& s : series_) t->seriesRemoved(s.get());
    series_.clear();
    invalidate();
}

int Chart::seriesIndex(const Series* s) const {
    for (size_t i = 0; i < series_.size(); ++i)
        if (series_[i].get() == s) return int(i);
    return -1;
}

void Chart::exchangeSeries(int a, int b) {
    std::swap(series_.at(size_t(a)), series_.at(size_t(b)));
    invalidate();
}

std::vector<Series*> Chart::seriesOfAxis(const Axis& axis, bool activeOnly) const {
    std::vector<Series*> out;
    for (auto& s : series_) {
        if (activeOnly && !s->active) continue;
        bool uses = false;
        switch (axis.kind()) {
        case AxisKind::Bottom: uses = s->horizAxis != HorizAxisChoice::Top; break;
        case AxisKind::Top: uses = s->horizAxis != HorizAxisChoice::Bottom; break;
        case AxisKind::Left:
            uses = s->vertAxis == VertAxisChoice::Left || s->vertAxis == VertAxisChoice::Both ||
                   (s->vertAxis == VertAxisChoice::Custom && !s->customVertAxis());
            break;
        case AxisKind::Right:
            uses = s->vertAxis == VertAxisChoice::Right || s->vertAxis == VertAxisChoice::Both;
            break;
        case AxisKind::Custom: uses = s->customVertAxis() == &axis; break;
        case AxisKind::Depth: uses = false; break;
        }
        if (uses) out.push_back(s.get());
    }
    return out;
}

// ---------------------------------------------------------------- tools

ChartTool* Chart::addTool(std::unique_ptr<ChartTool> tool) {
    tool->attach(this);
    tools_.push_back(std::move(tool));
    invalidate();
    return tools_.back().get();
}

void Chart::removeTool(ChartTool* tool) {
    std::erase_if(tools_, [tool](const std::unique_ptr<ChartTool>& t) { return t.get() == tool; });
    invalidate();
}

void Chart::clearTools() {
    tools_.clear();
    invalidate();
}

// ---------------------------------------------------------------- ranges

bool Chart::axisDataRange(const Axis& axis, double& min, double& max) const {
    bool any = false;
    if (axis.kind() == AxisKind::Depth) {
        // The depth axis spans the Z values of the series that have them (surfaces, contours).
        for (const auto& s : series_) {
            if (!s->active) continue;
            for (const ValueList* list : s->valueLists()) {
                if (list->name != QLatin1String("Z")) continue;
                for (size_t i = 0; i < list->values.size(); ++i) {
                    const double z = list->values[i];
                    if (!std::isfinite(z) || s->isNull(int(i))) continue;
                    min = any ? std::min(min, z) : z;
                    max = any ? std::max(max, z) : z;
                    any = true;
                }
            }
        }
        return any;
    }
    std::vector<Series*> list = seriesOfAxis(axis);
    // Paging: the bottom axis shows one page of the first series' points.
    if (axis.kind() == AxisKind::Bottom && maxPointsPerPage > 0 && !list.empty()) {
        const Series* s = list.front();
        const int64_t n = s->count();
        // Page and size come from streams too: 64-bit so that their product cannot overflow.
        const int64_t first = std::clamp<int64_t>((int64_t(std::max(page, 1)) - 1) * maxPointsPerPage, 0,
                                                  std::max<int64_t>(n - 1, 0));
        const int64_t last = std::min<int64_t>(first + maxPointsPerPage - 1, n - 1);
        for (int64_t i = first; i <= last; ++i) {
            const double x = s->xValue(int(i));
            if (s->isNull(int(i)) || !std::isfinite(x)) continue;
            min = any ? std::min(min, x) : x;
            max = any ? std::max(max, x) : x;
            any = true;
        }
        return any;
    }
    for (const Series* s : list) {
        const double lo = axis.horizontal() ? s->minXValue() : s->minYValue();
        const double hi = axis.horizontal() ? s->maxXValue() : s->maxYValue();
        if (std::isnan(lo) || std::isnan(hi)) continue;
        min = any ? std::min(min, lo) : lo;
        max = any ? std::max(max, hi) : hi;
        any = true;
    }
    if (any && axis.logarithmic && min <= 0) {
        // A logarithmic axis shows the positive values only.
        double pos = 0;
        bool havePos = false;
        for (const Series* s : list) {
            const auto& v = axis.horizontal() ? s->xValues().values : s->yValues().values;
            for (int i = 0; i < s->count(); ++i)
                if (!s->isNull(i) && v[size_t(i)] > 0 && std::isfinite(v[size_t(i)]) &&
                    (!havePos || v[size_t(i)] < pos)) {
                    pos = v[size_t(i)];
                    havePos = true;
                }
        }
        if (!havePos) return false;
        min = pos;
    }
    return any;
}

void Chart::adjustAxisRanges() {
    for (Axis* a : axes()) {
        if (!a->automaticMinimum && !a->automaticMaximum) continue;
        double lo = 0, hi = 0;
        if (!axisDataRange(*a, lo, hi)) {
            // No data: an automatic end stays where it is, or meets the fixed one.
            if (a->automaticMinimum && !a->automaticMaximum) a->minimum = std::min(a->minimum, a->maximum);
            if (a->automaticMaximum && !a->automaticMinimum) a->maximum = std::max(a->minimum, a->maximum);
            continue;
        }
        if (a->automaticMinimum) a->minimum = a->automaticMaximum ? lo : std::min(lo, a->maximum);
        if (a->automaticMaximum) a->maximum = std::max(hi, a->minimum);
    }
}

bool Chart::axisIsDateTime(const Axis& axis) const {
    if (axis.dateTime) return true;
    const auto list = seriesOfAxis(axis);
    if (list.empty()) return false;
    return axis.horizontal() ? list.front()->xValues().dateTime : list.front()->yValues().dateTime;
}

// ---------------------------------------------------------------- zoom and panning

void Chart::rememberZoomState() {
    if (zoomed_) return;
    saved_.clear();
    for (Axis* a : axes())
        saved_.push_back({a, a->automaticMinimum, a->automaticMaximum, a->minimum, a->maximum});
    zoomed_ = true;
}

void Chart::zoomRect(const QRect& rect) {
    const QRect r = rect.normalized();
    rememberZoomState();
    for (Axis* a : axes()) {
        if (a->kind() == AxisKind::Depth) continue;
        double v0, v1;
        if (a->horizontal()) {
            v0 = a->calcPosPoint(r.left());
            v1 = a->calcPosPoint(r.right());
        } else {
            v0 = a->calcPosPoint(r.bottom());
            v1 = a->calcPosPoint(r.top());
        }
        if (std::isfinite(v0) && std::isfinite(v1)) a->setMinMax(v0, v1);
    }
    invalidate();
}

void Chart::undoZoom() {
    if (!zoomed_) return;
    for (const SavedRange& s : saved_) {
        s.axis->automaticMinimum = s.autoMin;
        s.axis->automaticMaximum = s.autoMax;
        s.axis->minimum = s.min;
        s.axis->maximum = s.max;
    }
    saved_.clear();
    zoomed_ = false;
    invalidate();
}

void Chart::scrollPixels(int dx, int dy) {
    const bool horiz = panning == PanningMode::Horizontal || panning == PanningMode::Both;
    const bool vert = panning == PanningMode::Vertical || panning == PanningMode::Both;
    if ((!horiz || dx == 0) && (!vert || dy == 0)) return;
    rememberZoomState();
    for (Axis* a : axes()) {
        if (a->kind() == AxisKind::Depth) continue;
        const int d = a->horizontal() ? (horiz ? dx : 0) : (vert ? dy : 0);
        if (d == 0) continue;
        // Dragging right (or down) shows smaller (or larger) values: the range moves with the
        // content under the mouse.
        const double v0 = a->calcPosPoint(a->startPos() - d), v1 = a->calcPosPoint(a->endPos() - d);
        if (std::isfinite(v0) && std::isfinite(v1)) a->setMinMax(v0, v1);
    }
    invalidate();
}

}  // namespace korb::kchart
