// Arbitrary bytes read as a Lotus worksheet; the cells read are written into a new sheet and
// read back, and must come back the same. Damage ends reading quietly; only a cell outside the
// sheet raises (the reader's message).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "io/uWks.h"
#include "platform/rtl/Errors.h"

namespace {

struct Cell {
    int row;
    korb::Value value;
    int col;
    bool operator==(const Cell&) const = default;
};

std::vector<Cell> read(std::span<const uint8_t> bytes) {
    std::vector<Cell> cells;
    korb::TLotusWks wks;
    wks.OnCell = [&](int row, const korb::Value& v, int col) { cells.push_back({row, v, col}); };
    try {
        wks.LoadFromBytes(bytes);
    } catch (const korb::Exception&) {
        // a cell outside the sheet: the reader's refusal, with the cells before it
    }
    return cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<Cell> cells = read({data, size});
    // Cells the writer takes: rows 0..32767, columns 0..255, as the reader passes on.
    std::vector<Cell> kept;
    korb::MemoryStream out;
    korb::TLotusWks wks;
    wks.CreateStream(out);
    for (const Cell& c : cells) {
        if (c.row > korb::kWksMaxRow || c.col > korb::kWksMaxCol) continue;
        switch (c.value.kind()) {
            case korb::ValueKind::Integer: wks.WriteInteger(c.row, c.col, int32_t(c.value.asInteger())); break;
            case korb::ValueKind::Float: wks.WriteNumber(c.row, c.col, c.value.asFloat()); break;
            case korb::ValueKind::Date: wks.WriteDate(c.row, c.col, c.value.asDate()); break;
            case korb::ValueKind::String: wks.WriteLabel(c.row, c.col, c.value.asString()); break;
            default: std::abort();  // the reader makes no other kind
        }
        kept.push_back(c);
    }
    wks.CloseFile();
    std::vector<Cell> again = read(out.bytes());
    // NaN payloads compare unequal as doubles: compare those bit for bit.
    if (again.size() != kept.size()) std::abort();
    for (size_t i = 0; i < kept.size(); ++i) {
        const Cell& a = kept[i];
        const Cell& b = again[i];
        if (a.row != b.row || a.col != b.col || a.value.kind() != b.value.kind()) std::abort();
        if (a.value.kind() == korb::ValueKind::String) {
            if (a.value.asString() != b.value.asString()) std::abort();
        } else if (a.value.kind() == korb::ValueKind::Integer) {
            if (a.value.asInteger() != b.value.asInteger()) std::abort();
        } else {
            const double x = a.value.toDouble(), y = b.value.toDouble();
            if (std::memcmp(&x, &y, sizeof x) != 0) std::abort();
        }
    }
    return 0;
}
