// The model surface against R (scripts/oracles/model_surface_oracle.R, frozen in
// tests/data/multivariate/surface): parameters found through calculated square and product
// terms, their ranges over non-blank values, and grids equal to predict() on expand.grid.
#include "multivariate/uMultReg_Surface.h"

#include "platform/rtl/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace korb {
namespace {

double num(const std::string& s) { return s == "blank" ? std::nan("") : std::strtod(s.c_str(), nullptr); }

struct Oracle {
    std::vector<std::vector<double>> rows;  // Resp, x, y, z
    std::vector<double> coef;
    struct Param { std::string name; double min, max, mean; int count; };
    std::vector<Param> params;
    struct Grid { std::string x, y, other, target; int m; std::vector<double> values; };
    std::vector<Grid> grids;
};

Oracle readOracle() {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/multivariate/surface/model.txt");
    if (!in) throw std::runtime_error("missing model surface oracle");
    Oracle o;
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string tag;
        if (!(ls >> tag) || tag[0] == '#') continue;
        if (tag == "rows") {
            int n = 0;
            ls >> n;
            for (int r = 0; r < n; ++r) {
                std::getline(in, line);
                std::istringstream rs(line);
                std::vector<double> v;
                for (std::string w; rs >> w;) v.push_back(num(w));
                o.rows.push_back(v);
            }
        } else if (tag == "coef") {
            for (std::string w; ls >> w;) o.coef.push_back(num(w));
        } else if (tag == "param") {
            Oracle::Param p;
            std::string a, b, c;
            ls >> p.name >> a >> b >> c >> p.count;
            p.min = num(a); p.max = num(b); p.mean = num(c);
            o.params.push_back(p);
        } else if (tag == "grid") {
            Oracle::Grid g;
            ls >> g.x >> g.y >> g.other >> g.target >> g.m;
            for (std::string w; ls >> w;) g.values.push_back(num(w));
            o.grids.push_back(g);
        }
    }
    return o;
}

// A data set holding the oracle's rows and the two generated terms as calculated fields.
class SurfaceData : public ::testing::Test {
protected:
    void SetUp() override {
        oracle = readOracle();
        auto store = std::make_unique<TStatDSData>();
        for (const char* name : {"Resp", "x", "y", "z"}) store->AddField(name, "", ftFloat, 8, -1, "");
        for (size_t r = 0; r < oracle.rows.size(); ++r) {
            const int32_t pos = store->AppendBlankRecord(static_cast<int32_t>(r) + 1);
            for (int c = 0; c < 4; ++c)
                if (!std::isnan(oracle.rows[r][c])) store->GetColumn(c)->SetFloat(pos, oracle.rows[r][c]);
        }
        store->AddField("#Sqrx", "", ftFloat, 8, -1, "Sqr(x)");
        store->AddField("#x_by_z", "", ftFloat, 8, -1, "x*z");
        store->AddField("Label", "", ftString, 10, -1, "");
        store->Index().Rebuild();
        ds.SetDataStore(std::move(store));
        ds.Open();
    }

    TModelSurface fitted() {
        TModelSurface s(ds);
        s.DependentName = "Resp";
        s.Intercept = oracle.coef[0];
        const char* names[] = {"#Sqrx", "#x_by_z", "y"};
        for (int t = 0; t < 3; ++t) {
            TParameterInfo info;
            info.Name = names[t];
            info.Coefficient = oracle.coef[t + 1];
            s.Terms.push_back(info);
        }
        return s;
    }

    Oracle oracle;
    TStatDataSet ds;
};

TEST_F(SurfaceData, ParametersRangesAndGridsMatchR) {
    TModelSurface s = fitted();
    s.ResolveParameters();
    ASSERT_EQ(s.Parameters.size(), oracle.params.size());
    EXPECT_EQ(s.Terms[0].Expression, "Sqr(x)");
    EXPECT_EQ(s.Terms[2].Expression, "");
    s.ScanParameterRanges();
    for (size_t k = 0; k < oracle.params.size(); ++k) {
        const auto& p = s.Parameters[k];
        EXPECT_EQ(p.Name, oracle.params[k].name);
        EXPECT_DOUBLE_EQ(p.Minimum, oracle.params[k].min) << p.Name;
        EXPECT_DOUBLE_EQ(p.Maximum, oracle.params[k].max) << p.Name;
        EXPECT_NEAR(p.Mean, oracle.params[k].mean, 1e-13) << p.Name;
        EXPECT_EQ(p.Count, oracle.params[k].count) << p.Name;
    }
    EXPECT_EQ(s.ParameterIndex("X"), 1);
    EXPECT_EQ(s.ParameterIndex("Resp"), -1);

    for (const auto& g : oracle.grids) {
        const int32_t other = s.ParameterIndex(g.other);
        s.Parameters[other].Value = g.target == "mean" ? s.Parameters[other].Mean : num(g.target);
        const auto grid = s.EvaluateGrid(s.ParameterIndex(g.x), s.ParameterIndex(g.y), g.m);
        ASSERT_EQ(grid.Values.size(), g.values.size());
        for (size_t k = 0; k < g.values.size(); ++k)
            EXPECT_NEAR(grid.Values[k], g.values[k], 1e-10 * std::max(1.0, std::fabs(g.values[k])))
                << g.x << " by " << g.y << " point " << k;
    }
}

TEST_F(SurfaceData, ModelsWithoutASurface) {
    // A calculated field that reaches itself through another, and a text parameter.
    ASSERT_TRUE(ds.DataStore());
    ds.Close();
    ds.DataStore()->AddField("#a", "", ftFloat, 8, -1, "x+1");
    ds.DataStore()->AddField("#b", "", ftFloat, 8, -1, "#a*2");
    ds.DataStore()->ChangeField(ds.DataStore()->FindColumnIndex("#a"), "#a", "", ftFloat, 8, -1, "#b+1");
    ds.Open();
    ASSERT_EQ(ds.DataStore()->FindColumn("#a")->Expression(), "#b+1");  // the store keeps the circle
    struct Case { const char* name; std::vector<std::string> terms; size_t parameters; };
    const Case cases[] = {
        {"cycle through two calculated fields", {"#b", "y"}, 0},
        {"a text field", {"Label", "x"}, 0},
        {"square and plain field", {"#Sqrx", "y"}, 2},
        {"product alone", {"#x_by_z"}, 2},
        {"one plain field", {"z"}, 1},
    };
    for (const Case& c : cases) {
        TModelSurface s(ds);
        for (const auto& t : c.terms) {
            TParameterInfo info;
            info.Name = t;
            info.Coefficient = 1;
            s.Terms.push_back(info);
        }
        s.ResolveParameters();
        EXPECT_EQ(s.Parameters.size(), c.parameters) << c.name;
    }
}

TEST_F(SurfaceData, TenIntervalsOverZeroToTen) {
    TModelSurface s = fitted();
    s.ResolveParameters();
    s.ScanParameterRanges();
    s.Parameters[1].Minimum = 0;
    s.Parameters[1].Maximum = 10;
    const auto grid = s.EvaluateGrid(1, 2, 10);
    for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(grid.XValues[i], i);
}

}  // namespace
}  // namespace korb
