// The 3-D view's maths, in one place: a point of the plot (x and y in the pixels the 2-D layout
// gives it, z in pixels behind the front of the chart's box) onto the screen. Orthogonal views
// shear the depth up and to the right; rotated views turn the box about its centre by the
// rotation (about the vertical) and the elevation (about the horizontal), then divide by the
// distance from the eye when perspective is on. Zoom scales about the plot's centre and the
// offsets move the result. With depth 0 in the orthogonal view at zoom 100 and no offsets a point
// lands on its 2-D pixel.
#pragma once

#include <QPointF>
#include <QRect>

#include <utility>

namespace korb::kchart {

struct View3D;

class Projection3D {
public:
    Projection3D() = default;  // inactive: points stay where they are
    Projection3D(const View3D& view, const QRect& plot);

    bool active() const { return active_; }
    bool orthogonal() const { return orthogonal_; }
    // The box's depth for a view and plot: depthPercent of the plot's smaller side (0 in 2-D).
    static int boxDepth(const View3D& view, const QRect& plot);
    // How far the orthogonal view moves the back of the box right and up, in pixels.
    static double orthogonalShift(int depth);
    // The box's depth in pixels: depthPercent of the plot's smaller side.
    int depth() const { return depth_; }
    // False when the point is at or behind the eye (perspective): such a point is clipped,
    // never divided by. Non-finite input is refused too.
    bool project(double x, double y, double z, QPointF& out) const;
    // The projected depth (larger is farther from the viewer), for drawing back to front.
    double viewDepth(double x, double y, double z) const;

private:
    bool active_ = false;
    bool orthogonal_ = true;
    int depth_ = 0;
    double cx_ = 0, cy_ = 0, cz_ = 0;
    double zoom_ = 1, dx_ = 0, dy_ = 0;
    double m_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rotation, row by row
    double eye_ = 0;                             // distance of the eye; 0: no perspective
};

class Chart;
class Series;

// The depth (pixels behind the front) of a value of the chart's depth axis: its minimum at the
// front of the box, its maximum at the back (reversed when the axis is inverted); the front for
// a value off a usable range.
double depthAxisPosition(const Chart& chart, double value, int depth);

// The band of the box's depth that a series draws in: each active series its own, the first in
// front. {0, 0} when the projection is inactive.
std::pair<int, int> seriesDepthBand(const Chart& chart, const Series& series, int depth);

}  // namespace korb::kchart
