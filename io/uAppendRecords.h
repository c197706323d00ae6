// Appending and merging one data set into another without Qt: what "Add Data" of the append
// dialog (io/uAppend.h) runs. The source's records are added at the end of the target, or each is
// matched to a target record through a key variable and written into it.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <optional>
#include <string>
#include <vector>

#include "core/StatData.h"

namespace korb {

// Units of the allowed difference, as the dialog lists them.
enum TMatchUnit { muSeconds = 0, muMinutes = 1, muHours = 2, muDays = 3 };

struct TAppendSettings {
    bool Merge = false;
    std::string KeyOrig;  // existing key variable ("RecNo" names the record number)
    std::string KeyNew;   // merged key variable of the source
    bool ExactMatch = false;
    std::string MatchDiff = "1";
    int MatchUnit = muMinutes;
    bool OmitOther = false;   // unmatched source records are dropped
    bool Overwrite = false;   // merge: values already in the target are replaced
    // Per source store column: the existing variable mapped onto it (empty: none), and whether
    // it is brought in at all. Missing entries read as unmapped and ticked.
    std::vector<std::string> MappedTo;
    std::vector<bool> Ticked;
};

// The allowed difference in days: 0 without exact match, else MatchDiff (0 when no number) per
// unit.
double AllowedDifferenceDays(const TAppendSettings& settings);

// The first name among `name`, name_1, name_2, ... that no column of `store` has (without
// regard to case).
std::string FreeColumnName(const TStatDSData& store, const std::string& name);

// Runs the append or merge. The target (a data window's set, open or closed) comes back open
// on the record of the record number it was on, with its sort, filter and hidden columns as
// they were and its controls enabled, whatever fails. Every 64 source records `progress`
// receives the percentage done (the source's record number times 100 divided by its record
// count), then `stop` is asked (and `progress` gets 100 at the end): a stop requested from
// `progress`, or from the events it pumps, leaves after exactly those records. Once requested,
// the run leaves by WorkStopped (platform/rtl/Stop.h), the target restored as after an error;
// the records posted so far stay in it. Errors other than
// one refused value propagate after the target is restored. `written`, when given, counts the
// target records posted (appended or merged into) as they go, so a stopped run still tells how
// many.
void AppendRecords(TStatDataSet& target, TStatDataSet& source, const TAppendSettings& settings,
                   const std::function<void(int percent)>& progress = {}, const std::stop_token& stop = {},
                   int64_t* written = nullptr);

// What the append dialog says when its Cancel stopped the append after `written` records.
std::string AppendStoppedText(int64_t written);

// ---- the merge's search, open for tests ------------------------------------------------------

enum class TMergeKeyKind { Text, Number, Date };

// The target's keys in the order of its index (ascending by key).
struct TMergeTargetKeys {
    int Count = 0;
    TMergeKeyKind Kind = TMergeKeyKind::Text;
    std::function<std::string(int row)> Text;            // the key as text
    std::function<double(int row)> Order;                // the index's sort key (Number, Date)
    std::function<std::optional<int64_t>(int row)> Ms;   // Date: the time in whole ms
};

struct TMergeSourceKey {
    std::string Text;
    std::optional<int64_t> Ms;  // the key read as a time, when it can be
};

struct TMergeRule {
    bool Exact = false;
    int64_t DiffMs = 0;
    // Two date texts can only be equal when the times lie closer than this.
    int64_t TextWindowMs = 86400000;
};

// The first row from `start` on that matches: equal texts, or for a Date key the time rule
// (not later than the target without Exact; within DiffMs either side, bounds included, with
// it). -1 when none. The literal scan, row by row.
int FindMergeMatchLiteral(const TMergeTargetKeys& keys, int start, const TMergeSourceKey& src,
                          const TMergeRule& rule);
// The same row found by halving over the ascending keys.
int FindMergeMatch(const TMergeTargetKeys& keys, int start, const TMergeSourceKey& src,
                   const TMergeRule& rule);

}  // namespace korb
