// The surface series of the 3-D view: points (X, Y, Z) on a grid of the distinct X and Z values,
// Y the height. A cell is drawn only when its four corners exist with finite Y, so missing or
// blank points leave holes. Cells are filled from the start to the end colour by their height,
// optionally as a wireframe or with a dotted frame, and drawn back to front; Z runs along the
// chart's depth axis over the whole depth of the box, so several surfaces share it.
#pragma once

#include <array>
#include <vector>

#include "platform/kchart/Series.h"

namespace korb::kchart {

class SurfaceSeries : public Series {
public:
    SurfaceSeries();
    QString className() const override { return QStringLiteral("SurfaceSeries"); }

    ValueList& zValues() { return *z_; }
    const ValueList& zValues() const { return *z_; }
    int addXYZ(double x, double y, double z, TColor pointColor = clDefault);

    TColor startColor = clWhite;
    TColor endColor = clRed;
    bool wireFrame = false;  // cell outlines only, no fill
    bool dotFrame = false;   // outlines dotted
    Pen pen{clBlack, 1, PenStyle::Solid, true};

    // The grid's cells that have all four corners with finite Y: point indexes of the corners
    // (x0z0, x1z0, x1z1, x0z1). A repeated (X, Z) keeps its last point.
    std::vector<std::array<int, 4>> cells() const;

    void drawValues(DrawContext& dc) override;
    // In 3-D the point as drawn (at the depth of its Z), so tools and hints find it.
    QPointF pointPosition(int i) const override;
    void assign(const Series& source) override;
    void saveProperties(PropertyWriter& w) const override;
    void loadProperties(PropertyReader& r) override;

protected:
    // The depth of a Z value inside [front, back]: over the depth axis' range on a chart that
    // has one, else over the series' Z range.
    struct DepthScale {
        double zlo = 0, zhi = 0, front = 0, back = 0;
        double operator()(double z) const {
            return zhi > zlo ? front + (z - zlo) / (zhi - zlo) * (back - front) : front;
        }
    };
    DepthScale depthScale(std::pair<int, int> band) const;

private:
    ValueList* z_;
};

// Where a contour level crosses the grid: segments in (X, Z) data units.
struct ContourSegment {
    double x1, z1, x2, z2;
};
// The crossings of `level` on the edges of one cell with corners (x0, z0) .. (x1, z1) and heights
// y00 (x0, z0), y10 (x1, z0), y11 (x1, z1), y01 (x0, z1). An edge is crossed where one end is
// below the level and the other at or above it; a saddle pairs its crossings in edge order.
std::vector<ContourSegment> contourCellSegments(double x0, double z0, double x1, double z1,
                                                double y00, double y10, double y11, double y01,
                                                double level);
// The same into `out` without allocating; returns the number of segments (0 to 2).
int contourCellSegments(double x0, double z0, double x1, double z1, double y00, double y10, double y11,
                        double y01, double level, ContourSegment out[2]);

enum class ContourColorMode : uint8_t { Series, Range, Palette };

// Contour lines of the same grid: `levelCount` levels evenly spaced over the heights, each drawn
// at its own height, one colour per level.
class ContourSeries : public SurfaceSeries {
public:
    static constexpr int kDefaultLevelCount = 10;
    QString className() const override { return QStringLiteral("ContourSeries"); }

    int levelCount = kDefaultLevelCount;
    ContourColorMode colorMode = ContourColorMode::Range;

    std::vector<double> levels() const;
    TColor levelColor(int level) const;
    void drawValues(DrawContext& dc) override;
    // The legend lists the levels, highest first, each in its colour.
    int legendItemCount() const override;
    QString legendItemText(int item) const override;
    void drawLegendItemSymbol(QPainter& p, const QRect& r, int item) const override;
    void assign(const Series& source) override;
    void saveProperties(PropertyWriter& w) const override;
    void loadProperties(PropertyReader& r) override;
};

}  // namespace korb::kchart
