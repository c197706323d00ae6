// The texts of phase 2: reports, point texts and the decomposition wizard's pages and preview.
// Names, batch and group values come from the data and are escaped before they join HTML.
#include <cmath>

#include "multivariate/uT2Phse2_Model.h"
#include "platform/rtl/AccurateSum.h"
#include "platform/rtl/Stop.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"

namespace korb {

namespace {

// A value or limit with four decimals; one beyond the doubles (the T-squared of data far outside
// the baseline's range) in words.
std::string fixed4(double v, const FormatSettings& fs) {
    // Finite values get four decimals in the caller's format settings, so 12.345678 prints as
    // 12.3457. Infinities and NaN go to NonFiniteInWords instead of being printed as digits.
    return std::isfinite(v) ? Format("%.4f", {v}, fs) : NonFiniteInWords(v);
}

// TermNameText uses names exactly as given, so the variable and every conditioning name are
// escaped here before they are joined into the label.
std::string escapedTerm(const std::string& variable, const TStringList& conditionedOn) {
    TStringList cond;
    for (const std::string& c : conditionedOn) cond.push_back(HtmlEscape(c));
    return TermNameText(HtmlEscape(variable), cond);
}

// The separator goes only between items, so {"a","b","c"} with "," gives "a,b,c". An empty list
// gives an empty string.
std::string joined(const TStringList& names, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : std::string(separator)) + names[i];
    return out;
}

}  // namespace

// ---------------------------------------------------------------- reports

std::vector<std::string> DecompositionReport(int32_t recordNumber, const TMvTermList& terms,
                                             std::span<const uint32_t> shown, bool significantOnly,
                                             const FormatSettings& fs,
                                             const std::function<void(size_t rowsDone)>& progress,
                                             const std::stop_token& stop) {
    // The opening lines come before any row: the document header, the title, the observation
    // number, and the start of a bordered table.
    std::vector<std::string> lines{HtmlHeader(), HtmlH1("Decomposition of Observation"),
                                   HtmlH3("Observation " + std::to_string(recordNumber)), HtmlTableStart(true, true)};
    lines.push_back("<tr>" + HtmlTH("Components", haCenter, "width=\"50%\" ") +
                    HtmlTH("Value", haCenter, "width=\"25%\" ") + HtmlTH("Critical Value", haCenter, "width=\"25%\" ") +
                    "</tr>");
    // Room is made for one line per shown term plus the closing table tag and the footer.
    lines.reserve(lines.size() + shown.size() + 2);
    // Each name is escaped once for all the rows it appears in.
    TStringList escaped;
    // The escaped names keep the positions of terms.Names, so the term indexes below work on both
    // lists.
    escaped.reserve(terms.Names.size());
    for (const std::string& name : terms.Names) escaped.push_back(HtmlEscape(name));
    std::string name;
    for (size_t row = 0; row < shown.size(); ++row) {
        // Row 0 also matches, so progress hears 0 before the first row is made. For 1500 rows it
        // is called at 0, 512 and 1024, and the stop token is checked right after each call.
        if (row % 512 == 0) {
            if (progress) progress(row);
            StopPoint(stop);
        }
        // Rows follow the order of `shown`, not the order of `terms`.
        const TMvTermList::Term& term = terms[shown[row]];
        name = "T(" + escaped.at(static_cast<size_t>(term.Variable));
        // The first conditioning name follows a dot and later ones follow commas. With Names
        // {"a","b","c"}, variable 0 conditioned on 1 and 2 gives "T(a.b,c)".
        const char* separator = ".";
        for (uint16_t j : terms.ConditionedOn(term)) {
            name.append(separator).append(escaped.at(j));
            separator = ",";
        }
        name += ")";
        // Only a value strictly above its limit is marked, so an equal value is not marked. A NaN
        // value or limit is never marked because the comparison is false. In significant-only
        // reports every row is already significant, so no mark is added.
        const char* mark = !significantOnly && term.Value > term.Limit ? " **" : "";
        lines.push_back("<tr>" + HtmlTD(name, haLeft) + HtmlTD(fixed4(term.Value, fs) + mark, haCenter) +
                        HtmlTD(fixed4(term.Limit, fs), haCenter) + "</tr>");
    }
    lines.push_back("</table>");
    lines.push_back(HtmlFooter());
    return lines;
}

std::vector<std::string> ComponentReport(const std::string& target, const TStringList& conditioning, bool squared,
                                         double limit, const std::vector<TT2Point>& points, const FormatSettings& fs) {
    TStringList cond;
    for (const std::string& c : conditioning) cond.push_back(HtmlEscape(c));
    std::vector<std::string> lines{HtmlHeader(), HtmlH1("Component Analysis"),
                                   HtmlH3("Unconditional Variable: " + HtmlEscape(target)),
                                   HtmlH3("Conditional Variables: " + joined(cond, ","))};
    // Only the squared term has a critical value. The unsquared residual carries no limit, so
    // neither this line nor the row marks appear for it.
    if (squared) lines.push_back("<b>Critical Value=" + fixed4(limit, fs) + "</b><BR>");
    lines.push_back(HtmlTableStart(true, true));
    lines.push_back("<tr>" + HtmlTH("Observation", haCenter) + HtmlTH("Value", haCenter) + "</tr>");
    for (const TT2Point& pt : points) {
        // Rows come in the order of `points`, and each is marked against the single report-wide
        // limit, not the point's own Limit field.
        const std::string mark = squared && pt.Value > limit ? " **" : "";
        lines.push_back("<tr>" + HtmlTD(Format("%d", {pt.RecordNumber}, fs), haCenter) +
                        HtmlTD(fixed4(pt.Value, fs) + mark, haCenter) + "</tr>");
    }
    lines.push_back("</table>");
    lines.push_back(HtmlFooter());
    return lines;
}

std::vector<std::string> ParetoReport(const std::vector<std::pair<std::string, int32_t>>& ordered,
                                      const FormatSettings& fs) {
    std::vector<std::string> lines{HtmlHeader(), HtmlH1("Pareto Analysis"), HtmlTableStart(true, true)};
    lines.push_back("<tr>" + HtmlTH("Variable", haCenter) + HtmlTH("Count", haCenter) + "</tr>");
    // Rows keep the order of `ordered` as given; only the names are escaped.
    for (const auto& [name, count] : ordered)
        lines.push_back("<tr>" + HtmlTD(HtmlEscape(name), haLeft) + HtmlTD(Format("%d", {count}, fs), haCenter) +
                        "</tr>");
    lines.push_back("</table>");
    lines.push_back(HtmlFooter());
    return lines;
}

// ---------------------------------------------------------------- point texts

std::string UnconditionalComponentText(const std::string& name, const TMvBaseline& baseline, double x,
                                       const FormatSettings& fs) {
    // A name that is not among the matching names, or any missing baseline matrix, gives an empty
    // text rather than a partial one.
    const int32_t m = IndexOfName(baseline.MatchingNames, name);
    if (m < 0 || !baseline.Means || !baseline.Covariance || !baseline.Minima || !baseline.Maxima) return {};
    const double mean = baseline.Means->GetValue(0, m);
    // z divides the distance from the mean by the standard deviation, the square root of the
    // variable's diagonal covariance entry. For example, x=12, mean=10 and variance=4 give z=1.
    const double z = (x - mean) / std::sqrt(baseline.Covariance->GetValue(m, m));
    return "<b>" + HtmlEscape(name) + "</b><br>" + "Value: " + FloatToStr(x, fs) + " (z=" + FloatToStr(z, fs) +
           ")<br>" + "Mean: " + FloatToStr(mean, fs) + "<br>" +
           "Min: " + FloatToStr(baseline.Minima->GetValue(0, m), fs) + "<br>" +
           "Max: " + FloatToStr(baseline.Maxima->GetValue(0, m), fs);
}

std::string LargestComponentText(const TMvResult& largest, const TMvBaseline& baseline, double x,
                                 const FormatSettings& fs) {
    // A term with no variables is labelled with an empty name.
    const std::string variable = largest.Variables.empty() ? std::string() : largest.Variables[0];
    std::string text = "Largest Component: T(<b>" + HtmlEscape(variable) + "</b>";
    // An unconditional term gets the extra detail block. If the name is unmapped, that block is
    // empty and only the label and the two breaks remain.
    if (largest.ConditionedOn.empty())
        return text + ")<br><br>" + UnconditionalComponentText(variable, baseline, x, fs);
    text += ".";
    // Conditioning names are bold and comma-separated after a dot, for example
    // "T(<b>x</b>.<b>a</b>,<b>b</b>)". No detail block follows.
    for (size_t i = 0; i < largest.ConditionedOn.size(); ++i)
        text += (i == 0 ? "<b>" : ",<b>") + HtmlEscape(largest.ConditionedOn[i]) + "</b>";
    return text + ")";
}

std::string PointText(const std::string& valueText, const std::string& observation,
                      const std::optional<std::string>& group, const std::optional<std::string>& batch,
                      const std::string& component, const std::string& watchList) {
    // The observation, group and batch come from data and are escaped. valueText, component and
    // watchList are taken as ready HTML and appended unchanged.
    std::string text = "Value=" + valueText + "<br>" + "Observation " + HtmlEscape(observation);
    if (group) text += "<br>Group: " + HtmlEscape(*group);
    if (batch) text += "<br>Batch: " + HtmlEscape(*batch);
    if (!component.empty()) text += "<br>" + component;
    return text + watchList;
}

std::string DecompositionBarText(const TStringList& names, const std::vector<TComponentInfo>& components, int32_t bar,
                                 const std::string& valueText) {
    // A bar index outside the component list, such as -1 when no bar is under the pointer, gives
    // an empty text.
    if (bar < 0 || bar >= static_cast<int32_t>(components.size())) return {};
    const auto term = ComponentNames(names, components[static_cast<size_t>(bar)]);
    // ComponentNames gives nothing when an index lies outside the name list, and the bar then has
    // no text.
    if (!term) return {};
    return "Component: " + escapedTerm(term->first, term->second) + "<br>" + "Value=" + valueText;
}

std::string ParetoBarText(const std::string& label, const std::string& valueText) {
    // Only the label is escaped; the count text is inserted as given.
    return "Variable: " + HtmlEscape(label) + "<br>" + "Count=" + valueText;
}

// ---------------------------------------------------------------- the wizard

std::optional<double> WizardAlpha(std::string_view text, const FormatSettings& fs) {
    const std::optional<double> alpha = TryStrToFloat(text, fs);
    // The negated range test also rejects NaN, since every comparison with NaN is false. The ends
    // 0 and 1 are excluded, so "0.05" passes and "1" does not.
    if (!alpha || !(*alpha > 0 && *alpha < 1)) return std::nullopt;
    return alpha;
}

TWizardMove WizardNext(TWizardPage page, const TWizardChoices& c, const FormatSettings& fs) {
    switch (page) {
        case TWizardPage::Default:
            // From the first page, full decompositions go to OnePoint, a single component goes to
            // AllPoints, and Pareto skips straight to Options.
            if (c.Output == TWizardOutput::AllDecompositions) return {TWizardPage::OnePoint};
            if (c.Output == TWizardOutput::OneComponent) return {TWizardPage::AllPoints};
            return {TWizardPage::Options};
        case TWizardPage::AllPoints:
            // The component page refuses to move on until a chart variable is chosen, and asks for
            // focus on that combo box. For other outputs it passes.
            if (c.Output == TWizardOutput::OneComponent && c.Variable.empty())
                return {page, true, TWizardMove::ChartVar};
            return {TWizardPage::Options};
        case TWizardPage::OnePoint:
            return {TWizardPage::Options};
        case TWizardPage::Options:
            // An alpha that WizardAlpha rejects keeps the wizard on Options with focus on the
            // alpha field.
            if (!WizardAlpha(c.AlphaText, fs)) return {page, true, TWizardMove::AlphaLevel};
            return {TWizardPage::Preview};
        case TWizardPage::Preview:
            break;
    }
    // Preview is the last page, so Next stays on it without refusing.
    return {page};
}

// Back retraces Next. Options returns to whichever page Next reached it from for the current
// output, and Default stays where it is.
TWizardPage WizardBack(TWizardPage page, const TWizardChoices& c) {
    switch (page) {
        case TWizardPage::AllPoints:
        case TWizardPage::OnePoint:
            return TWizardPage::Default;
        case TWizardPage::Options:
            if (c.Output == TWizardOutput::AllDecompositions) return TWizardPage::OnePoint;
            if (c.Output == TWizardOutput::OneComponent) return TWizardPage::AllPoints;
            return TWizardPage::Default;
        case TWizardPage::Preview:
            return TWizardPage::Options;
        case TWizardPage::Default:
            break;
    }
    return page;
}

std::vector<std::string> WizardPreviewLines(const TWizardChoices& c) {
    std::vector<std::string> lines;
    switch (c.Output) {
        case TWizardOutput::AllDecompositions:
            lines = {"Output Decomposition for a Signal", "",
                     "Options:", c.Complete ? "    - Complete Decomposition" : "    - Partial Decomposition"};
            break;
        case TWizardOutput::OneComponent:
            lines = {"Output a Component of All Observations", "", "Options:"};
            // The unsquared label appears only with at least one conditioning variable. Without
            // conditioning, the squared label is shown even when Unsquared is checked.
            if (c.Unsquared && !c.Conditioning.empty())
                lines.push_back("    - Unsquared term of " + c.Variable);
            else
                lines.push_back("    - T\xB2 of " + c.Variable);
            if (!c.Conditioning.empty()) {
                lines.push_back("    - conditional on:");
                for (const std::string& name : c.Conditioning) lines.push_back("        " + name);
            }
            break;
        case TWizardOutput::Pareto:
            lines = {"Pareto Analysis of Selected Observations"};
            break;
    }
    // Every output ends with a blank line, the chart-or-report choice, and the alpha text exactly
    // as typed, which has not been validated here.
    lines.push_back("");
    lines.push_back(c.Chart ? "Output type: Chart" : "Output type: Report");
    lines.push_back("Alpha level: " + c.AlphaText);
    return lines;
}

}  // namespace korb
