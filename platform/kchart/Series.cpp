/*
 * Keeps a series' points as parallel columns: X, Y, any extra value lists, and label, colour and
 * null columns that exist only once some point needs them. It also derives value extremes, maps
 * values to pixels through the chart's axes, finds the point nearest a pixel and the range of
 * visible points, draws marks, copies series and streams them. Adding, deleting, clearing and
 * setting colours or nulls go through changed(), which invalidates the attached chart. The
 * xSorted_ flag, kept by appendPoint, clear and loadProperties, lets calcFirstLastVisible and
 * nearestPoint bisect instead of scanning. Pixel results come from the axes of the last layout,
 * and calcFirstLastVisible sets the index range that nearestPoint and drawMarks walk.
 */
#include "platform/kchart/Series.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/kchart/Axis.h"
#include "platform/kchart/Chart.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/PropertyTable.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/Helpers.h"
#include "platform/kchart/Projection3D.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/rtl/Errors.h"

namespace korb::kchart {

namespace {
// Stands for "no value": the extremes of a series with no usable point, and positions of a series
// that has no axis.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

Series::Series() = default;
Series::~Series() = default;

// A series not yet attached to a chart only changes its data; there is nothing to invalidate.
void Series::changed() {
    if (chart_) chart_->invalidate();
}

void Series::setCustomVertAxis(Axis* axis) {
    customVertAxis_ = axis;
    // Any non-null axis forces the Custom choice, and nullptr always returns to Left, so an
    // earlier Right choice is not kept.
    vertAxis = axis ? VertAxisChoice::Custom : VertAxisChoice::Left;
    changed();
}

void Series::forgetAxis(const Axis* axis) {
    // Acts only when the series points at this very axis; a series on another custom axis is left
    // as it is.
    if (customVertAxis_ == axis) setCustomVertAxis(nullptr);
}

ValueList& Series::addValueList(const QString& listName) {
    // Held through unique_ptr, so the returned reference stays valid when extra_ grows.
    extra_.push_back(std::make_unique<ValueList>());
    ValueList& l = *extra_.back();
    l.name = listName;
    // Zero-filled to the current point count, so every list keeps one value per point.
    l.values.assign(y_.values.size(), 0.0);
    return l;
}

std::vector<ValueList*> Series::valueLists() {
    std::vector<ValueList*> out{&x_, &y_};
    for (auto& l : extra_) out.push_back(l.get());
    return out;
}

std::vector<const ValueList*> Series::valueLists() const {
    std::vector<const ValueList*> out{&x_, &y_};
    for (auto& l : extra_) out.push_back(l.get());
    return out;
}

void Series::appendPoint(double x, double y, const QString& text, TColor c, bool null) {
    const size_t n = y_.values.size();
    // The negated test is also true when either X is NaN. Example: X 1, 2, then 1.5 clears the
    // flag. Only clear or loadProperties set it again.
    if (n > 0 && !(x >= x_.values.back())) xSorted_ = false;
    x_.values.push_back(x);
    y_.values.push_back(y);
    // Each extra list takes its tempValue, so a series with extra lists must fill those before
    // adding the point.
    for (auto& l : extra_) l->values.push_back(l->tempValue);
    // The optional columns exist from the first point that needs them.
    if (!text.isEmpty() || !labels_.empty()) {
        // Example: five unlabelled points, then a sixth with "A": the column is padded to five
        // empty labels before "A" is appended. From then on, every point appends its text, even
        // empty text.
        labels_.resize(n);
        labels_.push_back(text);
    }
    if (c != clDefault || !colors_.empty()) {
        colors_.resize(n, clDefault);
        colors_.push_back(c);
    }
    if (null || !nulls_.empty()) {
        nulls_.resize(n, 0);
        nulls_.push_back(null ? 1 : 0);
    }
    changed();
}

int Series::add(double y, const QString& text, TColor c) {
    // X is the count before adding, so three points give the new one X = 3. Earlier addXY points
    // with larger X leave the series unsorted.
    appendPoint(double(count()), y, text, c, false);
    return count() - 1;
}

void Series::reserve(int count) {
    if (count <= 0) return;
    // Only the X and Y columns are grown ahead; extra lists and the optional columns still grow
    // point by point.
    for (std::vector<double>* v : {&x_.values, &y_.values}) ReserveToWrite(*v, v->size() + size_t(count));
}

int Series::addXY(double x, double y, const QString& text, TColor c) {
    appendPoint(x, y, text, c, false);
    return count() - 1;
}

int Series::addNullXY(double x, double y, const QString& text) {
    appendPoint(x, y, text, clDefault, true);
    return count() - 1;
}

void Series::deleteValue(int index) {
    // The out-of-range check makes the unchecked erase calls below stay within the columns.
    if (index < 0 || index >= count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    const auto at = [index](auto& v) {
        // Skips optional columns that do not exist. Removing a point never unsorts X, but a series
        // already flagged unsorted stays so.
        if (!v.empty()) v.erase(v.begin() + index);
    };
    at(x_.values);
    at(y_.values);
    for (auto& l : extra_) at(l->values);
    labels_.erase(size_t(index));
    at(colors_);
    at(nulls_);
    changed();
}

void Series::clear() {
    x_.values.clear();
    y_.values.clear();
    for (auto& l : extra_) l->values.clear();
    labels_.clear();
    colors_.clear();
    nulls_.clear();
    // An empty series is trivially ascending. The extra lists survive, emptied, so subclasses keep
    // their references.
    xSorted_ = true;
    changed();
}

void Series::setLabel(int i, const QString& text) {
    if (labels_.empty()) {
        if (text.isEmpty()) return;
        // The first non-empty label creates the column, with an empty entry for every existing
        // point.
        labels_.resize(size_t(count()));
    }
    labels_.set(size_t(i), text);
}

bool Series::hasLabels() const {
    return labels_.anyNonEmpty();
}

TColor Series::valueColor(int i) const {
    const TColor own = ownValueColor(i);
    return own == clDefault ? color : own;
}

void Series::setValueColor(int i, TColor c) {
    if (colors_.empty()) {
        if (c == clDefault) return;
        // The first own colour creates the column, with clDefault (series colour) for every other
        // point.
        colors_.assign(size_t(count()), clDefault);
    }
    colors_[size_t(i)] = c;
    changed();
}

void Series::setNull(int i, bool null) {
    if (nulls_.empty()) {
        if (!null) return;
        // The first null point creates the column with every other point non-null.
        nulls_.assign(size_t(count()), 0);
    }
    nulls_[size_t(i)] = null ? 1 : 0;
    changed();
}

namespace {
template <class Pick>
double extreme(const Series& s, const std::vector<double>& v, Pick better) {
    double best = kNaN;
    for (int i = 0; i < s.count(); ++i) {
        const double x = v[size_t(i)];
        // Example: Y {3, NaN, inf, 1} with point 3 null gives 3 as both minimum and maximum. Null
        // and non-finite values are skipped, and NaN best means nothing has been taken yet.
        if (s.isNull(i) || !std::isfinite(x)) continue;
        if (std::isnan(best) || better(x, best)) best = x;
    }
    return best;
}
}  // namespace

double Series::minXValue() const { return extreme(*this, x_.values, std::less<double>()); }
double Series::maxXValue() const { return extreme(*this, x_.values, std::greater<double>()); }
double Series::minYValue() const { return extreme(*this, y_.values, std::less<double>()); }
double Series::maxYValue() const { return extreme(*this, y_.values, std::greater<double>()); }

Axis* Series::horizAxisPtr() const {
    if (!chart_) return nullptr;
    // Bottom and Both both resolve to the bottom axis.
    return horizAxis == HorizAxisChoice::Top ? &chart_->topAxis() : &chart_->bottomAxis();
}

Axis* Series::vertAxisPtr() const {
    if (!chart_) return nullptr;
    // Both resolves to the left axis, as does Custom without a custom axis.
    switch (vertAxis) {
    case VertAxisChoice::Right: return &chart_->rightAxis();
    case VertAxisChoice::Custom:
        if (customVertAxis_) return customVertAxis_;
        return &chart_->leftAxis();
    default: return &chart_->leftAxis();
    }
}

double Series::calcXPosValue(double x) const {
    const Axis* a = horizAxisPtr();
    return a ? a->calcPosValue(x) : kNaN;
}
double Series::calcYPosValue(double y) const {
    const Axis* a = vertAxisPtr();
    return a ? a->calcPosValue(y) : kNaN;
}
double Series::calcXPos(int i) const { return calcXPosValue(xValue(i)); }
double Series::calcYPos(int i) const { return calcYPosValue(yValue(i)); }

// The base series finds no point under any pixel.
int Series::clicked(QPoint) const { return -1; }

QPointF Series::projectedAtFront(const QPointF& flat) const {
    if (!chart_ || !chart_->view.view3D) return flat;
    // A projection is built from the chart's current view and chart rectangle on every call, at
    // the front of this series' depth band.
    const Projection3D proj(chart_->view, chart_->chartRect());
    QPointF out;
    if (!proj.project(flat.x(), flat.y(), seriesDepthBand(*chart_, *this, proj.depth()).first, out))
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    return out;
}

int Series::nearestPoint(QPoint p, int& bestDistance) const {
    const int n = count();
    if (n == 0 || !chart_) return -1;
    const int first = std::max(firstVisible_, 0);
    // Before any calcFirstLastVisible, both indices are -1, and the whole series is searched.
    const int last = lastVisible_ < 0 || lastVisible_ >= n ? n - 1 : lastVisible_;
    // In 3-D the points stand where the projection puts them, anywhere on the chart.
    const bool view3D = chart_->view.view3D;
    // Projected points can stand outside the chart rectangle, so the 3-D test uses the chart's
    // whole bounds.
    const QRect plot = view3D ? chart_->bounds() : chart_->chartRect();
    int best = -1;
    // Returns the point's horizontal pixel distance from p (NaN when it has no position).
    const auto consider = [&](int i) -> double {
        const QPointF q = pointPosition(i);
        if (std::isnan(q.x())) return q.x();
        const double dxPix = std::fabs(q.x() - p.x());
        if (isNull(i)) return dxPix;
        if (!(q.x() >= plot.left() && q.x() <= plot.right() && q.y() >= plot.top() && q.y() <= plot.bottom()))
            return dxPix;
        // Whole pixels, as the screen shows them; squares stay far inside int64.
        const int64_t dx = int64_t(p.x()) - roundToPixel(q.x());
        const int64_t dy = int64_t(p.y()) - roundToPixel(q.y());
        // Example: p = (10, 10) and a point at pixel (13, 14) give dx = -3, dy = -4 and d = 5.
        const double d = std::nearbyint(std::sqrt(double(dx * dx + dy * dy)));
        // Strictly closer wins; an equal distance wins only over a later point of this series.
        if (d < bestDistance || (d == bestDistance && best >= 0 && i < best)) {
            bestDistance = int(d);
            best = i;
        }
        return dxPix;
    };
    const Axis* h = horizAxisPtr();
    // Projected 3-D positions and unsorted X need not run monotonically with the index, so those
    // cases scan every visible point.
    if (!xSorted_ || !h || view3D) {
        for (int i = first; i <= last; ++i) consider(i);
        return best;
    }
    // X ascending: pixels run monotonically, so search outwards from the column of p and stop
    // on each side once the horizontal distance alone exceeds the best distance.
    const bool rising = h->calcPosValue(1) >= h->calcPosValue(0);
    // Bisection for the first index whose pixel is at or past p.x in that direction. lo ends
    // between first and last + 1.
    int lo = first, hi = last + 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const double x = pointPosition(mid).x();
        if (rising ? x < p.x() : x > p.x()) lo = mid + 1;
        else hi = mid;
    }
    // Scans right from lo, then left from lo - 1. The extra pixel allows for rounding the point to
    // whole pixels. Example: once bestDistance is 5, a point 7 pixels away horizontally ends the
    // scan, since 7 > 6.
    for (int i = lo; i <= last; ++i)
        if (!(consider(i) <= bestDistance + 1.0)) break;
    for (int i = lo - 1; i >= first; --i)
        if (!(consider(i) <= bestDistance + 1.0)) break;
    return best;
}

// The base series needs no room beyond its values.
void Series::calcHorizMargins(int& left, int& right) const { left = right = 0; }
void Series::calcVertMargins(int& top, int& bottom) const { top = bottom = 0; }

void Series::calcFirstLastVisible() {
    const int n = count();
    firstVisible_ = -1;
    lastVisible_ = -1;
    // No points leaves both indices -1.
    if (n == 0) return;
    const Axis* a = horizAxisPtr();
    // Without a horizontal axis or with unsorted X, every point counts as visible.
    if (!a || !xSorted_) {
        firstVisible_ = 0;
        lastVisible_ = n - 1;
        return;
    }
    const auto& xs = x_.values;
    const auto lo = std::lower_bound(xs.begin(), xs.end(), a->minimum);
    const auto hi = std::upper_bound(xs.begin(), xs.end(), a->maximum);
    // One point beyond each end so that lines run out of the plot instead of stopping short.
    int first = int(lo - xs.begin()) - 1;
    int last = int(hi - xs.begin());
    firstVisible_ = std::max(first, 0);
    lastVisible_ = std::min(last, n - 1);
}

void Series::drawBeforeValues(DrawContext& dc) {
    if (onBeforeDrawValues) onBeforeDrawValues(*this, dc);
}

void Series::drawAfterValues(DrawContext& dc) {
    if (onAfterDrawValues) onAfterDrawValues(*this, dc);
}

QString Series::formatValue(double v) const {
    // A detached series formats numbers with English settings.
    const FormatSettings fs = chart_ ? chart_->formatSettings : FormatSettings::english();
    return formatFloatQ(valueFormat, v, fs);
}

QString Series::markText(int i) const {
    const QString l = label(i);
    return l.isEmpty() ? formatValue(yValue(i)) : l;
}

QPointF Series::markAnchor(int i) const { return pointPosition(i); }

void Series::drawMarks(DrawContext& dc) {
    if (!marks.visible || count() == 0) return;
    QPainter& p = dc.painter;
    // Saved and restored so the marks' font does not leak into later drawing.
    p.save();
    const QFont f = toQFont(marks.font);
    p.setFont(f);
    // Metrics on the painter's device measure text at that device's resolution (printer, image or
    // screen).
    const QFontMetrics fm(f, p.device());
    const int first = std::max(firstVisible_, 0);
    const int last = lastVisible_ < 0 ? count() - 1 : lastVisible_;
    for (int i = first; i <= last; ++i) {
        if (isNull(i)) continue;
        const QPointF at = markAnchor(i);
        // Anchors without a position (no axis, or clipped by the 3-D projection) get no mark.
        if (std::isnan(at.x()) || std::isnan(at.y())) continue;
        const QString t = markText(i);
        if (t.isEmpty()) continue;
        drawMarkAt(p, marks, t, fm, at.x(), at.y(), valueColor(i));
    }
    p.restore();
}

void Series::drawLegendSymbol(QPainter& p, const QRect& r) const {
    p.fillRect(r, toQColor(color));
}

void Series::assign(const Series& s) {
    name = s.name;
    title = s.title;
    color = s.color;
    active = s.active;
    showInLegend = s.showInLegend;
    axisLabels = s.axisLabels;
    marks = s.marks;
    valueFormat = s.valueFormat;
    horizAxis = s.horizAxis;
    vertAxis = s.vertAxis;
    // A custom axis belongs to the source's chart: the same position in ours, if any.
    customVertAxis_ = nullptr;
    if (s.customVertAxis_ && s.chart_ && chart_) {
        const int k = s.chart_->customAxisIndex(s.customVertAxis_);
        if (k >= 0 && k < chart_->customAxisCount()) customVertAxis_ = chart_->customAxis(k);
    }
    if (vertAxis == VertAxisChoice::Custom && !customVertAxis_) vertAxis = VertAxisChoice::Left;
    x_ = s.x_;
    y_ = s.y_;
    // Extra lists are matched by name: a subclass creates its own in its constructor.
    for (auto& mine : extra_) {
        // Each of our lists is zeroed to the new count, so unmatched lists keep one value per
        // point. Lists only the source has are ignored.
        mine->values.assign(y_.values.size(), 0.0);
        for (auto& theirs : s.extra_)
            if (theirs->name == mine->name && theirs->values.size() == y_.values.size()) *mine = *theirs;
    }
    labels_ = s.labels_;
    colors_ = s.colors_;
    nulls_ = s.nulls_;
    xSorted_ = s.xSorted_;
    changed();
}

const std::vector<Property<Series>>& Series::streamProperties() {
    // Built once, on first use, as a function-local static.
    static const PropertyTable<Series> table{
        prop::value<Series>("name", [](auto& s) -> auto& { return s.name; }),
        prop::value<Series>("title", [](auto& s) -> auto& { return s.title; }),
        prop::color<Series>("color", [](auto& s) -> auto& { return s.color; }),
        prop::value<Series>("active", [](auto& s) -> auto& { return s.active; }),
        prop::value<Series>("showInLegend", [](auto& s) -> auto& { return s.showInLegend; }),
        // Written only when off, so streams of charts without it stay as they were.
        prop::writtenOnlyWhen(prop::value<Series>("axisLabels", [](auto& s) -> auto& { return s.axisLabels; }),
                              [](const Series& s) { return !s.axisLabels; }),
        prop::value<Series>("valueFormat", [](auto& s) -> auto& { return s.valueFormat; }),
        prop::enumeration<Series>("horizAxis", [](auto& s) -> auto& { return s.horizAxis; }, HorizAxisChoice::Both),
        prop::enumeration<Series>("vertAxis", [](auto& s) -> auto& { return s.vertAxis; }, VertAxisChoice::Custom),
        // The custom axis by its index among the chart's; a series on a custom axis needs one.
        prop::custom<Series>(
            "customAxis",
            [](PropertyWriter& w, const QString& k, const Series& s) {
                // -1 stands for "no custom axis", and is also written when the series is detached.
                w.put(k, s.chart_ && s.customVertAxis_ ? s.chart_->customAxisIndex(s.customVertAxis_) : -1);
            },
            [](PropertyReader& r, const QString& k, Series& s) {
                const int custom = r.integer(k, -1, -1, s.chart_ ? s.chart_->customAxisCount() - 1 : -1);
                s.customVertAxis_ = custom >= 0 ? s.chart_->customAxis(custom) : nullptr;
                // This test uses vertAxis, which the table lists before customAxis.
                if (s.vertAxis == VertAxisChoice::Custom && !s.customVertAxis_) throw EReadError(kInvalidChartStream);
            }),
        prop::value<Series>("marksVisible", [](auto& s) -> auto& { return s.marks.visible; }),
        prop::value<Series>("marksTransparent", [](auto& s) -> auto& { return s.marks.transparent; }),
        prop::value<Series>("marksClip", [](auto& s) -> auto& { return s.marks.clip; }),
        prop::color<Series>("marksBackColor", [](auto& s) -> auto& { return s.marks.backColor; }),
        prop::value<Series>("marksFont", [](auto& s) -> auto& { return s.marks.font; }),
        prop::value<Series>("marksFrame", [](auto& s) -> auto& { return s.marks.frame; }),
        prop::value<Series>("marksArrow", [](auto& s) -> auto& { return s.marks.arrow; }),
        prop::integer<Series>("marksArrowLength", [](auto& s) -> auto& { return s.marks.arrowLength; }, -10000, 10000),
    };
    return table;
}

void Series::saveProperties(PropertyWriter& w) const {
    writeProperties(streamProperties(), *this, w);
    // Each list is keyed by its name, so its values come back to the list of that name on load.
    for (const ValueList* l : valueLists()) {
        w.put(l->name + QStringLiteral(".dateTime"), l->dateTime);
        w.putDoubles(l->name + QStringLiteral(".values"), l->values);
    }
    w.putBytes("labels.utf8", labels_.utf8());
    w.putUInt32s("labels.offsets", labels_.offsets());
    w.putColors("colors", colors_);
    // One byte per point, 0 or 1; empty when no point is null.
    QByteArray nulls(reinterpret_cast<const char*>(nulls_.data()), qsizetype(nulls_.size()));
    w.putBytes("nulls", nulls);
}

void Series::loadProperties(PropertyReader& r) {
    // Reads into the lists the series already has, so a subclass must have created its extra lists
    // before loading.
    readProperties(streamProperties(), r, *this);

    // Every list must hold one value per point; X comes first and gives the count.
    for (ValueList* l : valueLists()) {
        l->dateTime = r.boolean(l->name + QStringLiteral(".dateTime"), false);
        l->values = r.doubles(l->name + QStringLiteral(".values"));
        // X is read first and sets the count that Y and every extra list must match.
        if (l->values.size() != x_.values.size()) throw EReadError(kInvalidChartStream);
    }
    const size_t n = x_.values.size();
    if (!labels_.assignPacked(r.bytes("labels.utf8"), r.uint32s("labels.offsets")))
        throw EReadError(kInvalidChartStream);
    // An empty optional column stands for "absent". Any other column must hold exactly one entry
    // per point.
    if (!labels_.empty() && labels_.size() != n) throw EReadError(kInvalidChartStream);
    colors_ = r.colors("colors");
    if (!colors_.empty() && colors_.size() != n) throw EReadError(kInvalidChartStream);
    const QByteArray nulls = r.bytes("nulls");
    if (!nulls.isEmpty() && size_t(nulls.size()) != n) throw EReadError(kInvalidChartStream);
    // Bytes are kept as read; isNull treats any nonzero byte as null.
    nulls_.assign(nulls.begin(), nulls.end());
    // The sort order is not streamed; it is recomputed from the loaded X values.
    xSorted_ = true;
    for (size_t i = 1; i < x_.values.size() && xSorted_; ++i)
        xSorted_ = x_.values[i] >= x_.values[i - 1];  // NaN counts as unsorted
}

}  // namespace korb::kchart
