// Arbitrary doubles and labels through the charts-and-graphs kernel: interval counts and bins,
// box statistics (checked against the rules on the sorted values), outlier classes, label order,
// histogram, XY and observation data with groups, and standardizing. Nothing may escape.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "univariate/uGGraphsCalc.h"

namespace {

// The box's whiskers and quartiles as the rules state them, on the sorted values.
void checkAgainstSorted(std::vector<double> values, const korb::TBoxStats& b) {
    std::sort(values.begin(), values.end());
    const int64_t n = int64_t(values.size());
    auto same = [](double x, double y) { return x == y || (x != x && y != y); };
    int64_t j = std::max<int64_t>(n / 2 - 1, 0);
    while (j < n && values[size_t(j)] < b.UpperOuter) ++j;
    const double high = j > 0 && j < n ? values[size_t(j - 1)] : values[size_t(n - 1)];
    int64_t k = n / 2;
    while (k >= 0 && values[size_t(k)] > b.LowerOuter) --k;
    const double low = k >= 0 && k < n - 1 ? values[size_t(k + 1)] : values[0];
    if (!same(high, b.HighWhisker) || !same(low, b.LowWhisker)) std::abort();
    const double median = n % 2 ? values[size_t(n / 2)] : (values[size_t(n / 2 - 1)] + values[size_t(n / 2)]) / 2;
    if (!same(median, b.Median)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int32_t intervals = int32_t(data[0] % 24) - 2;
    const int32_t groups = 1 + data[1] % 6;
    const bool split = data[2] & 1;
    const uint8_t* p = data + 3;
    const size_t rows = (size - 3) / 17;  // a group byte and two doubles per row
    korb::TZelMatrix m(int32_t(rows), 2), records(int32_t(rows), 1), groupIndex(int32_t(rows), 1);
    std::vector<double> first;
    for (size_t r = 0; r < rows; ++r) {
        double a, b;
        std::memcpy(&a, p + 1, 8);
        std::memcpy(&b, p + 9, 8);
        m.SetValue(int32_t(r), 0, a);
        m.SetValue(int32_t(r), 1, b);
        records.SetValue(int32_t(r), 0, b);  // record numbers of any value
        groupIndex.SetValue(int32_t(r), 0, double(p[0] % (groups + 1)) - (p[0] & 0x80 ? 0.5 : 0));
        first.push_back(a);
        p += 17;
    }
    // Labels from the rest of the bytes: text, numbers and neither.
    std::vector<std::string> labels;
    for (int32_t g = 0; g < groups; ++g)
        labels.push_back(std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, size_t(g) + 1)));
    (void)korb::SortedLabelOrder(labels, true);
    (void)korb::SortedLabelOrder(labels, false);

    for (size_t i = 0; i + 1 < first.size(); ++i) {
        const int32_t e = korb::HistogramIntervalCount(intervals, int64_t(first.size()), groups);
        const int32_t bin = korb::HistogramBin(first[i], first[i + 1], korb::HistogramWidth(first[i + 1], first[i], e), e);
        if (bin < 0 || bin >= e) std::abort();
    }
    std::vector<double> work = first;
    if (const auto box = korb::ComputeBoxStats(work)) {
        std::vector<double> present;
        for (double v : first)
            if (!korb::IsBlankValue(v)) present.push_back(v);
        checkAgainstSorted(present, *box);
        for (double v : first) (void)korb::ClassifyOutlier(v, *box);
    }
    const std::vector<std::string> names{"A", "B"};
    const auto fs = korb::FormatSettings::english();
    (void)korb::BuildHistogramData(m, names, &groupIndex, &labels, intervals, fs);
    (void)korb::BuildBoxPlotData(m, names, &groupIndex, &labels, split, true);
    (void)korb::BuildXYChartData(m, names, split ? "B" : "", records, &groupIndex, &labels, split);
    (void)korb::BuildObservationSeries(m, 2, names, records, &groupIndex, split);
    const korb::TZelMatrix stats = korb::TZelMatrix::ColumnStatistics(m);
    (void)korb::BuildMatrixHistogram(m, stats, 0, "A");
    korb::TZelMatrix copy = m;
    (void)korb::StandardizeColumns(copy);
    (void)korb::LayoutThumbnails(int32_t(rows), intervals * 10, int32_t(first.size()) * 7 - 50);
    return 0;
}
