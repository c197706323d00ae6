// The surface series of the 3-D view: points (X, Y, Z) on a grid of the distinct X and Z values,
// Y the height. A cell is drawn only when its four corners exist with finite Y, so missing or
// blank points leave holes. Cells are filled from the start to the end colour by their height,
// optionally as a wireframe or with a dotted frame, and drawn back to front in the series' own
// depth band (Z runs from the band's front to its back).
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
    void assign(const Series& source) override;
    void saveProperties(PropertyWriter& w) const override;
    void loadProperties(PropertyReader& r) override;

private:
    ValueList* z_;
};

}  // namespace korb::kchart
