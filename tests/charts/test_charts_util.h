// Shared by the Qt tests of the chart components: pixel counting and a main that runs every
// test class of the program (each registers itself with REGISTER_TEST).
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

// Pixels of exactly `color` inside (or outside) a rectangle.
inline int countPixels(const QImage& img, const QColor& color, const QRect& r, bool inside) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (r.contains(x, y) == inside && img.pixelColor(x, y) == color) ++n;
    return n;
}

inline std::vector<std::function<std::unique_ptr<QObject>()>>& chartTestClasses() {
    static std::vector<std::function<std::unique_ptr<QObject>()>> list;
    return list;
}

template <class T>
struct RegisterChartTest {
    RegisterChartTest() { chartTestClasses().push_back([] { return std::make_unique<T>(); }); }
};
#define REGISTER_TEST(T) static RegisterChartTest<T> register_##T;

// The body of each test program's main.
inline int runChartTests(int argc, char** argv) {
    QApplication app(argc, argv);
    int failed = 0;
    for (auto& make : chartTestClasses()) {
        std::unique_ptr<QObject> t = make();
        failed += QTest::qExec(t.get(), argc, argv);
    }
    return failed == 0 ? 0 : 1;
}
