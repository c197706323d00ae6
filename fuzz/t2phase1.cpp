// Small phase-1 data built from bytes: rows, columns, batches and values chosen by the input,
// among them NaN, infinities, 1e308, constant and collinear columns, one batch per row and
// fewer rows than variables. The chart build, every removal, the automated removal, both batch
// tests and the Q-Q matrix must end with a status text or a refusal, without a crash, a hang or a
// sanitizer report.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "multivariate/uT2Phse1_Model.h"
#include "platform/rtl/Errors.h"

namespace {

// One cell: the low bits of a byte pick a special value, a repeat of the cell to the left, a
// multiple of it, a small whole number, or the next 8 bytes as a double.
double cellFrom(const uint8_t*& p, const uint8_t* end, int32_t row, int32_t col, double left) {
    static const double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(), 1e308, -1e308, 0.0, 5e-324};
    if (p >= end) return std::cos(row * 0.7) * (col + 2) + row % 3;
    const uint8_t b = *p++;
    if (b < 7 * 8) return kSpecial[b % 7];
    if (b < 80) return left;              // constant or duplicate columns
    if (b < 104) return -3.0 * left;      // collinear with the column to the left
    if (b < 200 || end - p < 8) return (b - 150) * 0.25;
    double v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    const int32_t rows = p[0] % 40;
    const int32_t cols = 1 + p[1] % 6;
    const uint8_t flags = p[2];
    const int32_t batches = 1 + p[3] % 12;
    p += 4;
    static const double kAlphas[] = {0.05, 0.001, 0.5, 1e-12};

    korb::TZelMatrix x(rows, cols);
    std::vector<int32_t> records, batchIndex;
    korb::TStringList names, labels;
    for (int32_t c = 0; c < cols; ++c) names.push_back("V" + std::to_string(c));
    for (int32_t b = 0; b < batches; ++b) labels.push_back("B" + std::to_string(b));
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c)
            x.SetValue(r, c, cellFrom(p, end, r, c, c > 0 ? x.GetValue(r, c - 1) : 1.0));
        records.push_back(r + 1);
        // One batch per row when the flag asks for it.
        batchIndex.push_back((flags & 4) ? r % batches : (p < end ? *p++ : r) % batches);
    }

    korb::TT2Phase1Model m;
    m.Alpha = kAlphas[flags & 3];
    if (flags & 8) m.ManualLimit = 3.5;
    const bool batched = flags & 16;
    if (batched) m.BatchField = "Lot";
    m.Prepare(x, records, names, batched ? batchIndex : std::vector<int32_t>{}, batched ? labels : korb::TStringList{}, {});
    m.Build();
    (void)m.ChartStatus();
    if (flags & 32) {
        m.RemoveSelected({0, rows / 2, rows - 1});
        m.RemoveAllSignals();
    }
    m.AutoRemove();
    (void)m.CanSaveBaseline();
    (void)korb::TT2Phase1Model::ManualLimitAlpha(12, rows, cols);

    try {
        (void)korb::BatchMeanTest(x, batchIndex, batches, m.Alpha);
    } catch (const korb::Exception&) {
        // The batch-singularity refusal.
    }
    const korb::TBatchVarianceTest v = korb::BatchVarianceTest(x, batchIndex, batches, m.Alpha);
    (void)korb::BatchVarianceReport(v, labels, korb::FormatSettings());

    if (m.Results) {
        std::vector<double> t2;
        std::vector<int32_t> kept;
        for (int32_t i = 0; i < m.RowCount(); ++i) {
            t2.push_back(m.Results->GetValue(i, korb::t2Value));
            kept.push_back(static_cast<int32_t>(m.Results->GetValue(i, korb::t2RecordNumber)));
        }
        (void)korb::ComputeQQPlot(t2, kept, cols);
    }
    return 0;
}
