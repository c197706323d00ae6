/*
 * Turns a regression fit into report HTML and into calculated fields of a data set.
 * RegressionModelLines and SearchSectionLines each return the HTML fragments of one section, built
 * from the fit's sums, its coefficient table and, when present, its diagnostics. DurbinWatson and
 * ModelProbability supply two of the numbers that the model section takes as arguments.
 * AddGeneratedTermFields and ReplaceResultFields change the data set's fields inside a
 * StructureChange, which closes the set before the change and reopens it at the same record
 * afterwards, and they write coefficients through ExpressionNumberText.
 */
#include "multivariate/uMultReg_Report.h"

#include "core/zelstats.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"

#include <algorithm>
#include <cmath>

namespace korb {

namespace {

std::string number(double value, int precision, int digits, const FormatSettings& fs) {
    return FloatToStrF(value, FloatFormat::Number, precision, digits, fs);
}

// Most report cells are centred; row labels use HtmlTD with left alignment directly.
std::string td(const std::string& text) { return HtmlTD(text, haCenter); }

// Escapes each name before joining, so names containing HTML characters show as text; the
// separator is inserted as given.
std::string joined(const std::vector<std::string>& names, const char* separator) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += separator;
        out += HtmlEscape(names[i]);
    }
    return out;
}

}  // namespace

// Computes the sum of squared differences of successive residuals over the sum of squared
// residuals, taking each residual again as observed minus predicted. Both sums are kept in long
// double. Example: residuals 1, -1, 1 give (4 + 4) / 3, about 2.67. All-zero residuals, or no
// rows, give 0 instead of 0/0.
double DurbinWatson(const TZelMatrix& diag, const std::function<void()>& pump) {
    long double num = 0, den = 0;
    double previous = 0;
    for (int32_t i = 0; i < diag.Rows(); ++i) {
        // Pumps every 500 rows after the first when a pump is given.
        if (pump && i > 0 && i % 500 == 0) pump();
        const double e = diag.GetValue(i, diagObserved) - diag.GetValue(i, diagPredicted);
        if (i > 0) num += static_cast<long double>(e - previous) * (e - previous);
        den += static_cast<long double>(e) * e;
        previous = e;
    }
    return den == 0 ? 0.0 : static_cast<double>(num / den);
}

// Returns the F probability of MSR/MSE with k and n - k - 1 degrees of freedom.
double ModelProbability(const TRegressionFit& fit, int32_t k, int32_t n) {
    // An MSE below 1e-30 in magnitude raises instead of dividing; the negated test makes a NaN MSE
    // raise too.
    if (!(std::fabs(fit.MSE) >= 1e-30)) throw Exception("SSE is zero.");
    try {
        return static_cast<double>(FDistProb(fit.MSR / fit.MSE, k, n - k - 1));
    } catch (const Exception&) {
        // A failing F distribution is reported as 1e-8, which the ANOVA table prints as below
        // 0.00001.
        return 1e-8;
    }
}

// Builds the model section: the description, an ANOVA table with k, n - k - 1 and n - 1 degrees of
// freedom, summary statistics, parameter estimates with 95% limits and p values, the equation, and
// residual statistics when the fit has diagnostics. terms must follow the order of Coef rows 1 to
// k.
std::vector<std::string> RegressionModelLines(const std::string& dependent,
                                              const std::vector<std::string>& terms,
                                              const TRegressionFit& fit, int32_t n,
                                              double durbinWatson, double probF,
                                              const FormatSettings& fs) {
    const auto k = static_cast<int32_t>(terms.size());
    std::vector<std::string> lines;
    lines.push_back(HtmlH1("Model Description"));
    lines.push_back("<p>In order to predict <b>" + HtmlEscape(dependent) + "</b>,");
    lines.push_back(" the following variables are used: ");
    lines.push_back("<b>" + joined(terms, ", ") + "</b></p>");

    lines.push_back(HtmlH2("Analysis of Variance Information for Model"));
    lines.push_back(HtmlTableStart(true, true));
    lines.push_back("<tr>");
    for (const char* h : {"Source", "Sum of Squares", "DF", "Mean Squares", "F Value"})
        lines.push_back(HtmlTH(h, haCenter));
    lines.push_back("</tr>");
    const std::string nbsp = HtmlTD("&nbsp;", haLeft);
    lines.push_back("<tr>");
    lines.push_back(HtmlTD("Regression", haLeft) + td(number(fit.SSR, 16, 8, fs)) + td(std::to_string(k)) +
                    td(number(fit.MSR, 16, 8, fs)) + td(number(fit.MSR / fit.MSE, 14, 4, fs)));
    lines.push_back("</tr>");
    lines.push_back("<tr>");
    lines.push_back(HtmlTD("Error", haLeft) + td(number(fit.SSE, 16, 8, fs)) + td(std::to_string(n - k - 1)) +
                    td(number(fit.MSE, 16, 8, fs)) + nbsp);
    lines.push_back("</tr>");
    lines.push_back("<tr>");
    lines.push_back(HtmlTD("Total", haLeft) + td(number(fit.SST, 16, 8, fs)) + td(std::to_string(n - 1)) +
                    nbsp + nbsp);
    lines.push_back("</tr>");
    lines.push_back("</table>");

    lines.push_back(HtmlH2("Anova Statistics"));
    lines.push_back(HtmlTableStart(true, true));
    lines.push_back("<tr>");
    for (const char* h : {"Prob &gt; F", "R\xB2", "Adj R\xB2", "Std Error", "Durbin-Watson"})
        lines.push_back(HtmlTH(h, haCenter));
    lines.push_back("</tr>");
    // A probability under 1e-5 prints as a bound rather than as a number.
    const std::string probText = probF < 1e-5 ? LocalDecimals("&lt; 0.00001", fs) : Format("%.4n", {probF}, fs);
    lines.push_back("<tr>");
    lines.push_back(td(probText) + td(number(fit.SSR / fit.SST, 12, 5, fs)) +
                    td(number(1 - fit.MSE / (fit.SST / (n - 1)), 10, 5, fs)) +
                    td(number(std::sqrt(fit.MSE), 14, 5, fs)) + td(number(durbinWatson, 14, 6, fs)));
    lines.push_back("</tr>");
    lines.push_back("</table>");

    lines.push_back(HtmlH2("Parameter Estimates"));
    lines.push_back("<p>The following table contains the estimates of the parameters for the model. For "
                    "example, in the model Y=B<sub>0</sub>+B<sub>1</sub>*Var1, B<sub>0</sub> is the "
                    "intercept and B<sub>1</sub> is the coefficient for Var1.</p>");
    lines.push_back(HtmlTableStart(true, true));
    lines.push_back("<tr>");
    for (const char* h : {"Parameter", "Estimate", "Std Estimate", "t for<br>H<sub>0</sub>: Param=0",
                          "Std Err<br>of Estimate"})
        lines.push_back(HtmlTH(h, haCenter, "ROWSPAN=2 "));
    lines.push_back(HtmlTH("95% Confidence Interval", haCenter, "COLSPAN=2"));
    lines.push_back(HtmlTH("Prob &gt; |t|", haCenter, "ROWSPAN=2 "));
    lines.push_back("</tr>");
    lines.push_back("<tr>");
    lines.push_back(HtmlTH("Lower Limit", haCenter));
    lines.push_back(HtmlTH("Upper Limit", haCenter));
    lines.push_back("</tr>");
    double tc = 0;
    try {
        // t squared with df degrees of freedom is F(1, df), so the root of the upper 5% F quantile
        // is the two-sided 95% t value. If the quantile cannot be computed, tc is NaN and the
        // limits print as NaN.
        tc = std::sqrt(static_cast<double>(InverseFDist(0.05, 1, n - k - 1)));
    } catch (const Exception&) {
        tc = std::nan("");
    }
    for (int32_t r = 0; r < fit.Coef.Rows(); ++r) {
        const double b = fit.Coef.GetValue(r, 0);
        const double t = fit.Coef.GetValue(r, 1);
        const double se = fit.Coef.GetValue(r, 2);
        std::string pText;
        // A t at or below 1e-30 in magnitude leaves the p column empty; a NaN t fails the test and
        // goes on to FDistProb.
        if (!(std::fabs(t) <= 1e-30)) {
            double p;
            try {
                p = static_cast<double>(FDistProb(t * t, 1, n - k - 1));
            } catch (const Exception&) {
                // An F probability that fails prints as below 0.0001.
                p = 1e-7;
            }
            pText = p < 1e-4 ? LocalDecimals("&lt; 0.0001", fs) : Format("%8.4n", {p}, fs);
        }
        const std::string name = r == 0 ? "Intercept" : HtmlEscape(terms[r - 1]);
        const std::string beta = r == 0 ? "&nbsp;" : Format("%12.5n", {fit.Coef.GetValue(r, 3)}, fs);
        lines.push_back("<tr>");
        lines.push_back(td(name) + td(Format("%14.6g", {b}, fs)) + td(beta) + td(Format("%8.4f", {t}, fs)) +
                        td(Format("%9.5f", {se}, fs)) + td(Format("%12.5f", {b - se * tc}, fs)) +
                        td(Format("%12.5f", {b + se * tc}, fs)) + td(pText));
        lines.push_back("</tr>");
    }
    lines.push_back("</table>");

    lines.push_back(HtmlH3("Model Equation"));
    lines.push_back("<blockquote><b>" + HtmlEscape(dependent) + " =</b> ");
    for (int32_t r = 0; r < fit.Coef.Rows(); ++r) {
        const std::string text = r == 0 ? std::string() : "* <b>" + HtmlEscape(terms[r - 1]) + "</b>";
        std::string line = Format("%.6g %s", {fit.Coef.GetValue(r, 0), text}, fs);
        // A plus sign goes only before a positive next coefficient; a negative one carries its own
        // minus from %g.
        if (r + 1 < fit.Coef.Rows() && fit.Coef.GetValue(r + 1, 0) > 0) line += " + ";
        lines.push_back(line);
    }
    lines.push_back("</blockquote>");

    lines.push_back(HtmlH2("Residual Statistics"));
    lines.push_back(HtmlTableStart(true, true));
    lines.push_back("<tr>");
    for (const char* h : {"Statistic", "Minimum", "Maximum", "Mean", "Standard Deviation"})
        lines.push_back(HtmlTH(h, haCenter));
    lines.push_back("</tr>");
    // Without diagnostics the residual table has only its header row.
    if (fit.Diag.Rows() > 0) {
        const TZelMatrix stats =
            TZelMatrix::ColumnStatistics(fit.Diag.SubMatrix(0, fit.Diag.Rows() - 1, diagResidual, diagCooksDist));
        const char* labels[] = {"Residual", "Std Residual", "Stu Residual", "Cook's Dist"};
        for (int32_t c = 0; c < 4; ++c) {
            const double variance = stats.GetValue(5 + c, c);
            // A non-positive or NaN variance prints as 0 rather than taking a root.
            const double sd = variance > 0 ? std::sqrt(variance) : 0.0;
            lines.push_back("<tr>");
            lines.push_back(HtmlTD(labels[c], haLeft) + td(Format("%10.6f", {stats.GetValue(1, c)}, fs)) +
                            td(Format("%10.6f", {stats.GetValue(2, c)}, fs)) +
                            td(Format("%10.6f", {stats.GetValue(0, c)}, fs)) + td(Format("%14.8f", {sd}, fs)));
            lines.push_back("</tr>");
        }
    }
    lines.push_back("</table>");
    return lines;
}

// Writes the heading and probabilities of the chosen search and, unless no search was chosen, a
// table with one row per step.
std::vector<std::string> SearchSectionLines(TSearchProcedure procedure,
                                            const std::vector<TSearchStep>& steps,
                                            double addFProb, double delFProb,
                                            const FormatSettings& fs) {
    std::vector<std::string> lines;
    lines.push_back(HtmlH2("Search Procedure"));
    switch (procedure) {
        case TSearchProcedure::Stepwise:
            lines.push_back("<p><b>Stepwise Search Procedure</b><br>" +
                            Format("<small>Add/Remove Probability %.3f/%.3f</small></p>", {addFProb, delFProb}, fs));
            break;
        case TSearchProcedure::Forward:
            lines.push_back("<p><b>Forward Selection Search Procedure</b><br>" +
                            Format("<small>Add Probability %.3f</small></p>", {addFProb}, fs));
            break;
        case TSearchProcedure::Backward:
            lines.push_back("<p><b>Backward Elimination Search Procedure</b><br>" +
                            Format("<small>Removal Probability %.3f</small></p>", {delFProb}, fs));
            break;
        case TSearchProcedure::None:
            lines.push_back("<p><b>No Search Procedure Selected.</b></p>");
            // No search: the section has no steps table.
            return lines;
    }
    lines.push_back(HtmlTableStart(true, true));
    lines.push_back("<tr>");
    for (const char* h : {"Step", "Variable", "Action", "Param F", "Model F", "R\xB2", "Adj R\xB2", "Std Err"})
        lines.push_back(HtmlTH(h, haCenter));
    lines.push_back("</tr>");
    for (const TSearchStep& s : steps) {
        lines.push_back("<tr>");
        // A row with an empty Action is Search's singularity row and spans all eight columns.
        if (s.Action.empty()) {
            lines.push_back(HtmlTD("Singularity in Model. Unable to continue.", haLeft, "COLSPAN=8 "));
        } else {
            const std::string variable = HtmlEscape(s.Variable);
            // The cells form a Format pattern; Action is placed in it directly, while the escaped
            // variable name goes through %18s.
            const std::string pattern = HtmlTD("%4d", haCenter) + HtmlTD("%18s", haLeft) +
                                        HtmlTD(s.Action, haLeft) + HtmlTD("%10.4f", haCenter) +
                                        HtmlTD("%10.4f", haCenter) + HtmlTD("%10.4f", haCenter) +
                                        HtmlTD("%10.4f", haCenter) + HtmlTD("%10.4f", haCenter);
            lines.push_back(Format(pattern, {s.Step, variable, s.T2, s.ModelF, s.RSquare, s.AdjRSquare,
                                             s.StdError}, fs));
        }
        lines.push_back("</tr>");
    }
    lines.push_back("</table>");
    return lines;
}

// Writes the intercept, then for each term a sign, its coefficient, '*' and the unescaped term
// name. Example: intercept 2.5 with 0.75 for X1 and -1.2 for X2 gives 2.5+0.75*X1-1.2*X2; a
// negative coefficient gets its minus from ExpressionNumberText.
std::string FittedEquationExpression(const TRegressionFit& fit, const std::vector<std::string>& terms,
                                     char decimalSeparator) {
    std::string out = ExpressionNumberText(fit.Coef.GetValue(0, 0), decimalSeparator);
    for (int32_t r = 1; r < fit.Coef.Rows(); ++r) {
        const double b = fit.Coef.GetValue(r, 0);
        if (b >= 0) out += '+';
        out += ExpressionNumberText(b, decimalSeparator);
        out += '*';
        out += terms[r - 1];
    }
    return out;
}

namespace {

// Closes the data set for a change of its fields and reopens it at the same record afterwards.
class StructureChange {
public:
    // Controls are disabled in every case; the set is closed, with its bookmark kept, only when it
    // was open.
    explicit StructureChange(TStatDataSet& ds) : ds_(ds), wasOpen_(ds.Active()) {
        ds_.DisableControls();
        if (wasOpen_) {
            mark_ = ds_.GetBookmark();
            ds_.Close();
        }
    }
    // Reopens only a set that was open before. A reopen or bookmark jump that raises an Exception
    // is swallowed, so EnableControls still runs.
    ~StructureChange() {
        try {
            if (wasOpen_) {
                ds_.Open();
                if (mark_) ds_.GotoBookmark(mark_);
            }
        } catch (const Exception&) {
            // the record may be gone; the data set stays open at its first record
        }
        ds_.EnableControls();
    }

private:
    TStatDataSet& ds_;
    bool wasOpen_;
    TBookmark mark_;
};

}  // namespace

// Adds a calculated field for each generated term that is in the final model and not yet a column
// of the store. With no store, or nothing to add, it returns false before the structure change, so
// the set is not closed.
bool AddGeneratedTermFields(TStatDataSet& ds, const std::vector<TGeneratedTerm>& generated,
                            const std::vector<std::string>& modelTerms) {
    TStatDSData* store = ds.DataStore();
    if (!store) return false;
    std::vector<const TGeneratedTerm*> missing;
    for (const TGeneratedTerm& g : generated)
        if (std::find(modelTerms.begin(), modelTerms.end(), g.Name) != modelTerms.end() &&
            store->FindColumnIndex(g.Name) < 0)
            missing.push_back(&g);
    if (missing.empty()) return false;
    StructureChange change(ds);
    // Fields are added while the set is closed; the guard reopens it at the saved record when the
    // function returns.
    for (const TGeneratedTerm* g : missing) store->AddField(g->Name, "", ftFloat, 8, -1, g->Expression);
    return true;
}

// Replaces the seven result fields: old fields with those names are deleted, and expression fields
// are added for the prediction and the residuals. Each residual's standard deviation, the leverage
// and Cook's distance are stored as values per record. recordNumbers[i] is the 1-based record of
// diagnostics row i; rows beyond either list, and records out of range, are skipped.
bool ReplaceResultFields(TStatDataSet& ds, const std::string& dependent, const std::vector<std::string>& terms,
                         const TRegressionFit& fit, const std::vector<int32_t>& recordNumbers) {
    TStatDSData* store = ds.DataStore();
    if (!store) return false;
    const char sep = store->Settings.decimalSeparator;
    const char* names[] = {"#Predicted", "#Residual", "#StdDevResidual", "#StdResidual",
                           "#StudResidual", "#LeverageValue", "#CooksDist"};
    StructureChange change(ds);
    for (const char* name : names)
        for (int32_t i = store->GetFieldCount() - 1; i >= 0; --i)
            if (store->GetColumn(i)->Name == name) store->DeleteField(i);
    store->AddField("#Predicted", "", ftFloat, 8, 4, FittedEquationExpression(fit, terms, sep));
    store->AddField("#Residual", "", ftFloat, 8, 4, dependent + "-#Predicted");
    store->AddField("#StdDevResidual", "", ftFloat, 8, 4, "");
    store->AddField("#StdResidual", "", ftFloat, 8, 4, StdResidualExpression(dependent, fit.MSE, sep));
    // The studentised residual divides by the stored #StdDevResidual value of the same record.
    store->AddField("#StudResidual", "", ftFloat, 8, 4, "(" + dependent + "-#Predicted)/#StdDevResidual");
    store->AddField("#LeverageValue", "", ftFloat, 8, 8, "");
    store->AddField("#CooksDist", "", ftFloat, 8, 8, "");
    TStatCol* sdCol = store->FindColumn("#StdDevResidual");
    TStatCol* levCol = store->FindColumn("#LeverageValue");
    TStatCol* cookCol = store->FindColumn("#CooksDist");
    const int32_t records = store->GetRecordCount();
    for (int32_t i = 0; i < fit.Diag.Rows() && i < static_cast<int32_t>(recordNumbers.size()); ++i) {
        const int32_t pos = recordNumbers[static_cast<size_t>(i)] - 1;
        if (pos < 0 || pos >= records) continue;
        const double h = fit.Diag.GetValue(i, diagLeverage);
        // sqrt((1 - h) MSE) is written only for leverage below 1; other records get no value in
        // this field.
        if (h < 1) sdCol->SetFloat(pos, std::sqrt((1 - h) * fit.MSE));
        levCol->SetFloat(pos, h);
        const double cook = fit.Diag.GetValue(i, diagCooksDist);
        // Cook's distance is written only when finite, so rows whose leverage counts as 1 get
        // none.
        if (std::isfinite(cook)) cookCol->SetFloat(pos, cook);
    }
    return true;
}

// Example: dependent Y and MSE 2.25 give (Y-#Predicted)/SQRT(2.25).
std::string StdResidualExpression(const std::string& dependent, double mse, char decimalSeparator) {
    return "(" + dependent + "-#Predicted)/SQRT(" + ExpressionNumberText(mse, decimalSeparator) + ")";
}

}  // namespace korb
