#include "charts/test_charts_util.h"

int main(int argc, char** argv) { return runChartTests(argc, argv); }
