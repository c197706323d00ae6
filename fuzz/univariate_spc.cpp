// Arbitrary values through the univariate chart kernel: subgroup statistics (fixed size and by
// group), every chart type and the runs rules, with blanks, NaN, infinities, +-1.7e308,
// constants, any subgroup size and history. Only the kernel's own refusals may escape.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/rtl/Errors.h"
#include "univariate/uRunsRules.h"
#include "univariate/uUnivGrpCalc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int32_t m = data[0] % 40;
    const int32_t history = static_cast<int32_t>(data[1] % 16) - 3;
    const int32_t groups = 1 + data[2] % 9;
    const bool useRange = data[3] & 1;
    const uint8_t* p = data + 4;
    const size_t count = (size - 4) / 9;  // a group byte and a double per value
    std::vector<double> values(count);
    std::vector<int32_t> group(count);
    for (size_t i = 0; i < count; ++i) {
        group[i] = static_cast<int32_t>(p[0] % (groups + 1)) - 1;  // -1: no group
        std::memcpy(&values[i], p + 1, 8);
        p += 9;
    }
    korb::TUnivSetup setup;
    setup.Variable = "V";
    setup.SubgroupSize = m;
    setup.History = history;
    try {
        const korb::TSubgroupStats fixed = korb::ComputeSubgroupStatsFixed(values, m, history);
        korb::BuildShewhartChart(fixed, useRange, nullptr, setup);
        const auto points = korb::RunsPointsFromTable(fixed);
        (void)korb::ComputeRunsRules(points, 0.0);
        korb::BuildShewhartChart(korb::ComputeSubgroupStats(values, group, groups, history), useRange, nullptr, setup);
        korb::TSubgroupStats t;
        korb::BuildIndividualsChart(values, setup, t);
    } catch (const korb::ENotEnoughObservations&) {
    }
    for (auto build : {&korb::BuildMAMRChart, &korb::BuildEWMAChart, &korb::BuildCUMSUMChart}) {
        try {
            build(values, setup);
        } catch (const korb::ENotEnoughObservations&) {
        } catch (const korb::EInvalidIndex&) {  // a moving-average window outside the factor table
        }
    }
    return 0;
}
