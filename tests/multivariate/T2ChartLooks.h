// How the T-squared charts of both phases look, checked alike in both screens' tests: the
// critical value a red line without points, the values circles in the first series colour, and
// the value axis from 0 reaching the limit.
#pragma once

#include <QtTest>

#include "charts/ChartPls.h"
#include "platform/kchart/Chart.h"
#include "platform/kchart/StandardSeries.h"
#include "shell/uOptions.h"

namespace korb::test {

inline void checkT2ChartLooks(const kchart::Chart& c, const kchart::LineSeries* critical,
                              const TTSquareSeries* values, double limit) {
    QVERIFY(critical && values);
    QCOMPARE(critical->title, QString("Critical Value"));
    QCOMPARE(critical->color, clRed);
    QVERIFY(!critical->pointer.visible);
    QCOMPARE(values->color, static_cast<TColor>(TAppOptions::SeriesColor(0)));
    QVERIFY(values->pointer.visible);
    QCOMPARE(values->pointer.style, kchart::PointerStyle::Circle);
    QCOMPARE(c.leftAxis().minimum, 0.0);
    QVERIFY(c.leftAxis().maximum >= limit);
    QVERIFY(!c.leftAxis().automaticMaximum);
}

}  // namespace korb::test
