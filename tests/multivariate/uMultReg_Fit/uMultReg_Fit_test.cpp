// The regression core against R: fits from lm() and its diagnostics, the three searches written
// in R from the screen's rules (scripts/oracles/regression_oracle.R, frozen in
// tests/data/multivariate/regression).
#include "multivariate/uMultReg_Fit.h"
#include "multivariate/uMultReg_Report.h"

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace korb {
namespace {

// One oracle case as read from its file: data whose column 0 is the dependent, the search
// settings, R's expected candidates, step rows, final terms and fit count, whether a fit exists,
// and the fit's sums, coefficient rows, diagnostic rows and report statistics.
struct OracleCase {
    std::vector<std::string> names;
    TZelMatrix data;
    TSearchProcedure procedure = TSearchProcedure::None;
    int limit = 0;
    double addp = 0, delp = 0;
    bool squares = false, logs = false, products = false;
    std::vector<std::string> candidates;
    std::vector<TSearchStep> steps;
    std::vector<std::string> terms;
    int fits = 0;
    bool fitted = false;
    double sums[5] = {};  // MSE MSR SST SSE SSR
    // Each row holds five numbers; only the first four are compared with Coef, while the fifth, p,
    // is checked in the report text.
    std::vector<std::vector<double>> coef;  // b t se beta p
    std::vector<std::vector<double>> diag;
    double durbinWatson = 0, probF = 0;
};

// Splits on any whitespace; an empty line gives an empty vector.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// strtod reads the leading number; text with no number reads as 0.
double num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// Reads tagged lines to the end of the file; empty lines and lines whose first word starts with #
// are skipped and unknown tags are ignored. The rows and steps tags announce a count and read that
// many following lines as their body.
OracleCase readCase(const std::string& name) {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/multivariate/regression/" + name + ".txt");
    if (!in) throw std::runtime_error("missing oracle case " + name);
    OracleCase c;
    std::string line;
    while (std::getline(in, line)) {
        auto w = words(line);
        if (w.empty() || w[0][0] == '#') continue;
        const std::string& tag = w[0];
        if (tag == "names") c.names.assign(w.begin() + 1, w.end());
        else if (tag == "rows") {
            const int n = std::stoi(w[1]);
            // The width comes from the names already read, so names must precede rows in the file.
            c.data = TZelMatrix(n, static_cast<int32_t>(c.names.size()));
            for (int r = 0; r < n; ++r) {
                std::getline(in, line);
                auto v = words(line);
                for (size_t j = 0; j < v.size(); ++j) c.data.SetValue(r, static_cast<int32_t>(j), num(v[j]));
            }
        } else if (tag == "procedure") {
            // Any other word leaves the case without a search.
            c.procedure = w[1] == "Stepwise" ? TSearchProcedure::Stepwise
                        : w[1] == "Forward"  ? TSearchProcedure::Forward
                        : w[1] == "Backward" ? TSearchProcedure::Backward : TSearchProcedure::None;
        } else if (tag == "limit") c.limit = std::stoi(w[1]);
        else if (tag == "probs") { c.addp = num(w[1]); c.delp = num(w[2]); }
        else if (tag == "generate") { c.squares = w[1] == "1"; c.logs = w[2] == "1"; c.products = w[3] == "1"; }
        else if (tag == "candidates") c.candidates.assign(w.begin() + 1, w.end());
        else if (tag == "steps") {
            const int count = std::stoi(w[1]);
            for (int i = 0; i < count; ++i) {
                std::getline(in, line);
                auto v = words(line);
                TSearchStep s;
                s.Step = std::stoi(v[0]);
                // A lone - stands for an empty variable or action.
                s.Variable = v[1] == "-" ? "" : v[1];
                s.Action = v[2] == "-" ? "" : v[2];
                s.T2 = num(v[3]); s.ModelF = num(v[4]); s.RSquare = num(v[5]);
                s.AdjRSquare = num(v[6]); s.StdError = num(v[7]);
                c.steps.push_back(s);
            }
        } else if (tag == "terms") c.terms.assign(w.begin() + 2, w.end());
        else if (tag == "fits") c.fits = std::stoi(w[1]);
        else if (tag == "fit") c.fitted = w[1] == "1";
        else if (tag == "durbinwatson") c.durbinWatson = num(w[1]);
        else if (tag == "probf") c.probF = num(w[1]);
        else if (tag == "sums") for (int i = 0; i < 5; ++i) c.sums[i] = num(w[1 + i]);
        else if (tag == "coef" || tag == "diag") {
            std::vector<double> v;
            for (size_t i = 1; i < w.size(); ++i) v.push_back(num(w[i]));
            (tag == "coef" ? c.coef : c.diag).push_back(v);
        }
    }
    return c;
}

// Relative agreement with an absolute floor for values near 0.
void expectNear(double expected, double actual, const std::string& what) {
    // With expected 250 the allowed difference is 2.5e-6; with expected 0.003 it is the floor,
    // 1e-8.
    EXPECT_NEAR(actual, expected, 1e-8 * std::max(1.0, std::fabs(expected))) << what;
}

// The parameter is the name of a case file under multivariate/regression.
class RegressionOracle : public ::testing::TestWithParam<const char*> {};

// Follows the screen's path: data, probabilities and generated terms, then the search compared row
// by row with R, then the final fit's sums, coefficients and diagnostics, then the report built
// from them.
TEST_P(RegressionOracle, SearchFitAndDiagnosticsMatchR) {
    const OracleCase c = readCase(GetParam());
    TMultiRegressWork work;
    work.SetData(c.data, c.names);
    work.AddFProb = c.addp;
    work.DelFProb = c.delp;
    work.GenerateTerms(c.squares, c.logs, c.products);
    EXPECT_EQ(work.Candidates, c.candidates);

    const auto steps = work.Search(c.procedure, c.limit);
    ASSERT_EQ(steps.size(), c.steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string row = "step row " + std::to_string(i + 1);
        EXPECT_EQ(steps[i].Step, c.steps[i].Step) << row;
        EXPECT_EQ(steps[i].Variable, c.steps[i].Variable) << row;
        EXPECT_EQ(steps[i].Action, c.steps[i].Action) << row;
        // A row with no action carries no statistics to compare.
        if (steps[i].Action.empty()) continue;
        expectNear(c.steps[i].T2, steps[i].T2, row + " T2");
        expectNear(c.steps[i].ModelF, steps[i].ModelF, row + " model F");
        expectNear(c.steps[i].RSquare, steps[i].RSquare, row + " R2");
        expectNear(c.steps[i].AdjRSquare, steps[i].AdjRSquare, row + " adj R2");
        expectNear(c.steps[i].StdError, steps[i].StdError, row + " std error");
    }
    EXPECT_EQ(work.Terms, c.terms);
    // Without a search FitsCount is not compared.
    if (c.procedure != TSearchProcedure::None) {
        EXPECT_EQ(work.FitsCount, c.fits);
    }
    if (work.Terms.empty()) {  // no model: the screen reports that instead of fitting
        EXPECT_FALSE(c.fitted);
        return;
    }

    // Called with true, the form whose Diag is compared below.
    const auto fit = work.FitModel(work.Terms, true);
    ASSERT_EQ(fit.has_value(), c.fitted);
    if (!fit) return;
    // Same order as the sums line of the case file.
    const double sums[5] = {fit->MSE, fit->MSR, fit->SST, fit->SSE, fit->SSR};
    for (int i = 0; i < 5; ++i) expectNear(c.sums[i], sums[i], "sum " + std::to_string(i));
    ASSERT_EQ(fit->Coef.Rows(), static_cast<int32_t>(c.coef.size()));
    for (int32_t r = 0; r < fit->Coef.Rows(); ++r)
        for (int32_t col = 0; col < 4; ++col)
            expectNear(c.coef[r][col], fit->Coef.GetValue(r, col),
                       "coef " + std::to_string(r) + "," + std::to_string(col));
    ASSERT_EQ(fit->Diag.Rows(), static_cast<int32_t>(c.diag.size()));
    for (int32_t r = 0; r < fit->Diag.Rows(); ++r)
        for (int32_t col = 0; col < diagColumnCount; ++col)
            expectNear(c.diag[r][col], fit->Diag.GetValue(r, col),
                       "diag " + std::to_string(r) + "," + std::to_string(col));

    // The report's own statistics against R, and the p-value cells as the report shows them.
    const int32_t n = c.data.Rows();
    const auto k = static_cast<int32_t>(work.Terms.size());
    EXPECT_NEAR(DurbinWatson(fit->Diag), c.durbinWatson, 1e-9);
    EXPECT_NEAR(ModelProbability(*fit, k, n), c.probF, 1e-6);
    const FormatSettings fs;
    // The report is given R's Durbin-Watson and F probability, so the cell check below depends
    // only on the report's formatting.
    const auto lines = RegressionModelLines(c.names[0], work.Terms, *fit, n, c.durbinWatson, c.probF, fs);
    std::string report;
    for (const auto& l : lines) report += l + "\n";
    for (size_t r = 0; r < c.coef.size(); ++r) {
        const double p = c.coef[r][4];
        // Below 1e-4 the cell reads &lt; 0.0001 in escaped HTML; otherwise it is Format's %8.4n
        // text of p with fs, four decimals in a field at least eight wide.
        const std::string cell = p < 1e-4 ? "&lt; 0.0001" : Format("%8.4n", {p}, fs);
        // Lines are joined with newlines, so the cell must close its row: its </td> is followed by
        // a line holding </tr>.
        EXPECT_NE(report.find(">" + cell + "</td>\n</tr>"), std::string::npos) << "p cell of row " << r << ": " << cell;
    }
}

// Checks the Stepwise section's heading at index 1 with both probabilities to three decimals, that
// the last step's T2 appears in %10.4f form and that a Remove row is present; then that a singular
// backward search ends in a row spanning eight columns with the singularity message, and that no
// search ends in one closing paragraph.
TEST(RegressionReport, SearchRowsAndTheSingularRow) {
    const FormatSettings fs;
    const OracleCase c = readCase("stepwise_enter_leave");
    TMultiRegressWork work;
    work.SetData(c.data, c.names);
    const auto steps = work.Search(TSearchProcedure::Stepwise, 0);
    const auto lines = SearchSectionLines(TSearchProcedure::Stepwise, steps, 0.05, 0.10, fs);
    EXPECT_EQ(lines[1], "<p><b>Stepwise Search Procedure</b><br><small>Add/Remove Probability 0.050/0.100</small></p>");
    std::string all;
    for (const auto& l : lines) all += l;
    EXPECT_NE(all.find(Format("%10.4f", {c.steps.back().T2}, fs)), std::string::npos);
    EXPECT_NE(all.find(">Remove<"), std::string::npos);

    TMultiRegressWork singular;
    const OracleCase d = readCase("backward_singular");
    singular.SetData(d.data, d.names);
    const auto rows = SearchSectionLines(TSearchProcedure::Backward, singular.Search(TSearchProcedure::Backward, 0),
                                         0.01, 0.05, fs);
    std::string text;
    for (const auto& l : rows) text += l;
    EXPECT_NE(text.find("COLSPAN=8 >Singularity in Model. Unable to continue.</td>"), std::string::npos) << text;
    EXPECT_EQ(SearchSectionLines(TSearchProcedure::None, {}, 0.01, 0.05, fs).back(),
              "<p><b>No Search Procedure Selected.</b></p>");
}

TEST(RegressionReport, ZeroOrUndefinedErrorIsRefused) {
    TRegressionFit fit;
    // A zero, a vanishing and an undefined mean square error are all refused with the same
    // message; reaching ADD_FAILURE means no exception was thrown.
    for (double mse : {0.0, 1e-31, std::nan("")}) {
        fit.MSE = mse;
        try {
            ModelProbability(fit, 1, 10);
            ADD_FAILURE() << mse;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "SSE is zero.");
        }
    }
}

// Coefficients are written in full decimals with no exponent, the intercept first without a name,
// then each term as sign, value, * and name, so -1.25e-9 becomes -0.00000000125*a. The last
// argument is the decimal separator, as the comma in SQRT(0,5) shows.
TEST(RegressionReport, EquationSignsAndNumbers) {
    TRegressionFit fit;
    fit.Coef = TZelMatrix(3, 4);
    fit.Coef.SetValue(0, 0, 2.5);
    fit.Coef.SetValue(1, 0, -1.25e-9);
    fit.Coef.SetValue(2, 0, 3e12);
    EXPECT_EQ(FittedEquationExpression(fit, {"a", "#Sqra"}, '.'),
              "2.5-0.00000000125*a+3000000000000*#Sqra");
    EXPECT_EQ(StdResidualExpression("Y", 0.5, ','), "(Y-#Predicted)/SQRT(0,5)");
}

// Each case file becomes one run of SearchFitAndDiagnosticsMatchR under the prefix R.
INSTANTIATE_TEST_SUITE_P(R, RegressionOracle,
                         ::testing::Values("none_full", "stepwise", "stepwise_enter_leave",
                                           "forward_limit2", "backward", "backward_singular",
                                           "stepwise_generated", "too_few"));

TEST(SweepMatrix, ResultAndRefusals) {
    TZelMatrix a(2, 2);
    a.SetValue(0, 0, 4); a.SetValue(0, 1, 2); a.SetValue(1, 0, 2); a.SetValue(1, 1, 3);
    // Sweeping pivot 0 of [[4,2],[2,3]]: the pivot becomes 1/4 = 0.25, the rest of its row 2/4 =
    // 0.5, the rest of its column -2/4 = -0.5, and the other cell 3 - 2*2/4 = 2.
    const TZelMatrix b = SweepMatrix(0, a);
    EXPECT_DOUBLE_EQ(b.GetValue(0, 0), 0.25);
    EXPECT_DOUBLE_EQ(b.GetValue(0, 1), 0.5);
    EXPECT_DOUBLE_EQ(b.GetValue(1, 0), -0.5);
    EXPECT_DOUBLE_EQ(b.GetValue(1, 1), 2.0);
    EXPECT_DOUBLE_EQ(a.GetValue(0, 0), 4.0);  // the argument is not changed
    // Sweeping every pivot gives the inverse.
    const TZelMatrix inv = SweepMatrix(1, b);
    // The determinant is 8, so the inverse's diagonal is 3/8 and 4/8; for instance 0.25 -
    // 0.5*(-0.5)/2 = 0.375.
    EXPECT_NEAR(inv.GetValue(0, 0), 3.0 / 8, 1e-15);
    EXPECT_NEAR(inv.GetValue(1, 1), 4.0 / 8, 1e-15);
    // A zero, NaN or vanishing pivot is a zero pivot.
    for (double pivot : {0.0, std::nan(""), 1e-12, -1e-11}) {
        // a is changed only after b and inv were made from it; both 1e-12 and -1e-11 must count as
        // zero, whatever their sign.
        a.SetValue(0, 0, pivot);
        EXPECT_THROW(SweepMatrix(0, a), EZeroDivide) << pivot;
    }
}

// A constant candidate and a candidate that repeats the dependent's information exactly must
// fail to fit rather than pass with NaN or huge coefficients.
// A dependent y = 3 t + noise and its regressor t in columns 0 and 1 of n rows; the third
// column, when asked for, from f(t, row).
TZelMatrix trendData(int n, int cols, double (*third)(double, int)) {
    // Row r has t = 0.37 r + sin r and y = 3 t + cos 3r; at r = 1, t is about 1.211 and y about
    // 3.634 - 0.990 = 2.644.
    TZelMatrix x(n, cols);
    for (int r = 0; r < n; ++r) {
        const double t = r * 0.37 + std::sin(r);
        x.SetValue(r, 0, 3 * t + std::cos(3.0 * r));
        x.SetValue(r, 1, t);
        if (cols > 2) x.SetValue(r, 2, third(t, r));
    }
    return x;
}

// With x1 alone the fit exists; the constant c, x1 beside its exact copy x1lin = 2 x1 - 1, and an
// unknown term name each yield an empty result rather than an exception.
TEST(FitModel, DegenerateTermsFail) {
    const int n = 12;
    TZelMatrix x = trendData(n, 4, [](double, int) { return 5.0; });  // constant
    for (int r = 0; r < n; ++r) {
        const double t = x.GetValue(r, 1);
        x.SetValue(r, 3, 2 * t - 1);    // an exact linear function of x1
    }
    TMultiRegressWork work;
    work.SetData(x, {"y", "x1", "c", "x1lin"});
    EXPECT_TRUE(work.FitModel({"x1"}, true).has_value());
    EXPECT_FALSE(work.FitModel({"c"}, false).has_value());
    EXPECT_FALSE(work.FitModel({"x1", "x1lin"}, false).has_value());
    EXPECT_FALSE(work.FitModel({"nosuchterm"}, false).has_value());
    // n = k + 1 cannot be fitted.
    TMultiRegressWork tiny;
    // Rows 0 to 2 and columns 0 to 3, so three rows face two terms, the n = k + 1 case.
    tiny.SetData(x.SubMatrix(0, 2, 0, 3), {"y", "x1", "c", "x1lin"});
    EXPECT_FALSE(tiny.FitModel({"x1", "c"}, false).has_value());
}

// Columns whose variances no double holds: the fits that use them are refused in words, the
// others are those of the same columns in ordinary data.
TEST(FitModel, ColumnsBeyondTheRangeOfSquaresAreRefusedInWords) {
    // Each case scales one column of ordinary data out of range: squaring 2^700 gives 2^1400 and
    // squaring 1e200 gives 1e400, both beyond the largest double, near 1.8e308.
    const int n = 15;
    const TZelMatrix x = trendData(n, 3, [](double, int r) { return std::cos(1.3 * r); });
    TMultiRegressWork plain;
    plain.SetData(x, {"y", "x1", "x2"});
    ASSERT_FALSE(plain.MomentsBeyondRange());
    const char* const names[] = {"y", "x1", "x2"};

    struct Case { const char* name; int column; double (*f)(double); };
    const Case cases[] = {
        {"x2 times 2^700", 2, [](double v) { return std::ldexp(v, 700); }},
        {"x2 of spread 1e200", 2, [](double v) { return 1e200 * v; }},
        {"y near 1e200, relative spread 1e-3", 0, [](double v) { return 1e200 * (1 + 1e-3 * v); }},
        {"x1 times 2^700", 1, [](double v) { return std::ldexp(v, 700); }},
    };
    for (const Case& k : cases) {
        TZelMatrix big = x;
        for (int r = 0; r < n; ++r) big.SetValue(r, k.column, k.f(x.GetValue(r, k.column)));
        TMultiRegressWork work;
        work.SetData(big, {"y", "x1", "x2"});
        EXPECT_TRUE(work.MomentsBeyondRange()) << k.name;
        for (const std::vector<std::string>& terms : {std::vector<std::string>{"x1"}, {"x1", "x2"}, {"x2"}}) {
            // A fit stands when neither its dependent nor its terms are the large column.
            const bool stands = k.column != 0 && std::find(terms.begin(), terms.end(), names[k.column]) == terms.end();
            const std::string label = std::string(k.name) + " with " + terms.back() + " of " + std::to_string(terms.size());
            try {
                const std::optional<TRegressionFit> fit = work.FitModel(terms, true);
                // A fit that returns must be one that stands; a refusal must come as the exception
                // below, not as an empty result.
                ASSERT_TRUE(stands && fit.has_value()) << label;
                const std::optional<TRegressionFit> ordinary = plain.FitModel(terms, true);
                // Exact equality: a column the fit does not use must not touch its arithmetic at
                // all.
                EXPECT_EQ(fit->SSE, ordinary->SSE) << label;
                EXPECT_EQ(fit->Coef.GetValue(1, 0), ordinary->Coef.GetValue(1, 0)) << label;
            } catch (const Exception& e) {
                EXPECT_FALSE(stands) << label;
                EXPECT_STREQ(e.what(), "The variances of the data are beyond the range of numbers: the Regression "
                                       "cannot be calculated.") << label;
            }
        }
    }
}

// negA and a differ only in sign, so entering either gives the same statistics; a forward search
// limited to one step must take negA, the one listed first.
TEST(Search, EqualTSquaredTakesTheEarlierCandidate) {
    const int n = 20;
    TZelMatrix x(n, 3);
    for (int r = 0; r < n; ++r) {
        const double t = std::sin(r * 1.3) + r * 0.1;
        x.SetValue(r, 0, 2 * t + 0.1 * std::cos(r * 2.1));
        x.SetValue(r, 1, -t);  // the same t-squared as "a", opposite sign
        x.SetValue(r, 2, t);
    }
    TMultiRegressWork work;
    work.SetData(x, {"y", "negA", "a"});
    const auto steps = work.Search(TSearchProcedure::Forward, 1);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].Variable, "negA");
}

TEST(Search, ReturningToAHeldTermSetEnds) {
    // With the add probability far above the removal probability a weak term enters and
    // would leave again at once, for ever; the search must end.
    const int n = 30;
    TZelMatrix x(n, 4);
    for (int r = 0; r < n; ++r) {
        const double t = r * 0.2;
        x.SetValue(r, 0, t + std::sin(r * 0.7) * 0.8);
        x.SetValue(r, 1, t);
        x.SetValue(r, 2, std::cos(r * 1.9));
        x.SetValue(r, 3, std::sin(r * 2.3));
    }
    TMultiRegressWork work;
    work.SetData(x, {"y", "t", "w1", "w2"});
    work.AddFProb = 0.99;
    work.DelFProb = 0.0001;
    const auto steps = work.Search(TSearchProcedure::Stepwise, 0);
    // A search that kept cycling would pass any bound; 20 steps is ample for three candidates.
    EXPECT_LT(steps.size(), 20u);
    EXPECT_FALSE(work.Terms.empty());
}

// A stop requested from inside the k-th pump leaves at that pump: no later fit is tried, no
// further pump runs, and the data the search was given is untouched.
TEST(Search, StopLeavesAtThePumpThatSawIt) {
    // Each case counts Pump calls, requests the stop at the chosen one and records FitsCount at
    // that moment; the search must then throw WorkStopped with no further pumps or fits, and leave
    // X equal to its input cell by cell.
    const OracleCase c = readCase("stepwise");
    struct Case {
        const char* name;
        TSearchProcedure procedure;
        int stopAtPump;
    };
    const Case cases[] = {
        {"stepwise, first candidate", TSearchProcedure::Stepwise, 1},
        {"stepwise, after a step", TSearchProcedure::Stepwise, int(c.names.size())},
        {"forward, third candidate", TSearchProcedure::Forward, 3},
        {"backward, first step", TSearchProcedure::Backward, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TMultiRegressWork work;
        work.SetData(c.data, c.names);
        std::stop_source stop;
        work.Stop = stop.get_token();
        int pumps = 0, fitsAtStop = -1;
        // Captures work by reference so FitsCount is read at the moment of the stop.
        work.Callbacks.Pump = [&] {
            if (++pumps == k.stopAtPump) {
                stop.request_stop();
                fitsAtStop = work.FitsCount;
            }
        };
        EXPECT_THROW(work.Search(k.procedure, 0), WorkStopped);
        EXPECT_EQ(pumps, k.stopAtPump);
        EXPECT_EQ(work.FitsCount, fitsAtStop);
        ASSERT_EQ(work.X.Rows(), c.data.Rows());
        for (int32_t r = 0; r < c.data.Rows(); ++r)
            for (int32_t j = 0; j < c.data.Cols(); ++j) ASSERT_EQ(work.X.GetValue(r, j), c.data.GetValue(r, j));
    }
    // The diagnostics' pass over the observations (a pump every 100) stops too, at its first.
    TZelMatrix many(250, 2);
    // 250 rows give the diagnostics more than one pump, so a count of exactly 1 shows the stop was
    // obeyed at the first.
    for (int32_t r = 0; r < 250; ++r) {
        many.SetValue(r, 1, r * 0.1);
        many.SetValue(r, 0, 2 + r * 0.3 + std::sin(r * 1.3));
    }
    TMultiRegressWork work;
    work.SetData(many, {"y", "x"});
    std::stop_source stop;
    work.Stop = stop.get_token();
    int diagnosticPumps = 0;
    work.Callbacks.Pump = [&] {
        ++diagnosticPumps;
        stop.request_stop();
    };
    EXPECT_THROW(work.FitModel({"x"}, true), WorkStopped);
    EXPECT_EQ(diagnosticPumps, 1);
    // Without a stop, the same search runs to its end.
    TMultiRegressWork whole;
    whole.SetData(c.data, c.names);
    int pumps = 0;
    whole.Callbacks.Pump = [&] { ++pumps; };
    EXPECT_NO_THROW(whole.Search(TSearchProcedure::Stepwise, 0));
    // More pumps than names shows the whole search runs past the point where the second case
    // stopped.
    EXPECT_GT(pumps, int(c.names.size()));
}

// Texts have no exponent and carry enough digits to read back exactly: 0.1 needs 17 significant
// digits, and 1e21 is written with all 22 digits.
TEST(ExpressionNumberText, ParsesBackToTheSameDouble) {
    struct Case { double value; const char* text; };
    const Case cases[] = {
        {0.0, "0"}, {1.0, "1"}, {-2.5, "-2.5"}, {1.2e-5, "0.000012"}, {123456789012.0, "123456789012"},
        {0.1, "0.10000000000000001"}, {1e21, "1000000000000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpressionNumberText(c.value), c.text) << c.value;
    // The second argument replaces the decimal point.
    EXPECT_EQ(ExpressionNumberText(-0.25, ','), "-0,25");
    for (double v : {3.141592653589793, -1.2345678901234567e-9, 9.87654321e15, 4.9e-300, 1.7e300}) {
        const std::string text = ExpressionNumberText(v);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        // strtod must give back the same double across the range from 4.9e-300 to 1.7e300.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    }
}

}  // namespace
}  // namespace korb

namespace korb {
namespace {

// The result fields evaluate to the fit: #Predicted through the equation's expression, with
// coefficients far below %.12f's reach and far above 1e15, and the stored fields by record.
TEST(RegressionFields, PredictedAndResidualFieldsReproduceTheFit) {
    // In the second case a is scaled by 1e9 and b by 1e-11 while Y keeps its formula, so the
    // fitted coefficients become about 2e-9 and 4e11.
    struct Case { const char* name; double scaleA, scaleB; };
    const Case cases[] = {{"ordinary", 1.0, 1.0}, {"tiny and huge coefficients", 1e9, 1e-11}};
    for (const Case& k : cases) {
        auto store = std::make_unique<TStatDSData>();
        for (const char* name : {"Y", "a", "b"}) store->AddField(name, "", ftFloat, 8, -1, "");
        const int n = 25;
        for (int r = 0; r < n; ++r) {
            // Records are numbered from 1; the returned position is the one the cells are written
            // at.
            const int32_t pos = store->AppendBlankRecord(r + 1);
            const double a = std::sin(r * 0.9) * k.scaleA, b = (r * 0.37 + std::cos(r)) * k.scaleB;
            store->GetColumn(1)->SetFloat(pos, a);
            store->GetColumn(2)->SetFloat(pos, b);
            if (r != 7) store->GetColumn(0)->SetFloat(pos, 3 + 2 * a / k.scaleA + 4 * b / k.scaleB + 0.1 * std::cos(3.0 * r));
        }
        // The index is rebuilt before the dataset is opened on the store.
        store->Index().Rebuild();
        TStatDataSet ds;
        ds.SetDataStore(std::move(store));
        ds.Open();

        // The rows used: every record but 8, whose Y is blank.
        std::vector<int32_t> records;
        // n - 1 rows, with records holding each row's record number, so records[i] - 1 later gives
        // its store position.
        TZelMatrix x(n - 1, 3);
        for (int r = 0, row = 0; r < n; ++r) {
            if (r == 7) continue;
            for (int c = 0; c < 3; ++c) x.SetValue(row, c, ds.DataStore()->GetCellValue(r, c).toDouble());
            records.push_back(r + 1);
            ++row;
        }
        TMultiRegressWork work;
        work.SetData(x, {"Y", "a", "b"});
        const auto fit = work.FitModel({"a", "b"}, true);
        ASSERT_TRUE(fit) << k.name;
        ASSERT_TRUE(ReplaceResultFields(ds, "Y", {"a", "b"}, *fit, records));
        // The second call must replace the fields, which the count of 10 checks.
        ASSERT_TRUE(ReplaceResultFields(ds, "Y", {"a", "b"}, *fit, records));  // replaced, not doubled
        TStatDSData& s = *ds.DataStore();
        EXPECT_EQ(s.GetFieldCount(), 10) << k.name;
        const int32_t pred = s.FindColumnIndex("#Predicted"), res = s.FindColumnIndex("#Residual");
        const int32_t stdRes = s.FindColumnIndex("#StdResidual"), stud = s.FindColumnIndex("#StudResidual");
        const int32_t lev = s.FindColumnIndex("#LeverageValue");
        for (int i = 0; i < fit->Diag.Rows(); ++i) {
            const int32_t pos = records[static_cast<size_t>(i)] - 1;
            const double p = fit->Diag.GetValue(i, diagPredicted);
            // The residual columns are held to an absolute 1e-6 and the leverage to exact
            // equality.
            EXPECT_NEAR(s.GetCellValue(pos, pred).toDouble(), p, 1e-9 * std::max(1.0, std::fabs(p))) << k.name << " row " << i;
            EXPECT_NEAR(s.GetCellValue(pos, res).toDouble(), fit->Diag.GetValue(i, diagResidual), 1e-6) << k.name;
            EXPECT_NEAR(s.GetCellValue(pos, stdRes).toDouble(), fit->Diag.GetValue(i, diagStdResidual), 1e-6) << k.name;
            EXPECT_NEAR(s.GetCellValue(pos, stud).toDouble(), fit->Diag.GetValue(i, diagStudResidual), 1e-6) << k.name;
            EXPECT_DOUBLE_EQ(s.GetCellValue(pos, lev).toDouble(), fit->Diag.GetValue(i, diagLeverage));
        }
        EXPECT_TRUE(s.GetCellValue(7, lev).isBlank()) << "a record outside the fit gets no stored value";
    }
}

// Only generated terms named in the term list become fields: #Sqra is added and #Lna is not, so
// the count is 2 and the new cell holds 3 squared, 9. A second call finds it present and returns
// false, and the dataset stays active.
TEST(RegressionFields, GeneratedTermsBecomeCalculatedFieldsOnce) {
    auto store = std::make_unique<TStatDSData>();
    store->AddField("a", "", ftFloat, 8, -1, "");
    store->AppendBlankRecord(1);
    store->GetColumn(0)->SetFloat(0, 3.0);
    store->Index().Rebuild();
    TStatDataSet ds;
    ds.SetDataStore(std::move(store));
    ds.Open();
    const std::vector<TGeneratedTerm> generated{{"#Sqra", "Sqr(a)", 1}, {"#Lna", "Ln(a)", 2}};
    EXPECT_TRUE(AddGeneratedTermFields(ds, generated, {"a", "#Sqra"}));
    EXPECT_FALSE(AddGeneratedTermFields(ds, generated, {"a", "#Sqra"}));
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.DataStore()->GetFieldCount(), 2);
    EXPECT_DOUBLE_EQ(ds.DataStore()->GetCellValue(0, 1).toDouble(), 9.0);
}

}  // namespace
}  // namespace korb
