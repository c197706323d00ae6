// The chart model: titles, legend, background, walls, the five axes plus custom vertical axes,
// the series, the tools, zoom and panning state, and the 3-D view settings. It is plain data
// that any device can draw (see Renderer.h) and the chart stream saves whole (ChartStream.h).
//
// Appearance fields are public and change nothing by themselves: after editing them call
// invalidate(), as after any change a screen makes outside the value calls of the series. The
// value calls (add, clear, delete, colours) invalidate on their own.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "platform/kchart/Axis.h"
#include "platform/kchart/Series.h"
#include "platform/kchart/Types.h"
#include "platform/rtl/FormatSettings.h"

namespace korb::kchart {

class ChartTool;
class DrawContext;

enum class LegendPosition : uint8_t { Left, Right, Top, Bottom };

struct Legend {
    bool visible = true;
    LegendPosition position = LegendPosition::Right;
    Font font;
    TColor color = clWhite;
    Pen frame{clBlack, 1, PenStyle::Solid, true};
    TColor shadowColor = clBlack;
    int shadowSize = 3;
    int horizMargin = 0;  // percent of the chart width (0 = default spacing)
    int vertMargin = 0;
    int colorWidth = 25;  // symbol width, percent of the legend's text width
    bool resizeChart = true;
    bool inverted = false;
    bool operator==(const Legend&) const = default;
};

struct Wall {
    Pen pen{clBlack, 1, PenStyle::Solid, true};
    Brush brush{clNone, BrushStyle::Solid};
    int size = 0;
    bool dark3D = true;
    bool visible = true;
    bool operator==(const Wall&) const = default;
};

// The 3-D view settings. The 2-D renderer keeps them for the 3-D view that draws depth; a
// series' depths are then fractions of depthPercent.
struct View3D {
    bool view3D = false;
    bool view3DWalls = true;
    int depthPercent = 15;
    bool orthogonal = true;
    int rotation = 345;
    int elevation = 345;
    int perspective = 15;
    int zoom = 100;
    int horizOffset = 0;
    int vertOffset = 0;
    bool zoomText = true;
    bool operator==(const View3D&) const = default;
};

enum class BackImageMode : uint8_t { Stretch, Tile, Center };

struct BackImage {
    QByteArray encoded;  // the picture's file bytes (PNG, BMP, JPEG); empty: none
    BackImageMode mode = BackImageMode::Stretch;
    bool inside = false;  // only inside the plot rectangle
    bool operator==(const BackImage&) const = default;
};

enum class PanningMode : uint8_t { None, Horizontal, Vertical, Both };

class Chart {
public:
    Chart();
    ~Chart();
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;

    QString name;
    TextBlock title;
    TextBlock subTitle;
    TextBlock footer;
    TextBlock subFooter;
    Legend legend;

    TColor color = clBtnFace;  // the panel behind everything
    Gradient gradient;
    Pen border{clBlack, 1, PenStyle::Solid, false};
    BackImage backImage;
    Wall leftWall;
    Wall bottomWall;
    Wall backWall;
    // Margins around the plot, percent of the chart's width (left, right) or height (top, bottom).
    int marginLeft = 3;
    int marginTop = 4;
    int marginRight = 3;
    int marginBottom = 4;
    bool clipPoints = true;
    View3D view;

    bool zoomAllowed = true;
    int zoomMinimumPixels = 16;
    PanningMode panning = PanningMode::Both;
    // Paging of the horizontal axis: with a positive count, an automatic bottom axis shows the
    // points of one page (1-based) of the first series.
    int maxPointsPerPage = 0;
    int page = 1;

    // Number and date formats for labels and marks; the GUI fills it from the user's locale.
    FormatSettings formatSettings = RunFormatSettings();

    // ---- axes
    Axis& leftAxis() { return *left_; }
    Axis& rightAxis() { return *right_; }
    Axis& topAxis() { return *top_; }
    Axis& bottomAxis() { return *bottom_; }
    Axis& depthAxis() { return *depth_; }
    const Axis& leftAxis() const { return *left_; }
    const Axis& rightAxis() const { return *right_; }
    const Axis& topAxis() const { return *top_; }
    const Axis& bottomAxis() const { return *bottom_; }
    const Axis& depthAxis() const { return *depth_; }
    // A vertical axis over startPosition..endPosition percent of the plot height.
    Axis* addCustomAxis();
    void removeCustomAxis(Axis* axis);
    int customAxisCount() const { return int(custom_.size()); }
    Axis* customAxis(int i) const { return custom_[size_t(i)].get(); }
    int customAxisIndex(const Axis* axis) const;
    // Left, right, top, bottom, depth, then the custom axes.
    std::vector<Axis*> axes() const;

    // ---- series
    template <class T, class... Args>
    T* add(Args&&... args) {
        auto s = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = s.get();
        addSeries(std::move(s));
        return raw;
    }
    Series* addSeries(std::unique_ptr<Series> s);
    std::unique_ptr<Series> takeSeries(Series* s);
    void removeSeries(Series* s) { takeSeries(s); }
    void clearSeries();
    int seriesCount() const { return int(series_.size()); }
    // Throws std::out_of_range when i is no series's index.
    Series* series(int i) const { return series_.at(size_t(i)).get(); }
    int seriesIndex(const Series* s) const;
    void exchangeSeries(int a, int b);
    // Series drawn against the axis (active ones only when asked).
    std::vector<Series*> seriesOfAxis(const Axis& axis, bool activeOnly = true) const;

    // ---- tools (drawn and fed mouse events by the chart widget)
    ChartTool* addTool(std::unique_ptr<ChartTool> tool);
    void removeTool(ChartTool* tool);
    void clearTools();
    int toolCount() const { return int(tools_.size()); }
    ChartTool* tool(int i) const { return tools_[size_t(i)].get(); }

    // ---- ranges
    // Exact extremes of the active series on the axis; false when no series has a value.
    bool axisDataRange(const Axis& axis, double& min, double& max) const;
    // Sets every automatic end of every axis from the data now, without drawing.
    void adjustAxisRanges();
    // Date-time labels: the axis says so, or the first active series on it keeps date-times in
    // the list the axis shows.
    bool axisIsDateTime(const Axis& axis) const;

    // ---- geometry of the last layout
    QRect bounds() const { return bounds_; }
    QRect chartRect() const { return plot_; }  // the plot rectangle
    void setLayout(const QRect& bounds, const QRect& plot) {
        bounds_ = bounds;
        plot_ = plot;
    }

    // ---- zoom and panning (in pixels of the last layout)
    // Zoom every axis to the rectangle; the first zoom or pan remembers the ranges it left.
    void zoomRect(const QRect& r);
    void undoZoom();
    bool zoomed() const { return zoomed_; }
    // Moves the axes' ranges by a drag of (dx, dy) pixels, as far as `panning` allows.
    void scrollPixels(int dx, int dy);

    // ---- events (never streamed)
    std::function<void(DrawContext&)> onBeforeDrawSeries;
    std::function<void(DrawContext&)> onAfterDraw;
    // Lets the program replace the text of an axis label; `series` and `valueIndex` name the
    // point of a text label, nullptr and -1 a label by value.
    std::function<void(const Axis& axis, const Series* series, int valueIndex, QString& text)>
        onGetAxisLabel;

    // Request a repaint; the chart widget installs the hook.
    void invalidate();
    std::function<void()> repaintHook;

    // The palette colours series get when added without one.
    static TColor defaultSeriesColor(int index);

private:
    void rememberZoomState();

    std::unique_ptr<Axis> left_, right_, top_, bottom_, depth_;
    std::vector<std::unique_ptr<Axis>> custom_;
    std::vector<std::unique_ptr<Series>> series_;
    std::vector<std::unique_ptr<ChartTool>> tools_;
    QRect bounds_;
    QRect plot_;

    struct SavedRange {
        Axis* axis;
        bool autoMin, autoMax;
        double min, max;
    };
    std::vector<SavedRange> saved_;
    bool zoomed_ = false;
};

}  // namespace korb::kchart
