// The chart stream: byte-identical round trips (also through a frozen fixture), program series
// classes by name, unknown classes and properties kept opaque, and bad input refused.
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QFile>
#include <QtTest>

#include "platform/kchart/Chart.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/kchart/SurfaceSeries.h"
#include "platform/rtl/Errors.h"
#include "test_kchart_util.h"

using namespace korb;
using namespace korb::kchart;

namespace {

// A program series with an extra value list and fields of its own, as the SPC series have.
class TestBoxSeries : public BarSeries {
public:
    TestBoxSeries() : median(addValueList(QStringLiteral("Median"))) { marks.visible = false; }
    QString className() const override { return QStringLiteral("TestBoxSeries"); }
    ValueList& median;
    double limit = 0;
    void saveProperties(PropertyWriter& w) const override {
        BarSeries::saveProperties(w);
        w.put("limit", limit);
    }
    void loadProperties(PropertyReader& r) override {
        BarSeries::loadProperties(r);
        limit = r.number("limit", 0);
    }
    int addBox(double value, double med) {
        median.tempValue = med;
        return add(value);
    }
};

void buildRichChart(Chart& c) {
    c.title.lines = {QStringLiteral("T² Chart"), QStringLiteral("second line")};
    c.footer.lines = {QStringLiteral("footer")};
    c.legend.position = LegendPosition::Bottom;
    c.gradient.visible = true;
    c.leftAxis().setMinMax(-1, 25.5);
    c.leftAxis().logarithmic = false;
    c.bottomAxis().labelsAngle = 90;
    c.bottomAxis().title = QStringLiteral("Observation");
    Axis* panel = c.addCustomAxis();
    panel->startPosition = 52;
    panel->endPosition = 100;
    auto* line = c.add<LineSeries>();
    line->title = QStringLiteral("Values");
    line->pointer.visible = true;
    line->pointer.style = PointerStyle::Circle;
    line->xValues().dateTime = true;
    for (int i = 0; i < 50; ++i) line->addXY(45000 + i, std::sin(i) * 10, QString::number(i + 1), i % 7 == 0 ? clRed : clDefault);
    line->setNull(3);
    auto* bars = c.add<BarSeries>();
    bars->setCustomVertAxis(panel);
    bars->add(1.5);
    bars->add(-2.25);
    auto* box = c.add<TestBoxSeries>();
    box->limit = 3.75;
    box->addBox(10, 9.5);
    box->addBox(12, 11.25);
}

QByteArray fixture(const char* name) {
    QFile f(QStringLiteral(KORB_TEST_DATA "/kchart/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

}  // namespace

class TestStream : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        registerSeriesClass(QStringLiteral("TestBoxSeries"), [] { return std::make_unique<TestBoxSeries>(); });
    }
    void roundTripIsByteIdentical();
    void frozenFixtureReadsAndWritesBack();
    void programSeriesKeepTheirFields();
    void unknownClassAndPropertiesStayOpaque();
    void badInputRefused_data();
    void badInputRefused();
    void everyPropertyReadsBackAsWritten();
};

void TestStream::roundTripIsByteIdentical() {
    Chart a;
    buildRichChart(a);
    const QByteArray first = writeChartStream(a);
    QVERIFY(first.startsWith("KCHS\x01\x00"));
    Chart b;
    readChartStream(first, b);
    QCOMPARE(writeChartStream(b), first);
    QCOMPARE(b.seriesCount(), 3);
    QCOMPARE(b.series(0)->label(4), QStringLiteral("5"));
    QCOMPARE(b.series(0)->ownValueColor(7), clRed);
    QVERIFY(b.series(0)->isNull(3));
    QVERIFY(b.series(0)->xValues().dateTime);
    QCOMPARE(b.series(1)->customVertAxis(), b.customAxis(0));
    QCOMPARE(b.customAxis(0)->startPosition, 52.0);
    QCOMPARE(b.title.lines.front(), QStringLiteral("T² Chart"));
    QVERIFY(!b.leftAxis().automatic());
    QCOMPARE(b.leftAxis().maximum, 25.5);
    QVERIFY(!dynamic_cast<LineSeries*>(b.series(0))->stairs);
    // A stairs line streams the option and reads it back.
    dynamic_cast<LineSeries*>(a.series(0))->stairs = true;
    Chart c;
    readChartStream(writeChartStream(a), c);
    QVERIFY(dynamic_cast<LineSeries*>(c.series(0))->stairs);
}

void TestStream::frozenFixtureReadsAndWritesBack() {
    // Streams written by an earlier build must read back and write the same bytes.
    const QByteArray stored = fixture("rich_chart.kchs");
    QVERIFY2(!stored.isEmpty(), "fixture missing");
    Chart c;
    try {
        readChartStream(stored, c);
    } catch (const Exception& e) {
        QFAIL(e.what());
    }
    QCOMPARE(writeChartStream(c), stored);
    Chart fresh;
    buildRichChart(fresh);
    QCOMPARE(writeChartStream(fresh), stored);
}

void TestStream::programSeriesKeepTheirFields() {
    Chart a;
    buildRichChart(a);
    Chart b;
    copyChart(a, b);
    auto* box = dynamic_cast<TestBoxSeries*>(b.series(2));
    QVERIFY(box);
    QCOMPARE(box->limit, 3.75);
    QCOMPARE(box->median.values, (std::vector<double>{9.5, 11.25}));
}

void TestStream::unknownClassAndPropertiesStayOpaque() {
    Chart a;
    buildRichChart(a);
    QByteArray bytes = writeChartStream(a);
    // A reader without the program class keeps it as bytes and writes it back unchanged.
    const QByteArray cls = "TestBoxSeries";
    const QByteArray other = "TestXyzSeries";
    QVERIFY(bytes.contains(cls));
    bytes.replace(cls, other);
    Chart b;
    readChartStream(bytes, b);
    QCOMPARE(b.seriesCount(), 3);
    QVERIFY(dynamic_cast<OpaqueSeries*>(b.series(2)));
    QCOMPARE(writeChartStream(b), bytes);
    // A property this build does not know survives too.
    Chart c;
    auto* s = c.add<LineSeries>();
    s->unreadProperties.insert(QStringLiteral("futureFlag"), true);
    const QByteArray withExtra = writeChartStream(c);
    Chart d;
    readChartStream(withExtra, d);
    QCOMPARE(writeChartStream(d), withExtra);
}

void TestStream::badInputRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    Chart a;
    buildRichChart(a);
    const QByteArray good = writeChartStream(a);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("wrong magic") << QByteArray("KCHX\x01\x00\xa0", 7);
    QTest::newRow("newer version") << QByteArray("KCHS\x02\x00\xa0", 7);
    QTest::newRow("truncated in the values") << good.left(good.size() - 40);
    QTest::newRow("truncated after the header") << good.left(6);
    QTest::newRow("not a map") << QByteArray("KCHS\x01\x00\x01", 7);
    // A byte string claiming 2^62 bytes: refused before anything is allocated.
    QTest::newRow("oversized length") << QByteArray("KCHS\x01\x00\xa1\x66series\x5b\x40\x00\x00\x00\x00\x00\x00\x00", 24);
    // Value lists of different lengths.
    Chart c;
    auto* s = c.add<LineSeries>();
    s->add(1);
    s->add(2);
    QByteArray uneven = writeChartStream(c);
    const int at = uneven.indexOf("Y.values");
    QVERIFY(at > 0);
    uneven[at + 8] = char(0x48);  // byte string of 8 bytes where 16 were: one Y for two X
    QTest::newRow("lists of different lengths") << uneven;
}

void TestStream::badInputRefused() {
    QFETCH(QByteArray, bytes);
    Chart c;
    c.title.lines = {QStringLiteral("unchanged")};
    try {
        readChartStream(bytes, c);
        QFAIL("accepted");
    } catch (const EReadError& e) {
        QCOMPARE(QString::fromStdString(e.message()), QStringLiteral("Invalid chart stream"));
    }
    QCOMPARE(c.title.lines, QStringList{QStringLiteral("unchanged")});
}

static RegisterTest<TestStream> registered;
#include "test_stream.moc"

namespace {

// The stream's CBOR item and back, behind the magic and version.
QCborValue streamItem(const QByteArray& stream) { return QCborValue::fromCbor(stream.mid(6)); }
QByteArray withItem(const QByteArray& stream, const QCborValue& item) { return stream.left(6) + item.toCbor(); }

using Path = std::vector<QCborValue>;  // map keys and array indexes from the root

QCborValue at(const QCborValue& v, const Path& path, size_t from = 0) {
    if (from == path.size()) return v;
    const QCborValue& step = path[from];
    return at(step.isString() ? v.toMap().value(step) : v.toArray().at(step.toInteger()), path, from + 1);
}

QCborValue replaced(const QCborValue& v, const Path& path, const QCborValue& leaf, size_t from = 0) {
    if (from == path.size()) return leaf;
    const QCborValue& step = path[from];
    if (step.isString()) {
        QCborMap m = v.toMap();
        m[step] = replaced(m.value(step), path, leaf, from + 1);
        return m;
    }
    QCborArray a = v.toArray();
    a[step.toInteger()] = replaced(a.at(step.toInteger()), path, leaf, from + 1);
    return a;
}

// The item without the map entry at the end of `path`.
QCborValue removed(const QCborValue& v, const Path& path, size_t from = 0) {
    const QCborValue& step = path[from];
    if (!step.isString()) {
        QCborArray a = v.toArray();
        a[step.toInteger()] = removed(a.at(step.toInteger()), path, from + 1);
        return a;
    }
    QCborMap m = v.toMap();
    if (from + 1 == path.size()) m.remove(step);
    else m[step] = removed(m.value(step), path, from + 1);
    return m;
}

// Every Boolean, number and text in the item (byte strings hold value lists, which the other
// tests check); a series' or tool's class name is not a property.
void leaves(const QCborValue& v, Path& path, std::vector<Path>& out) {
    if (v.isMap()) {
        const QCborMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) {
            if (it.key().toString() == QLatin1String("class")) continue;
            path.push_back(it.key());
            leaves(it.value(), path, out);
            path.pop_back();
        }
    } else if (v.isArray()) {
        const QCborArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            path.push_back(QCborValue(qint64(i)));
            leaves(a.at(i), path, out);
            path.pop_back();
        }
    } else if (v.isBool() || v.isInteger() || v.isDouble() || v.isString()) {
        out.push_back(path);
    }
}

QString pathText(const Path& path) {
    QStringList parts;
    for (const QCborValue& step : path) parts << (step.isString() ? step.toString() : QString::number(step.toInteger()));
    return parts.join('.');
}

}  // namespace

// Every property of a chart, its axes, walls, fonts, pens and one series of each standard class
// reads back as it was written: each in turn is changed in the stream to another valid value,
// the stream is read and written again, and the result is the changed stream, so the changed
// property came back and nothing else moved.
void TestStream::everyPropertyReadsBackAsWritten() {
    Chart c;
    buildRichChart(c);
    dynamic_cast<LineSeries*>(c.series(0))->stairs = true;  // written only when on
    c.series(0)->axisLabels = false;                         // written only when off
    dynamic_cast<BarSeries*>(c.series(1))->dark3D = false;   // written only when off
    c.add<PointSeries>()->addXY(1, 2);
    auto* surface = c.add<SurfaceSeries>();
    surface->addXYZ(0, 1, 0);
    surface->addXYZ(1, 2, 0);
    c.add<ContourSeries>()->addXYZ(0, 1, 0);
    const QByteArray stream = writeChartStream(c);
    const QCborValue item = streamItem(stream);
    std::vector<Path> all;
    Path path;
    leaves(item, path, all);
    // Properties that a stream leaves out while they hold their usual value.
    const QStringList writtenOnlyUnusual = {"axisLabels", "stairs", "barDark3D"};
    int checked = 0;
    QStringList unchangeable;
    for (const Path& p : all) {
        const QCborValue old = at(item, p);
        std::vector<QCborValue> candidates;
        if (old.isBool()) candidates = {QCborValue(!old.toBool())};
        else if (old.isInteger()) candidates = {QCborValue(old.toInteger() + 1), QCborValue(old.toInteger() - 1)};
        else if (old.isDouble()) candidates = {QCborValue(old.toDouble() + 0.5)};
        else candidates = {QCborValue(old.toString() + QStringLiteral("x"))};
        // A series on a custom axis is on it: its vertical-axis choice follows the axis.
        Path axis = p;
        axis.back() = QStringLiteral("customAxis");
        if (p.back().toString() == QLatin1String("vertAxis") && at(item, axis).toInteger(-1) >= 0) candidates.clear();
        bool done = false;
        for (const QCborValue& changed : candidates) {
            QCborValue expected = replaced(item, p, changed);
            // A series given a custom axis is on it, whatever its vertical-axis choice said.
            if (p.back().toString() == QLatin1String("customAxis") && changed.toInteger() >= 0) {
                Path choice = p;
                choice.back() = QStringLiteral("vertAxis");
                expected = replaced(expected, choice, QCborValue(qint64(VertAxisChoice::Custom)));
            }
            Chart back;
            try {
                readChartStream(withItem(stream, expected), back);
            } catch (const Exception&) {
                continue;  // out of its range: the next candidate
            }
            const QCborValue again = streamItem(writeChartStream(back));
            const bool same = again == expected ||
                              (writtenOnlyUnusual.contains(p.back().toString()) && again == removed(expected, p));
            QVERIFY2(same, qPrintable(pathText(p)));
            done = true;
            break;
        }
        if (done) ++checked;
        else unchangeable << pathText(p);
    }
    // The bar series sits on custom axis 0, the only one: a series on a custom axis needs one, and
    // its vertical-axis choice follows it, so neither changes alone.
    QCOMPARE(unchangeable, (QStringList{"series.1.vertAxis", "series.1.customAxis"}));
    QVERIFY2(checked > 250, qPrintable(QString::number(checked)));
}
