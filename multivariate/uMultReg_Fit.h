// Multiple regression: least squares by sweeping the correlation matrix, residual diagnostics,
// generated terms and the stepwise, forward and backward searches of the regression screen.
//
// Every fit of one run shares two caches built from the data matrix once: the column statistics
// (means and covariances) and the correlation matrix. A candidate fit therefore costs k sweeps of
// an m x m matrix and no pass over the data. The message pump of the screen comes in as a callback
// and the processing dialog's Cancel as a stop token, so the search runs the same way under the
// GUI, in tests and in benchmarks.
#pragma once

#include "core/uMatrix.h"
#include "platform/rtl/Stop.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

namespace korb {

// Sweeps A on pivot k and returns the result (A is unchanged):
//   B_kk = 1/A_kk, B_kj = A_kj/A_kk (j != k), B_ik = -A_ik/A_kk (i != k),
//   B_ij = A_ij - A_ik*A_kj/A_kk otherwise.
// The matrices swept here are correlation matrices, whose pivots are at most 1: a pivot that is
// NaN or below 1e-10 in magnitude belongs to a constant or collinear term and raises
// EZeroDivide like an exact zero, so it can never pass as a fit.
TZelMatrix SweepMatrix(int32_t pivot, const TZelMatrix& a);

// The failure texts of the regression screen by code; any other code is the unknown error.
// Code 5: variances beyond the range of doubles (values or a spread beyond 1e154).
constexpr int kRegressionBeyondRange = 5;
const char* RegressionErrorText(int code);

enum class TSearchProcedure { None, Stepwise, Forward, Backward };

// Columns of TRegressionFit::Diag.
enum TDiagColumn : int32_t {
    diagObserved = 0, diagPredicted, diagResidual, diagStdResidual, diagStudResidual,
    diagCooksDist, diagLeverage, diagColumnCount
};

struct TRegressionFit {
    // (k + 1) x 4: row 0 the intercept, row j the j-th term; columns estimate, t, standard
    // error, standardised coefficient (0 for the intercept).
    TZelMatrix Coef;
    double MSE = 0, MSR = 0, SST = 0, SSE = 0, SSR = 0;
    // n x 7 (TDiagColumn) when diagnostics were asked for, else 0 x 0. The studentised residual
    // and Cook's distance of an observation with leverage 1 are NaN (undefined).
    TZelMatrix Diag;
};

// One accepted step of a search, as its row of the steps table. A row with an empty Action is
// the backward search's "Singularity in Model. Unable to continue.".
struct TSearchStep {
    int32_t Step = 0;
    std::string Variable;
    std::string Action;  // "Add" or "Remove"
    double T2 = 0, ModelF = 0, RSquare = 0, AdjRSquare = 0, StdError = 0;
};

// A calculated term appended to the data: its name, the expression of its calculated field,
// and the column it occupies in X.
struct TGeneratedTerm {
    std::string Name;
    std::string Expression;
    int32_t Column = 0;
};

struct TRegressionCallbacks {
    std::function<void()> Pump;  // lets the GUI breathe; the stop token is asked right after
    // After every search attempt: step number, number of terms, fits counter.
    std::function<void(int32_t step, int32_t terms, int32_t fits)> Progress;
};

class TMultiRegressWork {
public:
    // The data matrix: n rows, column 0 the dependent variable, then the checked independents
    // in list order. AllNames are their names; the candidates start as the independents.
    void SetData(TZelMatrix x, std::vector<std::string> names);

    // Appends the generated terms to X, AllNames and the candidates: every square, then every
    // logarithm (only for a variable whose values are all above 0), then every product of two
    // independents a before b, the first member varying slowest.
    std::vector<TGeneratedTerm> GenerateTerms(bool squares, bool logarithms, bool products);

    // True when the variance or covariance of some column of X has no double (a spread beyond
    // 1e154): sums of squares of such data cannot be reported.
    bool MomentsBeyondRange();

    // Fits the given terms (names of AllNames). No value when the fit fails: k + 1 >= n, or a
    // sweep on a zero pivot. Diagnostics need a pass over X (pumped every 100 rows). Terms or a
    // dependent whose covariances have no double raise Exception(RegressionErrorText(5)).
    std::optional<TRegressionFit> FitModel(const std::vector<std::string>& terms, bool diagnostics);

    struct TAddResult {
        bool Accepted = false;
        std::string Name;
        double T2 = 0, MSR = 0, MSE = 0, SST = 0, SSR = 0;
    };
    TAddResult TryAddVariable();

    struct TRemoveResult {
        bool Accepted = false;
        std::string Name;   // empty with Accepted when the model could not be fitted
        double T2 = 0;
    };
    TRemoveResult TryRemoveVariable();

    // Runs a search; Terms holds the chosen model afterwards. variableLimit <= 0: no limit (it
    // applies to Stepwise and Forward only).
    std::vector<TSearchStep> Search(TSearchProcedure procedure, int32_t variableLimit);

    // Frees both caches; the next fit builds them again.
    void FreeCaches();

    int32_t Rows() const { return X.Rows(); }
    int32_t IndexOfName(const std::string& name) const;

    TZelMatrix X;
    std::vector<std::string> AllNames;
    std::vector<std::string> Candidates;
    std::vector<std::string> Terms;
    int32_t FitsCount = 0;
    double AddFProb = 0.01;
    double DelFProb = 0.05;
    TRegressionCallbacks Callbacks;
    // Asked after every pump (before each candidate fit, after each search step, every 100
    // observations of the diagnostics): once requested, the search or fit leaves by WorkStopped.
    std::stop_token Stop;

private:
    void buildCaches();
    void pump() const {
        if (Callbacks.Pump) Callbacks.Pump();
        StopPoint(Stop);
    }
    TSearchStep stepRow(int32_t step, const std::string& name, const char* action, double t2,
                        double msr, double mse, double sst, double ssr) const;

    bool cached_ = false;
    std::vector<double> means_;
    TZelMatrix cov_;   // m x m
    TZelMatrix corr_;  // m x m
    std::unordered_map<std::string, int32_t> index_;
};

// The general text of a number written into an expression: plain decimals with 17 significant
// digits and no exponent, with the given decimal separator, so that the parser reads back
// exactly the double that was written (an exponent does not parse, and a fixed number of
// decimals drops small coefficients).
std::string ExpressionNumberText(double value, char decimalSeparator = '.');

}  // namespace korb
