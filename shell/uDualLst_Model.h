// The two-list variable selection without widgets: the unselected and selected lists with their
// selection marks, the moves between them, the ordering by field order and the group moves.
// TdlgDualList (uDualLst.h) shows this model and forwards its buttons, double clicks and drops.
#pragma once

#include <string>
#include <vector>

namespace korb {

// One list entry; the object travels with the entry when it moves.
struct TDualItem {
    std::string Name;
    void* Object = nullptr;
    bool Selected = false;
};
using TDualItems = std::vector<TDualItem>;

class TDualListModel {
public:
    TDualItems Src;  // "Unselected List:"
    TDualItems Dst;  // "Selected List:"
    // The order both lists keep; empty, the lists keep the order the moves give them.
    std::vector<std::string> FieldOrder;

    void SetSource(const std::vector<std::string>& names);
    void SetDest(const std::vector<std::string>& names);
    static std::vector<std::string> Names(const TDualItems& items);

    // Sorts by the position in FieldOrder (names compared without regard to case); a name not in
    // FieldOrder counts as position -1 and goes first. Nothing happens while FieldOrder is empty.
    void SortByFieldOrder(TDualItems& items) const;
    // Moves the selected entries of `box` to the end of `target`, in their order in `box`.
    static void MoveSelected(TDualItems& box, TDualItems& target);
    // The first selected index, -1 without a selection.
    static int GetFirstSelection(const TDualItems& items);
    // Selects exactly the entry at `index`, clamped into the list (nothing in an empty list).
    // Returns the index selected, -1 for an empty list.
    static int SetItem(TDualItems& items, int index);

    // Include / Exclude: the selection moves across, the receiving list is ordered and the entry
    // at the old first selected index is selected in the giving list.
    void Include();
    void Exclude();
    // Select all / Unselect all.
    void IncludeAll();
    void ExcludeAll();

    // "Select Variables by Group": each member of the group found in Src moves to Dst.
    void SelectByGroup(const std::vector<std::string>& members);
    // "Include Group Only": first every Dst entry outside the group goes back to Src (unsorted),
    // then as SelectByGroup.
    void IncludeGroupOnly(const std::vector<std::string>& members);
    // Every name of both lists, the candidates a group may be taken from.
    std::vector<std::string> AllNames() const;

    bool CanInclude() const { return !Src.empty(); }
    bool CanExclude() const { return !Dst.empty(); }

private:
    void moveAcross(TDualItems& from, TDualItems& to);
    void moveAll(TDualItems& from, TDualItems& to);
    void moveMembers(const std::vector<std::string>& members, int remembered);
};

}  // namespace korb
