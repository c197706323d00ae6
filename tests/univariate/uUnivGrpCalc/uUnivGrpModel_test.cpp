// The screen's plain rules: link caption, point hints, runs stepping and the two report pages.
#include "univariate/uUnivGrpModel.h"

#include <gtest/gtest.h>

#include "shell/uHtmlFormat.h"

namespace korb {
namespace {

TEST(UnivScreenModel, ParameterLinkCaption) {
    const FormatSettings fs;
    EXPECT_EQ(VariableParamsCaption({}, fs), "Optional Parameters");
    TUnivParams p;
    p.Mean = 10;
    p.UpperSpec = 13.456;
    EXPECT_EQ(VariableParamsCaption(p, fs), "Mean = 10.00, Upper Spec=13.46");
    p.StdDev = 1.2;
    p.LowerSpec = -7;
    EXPECT_EQ(VariableParamsCaption(p, fs), "Mean = 10.00, Std Dev=1.20, Lower Spec=-7.00, Upper Spec=13.46");
}

TEST(UnivScreenModel, PointHintTexts) {
    TUnivSetup fmt;
    struct Case {
        const char* name;
        TPointHintInput in;
        const char* text;
    };
    const Case cases[] = {
        {"subgroup mean", {THintSeriesKind::XBar, 12.4, 10, 1.2, 1.2, std::nullopt, ""},
         "Value: 12.4<br>Series Mean: 10<br>Series Std Dev: 1.2<br>Z Value: 2.00"},
        {"Z from the point's own sigma", {THintSeriesKind::XBar, 12.4, 10, 1.2, 0.8, std::nullopt, ""},
         "Value: 12.4<br>Series Mean: 10<br>Series Std Dev: 1.2<br>Z Value: 3.00"},
        {"single value: no Z", {THintSeriesKind::XBar, 12.4, 10, 1.2, 0, std::nullopt, ""},
         "Value: 12.4<br>Series Mean: 10<br>Series Std Dev: 1.2"},
        {"range with group", {THintSeriesKind::RangeStdDev, 3.25, 2.5, 0, 0, std::string("<B&1>"), ""},
         "Value: 3.25\r\nSeries Mean: 2.5<br>Group: &lt;B&amp;1&gt;"},
        {"other with watch list", {THintSeriesKind::Other, 1234.5, 0, 0, 0, std::nullopt, "<br>Lot: 7"},
         "Value: 1,234.5<br>Lot: 7"},
    };
    for (const Case& c : cases) EXPECT_EQ(PointHintText(c.in, fmt), c.text) << c.name;
}

TEST(UnivScreenModel, RunsNavigatorEnablesButtonsAndMovesTheBracket) {
    TRunsResult r;
    r.Runs[1] = {{0, 6}, {1, 7}, {2, 8}};
    r.Runs[4] = {{3, 7}};
    TRunsNavigator nav;
    nav.SetResult(r);
    EXPECT_FALSE(nav.NextEnabled());
    EXPECT_FALSE(nav.PrevEnabled());
    nav.Select(r.FirstViolated());
    EXPECT_EQ(nav.Rule(), 1);
    EXPECT_TRUE(nav.NextEnabled());
    EXPECT_EQ(nav.StartingPoint(), -1);
    nav.Next();
    EXPECT_EQ(nav.StartingPoint(), 0);
    EXPECT_EQ(nav.EndingPoint(), 6);
    EXPECT_FALSE(nav.PrevEnabled());  // after the first Next Run
    nav.Next();
    EXPECT_TRUE(nav.PrevEnabled());   // after the second
    nav.Next();
    EXPECT_FALSE(nav.NextEnabled());
    EXPECT_EQ(nav.EndingPoint(), 8);
    nav.Prev();
    EXPECT_EQ(nav.StartingPoint(), 1);
    nav.Select(0);  // a rule without runs
    EXPECT_FALSE(nav.NextEnabled());
    EXPECT_EQ(nav.StartingPoint(), -1);
}

TEST(UnivScreenModel, RunsReportPage) {
    TRunsResult r;
    r.Runs[1] = {{0, 6}};
    r.Runs[4] = {{3, 7}};
    const std::vector<std::string> lines = RunsReportLines("Width <mm>", r);
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], HtmlHeader());
    EXPECT_EQ(lines[1], HtmlH1("Runs Tests for Width &lt;mm&gt;"));
    EXPECT_EQ(lines[2], kRunsReportIntro);
    EXPECT_EQ(lines[4], "<tr><th >Run Rule</th>");
    EXPECT_EQ(lines[5], "<th >Result</th></tr>");
    EXPECT_EQ(lines[6], "<tr>" + HtmlTD(kRunsRuleCaptions[0], haLeft) + HtmlTD("Pass", haCenter) + "</tr>");
    EXPECT_NE(lines[7].find(">Fail</td>"), std::string::npos);
    EXPECT_EQ(lines[13], "</table>");
    EXPECT_EQ(lines[14], kRunsRuleParagraphs[1]);
    EXPECT_EQ(lines[15], kRunsRuleParagraphs[4]);
    EXPECT_EQ(lines[16], HtmlFooter());
}

TEST(UnivScreenModel, CapabilityReportPage) {
    const FormatSettings fs;
    const TCapIndices ix = ComputeCapability(10, 0.75, 13.0, 7.0);
    const std::vector<std::string> lines = CapabilityReportLines(ix, "13", "7", "Width", fs);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1], HtmlH1("Capability Analysis"));
    EXPECT_EQ(lines[2], "<p>");
    EXPECT_EQ(lines[10], "</p>");
    EXPECT_EQ(lines[11], HtmlFooter());
}

}  // namespace
}  // namespace korb
