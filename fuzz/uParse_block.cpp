// Differential: arbitrary text compiled as an expression and, when it compiles, evaluated over a
// table of random columns (blanks, NaN, huge values, integers, texts, Booleans, dates) both a
// block at a time and record by record. Every record must get the same value and the same
// error; the block may be declined only where the record evaluator raises.
// Input: a flags byte (bit 0 the comma locale, bits 1-7 the record count), eight bytes that
// seed the table, then the expression's text.
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "tests/core/uParse/BlockDiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    korb::FormatSettings fs = korb::FormatSettings::english();
    if (data[0] & 1) fs.decimalSeparator = ',', fs.thousandSeparator = '.';
    const int32_t records = 1 + (data[0] >> 1) * 4;  // up to 509: whole and partial blocks
    const korb::blockdiff::Table table =
        korb::blockdiff::makeTable(records, std::span<const uint8_t>(data + 1, 8));
    const std::string text(reinterpret_cast<const char*>(data + 9), size - 9);

    korb::TExprParse p(fs);
    korb::blockdiff::Host host{table};
    host.install(p);
    p.Parse(text);
    if (p.Error()) return 0;
    std::vector<int32_t> all(size_t(records), 0);
    std::iota(all.begin(), all.end(), 0);
    for (size_t from = 0; from < all.size(); from += korb::kExprBlockSize) {
        const size_t n = std::min(all.size() - from, size_t(korb::kExprBlockSize));
        if (!korb::blockdiff::compare(p, host, std::span(all).subspan(from, n)).empty())
            __builtin_trap();
    }
    return 0;
}
