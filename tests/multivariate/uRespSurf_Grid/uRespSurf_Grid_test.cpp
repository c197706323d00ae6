// The response-surface grid against R (scripts/oracles/respsurf_oracle.R, frozen in
// tests/data/multivariate/respsurf): bins, cell statistics and the drawn, smoothed grids.
#include "multivariate/uRespSurf_Grid.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

namespace korb {
namespace {

struct Drawn {
    int smoothing = 1;
    bool omit = false;
    std::vector<TSurfacePoint> points;
};

struct GridCase {
    TZelMatrix data;
    int kx = 0, ky = 0;
    std::vector<double> xLabels;
    std::map<std::string, std::vector<std::vector<double>>> tables;  // cell, sum, min, max
    std::map<std::string, Drawn> drawn;
};

std::vector<double> rest(std::istringstream& in) {
    std::vector<double> v;
    for (std::string w; in >> w;) v.push_back(std::strtod(w.c_str(), nullptr));
    return v;
}

GridCase readGrid() {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/multivariate/respsurf/grid.txt");
    if (!in) throw std::runtime_error("missing grid oracle");
    GridCase g;
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string tag;
        if (!(ls >> tag) || tag[0] == '#') continue;
        if (tag == "rows") {
            int n = 0;
            ls >> n >> g.kx >> g.ky;
            g.data = TZelMatrix(n, 3);
            for (int r = 0; r < n; ++r) {
                std::getline(in, line);
                std::istringstream rs(line);
                const auto v = rest(rs);
                for (int c = 0; c < 3; ++c) g.data.SetValue(r, c, v[c]);
            }
        } else if (tag == "xlabels") {
            g.xLabels = rest(ls);
        } else if (tag == "drawn") {
            std::string fn;
            int count = 0, omit = 0;
            Drawn d;
            ls >> fn >> d.smoothing >> omit >> count;
            d.omit = omit != 0;
            for (int k = 0; k < count; ++k) {
                std::getline(in, line);
                std::istringstream rs(line);
                const auto v = rest(rs);
                d.points.push_back({v[0], v[1], v[2]});
            }
            g.drawn[fn] = d;
        } else {
            g.tables[tag].push_back(rest(ls));
        }
    }
    return g;
}

double columnMin(const TZelMatrix& m, int c) {
    double v = 1.7e308;
    for (int r = 0; r < m.Rows(); ++r) v = std::min(v, m.GetValue(r, c));
    return v;
}
double columnMax(const TZelMatrix& m, int c) {
    double v = -1.7e308;
    for (int r = 0; r < m.Rows(); ++r) v = std::max(v, m.GetValue(r, c));
    return v;
}

TEST(ResponseSurface, CellsAndDrawnGridsMatchR) {
    const GridCase g = readGrid();
    const FormatSettings fs;
    TVariableRanges xs(g.kx, columnMin(g.data, 0), columnMax(g.data, 0), fs);
    TVariableRanges ys(g.ky, columnMin(g.data, 1), columnMax(g.data, 1), fs);
    for (int i = 0; i < g.kx; ++i) EXPECT_EQ(xs.BinLabel(i), FloatToStr(g.xLabels[i], fs)) << i;

    const TResponseCells cells = BinResponse(g.data, 2, xs, ys);
    const std::pair<const char*, TResponseFunction> tables[] = {
        {"cell", TResponseFunction::Count}, {"sum", TResponseFunction::Sum},
        {"min", TResponseFunction::Minimum}, {"max", TResponseFunction::Maximum}};
    for (const auto& [name, fn] : tables)
        for (int i = 0; i < g.kx; ++i)
            for (int j = 0; j < g.ky; ++j)
                EXPECT_NEAR(cells.Value(i, j, fn), g.tables.at(name)[i][j], 1e-9 * std::max(1.0, std::fabs(g.tables.at(name)[i][j])))
                    << name << " cell " << i << "," << j;

    const std::pair<const char*, TResponseFunction> functions[] = {
        {"Count", TResponseFunction::Count}, {"Mean", TResponseFunction::Mean},
        {"Minimum", TResponseFunction::Minimum}, {"Maximum", TResponseFunction::Maximum}};
    for (const auto& [name, fn] : functions) {
        const Drawn& expected = g.drawn.at(name);
        const auto points = BuildSurfacePoints(cells, fn, expected.smoothing, expected.omit);
        ASSERT_EQ(points.size(), expected.points.size()) << name;
        for (size_t k = 0; k < points.size(); ++k) {
            EXPECT_EQ(points[k].X, expected.points[k].X) << name << " point " << k;
            EXPECT_EQ(points[k].Z, expected.points[k].Z) << name << " point " << k;
            EXPECT_NEAR(points[k].Y, expected.points[k].Y, 1e-9 * std::max(1.0, std::fabs(expected.points[k].Y)))
                << name << " point " << k << " at " << points[k].X << "," << points[k].Z;
        }
    }
}

TEST(ResponseSurface, WorkedValuesAndOddRanges) {
    const FormatSettings fs;
    TVariableRanges tens(10, 0, 10, fs);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(tens.BinIndex(i + 0.5), i);
        EXPECT_EQ(tens.BinLabel(i), std::to_string(i));
    }
    EXPECT_EQ(tens.BinIndex(10), 9);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* name; TVariableRanges ranges; double x; int32_t bin; };
    const Case cases[] = {
        {"constant range", TVariableRanges(10, 3, 3, fs), 3, 0},
        {"NaN", TVariableRanges(10, 0, 1, fs), std::nan(""), -1},
        {"plus infinity", TVariableRanges(10, 0, 1, fs), inf, 9},
        {"minus infinity", TVariableRanges(10, 0, 1, fs), -inf, 0},
        {"infinite range", TVariableRanges(10, -inf, inf, fs), 1.0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.ranges.BinIndex(c.x), c.bin) << c.name;

    // Smoothing 3 on 10 x 10 bins draws 30 x 30 points; the last rows and columns keep the
    // edge values instead of falling to 0.
    TResponseCells cells(10, 10, false);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) cells.Add(i, j, 0);
    const auto points = BuildSurfacePoints(cells, TResponseFunction::Count, 3, false);
    ASSERT_EQ(points.size(), 900u);
    for (const auto& p : points) EXPECT_DOUBLE_EQ(p.Y, 1.0) << p.X << "," << p.Z;
}

TEST(ResponseSurface, CategoriesSkipUnknownValues) {
    TZelMatrix data(6, 2);
    const double xs[] = {3, 1, 3, 2.4, 1e300, std::nan("")};
    for (int r = 0; r < 6; ++r) {
        data.SetValue(r, 0, xs[r]);
        data.SetValue(r, 1, r);
    }
    TVariableCategories cats("X", data, 0);
    // Huge values are categories too, without a float-to-integer conversion.
    ASSERT_EQ(cats.Values.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(cats.Values.begin(), cats.Values.begin() + 3)),
              (std::vector<std::string>{"3", "1", "2"}));
    EXPECT_EQ(cats.Values[3].substr(0, 20), "10000000000000000525");
    EXPECT_EQ(cats.Values[3].size(), 301u);
    EXPECT_EQ(cats.BinIndex(1e300), 3);
    EXPECT_EQ(cats.BinIndex(3.9), 0);
    EXPECT_EQ(cats.BinIndex(7), -1);
    EXPECT_EQ(cats.BinLabel(1.5), "1");
    EXPECT_EQ(cats.BinLabel(4), "");
    EXPECT_EQ(cats.BinLabel(-0.5), "3");
    // A variable without values has no labels, not even between -1 and 0 (found by fuzzing).
    EXPECT_EQ(TVariableCategories("E", TZelMatrix(0, 1), 0).BinLabel(-0.5), "");
    TVariableRanges ys(2, 0, 5, FormatSettings());
    const TResponseCells cells = BinResponse(data, -1, cats, ys);
    int64_t total = 0;
    for (int i = 0; i < cells.CountX(); ++i)
        for (int j = 0; j < cells.CountY(); ++j) total += cells.Count(i, j);
    EXPECT_EQ(total, 5);  // the NaN row has no category
}

}  // namespace
}  // namespace korb
