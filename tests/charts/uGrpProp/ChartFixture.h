// The chart behind the toolbar and properties tests, built from the data file fixture
// tests/data/charts/chartgui.kbf (scripts/oracles/chartgui_fixture.py): a labelled line series of
// Weight and an unlabelled point series of Length, both against Time, with titled axes.
#pragma once

#include "platform/kchart/Chart.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/ui/QtText.h"
#include "shell/uKorbDoc.h"

namespace korb::test {

inline void fillChartFromFixture(kchart::Chart& chart) {
    TKorbDocument doc;
    doc.LoadFromFile(KORB_TEST_DATA "/charts/chartgui.kbf");
    TStatDataSet& ds = doc.DataSet;
    auto* weight = chart.add<kchart::LineSeries>();
    weight->name = QStringLiteral("serWeight");
    weight->title = QStringLiteral("Weight");
    weight->pointer.visible = true;
    auto* length = chart.add<kchart::PointSeries>();
    length->name = QStringLiteral("serLength");
    length->title = QStringLiteral("Length");
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const double time = ds.FieldByName("Time").AsFloat();
        weight->addXY(time, ds.FieldByName("Weight").AsFloat(), fromCp1252(ds.FieldByName("Batch").AsString()));
        length->addXY(time, ds.FieldByName("Length").AsFloat());
    }
    chart.title.lines = {QStringLiteral("Fixture chart")};
    chart.bottomAxis().title = QStringLiteral("Time");
    chart.leftAxis().title = QStringLiteral("Measure");
}

}  // namespace korb::test
