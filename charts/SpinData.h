// The model of the rotatable 3-D spin plot, free of Qt: the points, the settings that the plot
// streams, the preparation (median centre, optional standardisation, extent), the rotation and the
// projection into a rectangle, and the spin-plot stream that worklog pages keep.
// The widget TSpinGraph (SpinGraph.h) draws and rotates it; tests and benchmarks use it alone.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/FontSpec.h"

namespace korb {

class Stream;

using TColor = int32_t;  // $00BBGGRR or a system colour, as in platform/ui/Colors.h

enum TTitleLocation : uint8_t { tlBottom = 0, tlLeft = 1, tlRight = 2, tlTop = 3 };
enum TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// Base of the plot's companion objects: Assign accepts only its own class.
class TSpinPersistent {
public:
    virtual ~TSpinPersistent() = default;
    virtual void Assign(const TSpinPersistent& source) = 0;
};

class TAxis : public TSpinPersistent {
public:
    std::string Caption;
    TColor Color = 0x000000;
    void Assign(const TSpinPersistent& source) override;
    bool operator==(const TAxis& o) const { return Caption == o.Caption && Color == o.Color; }
};

class TTitle : public TSpinPersistent {
public:
    TAlignment Alignment = taCenter;
    std::vector<std::string> Text;
    TFontSpec Font;
    TTitleLocation Location = tlTop;
    void Assign(const TSpinPersistent& source) override;  // "Source must be a TTitle"
    bool operator==(const TTitle& o) const {
        return Alignment == o.Alignment && Text == o.Text && Font == o.Font && Location == o.Location;
    }
};

class TLabels : public TSpinPersistent {
public:
    TFontSpec Font;
    TTitleLocation Location = tlTop;
    bool Visible = false;
    void Assign(const TSpinPersistent& source) override;  // "Source must be a TLabels"
    bool operator==(const TLabels& o) const {
        return Font == o.Font && Location == o.Location && Visible == o.Visible;
    }
};

struct TDataPoint {
    double X = 0, Y = 0, Z = 0;
    TColor Color = 0x000000;
    int32_t Size = 1;  // pixels on screen, hundredths of an inch on paper
    int32_t Tag = 0;   // the screens keep the 1-based record number here
    std::string Label;
    bool operator==(const TDataPoint&) const = default;
};

// 4 x 4 matrices act on column vectors (x, y, z, 1); stored row by row.
using TMatrix4 = std::array<double, 16>;
TMatrix4 Identity4();
TMatrix4 Multiply4(const TMatrix4& a, const TMatrix4& b);
// Rx and Ry as the plot rotates; an angle whose sine or cosine is not finite gives the identity.
TMatrix4 RotationX(double a);
TMatrix4 RotationY(double a);

// A projected position that is not drawn (a coordinate that was not finite).
inline constexpr std::pair<int, int> kNoPosition{std::numeric_limits<int>::min(),
                                                 std::numeric_limits<int>::min()};

// A point projected with its depth, for the axis ends (caption colour by the sign of z).
struct TProjected {
    double x = 0, y = 0, z = 0;
};

class TSpinData {
public:
    TSpinData();

    // Settings (streamed).
    TColor BackColor = 0xFFFFFF;
    int32_t Proximity = 2;
    bool Standardized = false;
    bool ShowToolbar = false;
    bool DrawAxes = true;
    bool AxisVisible = false;
    TTitle Title;
    TAxis AxisX, AxisY, AxisZ;
    TLabels Labels;
    TMatrix4 ViewMatrix;

    // Points made elsewhere (on a worker, say), added at the end as they are; prepares again
    // unless an update is in progress.
    void AppendPoints(std::vector<TDataPoint>&& points);
    // Points. AddPoint prepares again unless an update is in progress.
    void AddPoint(double X, double Y, double Z, TColor Color, int32_t Size, int32_t Tag,
                  const std::string& Label);
    void BeginUpdate() { updating_ = true; }
    void EndUpdate();  // prepares and clears the flag
    bool Updating() const { return updating_; }
    // The stored (unprepared) values; nothing is written for an index outside the points.
    bool GetPoint(int Index, double& X, double& Y, double& Z, std::string& Label, int& Tag) const;
    const std::vector<TDataPoint>& Points() const { return points_; }
    int Count() const { return static_cast<int>(points_.size()); }

    // Appends this plot's points to target and gives it this plot's settings (the view matrix
    // stays the target's); the target is prepared again.
    void AssignTo(TSpinData& target) const;

    void Prepare();
    double Extent() const { return extent_; }
    const TMatrix4& BaseMatrix() const { return base_; }
    // Prepared coordinates (after centring data and standardising), one per point.
    const std::vector<double>& PreparedX() const { return px_; }
    const std::vector<double>& PreparedY() const { return py_; }
    const std::vector<double>& PreparedZ() const { return pz_; }

    // Rotations pre-multiplied onto the view matrix.
    void RotateX(double a);
    void RotateY(double a);

    // M = T * S * ViewMatrix * BaseMatrix for a rectangle; false when W, H or Extent is 0.
    bool ProjectionMatrix(int Left, int Top, int Right, int Bottom, TMatrix4& m) const;
    // One screen position per point (truncated); empty when W, H or Extent is 0. A point with a
    // coordinate that is not finite gets kNoPosition.
    std::vector<std::pair<int, int>> Project(int Left, int Top, int Right, int Bottom) const;
    // The centre and the three axis ends projected (x, y and z kept as doubles).
    std::array<TProjected, 4> ProjectAxes(int Left, int Top, int Right, int Bottom) const;
    // Title lines as drawn: the title's text followed by "Standardized" when standardised.
    std::vector<std::string> TitleLines() const;

    // The spin-plot stream (little-endian, no header; nothing after the matrix).
    void SaveToStream(Stream& s) const;
    // Reads exactly its items, replaces the plot and prepares; on damage raises EReadError and
    // leaves the plot unchanged.
    void LoadFromStream(Stream& s);

private:
    std::vector<TDataPoint> points_;
    std::vector<double> px_, py_, pz_;
    TMatrix4 base_;
    TMatrix4 axisEnds_;  // columns: centre and the three axis ends
    double extent_ = 2;
    bool updating_ = false;
};

}  // namespace korb
