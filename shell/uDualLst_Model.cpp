#include "shell/uDualLst_Model.h"

#include <algorithm>
#include <unordered_map>

#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

TDualItems itemsOf(const std::vector<std::string>& names) {
    TDualItems items;
    items.reserve(names.size());
    for (const std::string& name : names) items.push_back({name, nullptr, false});
    return items;
}

bool isMember(const std::vector<std::string>& members, const std::string& name) {
    return std::any_of(members.begin(), members.end(),
                       [&](const std::string& m) { return SameText(m, name); });
}

}  // namespace

void TDualListModel::SetSource(const std::vector<std::string>& names) { Src = itemsOf(names); }
void TDualListModel::SetDest(const std::vector<std::string>& names) { Dst = itemsOf(names); }

std::vector<std::string> TDualListModel::Names(const TDualItems& items) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const TDualItem& item : items) names.push_back(item.Name);
    return names;
}

void TDualListModel::SortByFieldOrder(TDualItems& items) const {
    if (FieldOrder.empty()) return;
    // The first position of each name wins, as a search from the start would find it.
    std::unordered_map<std::string, int> position;
    position.reserve(FieldOrder.size());
    for (int i = 0; i < int(FieldOrder.size()); ++i) position.emplace(UpperCase(FieldOrder[i]), i);
    std::vector<std::pair<int, TDualItem>> keyed;
    keyed.reserve(items.size());
    for (TDualItem& item : items) {
        const auto it = position.find(UpperCase(item.Name));
        keyed.emplace_back(it == position.end() ? -1 : it->second, std::move(item));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) items[i] = std::move(keyed[i].second);
}

void TDualListModel::MoveSelected(TDualItems& box, TDualItems& target) {
    TDualItems kept;
    kept.reserve(box.size());
    for (TDualItem& item : box) {
        if (item.Selected) {
            target.push_back(std::move(item));
            target.back().Selected = false;
        } else {
            kept.push_back(std::move(item));
        }
    }
    box = std::move(kept);
}

int TDualListModel::GetFirstSelection(const TDualItems& items) {
    for (int i = 0; i < int(items.size()); ++i)
        if (items[i].Selected) return i;
    return -1;
}

int TDualListModel::SetItem(TDualItems& items, int index) {
    for (TDualItem& item : items) item.Selected = false;
    if (items.empty()) return -1;
    index = std::clamp(index, 0, int(items.size()) - 1);
    items[index].Selected = true;
    return index;
}

void TDualListModel::moveAcross(TDualItems& from, TDualItems& to) {
    const int remembered = GetFirstSelection(from);
    for (TDualItem& item : to) item.Selected = false;
    MoveSelected(from, to);
    SortByFieldOrder(to);
    SetItem(from, remembered);
}

void TDualListModel::moveAll(TDualItems& from, TDualItems& to) {
    for (TDualItem& item : to) item.Selected = false;
    for (TDualItem& item : from) {
        item.Selected = false;
        to.push_back(std::move(item));
    }
    from.clear();
    SortByFieldOrder(to);
    SetItem(from, 0);
}

void TDualListModel::Include() { moveAcross(Src, Dst); }
void TDualListModel::Exclude() { moveAcross(Dst, Src); }
void TDualListModel::IncludeAll() { moveAll(Src, Dst); }
void TDualListModel::ExcludeAll() { moveAll(Dst, Src); }

void TDualListModel::moveMembers(const std::vector<std::string>& members, int remembered) {
    for (TDualItem& item : Src) item.Selected = isMember(members, item.Name);
    for (TDualItem& item : Dst) item.Selected = false;
    MoveSelected(Src, Dst);
    SortByFieldOrder(Dst);
    if (remembered >= 0 && remembered < int(Src.size())) SetItem(Src, remembered);
}

void TDualListModel::SelectByGroup(const std::vector<std::string>& members) {
    moveMembers(members, GetFirstSelection(Src));
}

void TDualListModel::IncludeGroupOnly(const std::vector<std::string>& members) {
    const int remembered = GetFirstSelection(Src);
    for (TDualItem& item : Src) item.Selected = false;
    for (TDualItem& item : Dst) item.Selected = !isMember(members, item.Name);
    MoveSelected(Dst, Src);
    moveMembers(members, remembered);
}

std::vector<std::string> TDualListModel::AllNames() const {
    std::vector<std::string> names = Names(Src);
    for (const TDualItem& item : Dst) names.push_back(item.Name);
    return names;
}

}  // namespace korb
