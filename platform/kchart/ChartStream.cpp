#include "platform/kchart/ChartStream.h"

#include <QCborArray>
#include <QCborValue>
#include <QtEndian>

#include <cstring>
#include <map>

#include "platform/kchart/Chart.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/kchart/SurfaceSeries.h"
#include "platform/rtl/Errors.h"

namespace korb::kchart {

const char* const kInvalidChartStream = "Invalid chart stream";

namespace {

[[noreturn]] void corrupt() { throw EReadError(kInvalidChartStream); }

constexpr char kMagic[4] = {'K', 'C', 'H', 'S'};

}  // namespace

// ---------------------------------------------------------------- writer

void PropertyWriter::add(QCborValue key, QCborValue value) { entries_.push_back({std::move(key), std::move(value), {}, {}}); }
void PropertyWriter::put(const QString& k, double v) { add(k, QCborValue(v)); }
void PropertyWriter::put(const QString& k, int v) { add(k, QCborValue(qint64(v))); }
void PropertyWriter::put(const QString& k, bool v) { add(k, QCborValue(v)); }
void PropertyWriter::put(const QString& k, const QString& v) { add(k, QCborValue(v)); }
void PropertyWriter::putBytes(const QString& k, const QByteArray& v) { entries_.push_back({k, {}, v, {}}); }
void PropertyWriter::putMap(const QString& k, const QCborMap& v) { add(k, v); }
void PropertyWriter::putWriter(const QString& k, PropertyWriter w) {
    entries_.push_back({k, {}, {}, std::make_shared<const PropertyWriter>(std::move(w))});
}

void PropertyWriter::writeTo(QCborStreamWriter& out) const {
    out.startMap(quint64(entries_.size()));
    for (const Entry& e : entries_) {
        e.key.toCbor(out);
        if (e.nested) e.nested->writeTo(out);
        else if (e.value.isUndefined()) out.append(e.bytes);
        else e.value.toCbor(out);
    }
    out.endMap();
}

QCborMap PropertyWriter::toMap() const {
    QCborMap m;
    for (const Entry& e : entries_) {
        if (e.nested) m.insert(e.key, e.nested->toMap());
        else if (e.value.isUndefined()) m.insert(e.key, QCborValue(e.bytes));
        else m.insert(e.key, e.value);
    }
    return m;
}

void PropertyWriter::put(const QString& k, const Pen& v) {
    PropertyWriter w;
    w.putColor("color", v.color);
    w.put("width", v.width);
    w.put("style", int(v.style));
    w.put("visible", v.visible);
    putWriter(k, std::move(w));
}

void PropertyWriter::put(const QString& k, const Brush& v) {
    PropertyWriter w;
    w.putColor("color", v.color);
    w.put("style", int(v.style));
    putWriter(k, std::move(w));
}

void PropertyWriter::put(const QString& k, const Font& v) {
    PropertyWriter w;
    w.put("name", v.name);
    w.put("size", v.size);
    w.putColor("color", v.color);
    w.put("bold", v.bold);
    w.put("italic", v.italic);
    w.put("underline", v.underline);
    w.put("strikeOut", v.strikeOut);
    putWriter(k, std::move(w));
}

void PropertyWriter::put(const QString& k, const Gradient& v) {
    PropertyWriter w;
    w.put("visible", v.visible);
    w.putColor("startColor", v.startColor);
    w.putColor("endColor", v.endColor);
    w.put("direction", int(v.direction));
    putWriter(k, std::move(w));
}

void PropertyWriter::put(const QString& k, const TextBlock& v) {
    PropertyWriter w;
    w.put("lines", v.lines);
    w.put("font", v.font);
    w.put("alignment", int(v.alignment));
    w.put("visible", v.visible);
    w.put("adjustFrame", v.adjustFrame);
    w.put("frame", v.frame);
    w.putColor("backColor", v.backColor);
    putWriter(k, std::move(w));
}

void PropertyWriter::put(const QString& k, const QStringList& v) {
    QCborArray a;
    for (const QString& s : v) a.append(s);
    add(k, a);
}

namespace {

// Values as one byte string of packed little-endian numbers of their width.
template <class Stored, class T>
QByteArray packed(const std::vector<T>& v) {
    QByteArray b(qsizetype(v.size() * sizeof(Stored)), Qt::Uninitialized);
    char* out = b.data();
    for (const T& x : v) {
        qToLittleEndian(Stored(x), out);
        out += sizeof(Stored);
    }
    return b;
}

}  // namespace

void PropertyWriter::putDoubles(const QString& k, const std::vector<double>& v) { putBytes(k, packed<double>(v)); }
void PropertyWriter::putColors(const QString& k, const std::vector<TColor>& v) { putBytes(k, packed<qint32>(v)); }
void PropertyWriter::putUInt32s(const QString& k, const std::vector<uint32_t>& v) { putBytes(k, packed<quint32>(v)); }

void PropertyWriter::putAll(const QCborMap& extra) {
    for (auto it = extra.begin(); it != extra.end(); ++it) add(it.key(), it.value());
}

// ---------------------------------------------------------------- reader

bool PropertyReader::has(const QString& key) const { return map_.contains(key); }

QCborValue PropertyReader::get(const QString& key) {
    used_.insert(key);
    return map_.value(key);
}

double PropertyReader::number(const QString& key, double def) {
    const QCborValue v = get(key);
    if (v.isUndefined()) return def;
    if (v.isDouble()) return v.toDouble();
    if (v.isInteger()) return double(v.toInteger());
    corrupt();
}

int PropertyReader::integer(const QString& key, int def, int min, int max) {
    const QCborValue v = get(key);
    if (v.isUndefined()) return def;
    if (!v.isInteger()) corrupt();
    const qint64 i = v.toInteger();
    if (i < min || i > max) corrupt();
    return int(i);
}

bool PropertyReader::boolean(const QString& key, bool def) {
    const QCborValue v = get(key);
    if (v.isUndefined()) return def;
    if (!v.isBool()) corrupt();
    return v.toBool();
}

QString PropertyReader::text(const QString& key, const QString& def) {
    const QCborValue v = get(key);
    if (v.isUndefined()) return def;
    if (!v.isString()) corrupt();
    return v.toString();
}

QByteArray PropertyReader::bytes(const QString& key) {
    const QCborValue v = get(key);
    if (v.isUndefined()) return {};
    if (!v.isByteArray()) corrupt();
    return v.toByteArray();
}

QCborMap PropertyReader::map(const QString& key) {
    const QCborValue v = get(key);
    if (v.isUndefined()) return {};
    if (!v.isMap()) corrupt();
    return v.toMap();
}

QStringList PropertyReader::strings(const QString& key) {
    const QCborValue v = get(key);
    if (v.isUndefined()) return {};
    if (!v.isArray()) corrupt();
    const QCborArray a = v.toArray();
    QStringList out;
    out.reserve(a.size());
    for (const QCborValue& e : a) {
        if (!e.isString()) corrupt();
        out.push_back(e.toString());
    }
    return out;
}

namespace {

// The inverse of packed(): a byte string that is not a whole number of values is damage.
template <class Stored, class T>
std::vector<T> unpacked(const QByteArray& b) {
    if (b.size() % qsizetype(sizeof(Stored)) != 0) corrupt();
    std::vector<T> out(size_t(b.size()) / sizeof(Stored));
    const char* in = b.constData();
    for (T& x : out) {
        x = T(qFromLittleEndian<Stored>(in));
        in += sizeof(Stored);
    }
    return out;
}

// An object nested under `key`, read by `read` from its own reader; absent: `def`.
template <class T, class Read>
T nested(PropertyReader& outer, const QString& key, const T& def, Read read) {
    if (!outer.has(key)) return def;
    const QCborMap m = outer.map(key);
    PropertyReader r(m);
    return read(r);
}

}  // namespace

std::vector<double> PropertyReader::doubles(const QString& key) { return unpacked<double, double>(bytes(key)); }
std::vector<TColor> PropertyReader::colors(const QString& key) { return unpacked<qint32, TColor>(bytes(key)); }
std::vector<uint32_t> PropertyReader::uint32s(const QString& key) { return unpacked<quint32, uint32_t>(bytes(key)); }

Pen PropertyReader::pen(const QString& key, const Pen& def) {
    return nested(*this, key, def, [&](PropertyReader& r) {
        Pen v;
        v.color = r.color("color", def.color);
        v.width = r.integer("width", def.width, 0, 1000);
        v.style = r.enumeration("style", def.style, PenStyle::DashDotDot);
        v.visible = r.boolean("visible", def.visible);
        return v;
    });
}

Brush PropertyReader::brush(const QString& key, const Brush& def) {
    return nested(*this, key, def, [&](PropertyReader& r) {
        return Brush{r.color("color", def.color), r.enumeration("style", def.style, BrushStyle::DiagCross)};
    });
}

Font PropertyReader::font(const QString& key, const Font& def) {
    return nested(*this, key, def, [&](PropertyReader& r) {
        Font v;
        v.name = r.text("name", def.name);
        v.size = r.integer("size", def.size, 1, 1000);
        v.color = r.color("color", def.color);
        v.bold = r.boolean("bold", def.bold);
        v.italic = r.boolean("italic", def.italic);
        v.underline = r.boolean("underline", def.underline);
        v.strikeOut = r.boolean("strikeOut", def.strikeOut);
        return v;
    });
}

Gradient PropertyReader::gradient(const QString& key, const Gradient& def) {
    return nested(*this, key, def, [&](PropertyReader& r) {
        Gradient v;
        v.visible = r.boolean("visible", def.visible);
        v.startColor = r.color("startColor", def.startColor);
        v.endColor = r.color("endColor", def.endColor);
        v.direction = r.enumeration("direction", def.direction, GradientDirection::FromBottomLeft);
        return v;
    });
}

TextBlock PropertyReader::textBlock(const QString& key, const TextBlock& def) {
    return nested(*this, key, def, [&](PropertyReader& r) {
        TextBlock v;
        v.lines = r.strings("lines");
        v.font = r.font("font", def.font);
        v.alignment = r.enumeration("alignment", def.alignment, TextAlignment::Right);
        v.visible = r.boolean("visible", def.visible);
        v.adjustFrame = r.boolean("adjustFrame", def.adjustFrame);
        v.frame = r.pen("frame", def.frame);
        v.backColor = r.color("backColor", def.backColor);
        return v;
    });
}

QCborMap PropertyReader::unread() const {
    QCborMap out;
    for (auto it = map_.begin(); it != map_.end(); ++it) {
        const QCborValue k = it.key();
        if (!k.isString() || !used_.count(k.toString())) out.insert(k, it.value());
    }
    return out;
}

// ---------------------------------------------------------------- registry

namespace {

struct Registry {
    std::map<QString, SeriesFactory> series;
    std::map<QString, ToolFactory> tools;
    Registry() {
        series[QStringLiteral("LineSeries")] = [] { return std::make_unique<LineSeries>(); };
        series[QStringLiteral("PointSeries")] = [] { return std::make_unique<PointSeries>(); };
        series[QStringLiteral("BarSeries")] = [] { return std::make_unique<BarSeries>(); };
        series[QStringLiteral("SurfaceSeries")] = [] { return std::make_unique<SurfaceSeries>(); };
        series[QStringLiteral("ContourSeries")] = [] { return std::make_unique<ContourSeries>(); };
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

const QString kClassKey = QStringLiteral("class");

}  // namespace

void registerSeriesClass(const QString& className, SeriesFactory factory) {
    registry().series[className] = std::move(factory);
}

void registerToolClass(const QString& className, ToolFactory factory) {
    registry().tools[className] = std::move(factory);
}

std::unique_ptr<Series> createSeries(const QString& className) {
    auto it = registry().series.find(className);
    return it == registry().series.end() ? nullptr : it->second();
}

std::unique_ptr<ChartTool> createTool(const QString& className) {
    auto it = registry().tools.find(className);
    return it == registry().tools.end() ? nullptr : it->second();
}

bool isSeriesClassRegistered(const QString& className) { return registry().series.count(className) > 0; }

QString OpaqueSeries::className() const { return raw_.value(kClassKey).toString(); }
QString OpaqueTool::className() const { return raw_.value(kClassKey).toString(); }

void ChartTool::saveProperties(PropertyWriter& w) const { w.put("active", active); }
void ChartTool::loadProperties(PropertyReader& r) { active = r.boolean("active", active); }

// ---------------------------------------------------------------- chart

namespace {

PropertyWriter axisMap(const Axis& a) {
    PropertyWriter w;
    w.put("automaticMinimum", a.automaticMinimum);
    w.put("automaticMaximum", a.automaticMaximum);
    w.put("minimum", a.minimum);
    w.put("maximum", a.maximum);
    w.put("increment", a.increment);
    w.put("logarithmic", a.logarithmic);
    w.put("logBase", a.logBase);
    w.put("inverted", a.inverted);
    w.put("dateTime", a.dateTime);
    w.put("labelsVisible", a.labelsVisible);
    w.put("labelStyle", int(a.labelStyle));
    w.put("labelsFont", a.labelsFont);
    w.put("labelsAngle", a.labelsAngle);
    w.put("labelsOnAxis", a.labelsOnAxis);
    w.put("labelsMultiLine", a.labelsMultiLine);
    w.put("labelsSeparation", a.labelsSeparation);
    w.put("valueFormat", a.valueFormat);
    w.put("dateTimeFormat", a.dateTimeFormat);
    w.put("title", a.title);
    w.put("titleFont", a.titleFont);
    w.put("titleAngle", a.titleAngle);
    w.put("visible", a.visible);
    w.put("axisPen", a.axisPen);
    w.put("gridPen", a.gridPen);
    w.put("ticksPen", a.ticks.pen);
    w.put("ticksLength", a.ticks.length);
    w.put("ticksInnerPen", a.ticksInner.pen);
    w.put("ticksInnerLength", a.ticksInner.length);
    w.put("minorTicksPen", a.minorTicks.pen);
    w.put("minorTicksLength", a.minorTicks.length);
    w.put("minorTickCount", a.minorTickCount);
    w.put("tickOnLabelsOnly", a.tickOnLabelsOnly);
    w.put("startPosition", a.startPosition);
    w.put("endPosition", a.endPosition);
    w.put("positionPercent", a.positionPercent);
    w.put("otherSide", a.otherSide);
    return w;
}

void readAxis(const QCborMap& m, Axis& a) {
    PropertyReader r(m);
    a.automaticMinimum = r.boolean("automaticMinimum", a.automaticMinimum);
    a.automaticMaximum = r.boolean("automaticMaximum", a.automaticMaximum);
    a.minimum = r.number("minimum", a.minimum);
    a.maximum = r.number("maximum", a.maximum);
    a.increment = r.number("increment", a.increment);
    a.logarithmic = r.boolean("logarithmic", a.logarithmic);
    a.logBase = r.number("logBase", a.logBase);
    a.inverted = r.boolean("inverted", a.inverted);
    a.dateTime = r.boolean("dateTime", a.dateTime);
    a.labelsVisible = r.boolean("labelsVisible", a.labelsVisible);
    a.labelStyle = r.enumeration("labelStyle", a.labelStyle, AxisLabelStyle::Text);
    a.labelsFont = r.font("labelsFont", a.labelsFont);
    a.labelsAngle = r.integer("labelsAngle", a.labelsAngle, 0, 359);
    a.labelsOnAxis = r.boolean("labelsOnAxis", a.labelsOnAxis);
    a.labelsMultiLine = r.boolean("labelsMultiLine", a.labelsMultiLine);
    a.labelsSeparation = r.integer("labelsSeparation", a.labelsSeparation, 0, 1000);
    a.valueFormat = r.text("valueFormat", a.valueFormat);
    a.dateTimeFormat = r.text("dateTimeFormat", a.dateTimeFormat);
    a.title = r.text("title", a.title);
    a.titleFont = r.font("titleFont", a.titleFont);
    a.titleAngle = r.integer("titleAngle", a.titleAngle, 0, 359);
    a.visible = r.boolean("visible", a.visible);
    a.axisPen = r.pen("axisPen", a.axisPen);
    a.gridPen = r.pen("gridPen", a.gridPen);
    a.ticks.pen = r.pen("ticksPen", a.ticks.pen);
    a.ticks.length = r.integer("ticksLength", a.ticks.length, 0, 1000);
    a.ticksInner.pen = r.pen("ticksInnerPen", a.ticksInner.pen);
    a.ticksInner.length = r.integer("ticksInnerLength", a.ticksInner.length, 0, 1000);
    a.minorTicks.pen = r.pen("minorTicksPen", a.minorTicks.pen);
    a.minorTicks.length = r.integer("minorTicksLength", a.minorTicks.length, 0, 1000);
    a.minorTickCount = r.integer("minorTickCount", a.minorTickCount, 0, 1000);
    a.tickOnLabelsOnly = r.boolean("tickOnLabelsOnly", a.tickOnLabelsOnly);
    a.startPosition = r.number("startPosition", a.startPosition);
    a.endPosition = r.number("endPosition", a.endPosition);
    a.positionPercent = r.number("positionPercent", a.positionPercent);
    a.otherSide = r.boolean("otherSide", a.otherSide);
}

PropertyWriter wallMap(const Wall& v) {
    PropertyWriter w;
    w.put("pen", v.pen);
    w.put("brush", v.brush);
    w.put("size", v.size);
    w.put("dark3D", v.dark3D);
    w.put("visible", v.visible);
    return w;
}

Wall readWall(PropertyReader& outer, const QString& key, const Wall& def) {
    return nested(outer, key, def, [&](PropertyReader& r) {
        Wall v;
        v.pen = r.pen("pen", def.pen);
        v.brush = r.brush("brush", def.brush);
        v.size = r.integer("size", def.size, 0, 1000);
        v.dark3D = r.boolean("dark3D", def.dark3D);
        v.visible = r.boolean("visible", def.visible);
        return v;
    });
}

PropertyWriter chartMap(const Chart& c) {
    PropertyWriter w;
    w.put("name", c.name);
    w.put("title", c.title);
    w.put("subTitle", c.subTitle);
    w.put("footer", c.footer);
    w.put("subFooter", c.subFooter);
    const Legend& L = c.legend;
    w.put("legendVisible", L.visible);
    w.put("legendPosition", int(L.position));
    w.put("legendFont", L.font);
    w.putColor("legendColor", L.color);
    w.put("legendFrame", L.frame);
    w.putColor("legendShadowColor", L.shadowColor);
    w.put("legendShadowSize", L.shadowSize);
    w.put("legendHorizMargin", L.horizMargin);
    w.put("legendVertMargin", L.vertMargin);
    w.put("legendColorWidth", L.colorWidth);
    w.put("legendResizeChart", L.resizeChart);
    w.put("legendInverted", L.inverted);
    w.putColor("color", c.color);
    w.put("gradient", c.gradient);
    w.put("border", c.border);
    w.putBytes("backImage", c.backImage.encoded);
    w.put("backImageMode", int(c.backImage.mode));
    w.put("backImageInside", c.backImage.inside);
    w.putWriter("leftWall", wallMap(c.leftWall));
    w.putWriter("bottomWall", wallMap(c.bottomWall));
    w.putWriter("backWall", wallMap(c.backWall));
    w.put("marginLeft", c.marginLeft);
    w.put("marginTop", c.marginTop);
    w.put("marginRight", c.marginRight);
    w.put("marginBottom", c.marginBottom);
    w.put("clipPoints", c.clipPoints);
    const View3D& v = c.view;
    w.put("view3D", v.view3D);
    w.put("view3DWalls", v.view3DWalls);
    w.put("depthPercent", v.depthPercent);
    w.put("orthogonal", v.orthogonal);
    w.put("rotation", v.rotation);
    w.put("elevation", v.elevation);
    w.put("perspective", v.perspective);
    w.put("zoom", v.zoom);
    w.put("horizOffset", v.horizOffset);
    w.put("vertOffset", v.vertOffset);
    w.put("zoomText", v.zoomText);
    w.put("zoomAllowed", c.zoomAllowed);
    w.put("zoomMinimumPixels", c.zoomMinimumPixels);
    w.put("panning", int(c.panning));
    w.put("maxPointsPerPage", c.maxPointsPerPage);
    w.put("page", c.page);
    return w;
}

void readChartProps(const QCborMap& m, Chart& c) {
    PropertyReader r(m);
    c.name = r.text("name", c.name);
    c.title = r.textBlock("title", c.title);
    c.subTitle = r.textBlock("subTitle", c.subTitle);
    c.footer = r.textBlock("footer", c.footer);
    c.subFooter = r.textBlock("subFooter", c.subFooter);
    Legend& L = c.legend;
    L.visible = r.boolean("legendVisible", L.visible);
    L.position = r.enumeration("legendPosition", L.position, LegendPosition::Bottom);
    L.font = r.font("legendFont", L.font);
    L.color = r.color("legendColor", L.color);
    L.frame = r.pen("legendFrame", L.frame);
    L.shadowColor = r.color("legendShadowColor", L.shadowColor);
    L.shadowSize = r.integer("legendShadowSize", L.shadowSize, 0, 1000);
    L.horizMargin = r.integer("legendHorizMargin", L.horizMargin, 0, 100);
    L.vertMargin = r.integer("legendVertMargin", L.vertMargin, 0, 100);
    L.colorWidth = r.integer("legendColorWidth", L.colorWidth, 0, 1000);
    L.resizeChart = r.boolean("legendResizeChart", L.resizeChart);
    L.inverted = r.boolean("legendInverted", L.inverted);
    c.color = r.color("color", c.color);
    c.gradient = r.gradient("gradient", c.gradient);
    c.border = r.pen("border", c.border);
    c.backImage.encoded = r.bytes("backImage");
    c.backImage.mode = r.enumeration("backImageMode", c.backImage.mode, BackImageMode::Center);
    c.backImage.inside = r.boolean("backImageInside", c.backImage.inside);
    c.leftWall = readWall(r, "leftWall", c.leftWall);
    c.bottomWall = readWall(r, "bottomWall", c.bottomWall);
    c.backWall = readWall(r, "backWall", c.backWall);
    c.marginLeft = r.integer("marginLeft", c.marginLeft, 0, 90);
    c.marginTop = r.integer("marginTop", c.marginTop, 0, 90);
    c.marginRight = r.integer("marginRight", c.marginRight, 0, 90);
    c.marginBottom = r.integer("marginBottom", c.marginBottom, 0, 90);
    c.clipPoints = r.boolean("clipPoints", c.clipPoints);
    View3D& v = c.view;
    v.view3D = r.boolean("view3D", v.view3D);
    v.view3DWalls = r.boolean("view3DWalls", v.view3DWalls);
    v.depthPercent = r.integer("depthPercent", v.depthPercent, 0, 1000);
    v.orthogonal = r.boolean("orthogonal", v.orthogonal);
    v.rotation = r.integer("rotation", v.rotation, 0, 360);
    v.elevation = r.integer("elevation", v.elevation, 0, 360);
    v.perspective = r.integer("perspective", v.perspective, 0, 100);
    v.zoom = r.integer("zoom", v.zoom, 1, 100000);
    v.horizOffset = r.integer("horizOffset", v.horizOffset, -100000, 100000);
    v.vertOffset = r.integer("vertOffset", v.vertOffset, -100000, 100000);
    v.zoomText = r.boolean("zoomText", v.zoomText);
    c.zoomAllowed = r.boolean("zoomAllowed", c.zoomAllowed);
    c.zoomMinimumPixels = r.integer("zoomMinimumPixels", c.zoomMinimumPixels, 0, 100000);
    c.panning = r.enumeration("panning", c.panning, PanningMode::Both);
    c.maxPointsPerPage = r.integer("maxPointsPerPage", c.maxPointsPerPage, 0, INT32_MAX);
    c.page = r.integer("page", c.page, 1, INT32_MAX);
}

// A series or tool with its class name first; an opaque one exactly as it was read.
template <class T>
void writeObject(const T& obj, QCborStreamWriter& out) {
    using Opaque = std::conditional_t<std::is_same_v<T, Series>, OpaqueSeries, OpaqueTool>;
    if (auto* opaque = dynamic_cast<const Opaque*>(&obj)) {
        QCborValue(opaque->raw()).toCbor(out);
        return;
    }
    PropertyWriter w;
    w.put(kClassKey, obj.className());
    obj.saveProperties(w);
    w.putAll(obj.unreadProperties);
    w.writeTo(out);
}

// Calls `f` with every map of the array under `key` (absent: none).
template <class F>
void forEachMap(const QCborMap& root, const QString& key, F f) {
    const QCborValue v = root.value(key);
    if (v.isUndefined()) return;
    if (!v.isArray()) corrupt();
    for (const QCborValue& e : v.toArray()) {
        if (!e.isMap()) corrupt();
        f(e.toMap());
    }
}

QString className(const QCborMap& m) {
    const QCborValue cls = m.value(kClassKey);
    if (!cls.isString()) corrupt();
    return cls.toString();
}

// A series or tool from its map: a registered class reads its properties (keeping those it does
// not know), an unknown one is kept whole as opaque bytes.
template <class T, class Opaque, class Add>
void readObject(const QCborMap& m, std::unique_ptr<T> made, Add add) {
    if (!made) {
        add(std::unique_ptr<T>(std::make_unique<Opaque>(m)));
        return;
    }
    T* raw = add(std::move(made));
    PropertyReader r(m);
    r.text(kClassKey);
    raw->loadProperties(r);
    raw->unreadProperties = r.unread();
}

const QString kFixedAxisNames[] = {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("top"),
                                   QStringLiteral("bottom"), QStringLiteral("depth")};

}  // namespace

QByteArray writeChartStream(const Chart& c) {
    // The writer grows its byte array piece by piece; room for the value lists up front keeps
    // that from copying the whole stream again and again.
    qsizetype estimate = 1 << 16;
    for (int i = 0; i < c.seriesCount(); ++i) {
        const Series* s = c.series(i);
        estimate += qsizetype(s->count()) * qsizetype(8 * s->valueLists().size() + 4 + 4 + 1 + 16);
        estimate += s->labelBytes();
    }
    QByteArray body;
    body.reserve(estimate);
    QCborStreamWriter w(&body);
    w.startMap(5);
    w.append(QStringLiteral("chart"));
    chartMap(c).writeTo(w);
    w.append(QStringLiteral("axes"));
    const std::vector<Axis*> all = c.axes();
    w.startMap(5);
    for (int i = 0; i < 5; ++i) {
        w.append(kFixedAxisNames[i]);
        axisMap(*all[size_t(i)]).writeTo(w);
    }
    w.endMap();
    w.append(QStringLiteral("customAxes"));
    w.startArray(quint64(c.customAxisCount()));
    for (int i = 0; i < c.customAxisCount(); ++i) axisMap(*c.customAxis(i)).writeTo(w);
    w.endArray();
    w.append(QStringLiteral("series"));
    w.startArray(quint64(c.seriesCount()));
    for (int i = 0; i < c.seriesCount(); ++i) writeObject(*c.series(i), w);
    w.endArray();
    w.append(QStringLiteral("tools"));
    w.startArray(quint64(c.toolCount()));
    for (int i = 0; i < c.toolCount(); ++i) writeObject(*c.tool(i), w);
    w.endArray();
    w.endMap();
    QByteArray out;
    out.reserve(body.size() + 6);
    out.append(kMagic, 4);
    char version[2];
    qToLittleEndian(kChartStreamVersion, version);
    out.append(version, 2);
    out.append(body);
    return out;
}

void readChartStream(std::span<const uint8_t> bytes, Chart& chart) {
    if (bytes.size() < 6 || bytes.size() > kMaxChartStreamBytes) corrupt();
    if (std::memcmp(bytes.data(), kMagic, 4) != 0) corrupt();
    if (qFromLittleEndian<quint16>(bytes.data() + 4) != kChartStreamVersion) corrupt();
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data() + 6),
                                                    qsizetype(bytes.size() - 6));
    QCborParserError err;
    const QCborValue root = QCborValue::fromCbor(body, &err);
    if (err.error != QCborError::NoError || !root.isMap()) corrupt();
    const QCborMap rootMap = root.toMap();
    PropertyReader rr(rootMap);

    // Build into a fresh chart; the target changes only when everything has been read.
    Chart fresh;
    fresh.formatSettings = chart.formatSettings;
    readChartProps(rr.map("chart"), fresh);
    const QCborMap axes = rr.map("axes");
    PropertyReader ar(axes);
    const std::vector<Axis*> all = fresh.axes();
    for (int i = 0; i < 5; ++i) readAxis(ar.map(kFixedAxisNames[i]), *all[size_t(i)]);
    forEachMap(rootMap, QStringLiteral("customAxes"), [&](const QCborMap& m) { readAxis(m, *fresh.addCustomAxis()); });
    forEachMap(rootMap, QStringLiteral("series"), [&](const QCborMap& m) {
        readObject<Series, OpaqueSeries>(m, createSeries(className(m)),
                                          [&](auto s) { return fresh.addSeries(std::move(s)); });
    });
    forEachMap(rootMap, QStringLiteral("tools"), [&](const QCborMap& m) {
        readObject<ChartTool, OpaqueTool>(m, createTool(className(m)),
                                          [&](auto t) { return fresh.addTool(std::move(t)); });
    });

    // Move the result into the target, keeping the target's event handlers and repaint hook.
    readChartProps(chartMap(fresh).toMap(), chart);
    const std::vector<Axis*> mine = chart.axes();
    for (int i = 0; i < 5; ++i) readAxis(axisMap(*all[size_t(i)]).toMap(), *mine[size_t(i)]);
    chart.clearSeries();
    chart.clearTools();
    while (chart.customAxisCount() > 0) chart.removeCustomAxis(chart.customAxis(0));
    for (int i = 0; i < fresh.customAxisCount(); ++i) readAxis(axisMap(*fresh.customAxis(i)).toMap(), *chart.addCustomAxis());
    while (fresh.seriesCount() > 0) {
        Series* s = fresh.series(0);
        const int k = fresh.customAxisIndex(s->customVertAxis());
        const VertAxisChoice choice = s->vertAxis;
        std::unique_ptr<Series> owned = fresh.takeSeries(s);
        Series* moved = chart.addSeries(std::move(owned));
        if (k >= 0) moved->setCustomVertAxis(chart.customAxis(k));
        else moved->vertAxis = choice;
    }
    // Tools are re-created in the target (they may hold pointers to their chart).
    for (int i = 0; i < fresh.toolCount(); ++i) {
        const ChartTool* t = fresh.tool(i);
        if (auto* opaque = dynamic_cast<const OpaqueTool*>(t)) {
            chart.addTool(std::make_unique<OpaqueTool>(opaque->raw()));
            continue;
        }
        std::unique_ptr<ChartTool> copy = createTool(t->className());
        ChartTool* raw = chart.addTool(std::move(copy));
        PropertyWriter w;
        t->saveProperties(w);
        const QCborMap m = w.toMap();
        PropertyReader tr(m);
        raw->loadProperties(tr);
        raw->unreadProperties = t->unreadProperties;
    }
    chart.invalidate();
}

void copyChart(const Chart& from, Chart& to) { readChartStream(writeChartStream(from), to); }

}  // namespace korb::kchart
