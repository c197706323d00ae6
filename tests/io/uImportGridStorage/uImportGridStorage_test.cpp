// The import grid's storage check finds every kind of broken storage it is there for: a table of
// faults planted in a sound grid's arenas, each reported in its own words. The check runs after
// every edit in the grid's tests and its fuzz target; a check that found nothing would pass them
// all.
#include "io/uImportGrid.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korb {

// Reaches the grid's storage to break it on purpose.
struct TImportGridStorageProbe {
    static auto& rows(TImportGrid& g) { return g.rows_; }
    static auto& text(TImportGrid& g) { return g.cellText_; }
    static auto& ends(TImportGrid& g) { return g.cellEnds_; }
    static auto& deadText(TImportGrid& g) { return g.deadText_; }
    static auto& deadEnds(TImportGrid& g) { return g.deadEnds_; }
    static int& colCount(TImportGrid& g) { return g.colCount_; }
};

}  // namespace korb

using namespace korb;
using P = TImportGridStorageProbe;

namespace {

// Three columns; rows 2.. hold the lines below in the arenas' order (row 0 the titles, row 1
// the types), row 5 with two cells only.
TImportGrid soundGrid() {
    TImportGrid g;
    g.Comma = true;
    g.LoadText("alpha,beta,gamma\n1,22,333\n4,55,666\n7,8\n");
    return g;
}

// The first row from `from` on that holds cells.
size_t rowWithCells(TImportGrid& g, size_t from) {
    while (P::rows(g)[from].cells == 0) ++from;
    return from;
}

struct Plant {
    const char* name;
    std::function<void(TImportGrid&)> breakIt;
    const char* reported;  // the start of what CheckStorage says
};

}  // namespace

TEST(ImportGridStorage, SoundGridPassesAndEditsKeepItSound) {
    TImportGrid g = soundGrid();
    ASSERT_EQ(g.ColCount(), 4);
    ASSERT_EQ(g.Cell(3, 4), "666");
    EXPECT_EQ(g.CheckStorage(), std::nullopt);
    g.SetCells(1, 3, "a cell longer than its row");  // moves the row to the arenas' end
    EXPECT_EQ(g.CheckStorage(), std::nullopt);
    EXPECT_EQ(g.Cell(1, 3), "a cell longer than its row");
    EXPECT_GT(P::deadText(g), 0u);  // the room it left is counted as dead
}

TEST(ImportGridStorage, EveryPlantedFaultIsReported) {
    const Plant plants[] = {
        {"text offset past the end of the text",
         [](TImportGrid& g) { P::rows(g)[rowWithCells(g, 3)].text = P::text(g).size(); },
         "row 3: cells past the text"},
        {"text offset near the top of its range (no wrap-around)",
         [](TImportGrid& g) { P::rows(g)[rowWithCells(g, 3)].text = UINT64_MAX - 1; },
         "row 3: cells past the text"},
        {"cell ends past the arena of ends",
         [](TImportGrid& g) { P::rows(g)[rowWithCells(g, 4)].ends = P::ends(g).size() - 1; },
         "row 4: cell ends past the arena of ends"},
        {"ends offset near the top of its range",
         [](TImportGrid& g) { P::rows(g)[rowWithCells(g, 4)].ends = UINT64_MAX; },
         "row 4: cell ends past the arena of ends"},
        {"ends that fall inside a row",
         [](TImportGrid& g) {
             auto& r = P::rows(g)[3];
             std::swap(P::ends(g)[r.ends], P::ends(g)[r.ends + 1]);
         },
         "row 3: cell ends fall at cell 1"},
        {"last end past the text",
         [](TImportGrid& g) {
             auto& r = P::rows(g)[rowWithCells(g, 5)];
             P::ends(g)[r.ends + r.cells - 1] += 1000;
         },
         "row 5: cells past the text"},
        {"a row without cells that keeps offsets",
         [](TImportGrid& g) {
             auto& r = P::rows(g)[5];
             r.cells = 0;
         },
         "row 5: no cells but offsets"},
        {"more cells than the grid has columns",
         [](TImportGrid& g) { P::colCount(g) = 2; },
         "row 0: 3 cells in a grid of 2 columns"},
        {"two rows starting at one place",
         [](TImportGrid& g) { P::rows(g)[4] = P::rows(g)[3]; },
         "row 4: starts where row 3 starts"},
        {"a row overlapping the one before it in the text",
         [](TImportGrid& g) { P::rows(g)[4].text -= 1; },
         "row 4: overlaps row 3"},
        {"rows in another order in the text than in the ends",
         [](TImportGrid& g) { std::swap(P::rows(g)[3].text, P::rows(g)[4].text); },
         "row 4: overlaps row 3 or lies before it in the text"},
        {"dead bytes counted one too many",
         [](TImportGrid& g) { P::deadText(g) += 1; },
         "dead bytes counted 1, unused 0"},
        {"dead bytes not counted",
         [](TImportGrid& g) { P::text(g) += "xy"; },
         "dead bytes counted 0, unused 2"},
        {"dead ends counted one too few",
         [](TImportGrid& g) { P::ends(g).push_back(0); },
         "dead ends counted 0, unused 1"},
        {"dead ends counted where every end is used",
         [](TImportGrid& g) { P::deadEnds(g) = 3; },
         "dead ends counted 3, unused 0"},
    };
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.name);
        TImportGrid g = soundGrid();
        ASSERT_EQ(g.CheckStorage(), std::nullopt);
        p.breakIt(g);
        const std::optional<std::string> fault = g.CheckStorage();
        if (!fault) {
            ADD_FAILURE() << "not reported";
            continue;
        }
        EXPECT_EQ(fault->rfind(p.reported, 0), 0u) << *fault;
    }
}
