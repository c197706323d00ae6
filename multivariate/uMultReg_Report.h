// The regression report: the model statistics a fit does not give (Durbin-Watson, Prob > F,
// confidence limits and p values), the model sections and the search section of the HTML
// report, and the texts the result fields are built from. Pure functions of a finished fit.
#pragma once

#include "core/StatData.h"
#include "multivariate/uMultReg_Fit.h"
#include "platform/rtl/FormatSettings.h"

#include <functional>
#include <string>
#include <vector>

namespace korb {

// Sum over i >= 1 of (e_i - e_(i-1))^2 over the sum of e_i^2, e = observed - predicted of the
// diagnostics in data order; 0 when the residuals are all 0. The pump runs every 500 rows.
double DurbinWatson(const TZelMatrix& diag, const std::function<void()>& pump = {});

// Raises "SSE is zero." unless |MSE| >= 1e-30 (NaN included); otherwise the model's upper-tail
// probability FDistProb(MSR / MSE, k, n - k - 1), 1e-8 when that fails.
double ModelProbability(const TRegressionFit& fit, int32_t k, int32_t n);

// The model sections: description, analysis of variance, statistics, parameter estimates, model
// equation and residual statistics. Names are HTML-escaped.
std::vector<std::string> RegressionModelLines(const std::string& dependent,
                                              const std::vector<std::string>& terms,
                                              const TRegressionFit& fit, int32_t n,
                                              double durbinWatson, double probF,
                                              const FormatSettings& fs);

// The search section: its heading and paragraph, then the steps table unless None.
std::vector<std::string> SearchSectionLines(TSearchProcedure procedure,
                                            const std::vector<TSearchStep>& steps,
                                            double addFProb, double delFProb,
                                            const FormatSettings& fs);

// The expression of "#Predicted": the intercept, then per term its signed coefficient, "*" and
// the term's name, every number as ExpressionNumberText in the parser's decimal separator.
std::string FittedEquationExpression(const TRegressionFit& fit, const std::vector<std::string>& terms,
                                     char decimalSeparator);

// The expression of "#StdResidual".
std::string StdResidualExpression(const std::string& dependent, double mse, char decimalSeparator);

// The fields a regression run leaves in the data. Both close the data set around the change
// (controls disabled, position kept) and reopen it; both answer whether fields changed.
//
// Every generated term of the model that is not a field yet becomes a calculated Float field.
bool AddGeneratedTermFields(TStatDataSet& ds, const std::vector<TGeneratedTerm>& generated,
                            const std::vector<std::string>& modelTerms);

// The seven result fields "#Predicted", "#Residual", "#StdDevResidual", "#StdResidual",
// "#StudResidual", "#LeverageValue" and "#CooksDist", replacing any of those names; the stored
// ones get the fit's values in the records of the fitted observations (recordNumbers[i] is the
// record number of row i of the diagnostics; "#StdDevResidual" only where the leverage is
// below 1).
bool ReplaceResultFields(TStatDataSet& ds, const std::string& dependent, const std::vector<std::string>& terms,
                         const TRegressionFit& fit, const std::vector<int32_t>& recordNumbers);

}  // namespace korb
