// One list of an object's stream properties, in stream order, drives both writing and reading:
// each entry names its key and where the value lives, and says how it is written and read back
// (type, range, enumeration bound). A property added to the list is therefore written and read
// alike; the order of the list is the order of the bytes.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

#include "platform/kchart/ChartStream.h"

namespace korb::kchart {

template <class Obj>
struct Property {
    QString key;
    std::function<void(PropertyWriter&, const QString& key, const Obj&)> write;
    std::function<void(PropertyReader&, const QString& key, Obj&)> read;
};

template <class Obj>
using PropertyTable = std::vector<Property<Obj>>;

template <class Obj>
void writeProperties(const PropertyTable<Obj>& table, const Obj& obj, PropertyWriter& w) {
    for (const Property<Obj>& p : table) p.write(w, p.key, obj);
}

// Reads over the object's current values: a property the stream lacks keeps its value.
template <class Obj>
void readProperties(const PropertyTable<Obj>& table, PropertyReader& r, Obj& obj) {
    for (const Property<Obj>& p : table) p.read(r, p.key, obj);
}

// The tables of the value types that charts, axes and series share.
const PropertyTable<Pen>& penProperties();
const PropertyTable<Brush>& brushProperties();
const PropertyTable<Font>& fontProperties();
const PropertyTable<Gradient>& gradientProperties();
const PropertyTable<TextBlock>& textBlockProperties();

// Entries. `get` reaches the value from the object, for reading and for writing alike: a generic
// lambda such as [](auto& o) -> auto& { return o.marks.visible; }.
namespace prop {

inline bool readValue(PropertyReader& r, const QString& k, bool def) { return r.boolean(k, def); }
inline double readValue(PropertyReader& r, const QString& k, double def) { return r.number(k, def); }
inline QString readValue(PropertyReader& r, const QString& k, const QString& def) { return r.text(k, def); }
inline Pen readValue(PropertyReader& r, const QString& k, const Pen& def) { return r.pen(k, def); }
inline Brush readValue(PropertyReader& r, const QString& k, const Brush& def) { return r.brush(k, def); }
inline Font readValue(PropertyReader& r, const QString& k, const Font& def) { return r.font(k, def); }
inline Gradient readValue(PropertyReader& r, const QString& k, const Gradient& def) { return r.gradient(k, def); }
inline TextBlock readValue(PropertyReader& r, const QString& k, const TextBlock& def) { return r.textBlock(k, def); }

// A Boolean, double, text, pen, brush, font, gradient or text block.
template <class Obj, class Get>
Property<Obj> value(const char* key, Get get) {
    return {key, [get](PropertyWriter& w, const QString& k, const Obj& o) { w.put(k, get(o)); },
            [get](PropertyReader& r, const QString& k, Obj& o) { get(o) = readValue(r, k, get(o)); }};
}

// An integer in [min, max]; one outside is damage.
template <class Obj, class Get>
Property<Obj> integer(const char* key, Get get, int min, int max) {
    return {key, [get](PropertyWriter& w, const QString& k, const Obj& o) { w.put(k, int(get(o))); },
            [get, min, max](PropertyReader& r, const QString& k, Obj& o) { get(o) = r.integer(k, get(o), min, max); }};
}

// An enumeration stored as its number, from 0 to `last`.
template <class Obj, class Get, class E>
Property<Obj> enumeration(const char* key, Get get, E last) {
    return {key, [get](PropertyWriter& w, const QString& k, const Obj& o) { w.put(k, int(get(o))); },
            [get, last](PropertyReader& r, const QString& k, Obj& o) { get(o) = r.enumeration(k, get(o), last); }};
}

template <class Obj, class Get>
Property<Obj> color(const char* key, Get get) {
    return {key, [get](PropertyWriter& w, const QString& k, const Obj& o) { w.putColor(k, get(o)); },
            [get](PropertyReader& r, const QString& k, Obj& o) { get(o) = r.color(k, get(o)); }};
}

// A byte string or a list of texts: absent in the stream means empty.
template <class Obj, class Get>
Property<Obj> bytes(const char* key, Get get) {
    return {key, [get](PropertyWriter& w, const QString& k, const Obj& o) { w.putBytes(k, get(o)); },
            [get](PropertyReader& r, const QString& k, Obj& o) { get(o) = r.bytes(k); }};
}
template <class Obj, class Get>
Property<Obj> strings(const char* key, Get get) {
    return {key, [get](PropertyWriter& w, const QString& k, const Obj& o) { w.put(k, get(o)); },
            [get](PropertyReader& r, const QString& k, Obj& o) { get(o) = r.strings(k); }};
}

// An object of its own, written as a nested map through its table.
template <class Obj, class Get, class Inner>
Property<Obj> nested(const char* key, Get get, const PropertyTable<Inner>& table) {
    return {key,
            [get, &table](PropertyWriter& w, const QString& k, const Obj& o) {
                PropertyWriter inner;
                writeProperties(table, get(o), inner);
                w.putWriter(k, std::move(inner));
            },
            [get, &table](PropertyReader& r, const QString& k, Obj& o) {
                if (!r.has(k)) return;
                const QCborMap m = r.map(k);
                PropertyReader inner(m);
                readProperties(table, inner, get(o));
            }};
}

// A property written only where `when` holds (so streams of objects that do not use it stay as
// they were before it existed); read always.
template <class Obj, class When>
Property<Obj> writtenOnlyWhen(Property<Obj> p, When when) {
    auto write = std::move(p.write);
    p.write = [write, when](PropertyWriter& w, const QString& k, const Obj& o) {
        if (when(o)) write(w, k, o);
    };
    return p;
}

// A property with its own rule in both directions.
template <class Obj, class Write, class Read>
Property<Obj> custom(const char* key, Write write, Read read) {
    return {key, std::move(write), std::move(read)};
}

}  // namespace prop
}  // namespace korb::kchart
