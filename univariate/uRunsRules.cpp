#include "univariate/uRunsRules.h"

#include <cmath>

namespace korb {

const std::array<const char*, kRunsRuleCount> kRunsRuleCaptions{
    "9 points in a row in Zone C or beyond (on one side of central line)",
    "6 points in a row steadily increasing or decreasing",
    "14 points in a row alternating up and down",
    "2 out of 3 points in a row in Zone A or beyond",
    "4 out of 5 points in a row in Zone B or beyond",
    "15 points in a row in Zone C (above and below the center line)",
    "8 points in a row beyond Zone C, on either side of the center line",
};

const char* const kRunsReportIntro =
    "<P>Runs Rules are used to detect systematic changes in \r\na process. The table below "
    "summarizes the findings from the Runs Tests. \r\nIf the pass is noted next to the rule, then "
    "the current data has not \r\nviolated that rule.</P>";

const std::array<const char*, kRunsRuleCount> kRunsRuleParagraphs{
    "<P>Since 9 points in a row fall on one side of the \r\ncenterline of the process, the process "
    "may be shifting in that \r\ndirection. Note: This rule assumes that the distribution is "
    "symmetrical.</P>",
    "<P>Since 6 points in a row are increasing or decreasing, \r\nthe process may be shifting in "
    "that direction.  This could be an \r\nindication of a process decay.</P>",
    "<P>Since 14 points in a row are alternating up and \r\ndown, the process may be "
    "systematically alternating.  Possible sources \r\nare two different instruments or product "
    "coming from two different lines.</P>",
    "<P>Since 2 out of 3 points in a row are in or beyond \r\nZone A, then the process may be "
    "going out of control.  It is recommended \r\nthat increased monitoring be started to verify "
    "that process is not \r\ndrifting out of control.</P>",
    "<P>Since 4 out of 5 points in a row are in or beyond \r\nZone B, then the process may be "
    "going out of control.  It is recommended \r\nthat increased monitoring be started to verify "
    "that process is not \r\ndrifting out of control.</P>",
    "<P>Since 15 points in a row occur completely in Zone \r\nC, it is likely that the process "
    "variability has been reduced.  This \r\nis an indicator that new control limits may need to "
    "be established.</P>",
    "<P>Since 8 points in a row are located in Zone B or \r\nbeyond on either side of the chart, "
    "then two separate sources of \r\nvariation may be present in the process.</P>",
};

int TRunsResult::FirstViolated() const {
    for (int r = 0; r < kRunsRuleCount; ++r)
        if (Violated(r)) return r;
    return -1;
}

std::vector<TRunsPoint> RunsPointsFromTable(const TSubgroupStats& stats) {
    std::vector<TRunsPoint> points;
    points.reserve(static_cast<size_t>(stats.Count()));
    for (int32_t i = 0; i < stats.Count(); ++i)
        if (stats.Get(i, sgcCount) > 0) points.push_back({stats.Get(i, sgcMean), stats.Get(i, sgcSigma)});
    return points;
}

namespace {

enum class Side { None, Up, Down };

// The direction of a comparison; equal (or unordered) is None.
Side sideOf(double a, double b) {
    if (a > b) return Side::Up;
    if (a < b) return Side::Down;
    return Side::None;
}

// Points one after another on one side of the centre within the window [i, i + len): a point
// on the centre is skipped, a point on the other side ends the walk.
int oneSidedCount(std::span<const TRunsPoint> p, int64_t i, int64_t len, double centre) {
    Side seen = Side::None;
    int count = 0;
    for (int64_t k = i; k < i + len; ++k) {
        const Side s = sideOf(p[k].X, centre);
        if (s == Side::None) continue;
        if (seen != Side::None && s != seen) break;
        seen = s;
        ++count;
    }
    return count;
}

// Steps from k - 1 to k in one direction for k = i .. i + steps - 1; equal steps are skipped.
int steadyCount(std::span<const TRunsPoint> p, int64_t i, int64_t steps) {
    Side seen = Side::None;
    int count = 0;
    for (int64_t k = i; k < i + steps; ++k) {
        const Side s = sideOf(p[k].X, p[k - 1].X);
        if (s == Side::None) continue;
        if (seen != Side::None && s != seen) break;
        seen = s;
        ++count;
    }
    return count;
}

// Steps that alternate in direction; an equal step is skipped and leaves the last direction.
int alternatingCount(std::span<const TRunsPoint> p, int64_t first, int64_t steps) {
    Side last = Side::None;
    int count = 0;
    for (int64_t k = first; k < first + steps; ++k) {
        const Side s = sideOf(p[k].X, p[k - 1].X);
        if (s == Side::None) continue;
        if (s == last) break;
        last = s;
        ++count;
    }
    return count;
}

// Zone tests: a point without a positive sigma lies in no zone.
bool beyond(const TRunsPoint& pt, double centre, double sigmas) {
    return pt.Sigma > 0 && std::fabs(pt.X - centre) > sigmas * pt.Sigma;
}
bool insideZoneC(const TRunsPoint& pt, double centre) {
    return pt.Sigma > 0 && std::fabs(pt.X - centre) < pt.Sigma;
}

// Windows of `len` points that hold at least `need` points passing `test`, counted with a
// sliding sum so every rule is one pass.
template <class Test>
void windowRule(std::span<const TRunsPoint> p, int64_t len, int need, Test test, std::vector<TRun>& out) {
    const int64_t n = static_cast<int64_t>(p.size());
    if (n < len) return;
    int inside = 0;
    for (int64_t k = 0; k < len - 1; ++k) inside += test(p[k]) ? 1 : 0;
    for (int64_t s = 0; s + len <= n; ++s) {
        inside += test(p[s + len - 1]) ? 1 : 0;
        if (inside >= need) out.push_back({static_cast<int32_t>(s), static_cast<int32_t>(s + len - 1)});
        inside -= test(p[s]) ? 1 : 0;
    }
}

}  // namespace

TRunsResult ComputeRunsRules(std::span<const TRunsPoint> p, double centre) {
    TRunsResult r;
    const int64_t n = static_cast<int64_t>(p.size());
    auto add = [](std::vector<TRun>& runs, int64_t first, int64_t last) {
        runs.push_back({static_cast<int32_t>(first), static_cast<int32_t>(last)});
    };
    // Rule 1: nine on one side of the centre within a window of ten.
    for (int64_t i = 0; i + 10 <= n; ++i)
        if (oneSidedCount(p, i, 10, centre) >= 9) add(r.Runs[0], i, i + 8);
    // Rule 2: six steady steps among the seven from i - 1 to i + 6.
    for (int64_t i = 1; i + 7 <= n; ++i)
        if (steadyCount(p, i, 7) >= 6) add(r.Runs[1], i - 1, i + 5);
    // Rule 3: thirteen alternating steps over fourteen points.
    for (int64_t j = 0; j + 14 <= n; ++j)
        if (alternatingCount(p, j + 1, 13) == 13) add(r.Runs[2], j, j + 13);
    windowRule(p, 3, 2, [&](const TRunsPoint& q) { return beyond(q, centre, 2); }, r.Runs[3]);
    windowRule(p, 5, 4, [&](const TRunsPoint& q) { return beyond(q, centre, 1); }, r.Runs[4]);
    windowRule(p, 15, 15, [&](const TRunsPoint& q) { return insideZoneC(q, centre); }, r.Runs[5]);
    windowRule(p, 8, 8, [&](const TRunsPoint& q) { return beyond(q, centre, 1); }, r.Runs[6]);
    return r;
}

}  // namespace korb
