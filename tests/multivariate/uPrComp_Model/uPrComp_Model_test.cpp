// The principal components core against R (scripts/oracles/pca_oracle.R, frozen in
// tests/data/multivariate/pca): matrices, eigenvalues, loadings and scores up to one sign per
// component, the dimension counts, the singular components and the limit constant.
#include "multivariate/uPrComp_Model.h"

#include "platform/rtl/Errors.h"
#include "shell/uHtmlFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace korb {
namespace {

// R's expected results for one matrix source. Loadings are stored as vectors[variable][component]
// and scores as scores[row][component]. The counts hold, in this order, the number of eigenvalues
// above one, the number of components explaining 80 percent and the number explaining 90 percent.
struct SourceCase {
    std::vector<std::vector<double>> matrix, vectors, scores;
    std::vector<double> values, ucl, extent;
    int counts[3] = {};
    std::vector<int> singular;
};

// One oracle file: the data with its variable names, the stored names and covariance rows that the
// baseline case uses, one SourceCase per "source" line keyed by its word, and the alpha with R's
// limit constant for that data.
struct PcaCase {
    TStringList names, stored;
    std::vector<std::vector<double>> covariance;  // a stored baseline's
    TZelMatrix data;
    std::map<std::string, SourceCase> sources;
    double alpha = 0, limit = 0;
};

// Every remaining whitespace-separated word is converted with strtod. A word that is not a number
// becomes 0 instead of ending the read, so a row keeps its width.
std::vector<double> numbers(std::istringstream& in) {
    std::vector<double> v;
    for (std::string w; in >> w;) v.push_back(std::strtod(w.c_str(), nullptr));
    return v;
}

// Parses one tagged text file line by line. Blank lines and lines whose tag starts with '#' are
// skipped. The per-source tags (matrix, values, vector, score, ucl, extent, counts, singular) fill
// whichever SourceCase the latest "source" line selected, so a "source" line must come before
// them.
PcaCase readCase(const std::string& name) {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/multivariate/pca/" + name + ".txt");
    if (!in) throw std::runtime_error("missing oracle case " + name);
    PcaCase c;
    SourceCase* src = nullptr;
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string tag;
        if (!(ls >> tag) || tag[0] == '#') continue;
        if (tag == "names") {
            for (std::string w; ls >> w;) c.names.push_back(w);
        } else if (tag == "stored") {
            for (std::string w; ls >> w;) c.stored.push_back(w);
        } else if (tag == "covariance") {
            c.covariance.push_back(numbers(ls));
        } else if (tag == "rows") {
            // "rows n" takes the next n file lines as data. The width comes from the names already
            // read, so "names" must appear before "rows".
            int n = 0;
            ls >> n;
            c.data = TZelMatrix(n, static_cast<int32_t>(c.names.size()));
            for (int r = 0; r < n; ++r) {
                std::getline(in, line);
                std::istringstream rs(line);
                const auto v = numbers(rs);
                for (size_t j = 0; j < v.size(); ++j) c.data.SetValue(r, static_cast<int32_t>(j), v[j]);
            }
        } else if (tag == "source") {
            std::string s;
            ls >> s;
            // The map's operator[] creates the entry the first time a source is named. A second
            // "source" line with the same word appends to that same entry.
            src = &c.sources[s];
        } else if (tag == "matrix") src->matrix.push_back(numbers(ls));
        else if (tag == "values") src->values = numbers(ls);
        else if (tag == "vector") src->vectors.push_back(numbers(ls));
        else if (tag == "score") src->scores.push_back(numbers(ls));
        else if (tag == "ucl") src->ucl = numbers(ls);
        else if (tag == "extent") src->extent = numbers(ls);
        else if (tag == "counts") ls >> src->counts[0] >> src->counts[1] >> src->counts[2];
        else if (tag == "singular") {
            int count = 0;
            ls >> count;
            // A count followed by that many component numbers. Reading stops early if the line
            // holds fewer numbers than the count.
            for (int i = 0, k; i < count && ls >> k; ++i) src->singular.push_back(k);
        } else if (tag == "limit") ls >> c.alpha >> c.limit;
    }
    return c;
}

// Names the oracle file. The loading tolerance is absolute; the eigenvalue and score tolerances
// are relative with a floor of 1, as applied in MatchesR.
struct Tolerance { const char* name; double values, vectors, scores; };

class PcaOracle : public ::testing::TestWithParam<Tolerance> {};

// For each source this checks the matrix to 1e-12 relative, then decomposes it. Row 0 of Eigen()
// holds the eigenvalues, and rows 1..p hold the loadings of component k in column k. The scores of
// the same data come from those loadings.
TEST_P(PcaOracle, MatchesR) {
    const Tolerance tol = GetParam();
    const PcaCase c = readCase(tol.name);
    const int32_t p = c.data.Cols();
    for (const auto& [sourceName, expected] : c.sources) {
        SCOPED_TRACE(sourceName);
        const int32_t source = sourceName == "covariance" ? esCovariance : esCorrelation;
        const TZelMatrix m = ComponentMatrixFromData(c.data, c.names, source);
        for (int32_t i = 0; i < p; ++i)
            for (int32_t j = 0; j < p; ++j)
                EXPECT_NEAR(m.GetValue(i, j), expected.matrix[i][j], 1e-12 * std::max(1.0, std::fabs(expected.matrix[i][j])));
        const TZelMatrix eigen = m.Eigen();
        const TZelMatrix scores = ComponentScores(c.data, eigen, source);
        for (int32_t k = 0; k < p; ++k) {
            EXPECT_NEAR(eigen.GetValue(0, k), expected.values[k], tol.values * std::max(1.0, expected.values[k]))
                << "eigenvalue " << k;
            // One sign per component: the sign that makes the largest R loading agree.
            int32_t big = 0;
            for (int32_t v = 1; v < p; ++v)
                if (std::fabs(expected.vectors[v][k]) > std::fabs(expected.vectors[big][k])) big = v;
            const double sign = (eigen.GetValue(big + 1, k) * expected.vectors[big][k] < 0) ? -1.0 : 1.0;
            for (int32_t v = 0; v < p; ++v)
                EXPECT_NEAR(sign * eigen.GetValue(v + 1, k), expected.vectors[v][k], tol.vectors)
                    << "loading " << v << " of component " << k;
            for (int32_t r = 0; r < c.data.Rows(); ++r)
                EXPECT_NEAR(sign * scores.GetValue(r, k), expected.scores[r][k],
                            tol.scores * std::max(1.0, std::fabs(expected.scores[r][k])))
                    << "score of row " << r << ", component " << k;
        }
        // Compared in the SourceCase counts order: above one, then 80 percent, then 90 percent.
        const TDimensionCounts counts = DimensionCounts(eigen);
        EXPECT_EQ(counts.AboveOne, expected.counts[0]);
        EXPECT_EQ(counts.Explain80, expected.counts[1]);
        EXPECT_EQ(counts.Explain90, expected.counts[2]);
        std::vector<int> singular;
        // Only the component numbers of the singularity rows are compared, in the order they are
        // returned.
        for (const auto& row : SingularityRows(eigen)) singular.push_back(row.Component);
        EXPECT_EQ(singular, expected.singular);
    }
    // The limit depends only on alpha, the row count and p, so it is checked once outside the
    // source loop.
    const auto limit = ComponentLimitConstant(c.alpha, c.data.Rows(), p);
    ASSERT_TRUE(limit.has_value());
    EXPECT_NEAR(*limit, c.limit, 1e-6 * c.limit);

    // The correlation source's control limits and ellipse half-axes.
    const SourceCase& cor = c.sources.at("correlation");
    const TZelMatrix eigen = ComponentMatrixFromData(c.data, c.names, esCorrelation).Eigen();
    // Each component's upper control limit is its eigenvalue times the limit constant. The floor
    // 1e-3 keeps the tolerance from vanishing for near-zero eigenvalues.
    for (int32_t k = 0; k < p; ++k) EXPECT_NEAR(eigen.GetValue(0, k) * *limit, cor.ucl[k], 1e-6 * std::max(1e-3, cor.ucl[k]));
    // Half-axes come from the first three correlation eigenvalues with the centre at the origin.
    // The largest coordinate along each axis is compared with R's extent.
    const auto ellipse = EllipsePoints(eigen.GetValue(0, 0), eigen.GetValue(0, 1), eigen.GetValue(0, 2), *limit, {0, 0, 0});
    double maxX = 0, maxY = 0, maxZ = 0;
    for (const auto& pt : ellipse) {
        maxX = std::max(maxX, pt[0]);
        maxY = std::max(maxY, pt[1]);
        maxZ = std::max(maxZ, pt[2]);
    }
    EXPECT_NEAR(maxX, cor.extent[0], 1e-6 * cor.extent[0]);  // reached at y = 0 (step 50)
    EXPECT_NEAR(maxY, cor.extent[1], 1e-6 * cor.extent[1]);
    EXPECT_NEAR(maxZ, cor.extent[2], 1e-6 * cor.extent[2]);
}

// A stored covariance (the first 30 rows) decomposed, all 40 rows projected on its components.
TEST(PcaOracleBaseline, StoredCovarianceAndProjectedScores) {
    // The stored covariance comes from the "baseline" file. The scores are those of the "five"
    // data projected on that baseline's components.
    const PcaCase c = readCase("baseline");
    const PcaCase data = readCase("five");
    const int32_t p = static_cast<int32_t>(c.names.size());
    TMvBaseline baseline;
    baseline.VariableNames = c.stored;
    // The names are matched without regard to case. The empty fifth name leaves a stored variable
    // unlinked, so the first call must refuse; naming it "E" links all five.
    baseline.MatchingNames = {"A", "b", "C", "d", ""};  // found ignoring case; Extra unmatched
    TZelMatrix cov(p, p);
    for (int32_t i = 0; i < p; ++i)
        for (int32_t j = 0; j < p; ++j) cov.SetValue(i, j, c.covariance[i][j]);
    baseline.Covariance = cov;
    EXPECT_THROW(ComponentMatrixFromBaseline(baseline, c.names, esCorrelation), Exception);
    baseline.MatchingNames[4] = "E";
    for (const auto& [sourceName, expected] : c.sources) {
        SCOPED_TRACE(sourceName);
        const int32_t source = sourceName == "covariance" ? esCovariance : esCorrelation;
        const TZelMatrix eigen = ComponentMatrixFromBaseline(baseline, c.names, source).Eigen();
        const TZelMatrix scores = ComponentScores(data.data, eigen, source);
        for (int32_t k = 0; k < p; ++k) {
            EXPECT_NEAR(eigen.GetValue(0, k), expected.values[k], 1e-10 * std::max(1.0, expected.values[k]));
            // The sign is taken from the first variable's loading alone, not from the largest
            // loading.
            const double sign = eigen.GetValue(1, k) * expected.vectors[0][k] < 0 ? -1.0 : 1.0;
            for (int32_t r = 0; r < data.data.Rows(); ++r)
                EXPECT_NEAR(sign * scores.GetValue(r, k), expected.scores[r][k],
                            1e-9 * std::max(1.0, std::fabs(expected.scores[r][k])));
        }
    }
}

// Each instantiation takes the oracle file's name as its test name.
INSTANTIATE_TEST_SUITE_P(R, PcaOracle,
                         ::testing::Values(Tolerance{"five", 1e-10, 1e-9, 1e-9},
                                           // Near-zero eigenvalues: their vectors are
                                           // determined only to about 1e-16 / 1e-10.
                                           Tolerance{"dependent", 1e-9, 1e-5, 1e-5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The messages are compared word for word. The first case keeps 3 rows of 4 variables, which is
// fewer rows than variables. In the second case columns 1 and 3 are made constant, and the message
// names them b and d.
TEST(PcaErrors, DataAndBaselineRefusals) {
    const PcaCase c = readCase("five");
    struct Case { const char* name; TZelMatrix data; const char* message; };
    TZelMatrix constant = c.data;
    for (int32_t r = 0; r < constant.Rows(); ++r) {
        constant.SetValue(r, 1, 4.0);
        constant.SetValue(r, 3, -1.0);
    }
    const Case cases[] = {
        {"fewer rows than variables", c.data.SubMatrix(0, 3, 0, 4), "Not enough data to calculate Eigenvalues."},
        {"two constant variables", constant, "Eigenvalues cannot be computed due to a zero variance (b, d)."},
    };
    for (const Case& k : cases) {
        try {
            ComponentMatrixFromData(k.data, c.names, esCorrelation);
            ADD_FAILURE() << k.name;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), k.message) << k.name;
        }
    }

    // Variable A is linked as "a", B has an empty link and C is linked as "zero". Looking up "A"
    // finds index 0, while "b" finds no variable and gives -1.
    TMvBaseline baseline;
    baseline.VariableNames = {"A", "B", "C"};
    baseline.MatchingNames = {"a", "", "zero"};
    TZelMatrix cov(3, 3);
    cov.SetValue(0, 0, 4);
    cov.SetValue(1, 1, 9);
    baseline.Covariance = cov;
    EXPECT_EQ(BaselineVariableIndex(baseline, "A"), 0);
    EXPECT_EQ(BaselineVariableIndex(baseline, "b"), -1);
    // "b" cannot be linked, so the baseline is refused as unlinked before any variance is
    // examined.
    try {
        ComponentMatrixFromBaseline(baseline, {"a", "b"}, esCorrelation);
        ADD_FAILURE() << "unlinked";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unlinked variable in history file.");
    }
    try {
        // "ZERO" finds C through its link "zero" regardless of case. The message names the
        // variable as it was asked for.
        ComponentMatrixFromBaseline(baseline, {"A", "ZERO"}, esCorrelation);
        ADD_FAILURE() << "zero variance";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Eigenvalues cannot be computed due to a zero variance (ZERO).");
    }
}

// Data at the ends of the doubles: scaled by a power of two their deviations, correlations and
// standardised scores are those of the unscaled data exactly; a column of each size must keep its
// own scale, so the columns get different powers.
TEST(PcaLimits, CorrelationAndScoresOfDataAtTheEndsOfTheDoublesAreThoseOfTheScaledData) {
    const PcaCase c = readCase("five");
    const int32_t n = c.data.Rows(), p = c.data.Cols();
    // Columns shifted to 2^10 + x (exact for the fixture's few digits) model values near a large
    // level with a small relative spread.
    TZelMatrix shifted = c.data;
    for (int32_t r = 0; r < n; ++r)
        for (int32_t j = 0; j < p; ++j) shifted.SetValue(r, j, 1024.0 + c.data.GetValue(r, j));
    // Variances below 1e-30 count as zero for the matrix (refused by name); the scores of such
    // columns standardised by a baseline's components are still computed.
    struct Case { const char* name; const TZelMatrix* base; std::vector<int> power; bool matrix; };
    // Cases with matrix false have variances below 1e-30 after scaling, so only their scores are
    // compared.
    const Case cases[] = {
        {"2^700", &c.data, {700, 700, 700, 700, 700}, true},
        {"mixed 2^700, 1, 2^650", &c.data, {700, 0, 0, 650, 300}, true},
        {"near 1e200, relative spread 1e-3", &shifted, {655, 655, 655, 655, 655}, true},
        {"2^-700", &c.data, {-700, -700, -700, -700, -700}, false},
        {"mixed 2^700, 2^-700", &c.data, {700, 0, -700, 650, -650}, false},
    };
    for (const Case& k : cases) {
        // ldexp multiplies by an exact power of two. Every value in these cases stays a normal
        // double, so no digit of the fixture is rounded, and the exact equalities below are fair.
        TZelMatrix scaled = *k.base;
        for (int32_t r = 0; r < n; ++r)
            for (int32_t j = 0; j < p; ++j) scaled.SetValue(r, j, std::ldexp(k.base->GetValue(r, j), k.power[j]));
        const TZelMatrix expected = ComponentMatrixFromData(*k.base, c.names, esCorrelation);
        if (k.matrix) {
            const TZelMatrix got = ComponentMatrixFromData(scaled, c.names, esCorrelation);
            for (int32_t i = 0; i < p; ++i)
                for (int32_t j = 0; j < p; ++j) EXPECT_EQ(got.GetValue(i, j), expected.GetValue(i, j)) << k.name << i << j;
        }
        // The eigen decomposition of the unscaled matrix is used for both score runs. The
        // correlation source standardises each column, which cancels each column's own power, so
        // the scores must agree bit for bit.
        const TZelMatrix eigen = expected.Eigen();
        const TZelMatrix want = ComponentScores(*k.base, eigen, esCorrelation);
        const TZelMatrix scores = ComponentScores(scaled, eigen, esCorrelation);
        for (int32_t r = 0; r < n; ++r)
            for (int32_t j = 0; j < p; ++j) EXPECT_EQ(scores.GetValue(r, j), want.GetValue(r, j)) << k.name << r << j;
    }

    // The covariance matrix itself has no double for its entries: refused in words, naming the
    // variables; so is a stored covariance that is infinite.
    TZelMatrix large = c.data;
    // Scaling b by 2^700 and e by 1e200 makes their squared deviations overflow a double. Those
    // are the two names in the message.
    for (int32_t r = 0; r < n; ++r) {
        large.SetValue(r, 1, std::ldexp(c.data.GetValue(r, 1), 700));
        large.SetValue(r, 4, 1e200 * c.data.GetValue(r, 4));
    }
    const char* const message = "Eigenvalues of the covariance matrix cannot be computed: the variances of b, e are "
                                "beyond the range of numbers. Use the correlation matrix.";
    try {
        ComponentMatrixFromData(large, c.names, esCovariance);
        ADD_FAILURE() << "covariance of large spreads";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), message);
    }
    TMvBaseline baseline;
    baseline.VariableNames = baseline.MatchingNames = c.names;
    // The moments of the same large data give a stored covariance with infinite entries. Both
    // sources must refuse it with the same message as for the raw data.
    baseline.Covariance = CompleteColumnMoments(large).Covariance;
    for (int32_t source : {esCorrelation, esCovariance}) {
        try {
            ComponentMatrixFromBaseline(baseline, c.names, source);
            ADD_FAILURE() << "baseline " << source;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(PcaLimits, NoLimitWithoutDegreesOfFreedomAndWholeEllipses) {
    // With 5 rows of 5 variables, or 3 rows of 5, there are no degrees of freedom left, so no
    // limit exists.
    EXPECT_FALSE(ComponentLimitConstant(0.05, 5, 5).has_value());
    EXPECT_FALSE(ComponentLimitConstant(0.05, 3, 5).has_value());
    const FormatSettings fs;
    // The limit is printed with two decimals: 12.3456 becomes 12.35.
    EXPECT_EQ(ComponentSeriesTitle(4, 0.0, fs), "PCA 4 (UCL=0.00)");
    EXPECT_EQ(ComponentSeriesTitle(2, 12.3456, fs), "PCA 2 (UCL=12.35)");
    // 101 steps per curve whatever the rounding of h / 50; the ends are the extremes.
    for (double lambda : {0.3, 1.0 / 3, 2.7}) {
        // Two eigenvalues give 202 points, two curves of 101. The last point's y is the half-axis
        // sqrt(lambda * limit), and the centre's z of 0.5 appears on the first point. Three
        // eigenvalues give 606 points.
        const auto two = EllipsePoints(1.5, lambda, std::nullopt, 7.0, {0, 0, 0.5});
        ASSERT_EQ(two.size(), 202u);
        EXPECT_NEAR(two.back()[1], std::sqrt(lambda * 7.0), 1e-12);
        EXPECT_EQ(two.front()[2], 0.5);
        EXPECT_EQ(EllipsePoints(1.5, lambda, 0.8, 7.0, {0, 0, 0}).size(), 606u);
    }
}

TEST(PcaTexts, GridAndReportOfASingularMatrix) {
    const PcaCase c = readCase("dependent");
    const FormatSettings fs;
    // The dependent data has six variables, so the grid has a heading row and six component rows.
    // Its width is the four fixed columns plus one column per variable, with "g" last.
    const TZelMatrix eigen = ComponentMatrixFromData(c.data, c.names, esCorrelation).Eigen();
    const auto grid = EigenGridTexts(eigen, c.names, fs);
    ASSERT_EQ(grid.size(), 7u);
    ASSERT_EQ(grid[0].size(), 10u);
    EXPECT_EQ(grid[0][3], "Cumm %");
    EXPECT_EQ(grid[0][9], "g");
    EXPECT_EQ(grid[6][3], "100.00");
    EXPECT_EQ(ComponentListText(1, eigen.GetValue(0, 0), fs), "PCA 1 (2.95)");

    std::string report;
    // A variable is given the name "f<1>" to show that the report escapes names in HTML. The
    // "True" cell marks a singular component.
    for (const auto& line : WriteEigenReport(eigen, {"a", "b", "c", "d", "f<1>", "g"}, fs)) report += line + "\n";
    EXPECT_NE(report.find("Number of Eigenvalues greater than 1: 2<br>"), std::string::npos);
    EXPECT_NE(report.find("explain 80 percent of variation: 3<br>"), std::string::npos);
    EXPECT_NE(report.find("<tr><td >True</td>"), std::string::npos) << report;
    EXPECT_NE(report.find("f&lt;1&gt;"), std::string::npos);
    EXPECT_EQ(report.find("f<1>"), std::string::npos);
    EXPECT_EQ(report.find(HtmlHeader()), 0u);
}

// Enough rows for the row blocks to be shared among threads, and a last block of one row: every
// score equals the plain row times matrix summed in variable order, bit for bit.
TEST(PcaScores, BlocksAndThreadsChangeNoResult) {
    // 40,001 rows are used so that the last block holds one row.
    const int32_t n = 40'001, p = 50;
    TZelMatrix x(n, p);
    uint64_t state = 12345;
    for (int32_t r = 0; r < n; ++r)
        for (int32_t j = 0; j < p; ++j) {
            // A 64-bit linear congruential step. The top 53 bits divided by 2^53 give a value in
            // [0, 1), and j is added so that the columns differ in level.
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            x.SetValue(r, j, static_cast<double>(state >> 11) / 9007199254740992.0 + j);
        }
    TStringList names;
    for (int32_t j = 0; j < p; ++j) names.push_back("v" + std::to_string(j));
    const TZelMatrix eigen = ComponentMatrixFromData(x, names, esCovariance).Eigen();
    const TZelMatrix scores = ComponentScores(x, eigen, esCovariance);
    int32_t mismatches = 0;
    // Rows at both ends and in the middle are checked. The expected score is summed over j in
    // order from 0 to p-1 and compared exactly, so any regrouping across blocks or threads would
    // show up as a mismatch.
    for (int32_t r : {0, 1, 4, 20'000, n - 2, n - 1})
        for (int32_t k = 0; k < p; ++k) {
            double expected = 0;
            for (int32_t j = 0; j < p; ++j) expected += x.GetValue(r, j) * eigen.GetValue(j + 1, k);
            if (scores.GetValue(r, k) != expected) ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(PcaTexts, GridClickStatus) {
    const FormatSettings fs;
    const std::vector<std::vector<std::string>> grid = {
        {"#", "Eigenvalue", "% of Total", "Cumm %", "x", "y<1>", "z"},
        {"1", "3.0000", "75.00", "75.00", "0.1000", "-0.9000", "0.9000"},
        {"2", "0.9000", "22.50", "97.50", "0.7000", "0.1000", "-0.7000"},
        {"3", "0.1000", "2.50", "100.00", "0.5000", "abc", "0.1000"},
        {"4", "", "", "", "", "", ""},
    };
    struct Case { const char* name; size_t row; const char* status; };
    // The ratio is the first eigenvalue over this row's eigenvalue: 3.0/3.0 = 1.00 and 3.0/0.9 =
    // 3.33. The variable named is the first one with the largest absolute loading, so y<1> wins
    // over z at ±0.9 and x wins over z at ±0.7. The name is not escaped.
    const Case cases[] = {
        {"ratio and the first of equal loadings", 1, "Max/Min Ratio: 1.00, Loaded on variable: y<1>"},
        {"first of equals again", 2, "Max/Min Ratio: 3.33, Loaded on variable: x"},
        {"a loading that does not convert", 3, ""},
        {"an empty eigenvalue", 4, ""},
        {"the heading row", 0, ""},
        {"past the grid", 9, ""},
    };
    for (const Case& k : cases) EXPECT_EQ(EigenRowStatus(grid, k.row, fs), k.status) << k.name;
}

TEST(PcaTexts, GroupSlotsHintsAndScoreTable) {
    // Rounded half to even, then kept within 0..16: from 17 groups on the colours repeat.
    const std::pair<double, int32_t> slots[] = {{-2, 0}, {2.5, 2}, {3.5, 4}, {16, 16}, {40, 16}, {std::nan(""), 0}};
    for (const auto& [index, slot] : slots) EXPECT_EQ(GroupColorSlot(index), slot) << index;

    // Only the group is escaped. The trailing text is appended unchanged, and when there is no
    // group the Group line is left out.
    EXPECT_EQ(ComponentPointHint("PCA 2 (UCL=3.10)", "1.5", "7", std::string("C&D"), "<br><br><b>Watch List</b>"),
              "Variable: PCA 2 (UCL=3.10)<br>Value: 1.5<br>Observation: 7<br>Group: C&amp;D<br><br><b>Watch List</b>");
    EXPECT_EQ(ComponentPointHint("PCA 1 (UCL=0.00)", "2", "3", std::nullopt, ""),
              "Variable: PCA 1 (UCL=0.00)<br>Value: 2<br>Observation: 3");
    // The variable name is escaped, while the value and component texts are left as given.
    EXPECT_EQ(ContributionHint("<b>", "-0.5", "PCA 1 (2.70)"),
              "Variable: &lt;b&gt;<br>Value: -0.5<br>Component: PCA 1 (2.70)");

    // Column 0 of records becomes the integer Obs field, and each score column becomes a float
    // field named PCA1, PCA2 and so on, in order.
    TZelMatrix scores(2, 2), records(2, 1);
    scores.SetValue(0, 0, 1.25);
    scores.SetValue(1, 1, -3.5);
    records.SetValue(0, 0, 3);
    records.SetValue(1, 0, 9);
    TStatDataSet table;
    FillScoreDataSet(table, scores, records);
    ASSERT_EQ(table.FieldCount(), 3);
    EXPECT_EQ(table.Field(0).FieldName(), "Obs");
    EXPECT_EQ(table.Field(0).DataType(), ftInteger);
    EXPECT_EQ(table.Field(2).FieldName(), "PCA2");
    EXPECT_EQ(table.Field(2).DataType(), ftFloat);
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.Field(0).AsInteger(), 3);
    EXPECT_EQ(table.Field(1).AsFloat(), 1.25);
    table.Next();
    EXPECT_EQ(table.Field(0).AsInteger(), 9);
    EXPECT_EQ(table.Field(2).AsFloat(), -3.5);
}

}  // namespace
}  // namespace korb
