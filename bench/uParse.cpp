// Expression evaluation over records (filters, calculated fields) and compiling.
//   bench_uParse --benchmark_min_time=1
// Figures to reach on one core, a block of records at a time: a two-comparison filter over two
// Float columns >= 200 M records/s (parenthesised: AND binds tighter than the comparisons, so
// X > 0.5 AND Y < 2 is a type error); IF(X > 0.5, X * Y + LN(Z), 0) >= 50 M records/s. The
// _RecordByRecord and _ByName variants time the record evaluator, the reference the block
// evaluator must equal. A 200-character expression compiles in under 20 us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/uParse.h"
#include "core/uParse_Block.h"
#include "platform/rtl/ExtendedLn.h"

namespace {

using korb::TExprParse;
using korb::TExprType;
using korb::Value;

constexpr size_t kRecords = 100'000;

// Three Float columns with a current record, as the column store offers them: names resolved to
// slots at compile time, one indexed read per variable and record.
struct Columns {
    std::vector<std::vector<double>> cells;
    size_t current = 0;

    Columns() : cells(3, std::vector<double>(kRecords)) {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> u(0.0, 3.0);
        for (auto& column : cells) {
            for (double& c : column) c = u(rng);
        }
    }
    static int slotOf(const std::string& name) {
        return name == "X" ? 0 : name == "Y" ? 1 : name == "Z" ? 2 : -1;
    }
    void install(TExprParse& p, bool fastPath) {
        p.OnGetVariableType = [](TExprParse&, const std::string& name, TExprType& type, bool& known) {
            known = slotOf(name) >= 0;
            type = TExprType::Number;
        };
        p.OnGetVariableValue = [this](TExprParse&, const std::string& name, Value& v) {
            v = cells[slotOf(name)][current];
        };
        if (!fastPath) return;
        p.OnResolveVariable = [](const std::string& name) { return slotOf(name); };
        p.OnGetVariableSlot = [this](int slot, Value& v) {
            v = cells[slot][current];
            return true;
        };
    }
};

// Record by record: the host makes each record current, then Evaluate.
void evaluateEach(benchmark::State& state, const char* text, bool fastPath) {
    Columns columns;
    TExprParse p;
    columns.install(p, fastPath);
    p.Parse(text);
    if (p.Error()) {
        state.SkipWithError(p.ErrorMessage().c_str());
        return;
    }
    Value v;
    size_t blanks = 0;
    for (auto _ : state) {
        for (size_t r = 0; r < kRecords; ++r) {
            columns.current = r;
            p.Evaluate(v);
            blanks += v.isBlank();
        }
    }
    benchmark::DoNotOptimize(blanks);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRecords));
}

// A block of records at a time, as filters and calculated columns run over a table: the host
// hands each variable over as a column of reals, and each result is taken out as a value.
void evaluateBlocks(benchmark::State& state, const char* text) {
    Columns columns;
    TExprParse p;
    columns.install(p, true);
    p.Parse(text);
    if (p.Error()) {
        state.SkipWithError(p.ErrorMessage().c_str());
        return;
    }
    korb::TExprBlockEvaluator block(p);
    block.OnGetVariableBlock = [&](int slot, std::span<const int32_t> records,
                                   korb::TExprBlockColumn& column) {
        column.form = korb::TExprBlockColumn::Form::Float;
        const double* cells = columns.cells[size_t(slot)].data();
        for (size_t i = 0; i < records.size(); ++i) {
            column.numbers[i] = cells[records[i]];
            column.blanks[i] = 0;
        }
        return true;
    };
    std::vector<int32_t> records(kRecords);
    for (size_t r = 0; r < kRecords; ++r) records[r] = int32_t(r);
    size_t blanks = 0;
    for (auto _ : state) {
        for (size_t r = 0; r < kRecords; r += korb::kExprBlockSize) {
            const size_t n = std::min<size_t>(korb::kExprBlockSize, kRecords - r);
            if (!block.Evaluate(std::span<const int32_t>(records.data() + r, n))) {
                state.SkipWithError("block declined");
                return;
            }
            for (int32_t i = 0; i < block.Count(); ++i) blanks += block.TakeValue(i).isBlank();
        }
    }
    benchmark::DoNotOptimize(blanks);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRecords));
}

void BM_Filter_TwoFloatColumns(benchmark::State& state) {
    evaluateBlocks(state, "(X > 0.5) AND (Y < 2)");
}
void BM_Filter_TwoFloatColumns_RecordByRecord(benchmark::State& state) {
    evaluateEach(state, "(X > 0.5) AND (Y < 2)", true);
}
void BM_Filter_TwoFloatColumns_ByName(benchmark::State& state) {
    evaluateEach(state, "(X > 0.5) AND (Y < 2)", false);
}
void BM_Calculated_IfLn(benchmark::State& state) {
    evaluateBlocks(state, "IF(X > 0.5, X * Y + LN(Z), 0)");
}
void BM_Calculated_IfLn_RecordByRecord(benchmark::State& state) {
    evaluateEach(state, "IF(X > 0.5, X * Y + LN(Z), 0)", true);
}
// LN over a column of reals, as a block of LN(Z) computes it, against the extended-precision
// log record by record: the same doubles.
void lnOfColumn(benchmark::State& state, bool fast) {
    const Columns columns;
    const std::vector<double>& z = columns.cells[2];
    std::vector<double> out(z.size());
    for (auto _ : state) {
        if (fast) {
            korb::ExtendedLnArray(z.data(), out.data(), int32_t(z.size()));
        } else {
            for (size_t i = 0; i < z.size(); ++i)
                out[i] = static_cast<double>(std::log(static_cast<long double>(z[i])));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(z.size()));
}
void BM_Ln_Extended(benchmark::State& state) { lnOfColumn(state, true); }
void BM_Ln_LongDouble(benchmark::State& state) { lnOfColumn(state, false); }
BENCHMARK(BM_Ln_Extended);
BENCHMARK(BM_Ln_LongDouble);

BENCHMARK(BM_Filter_TwoFloatColumns);
BENCHMARK(BM_Filter_TwoFloatColumns_RecordByRecord);
BENCHMARK(BM_Filter_TwoFloatColumns_ByName);
BENCHMARK(BM_Calculated_IfLn);
BENCHMARK(BM_Calculated_IfLn_RecordByRecord);

void BM_Parse_200Chars(benchmark::State& state) {
    const std::string text =
        "IF((X > 0.5) AND (Y < 2.25) OR NOT (Z >= 1), ROUND(X * 100) / 100 + SQRT(ABS(Y - Z)), "
        "LN(Z + 1) * EXP(0 - X) - (X DIV 2) + (Y MOD 3)) + SQR(X - Y) + ATAN(Z) * COS(X) - "
        "SIN(Y) ^ 2 + TRUNC(Z * 10) * 1.5";
    Columns columns;
    TExprParse p;
    columns.install(p, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.Parse(text));
    }
    if (p.Error()) state.SkipWithError(p.ErrorMessage().c_str());
    state.SetLabel(std::to_string(text.size()) + " characters");
}
BENCHMARK(BM_Parse_200Chars);

// The process's peak resident bytes since the last reset (the kernel's high-water mark).
void resetPeakResident() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}
double peakResidentMB() {
    double kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %lf", &kb) == 1) break;
        std::fclose(f);
    }
    return kb / 1024;
}

// A long expression of one-character tokens (1+1+1...), the most tokens a character: the time to
// compile it and the peak memory it takes, in bytes a character of text. The argument is its
// length: the longest text compiled, and 10 MB (refused at once).
void BM_Parse_Long(benchmark::State& state) {
    std::string text = "1";
    while (text.size() + 2 <= size_t(state.range(0))) text += "+1";
    Columns columns;
    double perCharacter = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakResident();
        const double base = peakResidentMB();
        state.ResumeTiming();
        {
            TExprParse p;
            columns.install(p, true);
            p.Parse(text);
            state.counters["error_code"] = p.ErrorCode();
        }
        state.PauseTiming();
        perCharacter = (peakResidentMB() - base) * 1048576.0 / double(text.size());
        state.ResumeTiming();
    }
    state.counters["peak_bytes_per_char"] = perCharacter;
}
BENCHMARK(BM_Parse_Long)->Arg(TExprParse::kMaxExpressionLength)->Arg(10 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
