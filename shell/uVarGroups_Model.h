// The rules of the watch list and the variable groups without widgets: the watch-list moves,
// group-name checks, adding members, the group chosen for a selection and the group made from a
// selection. The dialogs (uWatchList.h, uVarGroups.h, uVarGroupSelect.h) call these.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/uKorbDoc.h"

namespace korb {

inline constexpr const char* kClearListQuestion = "Are you sure you want to clear the list?";
inline constexpr const char* kInvalidGroupName = "Invalid Group Name or Group Name already exists";

// ---- the watch list (an ordered list of field names)
// Appends `name` unless it is there already; true when appended.
bool WatchListAdd(std::vector<std::string>& list, const std::string& name);
// Exchanges entry `index` with its neighbour above / below; the new index of the entry, or
// `index` unchanged at the top / bottom or out of range.
int WatchListMoveUp(std::vector<std::string>& list, int index);
int WatchListMoveDown(std::vector<std::string>& list, int index);

// ---- groups
// The trimmed name when it is not empty and no group has it (without regard to case; a group's
// own name counts as taken), else nothing.
std::optional<std::string> CheckGroupName(const std::vector<TVariableGroup>& groups,
                                          const std::string& name);
// Adds `name` to the group unless it is a member already; true when added.
bool AddToGroup(TVariableGroup& group, const std::string& name);
// The members of `group` that are among `allowed` (without regard to case), in group order.
std::vector<std::string> AllowedMembers(const TVariableGroup& group,
                                        const std::vector<std::string>& allowed);
// "Create Variable Group": adds a group of `members` under the trimmed `name` when that is not
// empty and not a group yet; an existing name is left as it is. True when a group was added.
bool CreateVariableGroup(std::vector<TVariableGroup>& groups, const std::string& name,
                         const std::vector<std::string>& members);

// ---- the filter history (latest first, at most 10 texts)
inline constexpr size_t kFilterHistoryLimit = 10;
// Puts a non-empty `text` that the history does not hold yet at the top and drops the oldest
// texts beyond the limit; a text already held stays where it is.
void AddToFilterHistory(std::vector<std::string>& history, const std::string& text);

}  // namespace korb
