// The statistics kernel asked to stop: with the stop requested before it starts, and while it runs
// over 100,000 rows of 32 variables; each way it leaves by WorkStopped instead of giving results.
#include "univariate/uExpStat_Calc.h"

#include <gtest/gtest.h>

#include <random>

#include "StopWhileRunning.h"

namespace korb {
namespace {

struct StopCase {
    const char* name;
    bool blanks;   // some rows miss a value (the pairwise sums)
    bool grouped;  // three groups by text
    bool excludeMissing;
};

const StopCase kCases[] = {
    {"complete", false, false, false},
    {"pairwise", true, false, false},
    {"excluding rows with blanks", true, false, true},
    {"grouped", true, true, false},
};

struct Input {
    TZelMatrix data;
    std::vector<std::string> names, groups;
    std::vector<int32_t> types;
};

Input makeInput(const StopCase& c, int32_t rows, int32_t p) {
    std::mt19937_64 rng(3);
    std::normal_distribution<double> z;
    Input in{TZelMatrix(rows, p), {}, {}, std::vector<int32_t>(size_t(p), 6)};
    for (int32_t j = 0; j < p; ++j) in.names.push_back("V" + std::to_string(j + 1));
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t j = 0; j < p; ++j) in.data.SetValue(r, j, 10 + j + z(rng));
        if (c.blanks && r % 7 == 0) in.data.SetValue(r, r % p, kExBlank);
        if (c.grouped) in.groups.push_back(std::string(1, char('a' + r % 3)));
    }
    return in;
}

TExpStats run(const StopCase& c, const Input& in, std::stop_token stop) {
    return ComputeExpStats(in.data, in.names, in.types, c.grouped ? "G" : "", in.groups, c.excludeMissing, stop);
}

TEST(ExpStatsStop, LeavesWhenStoppedBeforeItStarts) {
    for (const StopCase& c : kCases) {
        const Input in = makeInput(c, 5000, 6);
        EXPECT_THROW(run(c, in, test::StoppedToken()), WorkStopped) << c.name;
        EXPECT_EQ(run(c, in, {}).Groups.front().Count(1, 1) > 0, true) << c.name;
    }
}

TEST(ExpStatsStop, LeavesWhenStoppedWhileItRuns) {
    for (const StopCase& c : kCases) {
        const Input in = makeInput(c, 100000, 32);
        const test::StopWhileRunningOutcome o = test::StopWhileRunning([&](std::stop_token stop) { run(c, in, stop); });
        EXPECT_TRUE(o.stopped) << c.name;
        EXPECT_FALSE(o.finished) << c.name;
        EXPECT_GE(o.checks, 2) << c.name << ": the run asks to stop while it works";
        std::printf("%s: %lld stop points, stopped at %lld\n", c.name, (long long)o.checks, (long long)o.askedAt);
    }
}

}  // namespace
}  // namespace korb
