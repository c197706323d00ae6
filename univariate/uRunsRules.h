// The seven runs rules of the univariate SPC screen, without Qt: tests of the plotted points of an
// X-bar or individuals chart for patterns that a process in control rarely shows, the run lists
// the screen steps through, and the texts of the rule list and of the pass/fail report.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "univariate/uUnivGrpCalc.h"

namespace korb {

inline constexpr int kRunsRuleCount = 7;

// One violating run: first and last point index (0-based, among the plotted points).
struct TRun {
    int32_t First = 0, Last = 0;
    bool operator==(const TRun&) const = default;
};

// The runs of each rule (index 0 is rule 1), in the order found.
struct TRunsResult {
    std::array<std::vector<TRun>, kRunsRuleCount> Runs;
    bool Violated(int rule) const { return !Runs[rule].empty(); }
    // The first rule with runs, -1 when every rule passes.
    int FirstViolated() const;
};

// One plotted point: its value and the sigma of its zones (0: the point has no zones).
struct TRunsPoint {
    double X = 0, Sigma = 0;
};

// The points the chart plots from a subgroup table: rows without values take no part, so point
// indices match the series' value indices and a run's bracket lands on the points it names.
std::vector<TRunsPoint> RunsPointsFromTable(const TSubgroupStats& stats);

// Runs of all seven rules against the centre line `centre`. A point whose sigma is not above 0
// lies in no zone: rules 4 to 7 never count it.
TRunsResult ComputeRunsRules(std::span<const TRunsPoint> points, double centre);

// Item captions of the rule list, rule 1 first.
extern const std::array<const char*, kRunsRuleCount> kRunsRuleCaptions;
// The report's opening paragraph and one explanatory paragraph per violated rule.
extern const char* const kRunsReportIntro;
extern const std::array<const char*, kRunsRuleCount> kRunsRuleParagraphs;

}  // namespace korb
