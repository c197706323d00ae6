/*
 * Reads and writes the chart stream: four magic bytes, a little-endian 16-bit version, then one
 * CBOR map with the keys chart, axes, customAxes, series and tools. PropertyWriter gathers keyed
 * values, packed byte strings and nested writers, then emits them as a CBOR map. PropertyReader
 * hands out typed values, throws EReadError on any wrong type or out-of-range integer, and records
 * which keys were asked for so that unread() can return the rest for a later save. Static property
 * tables name the stored fields of pens, fonts, axes, the chart and other parts. A registry maps
 * class names to series and tool factories, and classes it does not know are kept as opaque maps.
 * Reading fills a scratch chart first and then copies it into the target.
 */
#include "platform/kchart/ChartStream.h"

#include <QCborArray>
#include <QCborValue>
#include <QtEndian>

#include <cstring>
#include <map>

#include "platform/kchart/Chart.h"
#include "platform/kchart/PropertyTable.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/kchart/SurfaceSeries.h"
#include "platform/rtl/Errors.h"

namespace korb::kchart {

// The one message every read failure in this file raises.
const char* const kInvalidChartStream = "Invalid chart stream";

namespace {

// Marked noreturn so that value-returning readers such as number() can end with it.
[[noreturn]] void corrupt() { throw EReadError(kInvalidChartStream); }

// Compared byte for byte against the first four bytes by readChartStream().
constexpr char kMagic[4] = {'K', 'C', 'H', 'S'};

}  // namespace

// ---------------------------------------------------------------- writer

void PropertyWriter::add(QCborValue key, QCborValue value) { entries_.push_back({std::move(key), std::move(value), {}, {}}); }
// Entries keep their insertion order, and writeTo() emits them in that order. Putting the same key
// twice is not merged.
void PropertyWriter::put(const QString& k, double v) { add(k, QCborValue(v)); }
// Stored as a 64-bit CBOR integer; integer() range-checks it on reading.
void PropertyWriter::put(const QString& k, int v) { add(k, QCborValue(qint64(v))); }
void PropertyWriter::put(const QString& k, bool v) { add(k, QCborValue(v)); }
void PropertyWriter::put(const QString& k, const QString& v) { add(k, QCborValue(v)); }
// The value part stays a default QCborValue, which is Undefined; writeTo() and toMap() take that
// as the sign that the bytes part holds the payload.
void PropertyWriter::putBytes(const QString& k, const QByteArray& v) { entries_.push_back({k, {}, v, {}}); }
void PropertyWriter::putMap(const QString& k, const QCborMap& v) { add(k, v); }
void PropertyWriter::putWriter(const QString& k, PropertyWriter w) {
    // The nested writer is moved into a shared pointer to const, so copying the outer writer
    // shares it rather than copying it.
    entries_.push_back({k, {}, {}, std::make_shared<const PropertyWriter>(std::move(w))});
}

void PropertyWriter::writeTo(QCborStreamWriter& out) const {
    // The map length is fixed up front from the entry count, so each entry must emit exactly one
    // key and one value.
    out.startMap(quint64(entries_.size()));
    for (const Entry& e : entries_) {
        e.key.toCbor(out);
        // Checked in this order: nested writer, then the undefined-value marker for bytes, then a
        // plain CBOR value.
        if (e.nested) e.nested->writeTo(out);
        else if (e.value.isUndefined()) out.append(e.bytes);
        else e.value.toCbor(out);
    }
    out.endMap();
}

// Gives the same content as writeTo() but as a QCborMap, where a repeated key replaces the earlier
// one. readChartStream() uses it to feed written properties back through a reader.
QCborMap PropertyWriter::toMap() const {
    QCborMap m;
    for (const Entry& e : entries_) {
        if (e.nested) m.insert(e.key, e.nested->toMap());
        else if (e.value.isUndefined()) m.insert(e.key, QCborValue(e.bytes));
        else m.insert(e.key, e.value);
    }
    return m;
}

namespace {

template <class T>
PropertyWriter writerOf(const PropertyTable<T>& table, const T& v) {
    PropertyWriter w;
    writeProperties(table, v, w);
    return w;
}

}  // namespace

// Composite values become nested maps built through their own property tables.
void PropertyWriter::put(const QString& k, const Pen& v) { putWriter(k, writerOf(penProperties(), v)); }
void PropertyWriter::put(const QString& k, const Brush& v) { putWriter(k, writerOf(brushProperties(), v)); }
void PropertyWriter::put(const QString& k, const Font& v) { putWriter(k, writerOf(fontProperties(), v)); }
void PropertyWriter::put(const QString& k, const Gradient& v) { putWriter(k, writerOf(gradientProperties(), v)); }
void PropertyWriter::put(const QString& k, const TextBlock& v) { putWriter(k, writerOf(textBlockProperties(), v)); }

// Written as a CBOR array of text strings; strings() rejects any element that is not text.
void PropertyWriter::put(const QString& k, const QStringList& v) {
    QCborArray a;
    for (const QString& s : v) a.append(s);
    add(k, a);
}

namespace {

// Values as one byte string of packed little-endian numbers of their width.
template <class Stored, class T>
QByteArray packed(const std::vector<T>& v) {
    // The size is the value count times the stored width: two doubles take 16 bytes, three colours
    // 12. Every byte is overwritten, so leaving the buffer uninitialized is fine.
    QByteArray b(qsizetype(v.size() * sizeof(Stored)), Qt::Uninitialized);
    char* out = b.data();
    for (const T& x : v) {
        // The value is converted to the stored type first, so a TColor goes out as a 32-bit signed
        // integer.
        qToLittleEndian(Stored(x), out);
        out += sizeof(Stored);
    }
    return b;
}

}  // namespace

void PropertyWriter::putDoubles(const QString& k, const std::vector<double>& v) { putBytes(k, packed<double>(v)); }
void PropertyWriter::putColors(const QString& k, const std::vector<TColor>& v) { putBytes(k, packed<qint32>(v)); }
void PropertyWriter::putUInt32s(const QString& k, const std::vector<uint32_t>& v) { putBytes(k, packed<quint32>(v)); }

// Re-adds properties a reader did not consume, so they survive a load and save. It runs after the
// object's own puts.
void PropertyWriter::putAll(const QCborMap& extra) {
    for (auto it = extra.begin(); it != extra.end(); ++it) add(it.key(), it.value());
}

// ---------------------------------------------------------------- reader

bool PropertyReader::has(const QString& key) const { return map_.contains(key); }

// Marks the key as used even when it is absent, so unread() returns only keys nobody asked for. A
// missing key yields an undefined value, which every typed reader treats as "use the default".
QCborValue PropertyReader::get(const QString& key) {
    used_.insert(key);
    return map_.value(key);
}

// Accepts an integer or a double: an integer 3 reads as 3.0. Any other type is corrupt.
double PropertyReader::number(const QString& key, double def) {
    const QCborValue v = get(key);
    if (v.isUndefined()) return def;
    if (v.isDouble()) return v.toDouble();
    if (v.isInteger()) return double(v.toInteger());
    corrupt();
}

// A double is rejected even when it is whole. A value outside [min, max] is corrupt: 360 against a
// limit of 359 throws. The default is returned without a range check.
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

// An absent key gives an empty array, so doubles(), colors() and uint32s() then return empty
// vectors.
QByteArray PropertyReader::bytes(const QString& key) {
    const QCborValue v = get(key);
    if (v.isUndefined()) return {};
    if (!v.isByteArray()) corrupt();
    return v.toByteArray();
}

// An absent key gives an empty map, and reading from that leaves every field at its default.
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
    // Example with doubles: 16 bytes yield two values, while 12 bytes leave 4 over and throw.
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
    // has() does not mark the key as used, but the map() call below does.
    if (!outer.has(key)) return def;
    const QCborMap m = outer.map(key);
    // The inner reader's record of used keys is dropped with it, so unknown keys inside a nested
    // value are not kept.
    PropertyReader r(m);
    return read(r);
}

}  // namespace

std::vector<double> PropertyReader::doubles(const QString& key) { return unpacked<double, double>(bytes(key)); }
std::vector<TColor> PropertyReader::colors(const QString& key) { return unpacked<qint32, TColor>(bytes(key)); }
std::vector<uint32_t> PropertyReader::uint32s(const QString& key) { return unpacked<quint32, uint32_t>(bytes(key)); }

namespace {

// The value under `key` read through its table over `def`; absent: `def`.
template <class T>
T readThrough(PropertyReader& outer, const QString& key, const T& def, const PropertyTable<T>& table) {
    return nested(outer, key, def, [&](PropertyReader& r) {
        // Starting from def means any field missing from the stream keeps its default value.
        T v = def;
        readProperties(table, r, v);
        return v;
    });
}

}  // namespace

Pen PropertyReader::pen(const QString& key, const Pen& def) { return readThrough(*this, key, def, penProperties()); }
Brush PropertyReader::brush(const QString& key, const Brush& def) { return readThrough(*this, key, def, brushProperties()); }
Font PropertyReader::font(const QString& key, const Font& def) { return readThrough(*this, key, def, fontProperties()); }
Gradient PropertyReader::gradient(const QString& key, const Gradient& def) {
    return readThrough(*this, key, def, gradientProperties());
}
TextBlock PropertyReader::textBlock(const QString& key, const TextBlock& def) {
    return readThrough(*this, key, def, textBlockProperties());
}

// ---------------------------------------------------------------- property tables

const PropertyTable<Pen>& penProperties() {
    // Built once on first call and shared afterwards. The key strings are the stored names, so
    // renaming one means streams written under the old name are read with that field at its
    // default.
    static const PropertyTable<Pen> table{
        prop::color<Pen>("color", [](auto& v) -> auto& { return v.color; }),
        prop::integer<Pen>("width", [](auto& v) -> auto& { return v.width; }, 0, 1000),
        prop::enumeration<Pen>("style", [](auto& v) -> auto& { return v.style; }, PenStyle::DashDotDot),
        prop::value<Pen>("visible", [](auto& v) -> auto& { return v.visible; }),
    };
    return table;
}

const PropertyTable<Brush>& brushProperties() {
    static const PropertyTable<Brush> table{
        prop::color<Brush>("color", [](auto& v) -> auto& { return v.color; }),
        prop::enumeration<Brush>("style", [](auto& v) -> auto& { return v.style; }, BrushStyle::DiagCross),
    };
    return table;
}

const PropertyTable<Font>& fontProperties() {
    static const PropertyTable<Font> table{
        prop::value<Font>("name", [](auto& v) -> auto& { return v.name; }),
        prop::integer<Font>("size", [](auto& v) -> auto& { return v.size; }, 1, 1000),
        prop::color<Font>("color", [](auto& v) -> auto& { return v.color; }),
        prop::value<Font>("bold", [](auto& v) -> auto& { return v.bold; }),
        prop::value<Font>("italic", [](auto& v) -> auto& { return v.italic; }),
        prop::value<Font>("underline", [](auto& v) -> auto& { return v.underline; }),
        prop::value<Font>("strikeOut", [](auto& v) -> auto& { return v.strikeOut; }),
    };
    return table;
}

const PropertyTable<Gradient>& gradientProperties() {
    static const PropertyTable<Gradient> table{
        prop::value<Gradient>("visible", [](auto& v) -> auto& { return v.visible; }),
        prop::color<Gradient>("startColor", [](auto& v) -> auto& { return v.startColor; }),
        prop::color<Gradient>("endColor", [](auto& v) -> auto& { return v.endColor; }),
        prop::enumeration<Gradient>("direction", [](auto& v) -> auto& { return v.direction; },
                                    GradientDirection::FromBottomLeft),
    };
    return table;
}

const PropertyTable<TextBlock>& textBlockProperties() {
    static const PropertyTable<TextBlock> table{
        prop::strings<TextBlock>("lines", [](auto& v) -> auto& { return v.lines; }),
        prop::value<TextBlock>("font", [](auto& v) -> auto& { return v.font; }),
        prop::enumeration<TextBlock>("alignment", [](auto& v) -> auto& { return v.alignment; }, TextAlignment::Right),
        prop::value<TextBlock>("visible", [](auto& v) -> auto& { return v.visible; }),
        prop::value<TextBlock>("adjustFrame", [](auto& v) -> auto& { return v.adjustFrame; }),
        prop::value<TextBlock>("frame", [](auto& v) -> auto& { return v.frame; }),
        prop::color<TextBlock>("backColor", [](auto& v) -> auto& { return v.backColor; }),
    };
    return table;
}

// Example: from {class, active, color}, once class and active have been read, this returns
// {color}. Non-string keys can never be marked as used, so they are always returned.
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

// Only the five built-in series classes are present from the start; the tool map starts empty.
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
    // Created on first call, so registration works from any static initialiser, whatever the
    // order.
    static Registry r;
    return r;
}

// The key naming the class in every series and tool map.
const QString kClassKey = QStringLiteral("class");

}  // namespace

void registerSeriesClass(const QString& className, SeriesFactory factory) {
    // Registering a name that already exists replaces its factory, built-in ones included.
    registry().series[className] = std::move(factory);
}

void registerToolClass(const QString& className, ToolFactory factory) {
    registry().tools[className] = std::move(factory);
}

// Returns nullptr for an unknown name, and readObject() then keeps the map as an opaque series.
std::unique_ptr<Series> createSeries(const QString& className) {
    auto it = registry().series.find(className);
    return it == registry().series.end() ? nullptr : it->second();
}

std::unique_ptr<ChartTool> createTool(const QString& className) {
    auto it = registry().tools.find(className);
    return it == registry().tools.end() ? nullptr : it->second();
}

bool isSeriesClassRegistered(const QString& className) { return registry().series.count(className) > 0; }

// Read back from the stored map, so it is whatever class the stream named.
QString OpaqueSeries::className() const { return raw_.value(kClassKey).toString(); }
QString OpaqueTool::className() const { return raw_.value(kClassKey).toString(); }

void ChartTool::saveProperties(PropertyWriter& w) const { w.put("active", active); }
// When the key is absent, the current value of active stays.
void ChartTool::loadProperties(PropertyReader& r) { active = r.boolean("active", active); }

// ---------------------------------------------------------------- chart

namespace {

// Tick sub-structures are flattened into their own keys, such as ticksPen and ticksLength, instead
// of nested maps.
const PropertyTable<Axis>& axisProperties() {
    static const PropertyTable<Axis> table{
        prop::value<Axis>("automaticMinimum", [](auto& a) -> auto& { return a.automaticMinimum; }),
        prop::value<Axis>("automaticMaximum", [](auto& a) -> auto& { return a.automaticMaximum; }),
        prop::value<Axis>("minimum", [](auto& a) -> auto& { return a.minimum; }),
        prop::value<Axis>("maximum", [](auto& a) -> auto& { return a.maximum; }),
        prop::value<Axis>("increment", [](auto& a) -> auto& { return a.increment; }),
        prop::value<Axis>("logarithmic", [](auto& a) -> auto& { return a.logarithmic; }),
        prop::value<Axis>("logBase", [](auto& a) -> auto& { return a.logBase; }),
        prop::value<Axis>("inverted", [](auto& a) -> auto& { return a.inverted; }),
        prop::value<Axis>("dateTime", [](auto& a) -> auto& { return a.dateTime; }),
        prop::value<Axis>("labelsVisible", [](auto& a) -> auto& { return a.labelsVisible; }),
        prop::enumeration<Axis>("labelStyle", [](auto& a) -> auto& { return a.labelStyle; }, AxisLabelStyle::Text),
        prop::value<Axis>("labelsFont", [](auto& a) -> auto& { return a.labelsFont; }),
        prop::integer<Axis>("labelsAngle", [](auto& a) -> auto& { return a.labelsAngle; }, 0, 359),
        prop::value<Axis>("labelsOnAxis", [](auto& a) -> auto& { return a.labelsOnAxis; }),
        prop::value<Axis>("labelsMultiLine", [](auto& a) -> auto& { return a.labelsMultiLine; }),
        prop::integer<Axis>("labelsSeparation", [](auto& a) -> auto& { return a.labelsSeparation; }, 0, 1000),
        prop::value<Axis>("valueFormat", [](auto& a) -> auto& { return a.valueFormat; }),
        prop::value<Axis>("dateTimeFormat", [](auto& a) -> auto& { return a.dateTimeFormat; }),
        prop::value<Axis>("title", [](auto& a) -> auto& { return a.title; }),
        prop::value<Axis>("titleFont", [](auto& a) -> auto& { return a.titleFont; }),
        prop::integer<Axis>("titleAngle", [](auto& a) -> auto& { return a.titleAngle; }, 0, 359),
        prop::value<Axis>("visible", [](auto& a) -> auto& { return a.visible; }),
        prop::value<Axis>("axisPen", [](auto& a) -> auto& { return a.axisPen; }),
        prop::value<Axis>("gridPen", [](auto& a) -> auto& { return a.gridPen; }),
        prop::value<Axis>("ticksPen", [](auto& a) -> auto& { return a.ticks.pen; }),
        prop::integer<Axis>("ticksLength", [](auto& a) -> auto& { return a.ticks.length; }, 0, 1000),
        prop::value<Axis>("ticksInnerPen", [](auto& a) -> auto& { return a.ticksInner.pen; }),
        prop::integer<Axis>("ticksInnerLength", [](auto& a) -> auto& { return a.ticksInner.length; }, 0, 1000),
        prop::value<Axis>("minorTicksPen", [](auto& a) -> auto& { return a.minorTicks.pen; }),
        prop::integer<Axis>("minorTicksLength", [](auto& a) -> auto& { return a.minorTicks.length; }, 0, 1000),
        prop::integer<Axis>("minorTickCount", [](auto& a) -> auto& { return a.minorTickCount; }, 0, 1000),
        prop::value<Axis>("tickOnLabelsOnly", [](auto& a) -> auto& { return a.tickOnLabelsOnly; }),
        prop::value<Axis>("startPosition", [](auto& a) -> auto& { return a.startPosition; }),
        prop::value<Axis>("endPosition", [](auto& a) -> auto& { return a.endPosition; }),
        prop::value<Axis>("positionPercent", [](auto& a) -> auto& { return a.positionPercent; }),
        prop::value<Axis>("otherSide", [](auto& a) -> auto& { return a.otherSide; }),
    };
    return table;
}

const PropertyTable<Wall>& wallProperties() {
    static const PropertyTable<Wall> table{
        prop::value<Wall>("pen", [](auto& v) -> auto& { return v.pen; }),
        prop::value<Wall>("brush", [](auto& v) -> auto& { return v.brush; }),
        prop::integer<Wall>("size", [](auto& v) -> auto& { return v.size; }, 0, 1000),
        prop::value<Wall>("dark3D", [](auto& v) -> auto& { return v.dark3D; }),
        prop::value<Wall>("visible", [](auto& v) -> auto& { return v.visible; }),
    };
    return table;
}

const PropertyTable<Chart>& chartProperties() {
    static const PropertyTable<Chart> table{
        prop::value<Chart>("name", [](auto& c) -> auto& { return c.name; }),
        prop::value<Chart>("title", [](auto& c) -> auto& { return c.title; }),
        prop::value<Chart>("subTitle", [](auto& c) -> auto& { return c.subTitle; }),
        prop::value<Chart>("footer", [](auto& c) -> auto& { return c.footer; }),
        prop::value<Chart>("subFooter", [](auto& c) -> auto& { return c.subFooter; }),
        prop::value<Chart>("legendVisible", [](auto& c) -> auto& { return c.legend.visible; }),
        prop::enumeration<Chart>("legendPosition", [](auto& c) -> auto& { return c.legend.position; },
                                 LegendPosition::Bottom),
        prop::value<Chart>("legendFont", [](auto& c) -> auto& { return c.legend.font; }),
        prop::color<Chart>("legendColor", [](auto& c) -> auto& { return c.legend.color; }),
        prop::value<Chart>("legendFrame", [](auto& c) -> auto& { return c.legend.frame; }),
        prop::color<Chart>("legendShadowColor", [](auto& c) -> auto& { return c.legend.shadowColor; }),
        prop::integer<Chart>("legendShadowSize", [](auto& c) -> auto& { return c.legend.shadowSize; }, 0, 1000),
        prop::integer<Chart>("legendHorizMargin", [](auto& c) -> auto& { return c.legend.horizMargin; }, 0, 100),
        prop::integer<Chart>("legendVertMargin", [](auto& c) -> auto& { return c.legend.vertMargin; }, 0, 100),
        prop::integer<Chart>("legendColorWidth", [](auto& c) -> auto& { return c.legend.colorWidth; }, 0, 1000),
        prop::value<Chart>("legendResizeChart", [](auto& c) -> auto& { return c.legend.resizeChart; }),
        prop::value<Chart>("legendInverted", [](auto& c) -> auto& { return c.legend.inverted; }),
        prop::color<Chart>("color", [](auto& c) -> auto& { return c.color; }),
        prop::value<Chart>("gradient", [](auto& c) -> auto& { return c.gradient; }),
        prop::value<Chart>("border", [](auto& c) -> auto& { return c.border; }),
        prop::bytes<Chart>("backImage", [](auto& c) -> auto& { return c.backImage.encoded; }),
        prop::enumeration<Chart>("backImageMode", [](auto& c) -> auto& { return c.backImage.mode; },
                                 BackImageMode::Center),
        prop::value<Chart>("backImageInside", [](auto& c) -> auto& { return c.backImage.inside; }),
        prop::nested<Chart>("leftWall", [](auto& c) -> auto& { return c.leftWall; }, wallProperties()),
        prop::nested<Chart>("bottomWall", [](auto& c) -> auto& { return c.bottomWall; }, wallProperties()),
        prop::nested<Chart>("backWall", [](auto& c) -> auto& { return c.backWall; }, wallProperties()),
        prop::integer<Chart>("marginLeft", [](auto& c) -> auto& { return c.marginLeft; }, 0, 90),
        prop::integer<Chart>("marginTop", [](auto& c) -> auto& { return c.marginTop; }, 0, 90),
        prop::integer<Chart>("marginRight", [](auto& c) -> auto& { return c.marginRight; }, 0, 90),
        prop::integer<Chart>("marginBottom", [](auto& c) -> auto& { return c.marginBottom; }, 0, 90),
        prop::value<Chart>("clipPoints", [](auto& c) -> auto& { return c.clipPoints; }),
        prop::value<Chart>("view3D", [](auto& c) -> auto& { return c.view.view3D; }),
        prop::value<Chart>("view3DWalls", [](auto& c) -> auto& { return c.view.view3DWalls; }),
        prop::integer<Chart>("depthPercent", [](auto& c) -> auto& { return c.view.depthPercent; }, 0, 1000),
        prop::value<Chart>("orthogonal", [](auto& c) -> auto& { return c.view.orthogonal; }),
        prop::integer<Chart>("rotation", [](auto& c) -> auto& { return c.view.rotation; }, 0, 360),
        prop::integer<Chart>("elevation", [](auto& c) -> auto& { return c.view.elevation; }, 0, 360),
        prop::integer<Chart>("perspective", [](auto& c) -> auto& { return c.view.perspective; }, 0, 100),
        prop::integer<Chart>("zoom", [](auto& c) -> auto& { return c.view.zoom; }, 1, 100000),
        prop::integer<Chart>("horizOffset", [](auto& c) -> auto& { return c.view.horizOffset; }, -100000, 100000),
        prop::integer<Chart>("vertOffset", [](auto& c) -> auto& { return c.view.vertOffset; }, -100000, 100000),
        prop::value<Chart>("zoomText", [](auto& c) -> auto& { return c.view.zoomText; }),
        prop::value<Chart>("zoomAllowed", [](auto& c) -> auto& { return c.zoomAllowed; }),
        prop::integer<Chart>("zoomMinimumPixels", [](auto& c) -> auto& { return c.zoomMinimumPixels; }, 0, 100000),
        prop::enumeration<Chart>("panning", [](auto& c) -> auto& { return c.panning; }, PanningMode::Both),
        prop::integer<Chart>("maxPointsPerPage", [](auto& c) -> auto& { return c.maxPointsPerPage; }, 0, INT32_MAX),
        prop::integer<Chart>("page", [](auto& c) -> auto& { return c.page; }, 1, INT32_MAX),
    };
    return table;
}

PropertyWriter axisMap(const Axis& a) {
    PropertyWriter w;
    writeProperties(axisProperties(), a, w);
    return w;
}

// Keys this table does not know are dropped here, because the reader's unread() is never
// consulted.
void readAxis(const QCborMap& m, Axis& a) {
    PropertyReader r(m);
    readProperties(axisProperties(), r, a);
}

PropertyWriter chartMap(const Chart& c) {
    PropertyWriter w;
    writeProperties(chartProperties(), c, w);
    return w;
}

// As with axes, unknown chart-level keys are not kept.
void readChartProps(const QCborMap& m, Chart& c) {
    PropertyReader r(m);
    readProperties(chartProperties(), r, c);
}

// A series or tool with its class name first; an opaque one exactly as it was read.
template <class T>
void writeObject(const T& obj, QCborStreamWriter& out) {
    using Opaque = std::conditional_t<std::is_same_v<T, Series>, OpaqueSeries, OpaqueTool>;
    // An opaque object is written back as the exact map that was read, class key included.
    if (auto* opaque = dynamic_cast<const Opaque*>(&obj)) {
        QCborValue(opaque->raw()).toCbor(out);
        return;
    }
    PropertyWriter w;
    // The class key goes first, then the object's own properties, then the leftovers from its last
    // load.
    w.put(kClassKey, obj.className());
    obj.saveProperties(w);
    w.putAll(obj.unreadProperties);
    w.writeTo(out);
}

// Calls `f` with every map of the array under `key` (absent: none).
template <class F>
void forEachMap(const QCborMap& root, const QString& key, F f) {
    // An absent key means no calls. A value that is not an array, or an element that is not a map,
    // is corrupt.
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
    // Every series and tool map must carry a string class key, whether or not that class is
    // registered.
    if (!cls.isString()) corrupt();
    return cls.toString();
}

// A series or tool from its map: a registered class reads its properties (keeping those it does
// not know), an unknown one is kept whole as opaque bytes.
template <class T, class Opaque, class Add>
void readObject(const QCborMap& m, std::unique_ptr<T> made, Add add) {
    // An unknown class keeps the whole map, so writeObject() can write it back unchanged.
    if (!made) {
        add(std::unique_ptr<T>(std::make_unique<Opaque>(m)));
        return;
    }
    // The object is added to the chart before its properties are loaded. add returns the pointer
    // the chart now owns.
    T* raw = add(std::move(made));
    PropertyReader r(m);
    // Reading the class key marks it as used, so it is not copied into unreadProperties and
    // written twice.
    r.text(kClassKey);
    raw->loadProperties(r);
    raw->unreadProperties = r.unread();
}

// Index i pairs with the chart's axes()[i] both when writing and when reading, so the order must
// match that vector.
const QString kFixedAxisNames[] = {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("top"),
                                   QStringLiteral("bottom"), QStringLiteral("depth")};

}  // namespace

QByteArray writeChartStream(const Chart& c) {
    // The writer grows its byte array piece by piece; room for the value lists up front keeps
    // that from copying the whole stream again and again.
    qsizetype estimate = 1 << 16;
    for (int i = 0; i < c.seriesCount(); ++i) {
        const Series* s = c.series(i);
        // Example: a series of 1000 points with two value lists adds 1000 × (16 + 25) = 41,000
        // bytes, plus its label bytes, on top of the 64 KiB base.
        estimate += qsizetype(s->count()) * qsizetype(8 * s->valueLists().size() + 4 + 4 + 1 + 16);
        estimate += s->labelBytes();
    }
    QByteArray body;
    body.reserve(estimate);
    QCborStreamWriter w(&body);
    // The five counted entries must match the five keys appended below.
    w.startMap(5);
    w.append(QStringLiteral("chart"));
    chartMap(c).writeTo(w);
    w.append(QStringLiteral("axes"));
    const std::vector<Axis*> all = c.axes();
    // Always exactly the five fixed axes, each under its name.
    w.startMap(5);
    for (int i = 0; i < 5; ++i) {
        w.append(kFixedAxisNames[i]);
        axisMap(*all[size_t(i)]).writeTo(w);
    }
    w.endMap();
    w.append(QStringLiteral("customAxes"));
    // The array lengths are declared from the current counts before the elements are written.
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
    // The header is six bytes: magic, then the version.
    out.append(kMagic, 4);
    char version[2];
    // Two bytes, little-endian; readChartStream() reads them back as quint16.
    qToLittleEndian(kChartStreamVersion, version);
    out.append(version, 2);
    out.append(body);
    return out;
}

void readChartStream(std::span<const uint8_t> bytes, Chart& chart) {
    // Fewer than six bytes cannot hold the header, and anything over kMaxChartStreamBytes is
    // refused before parsing.
    if (bytes.size() < 6 || bytes.size() > kMaxChartStreamBytes) corrupt();
    if (std::memcmp(bytes.data(), kMagic, 4) != 0) corrupt();
    // Only the exact current version is accepted; any other version is corrupt.
    if (qFromLittleEndian<quint16>(bytes.data() + 4) != kChartStreamVersion) corrupt();
    // No copy is made here; the caller's bytes stay alive for the whole call.
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data() + 6),
                                                    qsizetype(bytes.size() - 6));
    QCborParserError err;
    const QCborValue root = QCborValue::fromCbor(body, &err);
    // A CBOR parse error, or a root that is not a map, is corrupt.
    if (err.error != QCborError::NoError || !root.isMap()) corrupt();
    const QCborMap rootMap = root.toMap();
    PropertyReader rr(rootMap);

    // Build into a fresh chart; the target changes only when everything has been read.
    Chart fresh;
    // Format settings are not stored in the stream, so the scratch chart takes the target's.
    fresh.formatSettings = chart.formatSettings;
    // A missing "chart" key gives an empty map, which leaves every chart property at the scratch
    // chart's default.
    readChartProps(rr.map("chart"), fresh);
    const QCborMap axes = rr.map("axes");
    PropertyReader ar(axes);
    const std::vector<Axis*> all = fresh.axes();
    // A fixed axis missing from "axes" keeps its default values.
    for (int i = 0; i < 5; ++i) readAxis(ar.map(kFixedAxisNames[i]), *all[size_t(i)]);
    forEachMap(rootMap, QStringLiteral("customAxes"), [&](const QCborMap& m) { readAxis(m, *fresh.addCustomAxis()); });
    forEachMap(rootMap, QStringLiteral("series"), [&](const QCborMap& m) {
        // className() throws before any factory lookup when the class key is missing.
        readObject<Series, OpaqueSeries>(m, createSeries(className(m)),
                                          [&](auto s) { return fresh.addSeries(std::move(s)); });
    });
    forEachMap(rootMap, QStringLiteral("tools"), [&](const QCborMap& m) {
        readObject<ChartTool, OpaqueTool>(m, createTool(className(m)),
                                          [&](auto t) { return fresh.addTool(std::move(t)); });
    });

    // Move the result into the target, keeping the target's event handlers and repaint hook.
    readChartProps(chartMap(fresh).toMap(), chart);
    // Properties and fixed axes reach the target by writing the scratch values to maps and reading
    // those maps into it. all still points at the scratch chart's axes.
    const std::vector<Axis*> mine = chart.axes();
    for (int i = 0; i < 5; ++i) readAxis(axisMap(*all[size_t(i)]).toMap(), *mine[size_t(i)]);
    // The target's series, tools and custom axes are cleared only after parsing has fully
    // succeeded.
    chart.clearSeries();
    chart.clearTools();
    while (chart.customAxisCount() > 0) chart.removeCustomAxis(chart.customAxis(0));
    // Custom axes are rebuilt in the same order, so index k in the scratch chart is index k in the
    // target.
    for (int i = 0; i < fresh.customAxisCount(); ++i) readAxis(axisMap(*fresh.customAxis(i)).toMap(), *chart.addCustomAxis());
    while (fresh.seriesCount() > 0) {
        Series* s = fresh.series(0);
        // A negative k means the series has no custom vertical axis in the scratch chart.
        const int k = fresh.customAxisIndex(s->customVertAxis());
        // Saved before takeSeries(), because the series is then moved to the target.
        const VertAxisChoice choice = s->vertAxis;
        // takeSeries() removes the series from the scratch chart, so the loop keeps taking index 0
        // until none is left.
        std::unique_ptr<Series> owned = fresh.takeSeries(s);
        Series* moved = chart.addSeries(std::move(owned));
        // A custom axis pointer would still point into the scratch chart, which is destroyed on
        // return; it is remapped to the target's axis at the same index.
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
        // The class was registered when the tool was read, since it is not opaque, so the factory
        // is found again.
        std::unique_ptr<ChartTool> copy = createTool(t->className());
        ChartTool* raw = chart.addTool(std::move(copy));
        PropertyWriter w;
        t->saveProperties(w);
        const QCborMap m = w.toMap();
        PropertyReader tr(m);
        // The tool's properties go through a write-then-read round trip into the new instance.
        raw->loadProperties(tr);
        // Carries over the keys the tool did not know, so they are written again on the next save.
        raw->unreadProperties = t->unreadProperties;
    }
    chart.invalidate();
}

// A deep copy through the stream: unknown classes carry over as opaque maps, and a stream larger
// than kMaxChartStreamBytes makes it throw.
void copyChart(const Chart& from, Chart& to) { readChartStream(writeChartStream(from), to); }

}  // namespace korb::kchart
