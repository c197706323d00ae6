// The chart properties dialog's snapshots and the values text. The dialog's pages are in
// uGrpProp_Form.cpp.
#include "charts/uGrpProp.h"

#include "charts/uGrpPropValues.h"
#include "platform/kchart/SurfaceSeries.h"
#include "platform/rtl/Errors.h"

namespace korb {

using namespace kchart;

Axis& chartAxis(Chart& chart, int index) {
    switch (index) {
        case TChartData::axRight: return chart.rightAxis();
        case TChartData::axTop: return chart.topAxis();
        case TChartData::axBottom: return chart.bottomAxis();
        case TChartData::axDepth: return chart.depthAxis();
        default: return chart.leftAxis();
    }
}

// ---- TAxisData --------------------------------------------------------------------------------

void TAxisData::LoadFromAxis(const Axis& a) {
    titleCaption = a.title;
    titleFont = a.titleFont;
    titleAngle = a.titleAngle;
    increment = a.increment;
    automaticMinimum = a.automaticMinimum;
    automaticMaximum = a.automaticMaximum;
    minimum = a.minimum;
    maximum = a.maximum;
    labelsVisible = a.labelsVisible;
    labelsFont = a.labelsFont;
    labelsAngle = a.labelsAngle;
    labelsOnAxis = a.labelsOnAxis;
    labelsMultiLine = a.labelsMultiLine;
    labelsSeparation = a.labelsSeparation;
    logarithmic = a.logarithmic;
    logBase = a.logBase;
    ticks = a.ticks;
    ticksInner = a.ticksInner;
    minorTicks = a.minorTicks;
    minorTickCount = a.minorTickCount;
    tickOnLabelsOnly = a.tickOnLabelsOnly;
    grid = a.gridPen;
    axisLine = a.axisPen;
    visible = a.visible;
}

namespace {

// An axis end set alone must not leave a fixed range reversed, as the chart library refuses it.
void checkRange(const Axis& a) {
    if (!a.automaticMinimum && !a.automaticMaximum && a.minimum > a.maximum)
        throw Exception("Axis minimum value must be less than or equal to its maximum.");
}

}  // namespace

void TAxisData::ApplyToAxis(Axis& a, const Chart& chart) const {
    a.title = titleCaption;
    a.titleFont = titleFont;
    a.increment = increment;
    a.setAutomatic(automaticMinimum && automaticMaximum);
    a.automaticMinimum = automaticMinimum;
    a.automaticMaximum = automaticMaximum;
    // Minimum and maximum in the order that never passes through minimum > maximum.
    const auto setMin = [&] {
        if (!automaticMinimum) {
            a.minimum = minimum;
            checkRange(a);
        }
    };
    const auto setMax = [&] {
        if (!automaticMaximum) {
            a.maximum = maximum;
            checkRange(a);
        }
    };
    if (a.minimum >= maximum) {
        setMin();
        setMax();
    } else {
        setMax();
        setMin();
    }
    a.titleAngle = titleAngle;
    a.labelsVisible = labelsVisible;
    a.labelsFont = labelsFont;
    a.labelsAngle = labelsAngle;
    a.labelsOnAxis = labelsOnAxis;
    a.labelsMultiLine = labelsMultiLine;
    a.labelsSeparation = labelsSeparation;
    // A logarithmic scale needs positive values and numbers, not dates.
    a.logarithmic = logarithmic && a.minimum >= 0 && !chart.axisIsDateTime(a);
    a.logBase = logBase;
    a.ticks = ticks;
    a.ticksInner = ticksInner;
    a.minorTicks = minorTicks;
    a.minorTickCount = minorTickCount;
    a.tickOnLabelsOnly = tickOnLabelsOnly;
    a.gridPen = grid;
    a.axisPen = axisLine;
    a.visible = visible;
}

// ---- TSeriesData ------------------------------------------------------------------------------

bool TSeriesData::isLinePoint() const { return dynamic_cast<const CustomSeries*>(series) != nullptr; }
bool TSeriesData::isBar() const { return dynamic_cast<const BarSeries*>(series) != nullptr; }
bool TSeriesData::isContour() const { return dynamic_cast<const ContourSeries*>(series) != nullptr; }
bool TSeriesData::isSurface() const {
    return dynamic_cast<const SurfaceSeries*>(series) != nullptr && !isContour();
}

void TSeriesData::LoadFromSeries(Series& s) {
    series = &s;
    title = s.title.isEmpty() ? s.name : s.title;
    color = s.color;
    if (const auto* c = dynamic_cast<const CustomSeries*>(&s)) {
        linePen = c->linePen;
        pointer = c->pointer;
    }
    marks = s.marks;
    arrowLength = s.marks.arrowLength;
    if (const auto* b = dynamic_cast<const BarSeries*>(&s)) {
        barStyle = b->barStyle;
        barBrush = b->barBrush;
        barPen = b->barPen;
        offsetPercent = b->offsetPercent;
        barWidthPercent = b->barWidthPercent;
        sideMargins = b->sideMargins;
    }
    if (const auto* c = dynamic_cast<const ContourSeries*>(&s)) {
        contourStartColor = c->startColor;
        contourEndColor = c->endColor;
        contourColorMode = int(c->colorMode);
    } else if (const auto* f = dynamic_cast<const SurfaceSeries*>(&s)) {
        surfaceStartColor = f->startColor;
        surfaceEndColor = f->endColor;
        wireframe = f->wireFrame;
        dotFrame = f->dotFrame;
    }
    loadedHoriz_ = s.horizAxis;
    loadedVert_ = s.vertAxis;
    horizAxis = s.horizAxis == HorizAxisChoice::Top ? 0 : 1;
    vertAxis = s.customVertAxis() || s.vertAxis == VertAxisChoice::Custom ? -1
               : s.vertAxis == VertAxisChoice::Left                       ? 0
                                                                          : 1;
    showInLegend = s.showInLegend;
    active = s.active;
    position = s.chart() ? s.chart()->seriesIndex(&s) : 0;
}

void TSeriesData::ApplyToSeries(Series& s) const {
    s.title = title;
    s.color = color;
    if (auto* c = dynamic_cast<CustomSeries*>(&s)) {
        c->linePen = linePen;
        c->pointer = pointer;
    }
    // The arrow length stays the dialog's: the series keeps its own.
    const int ownArrowLength = s.marks.arrowLength;
    s.marks = marks;
    s.marks.arrowLength = ownArrowLength;
    if (auto* b = dynamic_cast<BarSeries*>(&s)) {
        b->barStyle = barStyle;
        b->barBrush = barBrush;
        b->barPen = barPen;
        b->offsetPercent = offsetPercent;
        b->barWidthPercent = barWidthPercent;
        b->sideMargins = sideMargins;
    }
    if (auto* c = dynamic_cast<ContourSeries*>(&s)) {
        c->startColor = contourStartColor;
        c->endColor = contourEndColor;
        c->colorMode = ContourColorMode(std::clamp(contourColorMode, 0, 2));
    } else if (auto* f = dynamic_cast<SurfaceSeries*>(&s)) {
        f->startColor = surfaceStartColor;
        f->endColor = surfaceEndColor;
        f->wireFrame = wireframe;
        f->dotFrame = dotFrame;
    }
    // Custom axes are left alone; a choice left as loaded keeps "both".
    if (horizAxis == 0 || horizAxis == 1) {
        const HorizAxisChoice h = horizAxis == 0 ? HorizAxisChoice::Top : HorizAxisChoice::Bottom;
        const bool unchanged = (loadedHoriz_ == HorizAxisChoice::Top) == (horizAxis == 0);
        s.horizAxis = unchanged ? loadedHoriz_ : h;
    }
    if ((vertAxis == 0 || vertAxis == 1) && !s.customVertAxis()) {
        const VertAxisChoice v = vertAxis == 0 ? VertAxisChoice::Left : VertAxisChoice::Right;
        const bool unchanged = loadedVert_ != VertAxisChoice::Custom &&
                               (loadedVert_ == VertAxisChoice::Left) == (vertAxis == 0);
        s.vertAxis = unchanged ? loadedVert_ : v;
    }
    s.showInLegend = showInLegend;
    s.active = active;
}

// ---- TChartData -------------------------------------------------------------------------------

void TChartData::LoadFromChart(Chart& c) {
    for (int i = 0; i < 5; ++i) axes[size_t(i)].LoadFromAxis(chartAxis(c, i));
    panelColor = c.color;
    series.clear();
    for (int i = 0; i < c.seriesCount(); ++i) {
        auto s = std::make_unique<TSeriesData>();
        s->LoadFromSeries(*c.series(i));
        series.push_back(std::move(s));
    }
    clipPoints = c.clipPoints;
    marginLeft = c.marginLeft;
    marginTop = c.marginTop;
    marginRight = c.marginRight;
    marginBottom = c.marginBottom;
    title = c.title;
    subTitle = c.subTitle;
    footer = c.footer;
    legend = c.legend;
    leftWall = c.leftWall;
    bottomWall = c.bottomWall;
    backWall = c.backWall;
    backColor = c.backWall.brush.color;
    backImage = c.backImage;
    gradient = c.gradient;
    view = c.view;
}

void TChartData::ApplyToChart(Chart& c) const {
    for (int i = 0; i < 5; ++i) axes[size_t(i)].ApplyToAxis(chartAxis(c, i), c);
    for (size_t i = 0; i < series.size(); ++i) {
        const int at = c.seriesIndex(series[i]->series);
        if (at < 0) throw Exception("Series not found.");
        if (at != int(i)) c.exchangeSeries(at, int(i));
        series[i]->ApplyToSeries(*c.series(int(i)));
    }
    c.color = panelColor;
    c.clipPoints = clipPoints;
    c.marginLeft = marginLeft;
    c.marginTop = marginTop;
    c.marginRight = marginRight;
    c.marginBottom = marginBottom;
    const auto applyText = [](TextBlock& to, const TextBlock& from) {
        const bool visible = to.visible;
        to = from;
        to.visible = visible;
    };
    applyText(c.title, title);
    c.subTitle.font = subTitle.font;
    c.subTitle.lines = subTitle.lines;
    applyText(c.footer, footer);
    c.legend = legend;
    c.leftWall = leftWall;
    c.bottomWall = bottomWall;
    c.backWall = backWall;
    c.backWall.brush.color = backColor;
    c.backImage = backImage;
    c.gradient = gradient;
    c.view = view;
    c.invalidate();
}

// ---- values text ------------------------------------------------------------------------------

QString ChartValuesQText(const Chart& chart, const QString& separator, const QString& lineEnd) {
    std::vector<std::string> titleLines;
    for (const QString& l : chart.title.lines) titleLines.push_back(l.toStdString());
    std::vector<ValuesSeries> series;
    series.reserve(size_t(chart.seriesCount()));
    for (int i = 0; i < chart.seriesCount(); ++i) {
        const Series& s = *chart.series(i);
        ValuesSeries v;
        v.title = (s.title.isEmpty() ? s.name : s.title).toStdString();
        const Axis* h = s.horizAxisPtr();
        const Axis* vert = s.vertAxisPtr();
        for (const ValueList* l : s.valueLists()) {
            QString name = l->name;
            if (l->name == QLatin1String("X") && h && !h->title.isEmpty()) name = h->title;
            else if (l->name == QLatin1String("Y") && vert && !vert->title.isEmpty()) name = vert->title;
            v.lists.push_back({name.toStdString(), l->values, l->dateTime});
        }
        if (s.hasLabels()) {
            // A view of the packed labels: nothing is copied.
            const QByteArray& bytes = s.labelList().utf8();
            v.labelBytes = std::string_view(bytes.constData(), size_t(bytes.size()));
            v.labelOffsets = s.labelList().offsets();
        }
        series.push_back(std::move(v));
    }
    const std::string text = ChartValuesText(titleLines, series, separator.toStdString(),
                                             lineEnd.toStdString(), chart.formatSettings);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace korb
