#include "univariate/uUnivGrpModel.h"

#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"

namespace korb {

std::string VariableParamsCaption(const TUnivParams& p, const FormatSettings& fs) {
    std::string caption;
    auto add = [&](const char* lead, double v, int digits) {
        if (!ParamIsSet(v)) return;
        if (!caption.empty()) caption += ", ";
        caption += lead + FloatToStrF(v, FloatFormat::Fixed, digits, 2, fs);
    };
    add("Mean = ", p.Mean, 10);
    add("Std Dev=", p.StdDev, 5);
    add("Lower Spec=", p.LowerSpec, 10);
    add("Upper Spec=", p.UpperSpec, 10);
    return caption.empty() ? "Optional Parameters" : caption;
}

std::string PointHintText(const TPointHintInput& in, const TUnivSetup& fmt) {
    std::string text = "Value: " + fmt.Fmt(in.Value);
    if (in.Kind == THintSeriesKind::XBar) {
        text += "<br>Series Mean: " + fmt.Fmt(in.Mean) + "<br>Series Std Dev: " + fmt.Fmt(in.StdDev);
        // A point without a sigma of its own (a subgroup of one value) has no Z value.
        if (in.PointSigma > 0)
            text += "<br>Z Value: " +
                    FloatToStrF((in.Value - in.Mean) / in.PointSigma, FloatFormat::Fixed, 8, 2, fmt.Settings);
    } else if (in.Kind == THintSeriesKind::RangeStdDev) {
        text += "\r\nSeries Mean: " + fmt.Fmt(in.Mean);
    }
    if (in.Group) text += "<br>Group: " + HtmlEscape(*in.Group);
    text += in.WatchText;
    return text;
}

void TRunsNavigator::Select(int rule) {
    rule_ = rule >= 0 && rule < kRunsRuleCount ? rule : -1;
    index_ = -1;
}

void TRunsNavigator::Next() {
    if (NextEnabled()) ++index_;
}

void TRunsNavigator::Prev() {
    if (PrevEnabled()) --index_;
}

bool TRunsNavigator::NextEnabled() const {
    const std::vector<TRun>* r = runs();
    return r && index_ + 1 < static_cast<int>(r->size());
}

int32_t TRunsNavigator::StartingPoint() const {
    return runs() && index_ >= 0 ? (*runs())[index_].First : -1;
}

int32_t TRunsNavigator::EndingPoint() const {
    return runs() && index_ >= 0 ? (*runs())[index_].Last : -1;
}

std::vector<std::string> RunsReportLines(const std::string& variable, const TRunsResult& result) {
    std::vector<std::string> lines{HtmlHeader(), HtmlH1("Runs Tests for " + HtmlEscape(variable)),
                                   kRunsReportIntro, HtmlTableStart(true, false),
                                   "<tr>" + HtmlTH("Run Rule", haCenter), HtmlTH("Result", haCenter) + "</tr>"};
    for (int r = 0; r < kRunsRuleCount; ++r)
        lines.push_back("<tr>" + HtmlTD(kRunsRuleCaptions[r], haLeft) +
                        HtmlTD(result.Violated(r) ? "Fail" : "Pass", haCenter) + "</tr>");
    lines.push_back("</table>");
    for (int r = 0; r < kRunsRuleCount; ++r)
        if (result.Violated(r)) lines.push_back(kRunsRuleParagraphs[r]);
    lines.push_back(HtmlFooter());
    return lines;
}

std::vector<std::string> CapabilityReportLines(const TCapIndices& ix, const std::string& uslText,
                                               const std::string& lslText, const std::string& variable,
                                               const FormatSettings& fs) {
    std::vector<std::string> lines{HtmlHeader(), HtmlH1("Capability Analysis"), "<p>"};
    for (std::string& l : CapabilityReportBody(ix, uslText, lslText, variable, fs)) lines.push_back(std::move(l));
    lines.push_back("</p>");
    lines.push_back(HtmlFooter());
    return lines;
}

}  // namespace korb
