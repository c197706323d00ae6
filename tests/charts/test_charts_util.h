// Shared by the Qt tests of the chart components: the chart library tests' pixel counting and
// test-class registry, and a main that runs every registered class.
#pragma once

#include <QApplication>
#include <QtTest>

#include "platform/kchart/test_kchart_util.h"

#define REGISTER_TEST(T) static RegisterTest<T> register_##T;

// The body of each test program's main.
inline int runChartTests(int argc, char** argv) {
    QApplication app(argc, argv);
    int failed = 0;
    for (auto& make : testClasses()) {
        std::unique_ptr<QObject> t = make();
        failed += QTest::qExec(t.get(), argc, argv);
    }
    return failed == 0 ? 0 : 1;
}
