// Values of calculated columns kept for the rest of one outermost evaluation (not part of the
// interface). A column named twice in one record, or a chain of columns each naming the one
// below more than once, is then evaluated once a record instead of once per reference.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/StatData.h"

namespace korb {

// An open-addressing table by column and record position, emptied when another outermost
// evaluation begins. Each value carries how deep its evaluation went (TExprNesting::Probe).
struct TStatDSData::KeptValues {
    // Texts kept in all: longer ones are evaluated again where they are named again.
    static constexpr size_t kTextBytes = size_t(16) << 20;

    struct Slot {
        const TStatCol* col = nullptr;  // none: empty
        int32_t position = 0;
        int32_t reach = 0;
        Value value;
    };

    uint64_t outermost = 0;  // the outermost evaluation the values belong to
    size_t textBytes = 0;
    std::vector<Slot> slots;      // a power of two of them, at most half full
    std::vector<uint32_t> used;   // the filled slots, to empty them again

    // Makes the table that of the outermost evaluation `id`.
    void begin(uint64_t id) {
        if (id == outermost) return;
        clear();
        outermost = id;
    }
    void clear() {
        for (uint32_t i : used) slots[i] = Slot();
        used.clear();
        textBytes = 0;
        outermost = 0;
    }
    const Slot* find(const TStatCol* col, int32_t position) const {
        if (slots.empty()) return nullptr;
        for (size_t i = home(col, position);; i = (i + 1) & (slots.size() - 1)) {
            const Slot& s = slots[i];
            if (!s.col) return nullptr;
            if (s.col == col && s.position == position) return &s;
        }
    }
    void keep(const TStatCol* col, int32_t position, int reach, const Value& value) {
        if (value.kind() == ValueKind::String) {
            if (textBytes + value.asString().size() > kTextBytes) return;
            textBytes += value.asString().size();
        }
        if ((used.size() + 1) * 2 > slots.size()) grow();
        const size_t i = freeSlot(col, position);
        if (slots[i].col) return;  // kept already
        slots[i] = Slot{col, position, reach, value};
        used.push_back(uint32_t(i));
    }

private:
    size_t home(const TStatCol* col, int32_t position) const {
        uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(col)) * 0x9E3779B97F4A7C15ull;
        h ^= uint64_t(uint32_t(position)) * 0xC2B2AE3D27D4EB4Full;
        return size_t(h ^ (h >> 31)) & (slots.size() - 1);
    }
    // The slot holding (col, position), or the empty one where it goes.
    size_t freeSlot(const TStatCol* col, int32_t position) const {
        size_t i = home(col, position);
        while (slots[i].col && !(slots[i].col == col && slots[i].position == position))
            i = (i + 1) & (slots.size() - 1);
        return i;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots);
        slots.assign(std::max<size_t>(64, old.size() * 2), Slot());
        used.clear();
        for (Slot& s : old) {
            if (!s.col) continue;
            const size_t i = freeSlot(s.col, s.position);
            slots[i] = std::move(s);
            used.push_back(uint32_t(i));
        }
    }
};

}  // namespace korb
