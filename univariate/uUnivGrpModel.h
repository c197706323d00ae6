// The univariate SPC screen's plain rules, without Qt, so that the window stays a thin layer: the
// caption of the "Optional Parameters" link, the point-information texts, stepping through the
// runs of a rule (which buttons are enabled, where the bracket goes) and the two reports, the
// runs-rules page and the capability page, as lines of HTML built with the report helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "univariate/uCapWizCalc.h"
#include "univariate/uRunsRules.h"
#include "univariate/uUnivGrpCalc.h"

namespace korb {

// "Mean = 10.00, Std Dev=1.20, Lower Spec=7.00, Upper Spec=13.00" from the parameters that are
// set; "Optional Parameters" when none is.
std::string VariableParamsCaption(const TUnivParams& p, const FormatSettings& fs);
inline constexpr const char* kVariableParamsHint = "Click to set optional parameters";

// What the point-information window says about the nearest point.
enum class THintSeriesKind { XBar, RangeStdDev, Other };
struct TPointHintInput {
    THintSeriesKind Kind = THintSeriesKind::Other;
    double Value = 0;
    double Mean = 0;        // MeanValue, or the centre value of a range/std dev series
    double StdDev = 0;      // the series' StdDevValue
    double PointSigma = 0;  // the point's own sigma (its subgroup's σ_i); 0 leaves Z out
    std::optional<std::string> Group;  // the point's label when the chart is grouped
    std::string WatchText;             // the data window's watch-list text for the point's record
};
// HTML; fmt(v) formats with the vertical axis of the series. The group label comes from data and
// is escaped.
std::string PointHintText(const TPointHintInput& in, const TUnivSetup& fmt);

// Stepping through the runs of the selected rule.
class TRunsNavigator {
public:
    void SetResult(TRunsResult result) { result_ = std::move(result); Select(-1); }
    const TRunsResult& Result() const { return result_; }
    // rule: 0-based, -1 for none. The run index returns to -1 and the bracket disappears.
    void Select(int rule);
    void Next();
    void Prev();

    int Rule() const { return rule_; }
    int RunIndex() const { return index_; }
    bool NextEnabled() const;
    bool PrevEnabled() const { return rule_ >= 0 && index_ > 0; }
    // The points the series brackets: StartingPoint and EndingPoint, -1 when none.
    int32_t StartingPoint() const;
    int32_t EndingPoint() const;

private:
    const std::vector<TRun>* runs() const { return rule_ >= 0 ? &result_.Runs[rule_] : nullptr; }
    TRunsResult result_;
    int rule_ = -1;
    int index_ = -1;
};

// The "Run Rules Analysis" page: header, title, table of Pass/Fail, a paragraph per violated
// rule, footer.
std::vector<std::string> RunsReportLines(const std::string& variable, const TRunsResult& result);

// The "CP Analysis" page.
std::vector<std::string> CapabilityReportLines(const TCapIndices& ix, const std::string& uslText,
                                               const std::string& lslText, const std::string& variable,
                                               const FormatSettings& fs);

}  // namespace korb
