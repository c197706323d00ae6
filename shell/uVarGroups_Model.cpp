#include "shell/uVarGroups_Model.h"

#include <algorithm>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace korb {

bool WatchListAdd(std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) != list.end()) return false;
    list.push_back(name);
    return true;
}

int WatchListMoveUp(std::vector<std::string>& list, int index) {
    if (index <= 0 || index >= int(list.size())) return index;
    std::swap(list[index], list[index - 1]);
    return index - 1;
}

int WatchListMoveDown(std::vector<std::string>& list, int index) {
    if (index < 0 || index + 1 >= int(list.size())) return index;
    std::swap(list[index], list[index + 1]);
    return index + 1;
}

std::optional<std::string> CheckGroupName(const std::vector<TVariableGroup>& groups,
                                          const std::string& name) {
    std::string trimmed = Trim(name);
    if (trimmed.empty()) return std::nullopt;
    for (const TVariableGroup& group : groups)
        if (SameText(group.Name, trimmed)) return std::nullopt;
    return trimmed;
}

bool AddToGroup(TVariableGroup& group, const std::string& name) {
    return WatchListAdd(group.Members, name);
}

std::vector<std::string> AllowedMembers(const TVariableGroup& group,
                                        const std::vector<std::string>& allowed) {
    std::vector<std::string> result;
    for (const std::string& member : group.Members)
        if (std::any_of(allowed.begin(), allowed.end(),
                        [&](const std::string& a) { return SameText(a, member); }))
            result.push_back(member);
    return result;
}

bool CreateVariableGroup(std::vector<TVariableGroup>& groups, const std::string& name,
                         const std::vector<std::string>& members) {
    const std::optional<std::string> checked = CheckGroupName(groups, name);
    if (!checked) return false;
    groups.push_back({*checked, members});
    return true;
}

void AddToFilterHistory(std::vector<std::string>& history, const std::string& text) {
    if (!text.empty() && std::find(history.begin(), history.end(), text) == history.end())
        history.insert(history.begin(), text);
    if (history.size() > kFilterHistoryLimit) history.resize(kFilterHistoryLimit);
}

}  // namespace korb
