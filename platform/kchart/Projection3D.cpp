#include "platform/kchart/Projection3D.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/kchart/Chart.h"
#include "platform/kchart/Series.h"

namespace korb::kchart {

namespace {
constexpr double kDegree = std::numbers::pi / 180;
constexpr double kOrthoShear = 0.70710678118654752;  // depth drawn at 45 degrees
}  // namespace

int Projection3D::boxDepth(const View3D& v, const QRect& plot) {
    if (!v.view3D) return 0;
    const int side = std::max(0, std::min(plot.width(), plot.height()));
    return std::clamp(int(int64_t(side) * std::clamp(v.depthPercent, 0, 1000) / 100), 0, 1 << 20);
}

double Projection3D::orthogonalShift(int depth) { return depth * kOrthoShear; }

Projection3D::Projection3D(const View3D& v, const QRect& plot) {
    if (!v.view3D) return;
    active_ = true;
    orthogonal_ = v.orthogonal;
    depth_ = boxDepth(v, plot);
    cx_ = plot.left() + plot.width() / 2.0;
    cy_ = plot.top() + plot.height() / 2.0;
    cz_ = depth_ / 2.0;
    zoom_ = std::clamp(v.zoom, 1, 10000) / 100.0;
    dx_ = v.horizOffset;
    dy_ = v.vertOffset;
    if (orthogonal_) return;
    // y on screen runs down; turning about the vertical by the rotation and about the
    // horizontal by the elevation (360 is no turn).
    const double a = v.rotation * kDegree, e = v.elevation * kDegree;
    const double ca = std::cos(a), sa = std::sin(a), ce = std::cos(e), se = std::sin(e);
    // Ry(a) first, then Rx(e).
    const double ry[9] = {ca, 0, -sa, 0, 1, 0, sa, 0, ca};
    const double rx[9] = {1, 0, 0, 0, ce, se, 0, -se, ce};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += rx[i * 3 + k] * ry[k * 3 + j];
            m_[i * 3 + j] = s;
        }
    // The eye stands in front of the box; more perspective brings it closer.
    if (v.perspective > 0) {
        const double diagonal = std::hypot(double(plot.width()), double(plot.height()), double(depth_));
        eye_ = diagonal * 100.0 / std::min(v.perspective, 100) + cz_;
    }
}

double Projection3D::viewDepth(double x, double y, double z) const {
    if (!active_) return z;
    if (orthogonal_) return z;
    const double px = x - cx_, py = y - cy_, pz = z - cz_;
    return m_[6] * px + m_[7] * py + m_[8] * pz;
}

bool Projection3D::project(double x, double y, double z, QPointF& out) const {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    if (!active_) {
        out = {x, y};
        return true;
    }
    double px = x - cx_, py = y - cy_;
    if (orthogonal_) {
        px += z * kOrthoShear;
        py -= z * kOrthoShear;
    } else {
        const double pz = z - cz_;
        const double rx = m_[0] * px + m_[1] * py + m_[2] * pz;
        const double ry = m_[3] * px + m_[4] * py + m_[5] * pz;
        const double rz = m_[6] * px + m_[7] * py + m_[8] * pz;
        px = rx;
        py = ry;
        if (eye_ > 0) {
            const double distance = eye_ + rz;
            if (!(distance > 1e-6 * eye_)) return false;  // at or behind the eye: clipped
            const double f = (eye_ - cz_) / distance;
            px *= f;
            py *= f;
        }
    }
    out = {cx_ + dx_ + zoom_ * px, cy_ + dy_ + zoom_ * py};
    return std::isfinite(out.x()) && std::isfinite(out.y());
}

double depthAxisPosition(const Chart& chart, double value, int depth) {
    const Axis& a = chart.depthAxis();
    const double lo = a.minimum, hi = a.maximum;
    if (!std::isfinite(value) || !std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return 0;
    double f = (value - lo) / (hi - lo);
    if (a.inverted) f = 1 - f;
    return std::clamp(f, -4.0, 5.0) * depth;
}

std::pair<int, int> seriesDepthBand(const Chart& chart, const Series& series, int depth) {
    int index = 0, count = 0;
    for (int i = 0; i < chart.seriesCount(); ++i) {
        const Series* other = chart.series(i);
        if (!other->active) continue;
        if (other == &series) index = count;
        ++count;
    }
    count = std::max(1, count);
    return {int(int64_t(depth) * index / count), int(int64_t(depth) * (index + 1) / count)};
}

}  // namespace korb::kchart
