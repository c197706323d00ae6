// Reports are HTML, and what the user reads is what the HTML viewer makes of them. Each case
// builds one screen's report with names that hold '<', '>' and '&' and with results whose texts
// hold them ("< 0.0001", "<>", "Prob > F"), shows it in the viewer and checks the visible text:
// every such text is shown as it is meant, none is taken for markup, none is escaped twice.
// The source itself holds no '<', '>' or '&' outside tags and entities.
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <string>
#include <vector>

#include "multivariate/uMultReg_Report.h"
#include "multivariate/uT2Phse1_Model.h"
#include "multivariate/uT2Phse2_Model.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/QtText.h"
#include "shell/uHtmlFormat.h"
#include "univariate/uCapWizCalc.h"
#include "univariate/uExpStat_Calc.h"
#include "univariate/uMKTest_Calc.h"
#include "univariate/uNormTst_Calc.h"
#include "univariate/uTTest_Calc.h"
#include "univariate/uUnivGrpModel.h"

namespace korb {

namespace {

// Names as a user may type them (Windows-1252 bytes).
const std::string kLess = "Flow<in>";
const std::string kAmp = "R&D \"A\"";

std::vector<double> run(double from, int n, double step = 1) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(from + i * step);
    return v;
}

// Every '<' of the source opens a tag, a closing tag or a comment and every '>' closes one;
// every '&' opens a character reference, ';' included (the viewer shows "&nbsp" without it as
// text). Answers the first offending place, or an empty text.
QString strayMarkup(const QString& html) {
    static const QRegularExpression tag(R"(\G(<!--|-->|</?[A-Za-z][A-Za-z0-9]*(\s[^<>]*)?>))");
    static const QRegularExpression entity(R"(\G&([A-Za-z][A-Za-z0-9]*|#[0-9]+);)");
    for (qsizetype i = 0; i < html.size();) {
        const QChar c = html[i];
        if (c == '<' || (c == '-' && html.mid(i, 3) == "-->")) {
            const QRegularExpressionMatch m = tag.match(html, i);
            if (!m.hasMatch()) return html.mid(std::max<qsizetype>(0, i - 30), 60);
            i += m.capturedLength();
        } else if (c == '&') {
            const QRegularExpressionMatch m = entity.match(html, i);
            if (!m.hasMatch()) return html.mid(std::max<qsizetype>(0, i - 30), 60);
            i += m.capturedLength();
        } else if (c == '>') {
            return html.mid(std::max<qsizetype>(0, i - 30), 60);
        } else {
            ++i;
        }
    }
    return {};
}

struct Report {
    const char* name;
    std::function<std::vector<std::string>()> build;  // the lines between header and footer
    std::vector<std::string> shown;                   // visible texts (Windows-1252)
};

std::vector<Report> reports() {
    const FormatSettings fs = FormatSettings::english();
    std::vector<Report> r;

    r.push_back({"t-tests between groups",
                 [fs] {
                     const std::vector<double> a = run(1, 8), b = run(3, 9, 0.5);
                     const std::vector<TNamedTTestData> e = {{kLess, MakeTTestData(a)}, {kAmp, MakeTTestData(b)}};
                     std::vector<std::string> lines;
                     TTestTable(e, lines, fs);
                     return lines;
                 },
                 {"(Sigma 1 = Sigma 2) Pooled Variance", "(Sigma 1 <> Sigma 2) Separate Variance",
                  kLess + " x " + kAmp}});

    // Two variables: a paragraph holding a no-break space stands between them.
    r.push_back({"general statistics by group",
                 [fs] {
                     const std::vector<TNamedTTestData> groups = {{kLess, MakeTTestData(run(1, 5))},
                                                                  {kAmp, MakeTTestData(run(2, 4))}};
                     const std::vector<TGroupedVariable> v = {{"V1", groups}, {"V2", groups}};
                     return GeneralStatisticsGroupsLines(v, "Lot&Line", fs);
                 },
                 {"Independent Variable: V1 Group Variable: Lot&Line", kLess + " 5 1 5 3",
                  kAmp + " 4 2 5 3.5", "Independent Variable: V2"}});

    // Three groups without overlap, 30 values each: H is far in the tail and so is every pair.
    r.push_back({"Kruskal-Wallis with separated groups",
                 [fs] {
                     const std::vector<TNamedSample> s = {{kLess, run(0, 30)}, {kAmp, run(100, 30)}, {"C", run(200, 30)}};
                     std::vector<std::string> lines;
                     KruskalWallisReport(s, lines, fs);
                     return lines;
                 },
                 {"The probability of observing this KW statistic is < 0.0001",
                  kLess + " x " + kAmp + " 30.0000 < 0.0001", kAmp + " x C 30.0000 < 0.0001",
                  kLess + " x C 60.0000 < 0.0001"}});

    r.push_back({"Kolmogorov-Smirnov with separated samples",
                 [fs] {
                     const std::vector<TNamedSample> s = {{kLess, run(0, 60)}, {kAmp, run(100, 60)}};
                     std::vector<std::string> lines;
                     KolmogorovSmirnovTable(s, lines, fs);
                     return lines;
                 },
                 {kLess + " x " + kAmp, "< 0.00001"}});

    r.push_back({"normality test",
                 [fs] {
                     TNormalityResult res;
                     res.Count = 50, res.Mean = 1, res.StdDev = 2, res.W = 0.5, res.ProbW = 1e-9;
                     res.D = 0.3, res.ProbD = 1e-9, res.HasKS = true;
                     const std::vector<TNormalityEntry> e = {{kAmp, res}};
                     return NormalityReportLines(e, fs);
                 },
                 {kAmp, "< 0.0001"}});

    r.push_back({"Mann-Kendall trends test",
                 [fs] {
                     return MannKendallReportLines({{kLess, run(0, 40)}, {kAmp, {1, 2}}}, 0.05, 0.1, fs);
                 },
                 {kLess + " 40", "Strong Indication of Trend", kAmp + " 2 There is not enough data"}});

    r.push_back({"exploratory statistics analysis",
                 [fs] {
                     TZelMatrix data(20, 2);
                     for (int i = 0; i < 20; ++i) data.SetValue(i, 0, i), data.SetValue(i, 1, 2.0 * i + 1);
                     const TExpStats stats = ComputeExpStats(data, {kLess, kAmp}, {6, 6}, "", {}, false);
                     return ExpStatsAnalysisPage(stats, TExAnalysisOptions{}, fs);
                 },
                 {"(e.g., >0.999) are an indicator of potential collinearity", kLess + " " + kAmp}});

    r.push_back({"capability sentences",
                 [fs] {
                     TCapIndices ix;
                     ix.HasUpper = ix.HasLower = true;
                     return CapabilityReportBody(ix, "<10", "1 & 2", kAmp, fs);
                 },
                 {"The upper specification limit is <10.", "The lower specification limit is 1 & 2.",
                  "meeting the quality specification for \"" + kAmp + "\"."}});

    r.push_back({"regression model",
                 [fs] {
                     TRegressionFit fit;
                     fit.Coef = TZelMatrix(2, 4);
                     const double coef[2][4] = {{1.5, 60, 0.025, 0}, {2.5, 80, 0.03125, 0.9}};
                     for (int i = 0; i < 2; ++i)
                         for (int j = 0; j < 4; ++j) fit.Coef.SetValue(i, j, coef[i][j]);
                     fit.MSE = 1, fit.MSR = 6400, fit.SSE = 18, fit.SSR = 6400, fit.SST = 6418;
                     return RegressionModelLines(kAmp, {kLess}, fit, 20, 2.0, 1e-9, fs);
                 },
                 {"In order to predict " + kAmp + ", the following variables are used: " + kLess,
                  "Prob > F", "< 0.00001", "Prob > |t|", "Intercept", "< 0.0001", kAmp + " = 1.5 + 2.5 * " + kLess}});

    r.push_back({"T-squared decomposition of an observation",
                 [fs] {
                     TMvTermList terms;
                     terms.Names = {kLess, kAmp};
                     const int32_t onAmp[1] = {1};
                     terms.Add(0, onAmp, 9, 4);
                     return DecompositionReport(7, terms, terms.Shown(false), false, fs);
                 },
                 {"T(" + kLess + "." + kAmp + ")", "9.0000 **"}});

    r.push_back({"T-squared signal: distribution of individual values",
                 [fs] {
                     TSignalZRow row;
                     row.Name = kAmp, row.Value = 9, row.Mean = 1, row.StdDev = 1, row.Z = 8, row.P = 1e-12;
                     return VariableAnalysisReport({row}, fs);
                 },
                 {kAmp + " 9 1.0000 1.0000 8.0000 <0.0001"}});

    r.push_back({"batch variance analysis",
                 [fs] {
                     TBatchVarianceTest t;
                     t.Values = {0.5, 0.9};
                     t.Limit = 0.6;
                     t.Results = {"Significant difference in batch variance", "Not significant"};
                     return BatchVarianceReport(t, {kLess, kAmp}, fs);
                 },
                 {"Batch 1 [" + kLess + "]", "Batch 2 [" + kAmp + "]"}});

    // Every rule broken, so that every rule's paragraph is in the page.
    r.push_back({"runs rules analysis",
                 [] {
                     TRunsResult result;
                     for (auto& runs : result.Runs) runs.push_back({1, 9});
                     return RunsReportLines(kLess, result);
                 },
                 {"Runs Tests for " + kLess, "Fail"}});
    return r;
}

}  // namespace

class ReportTextTest : public QObject {
    Q_OBJECT

private slots:
    void reportsShowTheirTextsAsMeant() {
        HtmlViewer viewer;
        viewer.resize(900, 700);
        for (const Report& report : reports()) {
            std::vector<std::string> lines = report.build();
            if (lines.empty() || lines.front().rfind("<html>", 0) != 0) lines.insert(lines.begin(), HtmlHeader());
            if (lines.back() != HtmlFooter()) lines.push_back(HtmlFooter());
            viewer.setLines(lines);

            const QString source = viewer.documentSource();
            const QString stray = strayMarkup(source);
            QVERIFY2(stray.isEmpty(), qPrintable(QString("%1: raw markup character near \"%2\"").arg(report.name, stray)));

            const QString visible = viewer.document()->toPlainText().replace(QChar(0x00A0), ' ').simplified();
            for (const std::string& text : report.shown)
                QVERIFY2(visible.contains(fromCp1252(text)),
                         qPrintable(QString("%1: \"%2\" not shown in\n%3").arg(report.name, fromCp1252(text), visible)));
            for (const char* escaped : {"&amp;", "&lt;", "&gt;", "&quot;", "&nbsp"})
                QVERIFY2(!visible.contains(escaped),
                         qPrintable(QString("%1: escaped twice: %2 shown").arg(report.name, escaped)));
        }
    }

    // The check itself: the faults it is there to find are found.
    void strayMarkupFindsRawCharacters() {
        const struct {
            const char* html;
            bool clean;
        } cases[] = {
            {"<p>Prob &lt; 0.0001</p>", true},
            {"<th COLSPAN=4>(Sigma 1 &lt;&gt; Sigma 2)<br>x</th>", true},
            {"<p>&nbsp;</p><td >&#160;</td><!--\r\nbody { color: \"#000000\" }\r\n-->", true},
            {"<p>&nbsp</p>", false},
            {"<p>Prob < 0.0001</p>", false},
            {"<th>(Sigma 1 <> Sigma 2)</th>", false},
            {"<th>Prob > F</th>", false},
            {"<td>R&D</td>", false},
        };
        for (const auto& c : cases) QCOMPARE(strayMarkup(c.html).isEmpty(), c.clean);
    }
};

}  // namespace korb

QTEST_MAIN(korb::ReportTextTest)
#include "ReportText_test.moc"
