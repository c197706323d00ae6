// A worklog copy of a control chart is the same chart: an X-bar chart built from a data file
// (tests/data/charts/xbar.kbf, written by scripts/oracles/chartpls_fixture.py) goes into a
// worklog page, the document is saved and read back, and the page's chart streams and draws
// exactly as the original.
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include "charts/ChartPls.h"
#include "charts/test_charts_util.h"
#include "charts/uSelNearTool.h"
#include "platform/kchart/Chart.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/Renderer.h"
#include "shell/uKorbDoc.h"
#include "shell/uWorklog.h"

using namespace korb;
using namespace korb::kchart;

namespace {

TWorklog::Bytes toBytes(const QByteArray& b) { return TWorklog::Bytes(b.begin(), b.end()); }
QByteArray fromBytes(const TWorklog::Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

}  // namespace

class TestChartPlsDoc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterChartPlsClasses(); }
    void xbarChartThroughWorklogAndFile();
};

void TestChartPlsDoc::xbarChartThroughWorklogAndFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("xbar.kbf");
    QVERIFY(QFile::copy(QString(KORB_TEST_DATA) + "/charts/xbar.kbf", path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    Chart chart;
    chart.legend.visible = false;
    auto* s = chart.add<TShewhartXBarSeries>();
    s->color = clNavy;
    double sum = 0, sum2 = 0;
    int n = 0;
    QByteArray stream;
    {
        TKorbDocument doc;
        doc.LoadFromFile(path.toStdString());
        TStatDataSet& ds = doc.DataSet;
        QVERIFY(ds.Active());
        const TField& f = ds.FieldByName("Diameter");
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const int i = ds.RecNo() - 1;
            if (f.IsNull()) {
                s->addNullXY(i, 0, QString::number(i + 1));
                continue;
            }
            s->addXY(i, f.AsFloat(), QString::number(i + 1));
            sum += f.AsFloat();
            sum2 += f.AsFloat() * f.AsFloat();
            ++n;
        }
        QCOMPARE(s->count(), 40);
        QVERIFY(s->isNull(17));
        s->MeanValue = sum / n;
        s->StdDevValue = std::sqrt((sum2 - sum * sum / n) / (n - 1));
        s->UCL = s->MeanValue + 3 * s->StdDevValue;
        s->LCL = s->MeanValue - 3 * s->StdDevValue;
        s->USL = s->MeanValue + 4 * s->StdDevValue;
        s->LSL = 1.7e308;
        s->ShowZones = s->ShowSpecs = true;
        s->StartingPoint = 20;
        s->EndingPoint = 25;
        s->setShowZoneHistogram(true);
        auto* tool = static_cast<TSelectNearestTool*>(chart.addTool(std::make_unique<TSelectNearestTool>()));
        tool->SeriesList = {s};

        stream = writeChartStream(chart);
        AddWorklogPage(doc.Worklog, TWorklog("Univariate Chart", {"<p>X-bar</p>"}, toBytes(stream)));
        doc.SaveToFile(path.toStdString());
    }
    const QImage original = renderToImage(chart, QSize(800, 500));

    TKorbDocument again;
    again.LoadFromFile(path.toStdString());
    QCOMPARE(int(again.Worklog.size()), 1);
    QVERIFY(again.Worklog[0].ChartStream.has_value());
    const QByteArray stored = fromBytes(*again.Worklog[0].ChartStream);
    QCOMPARE(stored, stream);
    Chart copy;
    readChartStream(stored, copy);
    QCOMPARE(writeChartStream(copy), stored);
    auto* s2 = dynamic_cast<TShewhartXBarSeries*>(copy.series(0));
    QVERIFY(s2);
    QCOMPARE(s2->ZoneCounts, s->ZoneCounts);
    QVERIFY(FindSelectNearestTool(copy));
    QCOMPARE(renderToImage(copy, QSize(800, 500)), original);
}

REGISTER_TEST(TestChartPlsDoc)
#include "test_ChartPlsDoc.moc"
