// Arbitrary samples through the test screens' kernels and reports: the normality test of each
// sample and its report table, and every group comparison test in variables mode, restricted to
// one group value and in groups mode. Values are any finite doubles the data matrices can hold
// (ties, constants, +-1.7e308, 0 to 3000 values); names and group labels carry HTML specials.
// No report may hold a number that is not one ("NAN"); a spread beyond the double range may
// show as "INF".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "univariate/uNormTst_Calc.h"
#include "univariate/uTTest_Calc.h"

namespace {

using namespace korb;

void checkLines(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.find("NAN") != std::string::npos || l.find("nan") != std::string::npos) {
            std::fprintf(stderr, "not a number in a report line: %s\n", l.c_str());
            std::abort();
        }
}

std::string label(const uint8_t*& p, const uint8_t* end) {
    static const char kChars[] = "<>&\"' aB1";
    std::string s;
    const size_t len = p < end ? (*p++ % 4) + 1 : 1;
    for (size_t i = 0; i < len && p < end; ++i) s += kChars[*p++ % (sizeof kChars - 1)];
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t* p = data + 3;
    const uint8_t* end = data + size;
    const int kind = data[0] % 7;
    const size_t variables = 1 + data[1] % 3;
    const size_t groups = data[2] % 4;
    std::vector<std::string> names, values;
    for (size_t v = 0; v < variables; ++v) names.push_back(label(p, end) + std::to_string(v));
    for (size_t g = 0; g < groups; ++g) values.push_back(label(p, end) + std::to_string(g));

    // Per variable, its values per group (group 0 when there are no groups).
    std::vector<std::vector<std::vector<double>>> cells(variables, std::vector<std::vector<double>>(std::max<size_t>(groups, 1)));
    size_t count = 0;
    while (end - p >= 10 && count < 3000) {
        const size_t v = p[0] % variables, g = groups ? p[1] % groups : 0;
        double x;
        std::memcpy(&x, p + 2, 8);
        p += 10;
        if (!std::isfinite(x) || x >= 1.7e307) continue;  // blanks in the data matrices
        cells[v][g].push_back(x);
        ++count;
    }
    const FormatSettings fs = FormatSettings::english();

    std::vector<TNormalityEntry> entries;
    for (size_t v = 0; v < variables; ++v)
        for (size_t g = 0; g < cells[v].size(); ++g) {
            std::vector<TNormalPlotPoint> points;
            const TNormalityResult r = NormalityTest(cells[v][g], &points);
            for (const TNormalPlotPoint& pt : points)
                if (!std::isfinite(pt.X) || !std::isfinite(pt.Y)) std::abort();
            entries.push_back({names[v], r});
        }
    checkLines(NormalityReportLines(entries, fs));

    TGroupTestSource src;
    src.Variable = [&](const std::string& name) {
        std::vector<double> all;
        for (size_t v = 0; v < variables; ++v)
            if (names[v] == name)
                for (const auto& g : cells[v]) all.insert(all.end(), g.begin(), g.end());
        return all;
    };
    src.Groups = [&](const std::string& name, const std::vector<std::string>& ticked) {
        std::vector<std::vector<double>> out(ticked.size());
        for (size_t v = 0; v < variables; ++v)
            if (names[v] == name)
                for (size_t t = 0; t < ticked.size(); ++t)
                    for (size_t g = 0; g < groups; ++g)
                        if (values[g] == ticked[t]) out[t] = cells[v][g];
        return out;
    };
    src.Rows = [&](const std::vector<std::string>& ticked) {
        std::vector<std::vector<double>> out;
        size_t rows = SIZE_MAX;
        for (const auto& n : ticked) out.push_back(src.Variable(n)), rows = std::min(rows, out.back().size());
        for (auto& c : out) c.resize(rows);
        return out;
    };
    // Variables mode, one group value, groups mode.
    std::vector<TGroupTestSelection> selections{{names, {}, ""}};
    if (groups >= 1) selections.push_back({names, {values[0]}, "G&"});
    if (groups >= 2) selections.push_back({names, values, "G&"});
    for (const TGroupTestSelection& sel : selections) checkLines(RunGroupTest(TGroupTestKind(kind), sel, src, fs).Lines);
    return 0;
}
