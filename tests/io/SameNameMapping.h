// The mapping of an append whose every source column goes onto the target's stored (not
// calculated) column of the same name without regard to case, or becomes a new column when
// there is none: the mapping a test or benchmark hands to AppendRecords when the dialog's own
// choice is not what it is about.
#pragma once

#include <string>
#include <vector>

#include "core/StatData.h"
#include "platform/rtl/SysUtils.h"

namespace korb::test {

inline std::vector<std::string> SameNameMapping(const TStatDataSet& target, const TStatDataSet& source) {
    std::vector<std::string> mapped;
    const TStatDSData* src = source.DataStore();
    const TStatDSData* dst = target.DataStore();
    if (!src) return mapped;
    for (int32_t i = 0; i < src->GetFieldCount(); ++i) {
        std::string name;
        if (dst)
            for (int32_t j = 0; j < dst->GetFieldCount() && name.empty(); ++j) {
                const TStatCol* c = dst->GetColumn(j);
                if (!c->IsCalculated() && SameText(c->Name, src->GetColumn(i)->Name)) name = c->Name;
            }
        mapped.push_back(name);
    }
    return mapped;
}

}  // namespace korb::test
