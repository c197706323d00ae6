// One program for the three exploration screens' tests (each a Qt Test object of its own file).
#include <QApplication>
#include <QtTest>

#include "ExploreTests.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failed = 0;
    failed += korb::test::RunExpStatScreenTest(argc, argv);
    failed += korb::test::RunTrendsScreenTest(argc, argv);
    failed += korb::test::RunCorrelogramScreenTest(argc, argv);
    return failed;
}
