/*
 * Fits multiple regressions by sweeping the correlation matrix of a data matrix whose column 0 is
 * the dependent variable, and runs forward, backward and stepwise term searches on top of those
 * fits. SetData and GenerateTerms fill X, the names and the candidates, and they drop the cached
 * means, covariances and correlations. The first later fit or range check builds those caches
 * again, and every fit of a search then reads them without another pass over the data.
 * TryAddVariable and TryRemoveVariable fit trial term sets through FitModel and test the extreme t
 * squared against an F quantile; Search chains them and records each accepted step.
 * ExpressionNumberText writes coefficients as plain decimal text.
 */
#include "multivariate/uMultReg_Fit.h"

#include "core/zelstats.h"
#include "platform/rtl/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string_view>

namespace korb {

namespace {

// Marks the studentised residual and Cook's distance of an observation whose leverage counts as 1.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Pivots of a correlation matrix are at most 1; below this the term is a combination of others.
constexpr double kZeroPivot = 1e-10;
// 1 - h at or below this is a leverage of 1: the observation alone determines a parameter.
constexpr double kUnitLeverage = 1e-10;

// D_dd of the swept correlation matrix, 1 - R^2: the error sum of squares as a fraction of the
// total. The sweeps compute it as the exact value for a correlation matrix perturbed by a few
// roundings of each element, which moves it by about (k + 1) eps (1 + sum |beta_j|)^2, beta_j = D_ad
// the standardised coefficients. Within that of zero (below zero among them) the fit is exact and
// the fraction 0: never a negative or NaN error sum of squares from rounding.
double ErrorFraction(const TZelMatrix& d, const std::vector<int32_t>& col, int32_t dep) {
    // With the dependent row and column left unswept, this diagonal is the part of its
    // standardised variance that the swept terms leave unexplained.
    const double ddd = d.GetValue(dep, dep);
    double betas = 1;
    for (int32_t a : col) betas += std::fabs(d.GetValue(a, dep));
    // Worked example: two terms with standardised coefficients 0.5 and 0.3 give betas = 1.8, so
    // the bound is 8 * 3 * eps * 3.24, about 1.7e-14.
    const double rounding = 8.0 * double(col.size() + 1) * std::numeric_limits<double>::epsilon() * betas * betas;
    // The comparison is false for NaN, so a NaN reads as an exact fit, as does any value at or
    // below the bound, including a negative one.
    return ddd > rounding ? ddd : 0.0;
}

}  // namespace

// Builds a new m x m matrix rather than sweeping in place, so a caller's copy survives a sweep
// that raises. Example on [[1, r], [r, 1]] with pivot 0: B = [[1, r], [-r, 1 - r^2]]. The
// remaining diagonal 1 - r^2 is 1 - R^2 of the other variable on the pivot one, and B_01 = r is
// its standardised coefficient.
TZelMatrix SweepMatrix(int32_t pivot, const TZelMatrix& a) {
    const int32_t m = a.Rows();
    if (m != a.Cols() || pivot < 0 || pivot >= m) throw EInvalidIndex("Invalid Row or Column Index");
    const double p = a.GetValue(pivot, pivot);
    // Written as a negated >= so that a NaN pivot, such as the 0/0 correlation of a zero-variance
    // column, raises as well.
    if (!(std::fabs(p) >= kZeroPivot)) throw EZeroDivide();
    TZelMatrix b(m, m);
    for (int32_t i = 0; i < m; ++i) {
        const double aik = a.GetValue(i, pivot);
        for (int32_t j = 0; j < m; ++j) {
            double v;
            if (i == pivot && j == pivot) v = 1.0 / p;
            else if (i == pivot) v = a.GetValue(pivot, j) / p;
            else if (j == pivot) v = -aik / p;
            else v = a.GetValue(i, j) - aik * a.GetValue(pivot, j) / p;
            b.SetValue(i, j, v);
        }
    }
    return b;
}

// Codes 2 to 4 and kRegressionBeyondRange have fixed texts; every other code, 0 and 1 included,
// gets the unknown-error text.
const char* RegressionErrorText(int code) {
    switch (code) {
        case 2: return "There is not enough data to complete the Regression calculation.";
        case 3: return "A variable in the calculation has a zero variance. Check the exploratory statisics.";
        case 4: return "Unable to complete the Regression calculation due to singularity. Check for "
                       "collinearity among the Independent variables.";
        case kRegressionBeyondRange:
            return "The variances of the data are beyond the range of numbers: the Regression cannot be calculated.";
        default: return "An unknown error has occurred in the Regression calculation.";
    }
}

// Column 0 of x and names[0] are the dependent, and every later name becomes a candidate. The term
// list, the fit counter and the caches start over. A name given twice keeps the column of its
// first occurrence, since emplace does not overwrite.
void TMultiRegressWork::SetData(TZelMatrix x, std::vector<std::string> names) {
    // The name count must equal the column count, and at least the dependent must be named.
    if (static_cast<int32_t>(names.size()) != x.Cols() || names.empty())
        throw EInvalidIndex("Invalid Row or Column Index");
    X = std::move(x);
    AllNames = std::move(names);
    Candidates.assign(AllNames.begin() + 1, AllNames.end());
    Terms.clear();
    FitsCount = 0;
    index_.clear();
    for (int32_t i = 0; i < static_cast<int32_t>(AllNames.size()); ++i) index_.emplace(AllNames[i], i);
    // X changed, so moments of the previous data must not be reused.
    FreeCaches();
}

int32_t TMultiRegressWork::IndexOfName(const std::string& name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? -1 : it->second;
}

// Collects the new terms first so the grown matrix is sized once, then copies the old columns and
// fills each new column from the old X. Squares and products use xa * xb, with a == b for a
// square; logarithms use log(xa). When no term qualifies it returns nothing and leaves X
// untouched; otherwise each returned term carries its new column index.
std::vector<TGeneratedTerm> TMultiRegressWork::GenerateTerms(bool squares, bool logarithms,
                                                             bool products) {
    const int32_t n = X.Rows();
    const int32_t independents = X.Cols() - 1;
    struct Pending { TGeneratedTerm term; int32_t a; int32_t b; char kind; };
    std::vector<Pending> pending;
    if (squares)
        for (int32_t v = 1; v <= independents; ++v)
            pending.push_back({{"#Sqr" + AllNames[v], "Sqr(" + AllNames[v] + ")", 0}, v, v, 's'});
    if (logarithms)
        for (int32_t v = 1; v <= independents; ++v) {
            // The logarithm is taken only of a variable that is above 0 in every used row.
            bool positive = true;
            // Stops at the first value at or below 0; a NaN value fails the test too, so that
            // column gets no logarithm.
            for (int32_t r = 0; r < n && positive; ++r) positive = X.GetValue(r, v) > 0;
            if (positive)
                pending.push_back({{"#Ln" + AllNames[v], "Ln(" + AllNames[v] + ")", 0}, v, v, 'l'});
        }
    if (products)
        for (int32_t a = 1; a <= independents; ++a)
            for (int32_t b = a + 1; b <= independents; ++b)
                pending.push_back({{"#" + AllNames[a] + "_by_" + AllNames[b],
                                    AllNames[a] + "*" + AllNames[b], 0}, a, b, 'p'});
    if (pending.empty()) return {};

    const int32_t oldCols = X.Cols();
    TZelMatrix grown(n, oldCols + static_cast<int32_t>(pending.size()));
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < oldCols; ++c) grown.SetValue(r, c, X.GetValue(r, c));
    std::vector<TGeneratedTerm> made;
    for (size_t t = 0; t < pending.size(); ++t) {
        Pending& p = pending[t];
        // New term t lands in column oldCols + t, in the order squares, logarithms, products.
        const int32_t col = oldCols + static_cast<int32_t>(t);
        for (int32_t r = 0; r < n; ++r) {
            const double xa = X.GetValue(r, p.a);
            const double xb = X.GetValue(r, p.b);
            grown.SetValue(r, col, p.kind == 'l' ? std::log(xa) : xa * xb);
        }
        p.term.Column = col;
        AllNames.push_back(p.term.Name);
        Candidates.push_back(p.term.Name);
        index_.emplace(p.term.Name, col);
        made.push_back(p.term);
    }
    X = std::move(grown);
    // X grew, so the cached moments no longer match its columns.
    FreeCaches();
    return made;
}

void TMultiRegressWork::FreeCaches() {
    cached_ = false;
    means_.clear();
    cov_ = TZelMatrix();
    corr_ = TZelMatrix();
}

// Builds means, covariances and correlations once per data matrix; cached_ makes repeated calls do
// nothing until FreeCaches. Row 0 of ColumnStatistics is read as the means and rows 5 to 5 + m - 1
// as the covariance block.
void TMultiRegressWork::buildCaches() {
    if (cached_) return;
    const int32_t m = X.Cols();
    const TZelMatrix stats = TZelMatrix::ColumnStatistics(X);
    means_.assign(static_cast<size_t>(m), 0.0);
    cov_ = TZelMatrix(m, m);
    corr_ = TZelMatrix(m, m);
    for (int32_t a = 0; a < m; ++a) {
        means_[a] = stats.GetValue(0, a);
        for (int32_t b = 0; b < m; ++b) cov_.SetValue(a, b, stats.GetValue(5 + a, b));
    }
    // The roots are taken separately so that two large variances are never multiplied before the
    // root. A zero-variance column gives 0/0 here, a NaN diagonal that SweepMatrix rejects.
    for (int32_t a = 0; a < m; ++a)
        for (int32_t b = 0; b < m; ++b)
            corr_.SetValue(a, b, cov_.GetValue(a, b) /
                                     (std::sqrt(cov_.GetValue(a, a)) * std::sqrt(cov_.GetValue(b, b))));
    cached_ = true;
}

// Checks every covariance of X, not only those of one model, so one column with out-of-range
// moments makes this true.
bool TMultiRegressWork::MomentsBeyondRange() {
    buildCaches();
    return !cov_.AllFinite();
}

std::optional<TRegressionFit> TMultiRegressWork::FitModel(const std::vector<std::string>& terms,
                                                          bool diagnostics) {
    buildCaches();
    const int32_t n = X.Rows();
    const int32_t k = static_cast<int32_t>(terms.size());
    // Requires n - k - 1 >= 1 error degrees of freedom: with n = 5, at most 3 terms can be fitted.
    if (k + 1 >= n) return std::nullopt;

    std::vector<int32_t> col(static_cast<size_t>(k));
    for (int32_t j = 0; j < k; ++j) {
        col[j] = IndexOfName(terms[j]);
        // An unknown term name gives no fit rather than an exception.
        if (col[j] < 0) return std::nullopt;
    }
    // Index -1 stands for the dependent (column 0), so the check covers its variance and its
    // covariances with each term as well as the term block. Unlike the other failures, which
    // return no value, this one raises.
    for (int32_t a = -1; a < k; ++a)
        for (int32_t b = -1; b < k; ++b)
            if (!std::isfinite(cov_.GetValue(a < 0 ? 0 : col[a], b < 0 ? 0 : col[b])))
                throw Exception(RegressionErrorText(kRegressionBeyondRange));
    TZelMatrix d = corr_;
    try {
        // Sweeps a copy of the cached correlations on each term column in turn. With the dependent
        // unswept, d(a, dep) is then the standardised coefficient of term a, and d(a, b) for terms
        // a and b is the inverse correlation block. A sweep that raises, on a constant or
        // collinear term, gives no fit.
        for (int32_t j = 0; j < k; ++j) d = SweepMatrix(col[j], d);
    } catch (const Exception&) {
        return std::nullopt;
    }

    constexpr int32_t dep = 0;
    const double v = cov_.GetValue(dep, dep);
    const double ddd = ErrorFraction(d, col, dep);
    const double dfe = static_cast<double>(n - k - 1);
    TRegressionFit fit;
    // The total sum of squares is (n - 1) v; ddd splits it into error and regression parts, so SST
    // comes back as (n - 1) v up to rounding.
    fit.SSE = ddd * (n - 1) * v;
    fit.SSR = (1 - ddd) * (n - 1) * v;
    fit.SST = fit.SSR + fit.SSE;
    fit.MSR = fit.SSR / k;
    fit.MSE = fit.SSE / dfe;

    fit.Coef = TZelMatrix(k + 1, 4);
    std::vector<double> b(static_cast<size_t>(k)), se(static_cast<size_t>(k));
    double intercept = means_[dep];
    for (int32_t j = 0; j < k; ++j) {
        const int32_t a = col[j];
        const double caa = cov_.GetValue(a, a);
        // Unstandardises the coefficient as beta * sd(y) / sd(term). Its variance (R^-1)_aa * MSE
        // / ((n - 1) caa) is written with MSE = ddd (n - 1) v / dfe, so n - 1 cancels.
        b[j] = d.GetValue(a, dep) * std::sqrt(v) / std::sqrt(caa);
        se[j] = std::sqrt(d.GetValue(a, a) * ddd * v / (dfe * caa));
        fit.Coef.SetValue(j + 1, 0, b[j]);
        fit.Coef.SetValue(j + 1, 1, b[j] / se[j]);
        fit.Coef.SetValue(j + 1, 2, se[j]);
        fit.Coef.SetValue(j + 1, 3, d.GetValue(a, dep));
        // The intercept is mean(y) minus each coefficient times its term's mean, putting the
        // fitted plane through the means.
        intercept -= b[j] * means_[a];
    }
    // Variance of the intercept: MSE/n plus mean' Cov(b) mean, with Cov(b_i, b_j) = MSE (R^-1)_ij
    // / ((n - 1) sd_i sd_j). The diagonal reuses se^2, and each off-diagonal pair is counted
    // twice.
    double var0 = fit.MSE / n;
    for (int32_t j = 0; j < k; ++j) var0 += means_[col[j]] * means_[col[j]] * se[j] * se[j];
    for (int32_t i = 0; i < k; ++i)
        for (int32_t j = i + 1; j < k; ++j) {
            const int32_t ai = col[i], aj = col[j];
            var0 += 2 * means_[ai] * means_[aj] * d.GetValue(aj, ai) * ddd * v /
                    (dfe * std::sqrt(cov_.GetValue(ai, ai) * cov_.GetValue(aj, aj)));
        }
    const double se0 = std::sqrt(var0);
    fit.Coef.SetValue(0, 0, intercept);
    fit.Coef.SetValue(0, 1, intercept / se0);
    fit.Coef.SetValue(0, 2, se0);
    fit.Coef.SetValue(0, 3, 0.0);

    if (diagnostics) {
        // Leverage from the centred design: h = 1/n + z' R^-1 z / (n - 1), z the standardised
        // term values and R^-1 the swept block of the correlation matrix. Equal to the diagonal
        // of A (A'A)^-1 A' and free of the cancellation that forming A'A from raw values brings.
        std::vector<double> rinv(static_cast<size_t>(k) * k), sd(static_cast<size_t>(k));
        // Copies the inverse correlation block and the term standard deviations out once, so the
        // per-row loop reads plain vectors.
        for (int32_t i = 0; i < k; ++i) {
            sd[i] = std::sqrt(cov_.GetValue(col[i], col[i]));
            for (int32_t j = 0; j < k; ++j) rinv[static_cast<size_t>(i) * k + j] = d.GetValue(col[i], col[j]);
        }
        fit.Diag = TZelMatrix(n, diagColumnCount);
        std::vector<double> z(static_cast<size_t>(k));
        const double sqrtMse = std::sqrt(fit.MSE);
        for (int32_t r = 0; r < n; ++r) {
            // Pumps, and so asks the stop token, every 100 rows after the first; a requested stop
            // leaves FitModel from inside pump.
            if (r > 0 && r % 100 == 0) pump();
            const double y = X.GetValue(r, dep);
            double predicted = intercept;
            for (int32_t j = 0; j < k; ++j) {
                const double x = X.GetValue(r, col[j]);
                predicted += b[j] * x;
                z[j] = (x - means_[col[j]]) / sd[j];
            }
            double quad = 0;
            for (int32_t i = 0; i < k; ++i) {
                double row = 0;
                for (int32_t j = 0; j < k; ++j) row += rinv[static_cast<size_t>(i) * k + j] * z[j];
                quad += z[i] * row;
            }
            // Example: n = 10 and one term with z = 2 (R^-1 = 1) give h = 0.1 + 4/9, about 0.544.
            const double h = 1.0 / n + quad / (n - 1);
            const double e = y - predicted;
            // The negated comparison also treats a NaN leverage as 1, so its dependent diagnostics
            // become NaN.
            const bool unitLeverage = !(1 - h > kUnitLeverage);
            fit.Diag.SetValue(r, diagObserved, y);
            fit.Diag.SetValue(r, diagPredicted, predicted);
            fit.Diag.SetValue(r, diagResidual, e);
            fit.Diag.SetValue(r, diagStdResidual, e / sqrtMse);
            fit.Diag.SetValue(r, diagStudResidual,
                              unitLeverage ? kNaN : e / std::sqrt((1 - h) * fit.MSE));
            // Cook's distance: e^2 / ((k + 1) MSE) times h / (1 - h)^2.
            fit.Diag.SetValue(r, diagCooksDist,
                              unitLeverage ? kNaN
                                           : (e * e / ((k + 1) * fit.MSE)) * h / ((1 - h) * (1 - h)));
            fit.Diag.SetValue(r, diagLeverage, h);
        }
    }
    return fit;
}

// Fits the held terms plus each candidate not yet held, with the candidate last so that its t is
// in the last row of Coef, and keeps the candidate with the largest t squared. Each attempt counts
// in FitsCount and pumps, so a stop request can end the search between candidates.
TMultiRegressWork::TAddResult TMultiRegressWork::TryAddVariable() {
    TAddResult best;
    std::vector<std::string> trial = Terms;
    trial.emplace_back();  // the placeholder
    for (const std::string& candidate : Candidates) {
        if (std::find(Terms.begin(), Terms.end(), candidate) != Terms.end()) continue;
        trial.back() = candidate;
        ++FitsCount;
        pump();
        std::optional<TRegressionFit> fit;
        try {
            fit = FitModel(trial, false);
        } catch (const Exception&) {
            continue;  // a raise in one candidate's fit only skips it
        }
        // A NaN MSE fails the >= test, so that candidate is skipped as well.
        if (!fit || !(fit->MSE >= 0)) continue;
        const double t = fit->Coef.GetValue(fit->Coef.Rows() - 1, 1);
        const double t2 = t * t;
        // The best starts at 0 and the test is strict: a t squared of 0 or NaN is never chosen,
        // and among equal values the earlier candidate stays.
        if (t2 > best.T2) {
            best.Name = candidate;
            best.T2 = t2;
            best.MSR = fit->MSR;
            best.MSE = fit->MSE;
            best.SST = fit->SST;
            best.SSR = fit->SSR;
        }
    }
    if (best.Name.empty()) return best;  // nothing could be fitted: T-squared 0 never enters
    // k counts the trial terms, candidate included. Example: two held terms, one tried and 30 rows
    // give the critical value InverseFDist(AddFProb, 3, 28).
    const double k = static_cast<double>(trial.size());
    try {
        best.Accepted = best.T2 > static_cast<double>(InverseFDist(AddFProb, k, Rows() - k + 1));
    } catch (const Exception&) {
        best.Accepted = false;
    }
    return best;
}

// Fits the held terms once and names the term with the smallest t squared. That term is accepted
// for removal when the F quantile at DelFProb exceeds its t squared.
TMultiRegressWork::TRemoveResult TMultiRegressWork::TryRemoveVariable() {
    ++FitsCount;
    std::optional<TRegressionFit> fit;
    try {
        fit = FitModel(Terms, false);
    } catch (const Exception&) {
        fit.reset();
    }
    // A failed fit returns Accepted with an empty name and T2 -1, which Search treats as a
    // singular model.
    if (!fit) return {true, std::string(), -1.0};
    TRemoveResult result;
    // Starts near the largest double so that any finite t squared replaces it; a NaN never
    // compares less, so an all-NaN model leaves the name empty.
    double smallest = 1.7e308;
    for (int32_t j = 1; j < fit->Coef.Rows(); ++j) {
        const double t = fit->Coef.GetValue(j, 1);
        if (t * t < smallest) {
            smallest = t * t;
            result.Name = Terms[j - 1];
        }
    }
    result.T2 = smallest;
    const double k = static_cast<double>(Terms.size());
    try {
        result.Accepted = static_cast<double>(InverseFDist(DelFProb, k, Rows() - k + 1)) > smallest;
    } catch (const Exception&) {
        result.Accepted = false;
    }
    if (result.Name.empty()) result.Accepted = false;  // NaN t values: nothing to remove
    return result;
}

// Derives the step row from the fit's sums: Model F = MSR/MSE, R^2 = SSR/SST, adjusted R^2 = 1 -
// MSE / (SST/(n - 1)), and standard error sqrt(MSE). Example: SSR 80, SST 100, n 21 and MSE 1 give
// R^2 0.8 and adjusted R^2 1 - 1/5 = 0.8.
TSearchStep TMultiRegressWork::stepRow(int32_t step, const std::string& name, const char* action,
                                       double t2, double msr, double mse, double sst,
                                       double ssr) const {
    TSearchStep row;
    row.Step = step;
    row.Variable = name;
    row.Action = action;
    row.T2 = t2;
    row.ModelF = msr / mse;
    row.RSquare = ssr / sst;
    row.AdjRSquare = 1 - mse / (sst / (Rows() - 1));
    row.StdError = std::sqrt(mse);
    return row;
}

// Starts each run with no terms and a zero fit counter, then applies the chosen procedure. A stop
// request raised by a pump ends the run with Terms as they stood.
std::vector<TSearchStep> TMultiRegressWork::Search(TSearchProcedure procedure, int32_t variableLimit) {
    std::vector<TSearchStep> steps;
    Terms.clear();
    FitsCount = 0;
    int32_t step = 0;
    const auto candidateCount = static_cast<int32_t>(Candidates.size());

    auto afterAttempt = [&]() {
        if (Callbacks.Progress) Callbacks.Progress(step, static_cast<int32_t>(Terms.size()), FitsCount);
        pump();
    };
    // Stops adding once every candidate is held, or once a positive variableLimit is reached.
    auto limitReached = [&]() {
        const auto held = static_cast<int32_t>(Terms.size());
        return held >= candidateCount || (variableLimit > 0 && held >= variableLimit);
    };
    // Removes a term and writes its row from a refit of the rest; false when that refit fails.
    auto removeTerm = [&](const TRemoveResult& r) {
        // The name was taken from Terms by TryRemoveVariable, so it is found here.
        Terms.erase(std::find(Terms.begin(), Terms.end(), r.Name));
        std::optional<TRegressionFit> refit;
        try {
            refit = FitModel(Terms, false);
        } catch (const Exception&) {
        }
        if (!refit) return false;
        steps.push_back(stepRow(step, r.Name, "Remove", r.T2, refit->MSR, refit->MSE, refit->SST, refit->SSR));
        return true;
    };
    // Writes the singularity row, with an empty Action, and leaves the model empty.
    auto singular = [&]() {
        TSearchStep row;
        row.Step = step;
        steps.push_back(row);
        Terms.clear();
    };

    switch (procedure) {
        case TSearchProcedure::None:
            // With no search, the model is every candidate and no step rows are written.
            Terms = Candidates;
            break;

        case TSearchProcedure::Forward:
            while (!limitReached()) {
                // The step number rises before the attempt, so a rejected add still advances it
                // but writes no row.
                ++step;
                const TAddResult r = TryAddVariable();
                if (!r.Accepted) break;
                steps.push_back(stepRow(step, r.Name, "Add", r.T2, r.MSR, r.MSE, r.SST, r.SSR));
                Terms.push_back(r.Name);
                afterAttempt();
            }
            break;

        case TSearchProcedure::Backward:
            Terms = Candidates;
            // Removes while more than one term is held, so the last term is never removed.
            while (Terms.size() > 1) {
                ++step;
                const TRemoveResult r = TryRemoveVariable();
                if (!r.Accepted) break;
                // An accepted result with no name, or a failed refit of the remaining terms, ends
                // the search as singular.
                if (r.Name.empty() || !removeTerm(r)) {
                    singular();
                    break;
                }
                afterAttempt();
            }
            break;

        case TSearchProcedure::Stepwise: {
            // A term set met again means the add and remove rules undo each other (possible when
            // the add probability is above the removal probability): the search ends there.
            std::set<std::vector<std::string>> held;
            auto seenBefore = [&]() {
                std::vector<std::string> key = Terms;
                std::sort(key.begin(), key.end());
                return !held.insert(std::move(key)).second;
            };
            // Records the empty starting set.
            seenBefore();
            bool addTurn = true;
            while (!limitReached()) {
                bool changed = false;
                if (addTurn) {
                    const TAddResult r = TryAddVariable();
                    if (!r.Accepted) break;
                    ++step;
                    steps.push_back(stepRow(step, r.Name, "Add", r.T2, r.MSR, r.MSE, r.SST, r.SSR));
                    Terms.push_back(r.Name);
                    // After an add, the next turn is a removal, except while only one term is
                    // held.
                    addTurn = Terms.size() <= 1;
                    changed = true;
                } else {
                    const TRemoveResult r = TryRemoveVariable();
                    // Whether or not a term went, the next turn adds; the search ends at an add
                    // that finds no acceptable candidate.
                    addTurn = true;
                    if (r.Accepted) {
                        ++step;
                        if (r.Name.empty() || !removeTerm(r)) {
                            singular();
                            break;
                        }
                        changed = true;
                    }
                }
                // Example: add A, add B, remove A, add A reaches {A, B} a second time and stops.
                if (changed && seenBefore()) break;
                afterAttempt();
            }
            break;
        }
    }
    return steps;
}

// Non-finite values and zero both give "0". Otherwise the %.16e text (one digit, a point and 16
// more, 17 significant digits) is split into its digit string and decimal exponent, and trailing
// zeros are dropped. The separator goes after exponent + 1 digits. Examples: 1234.5 gives digits
// 12345 with exponent 3, so 1234, the separator, 5; 0.00125 gives 125 with exponent -3, so 0, the
// separator, two zeros and 125; 1e20 gives 1 and twenty zeros.
std::string ExpressionNumberText(double value, char decimalSeparator) {
    if (!std::isfinite(value)) return "0";
    if (value == 0) return "0";
    // 17 significant digits reproduce any double; write them out positionally.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.16e", value);
    const std::string_view s(buf);
    const bool negative = s[0] == '-';
    const size_t start = negative ? 1 : 0;
    std::string digits;
    digits += s[start];
    const size_t ePos = s.find('e');
    // Skips the first digit and the point after it, collecting the fractional digits up to the
    // 'e'.
    for (size_t i = start + 2; i < ePos; ++i) digits += s[i];
    const int exponent = std::atoi(buf + ePos + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = negative ? "-" : "";
    const int intDigits = exponent + 1;  // digits before the separator
    if (intDigits <= 0) {
        out += '0';
        out += decimalSeparator;
        out.append(static_cast<size_t>(-intDigits), '0');
        out += digits;
    } else if (static_cast<size_t>(intDigits) >= digits.size()) {
        out += digits;
        out.append(static_cast<size_t>(intDigits) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(intDigits));
        out += decimalSeparator;
        out += digits.substr(static_cast<size_t>(intDigits));
    }
    return out;
}

}  // namespace korb
