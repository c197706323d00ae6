// The store as a block host of the expression language (not part of the interface): filters
// and calculated columns evaluated a block of records at a time, with the same values, the
// same current record afterwards and the same exceptions as evaluating record by record.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "core/StatData.h"
#include "core/uParse_Block.h"

namespace korb {

struct TStatDSData::BlockHost {
    TStatDSData& store;
    TExprBlockEvaluator evaluator;

    // Stored columns are handed over a block at a time; RECNO, calculated columns, LAG, LAGS
    // and ISBLANK go through the store's events with the record made current.
    BlockHost(TStatDSData& store, TExprParse& parser);

    // The index's filter, made and compiled at its first use; null when it does not compile.
    static TExprParse* compiledFilter(TStatDataIndex& index);
    // The records the index shows, in entry order, as RecordPasses takes them one at a time.
    // A filter's evaluation tells `progress` the fraction of the records done after each block.
    static void passingRecords(TStatDataIndex& index, std::vector<int32_t>& out,
                               const std::function<void(double)>& progress = {});
    // evaluateCalc at each position, in order, into out. With catchErrors an exception gives
    // that record a blank value (as GetCellValue does); without, it passes on.
    static void calculatedValues(TStatDSData& store, TStatCol& col,
                                 std::span<const int32_t> positions, Value* out,
                                 bool catchErrors);

private:
    bool readColumn(int slot, std::span<const int32_t> records, TExprBlockColumn& column);
};

}  // namespace korb
