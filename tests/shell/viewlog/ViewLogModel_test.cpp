/*
 * Tests three pure helpers behind the worklog viewer, with no widgets involved. ApplyWorklogEdits
 * takes the viewer's list of (original index, title) items, rebuilds the pages in that order, and
 * reports whether anything changed. WorklogSaveAllBytes joins the inner lines of the chosen pages
 * into one HTML body. SpinGraphPrintRect places the 3-D plot on a printed page inside fixed
 * margins.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/uViewLog_Model.h"
#include "shell/uVwPlot_Print.h"

using namespace korb;

namespace {

// Only B carries chart bytes, so a test can follow that stream to wherever B ends up.
std::vector<TWorklog> threePages() {
    return {TWorklog("A", {"<h>", "a", "</h>"}), TWorklog("B", {"<h>", "b", "</h>"}, TWorklog::Bytes{1, 2}),
            TWorklog("C", {"<h>", "c", "</h>"})};
}

std::string titles(const std::vector<TWorklog>& pages) {
    std::string s;
    for (const auto& p : pages) s += p.Title + ";";
    return s;
}

}  // namespace

TEST(ApplyWorklogEdits, RenamesDeletesAndReorders) {
    struct Case {
        const char* name;
        std::vector<TWorklogItem> items;
        const char* titles;
        bool changed;
    };
    // Each item is (index into the original pages, new title). In the last case the second 0 and
    // the out-of-range 7 are skipped, so the result matches the unchanged case and reports no
    // change.
    const Case cases[] = {
        {"unchanged", {{0, "A"}, {1, "B"}, {2, "C"}}, "A;B;C;", false},
        {"renamed in place", {{0, "A"}, {1, "Bee"}, {2, "C"}}, "A;Bee;C;", true},
        {"second deleted", {{0, "A"}, {2, "C"}}, "A;C;", true},
        {"last moved up", {{0, "A"}, {2, "C"}, {1, "B"}}, "A;C;B;", true},
        {"all deleted", {}, "", true},
        {"stale and doubled items ignored", {{0, "A"}, {0, "X"}, {7, "Y"}, {1, "B"}, {2, "C"}}, "A;B;C;", false},
    };
    for (const Case& c : cases) {
        auto pages = threePages();
        EXPECT_EQ(ApplyWorklogEdits(pages, c.items), c.changed) << c.name;
        EXPECT_EQ(titles(pages), c.titles) << c.name;
    }
}

TEST(ApplyWorklogEdits, MovedPageKeepsItsStreams) {
    auto pages = threePages();
    ApplyWorklogEdits(pages, {{1, "B"}, {0, "A"}});
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].ChartStream, (TWorklog::Bytes{1, 2}));
    EXPECT_EQ(pages[0].HtmlLines[1], "b");
    EXPECT_FALSE(pages[1].ChartStream);
}

// A page of two lines (head and end only) and a chart page add nothing.
TEST(WorklogSaveAll, TwoPagesOfFiveLinesInListOrder) {
    std::vector<TWorklog> pages{TWorklog("1", {"<head1>", "p1a", "p1b", "p1c", "</end1>"}),
                                TWorklog("2", {"<head2>", "p2a", "p2b", "p2c", "</end2>"}),
                                TWorklog("chart only", {}), TWorklog("empty", {"<h>", "</f>"})};
    // The order {1,3,2,0} gives page "2", then "empty" and "chart only", which add nothing, then
    // page "1". Each kept line ends in CRLF, inside an upper-case wrapper.
    const auto bytes = WorklogSaveAllBytes(pages, {1, 3, 2, 0});
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "<HTML><BODY>\r\np2a\r\np2b\r\np2c\r\np1a\r\np1b\r\np1c\r\n</BODY></HTML>\r\n");
}

TEST(SpinGraphPrintRect, MarginsAndProportions) {
    struct Case {
        const char* name;
        int w, h;
        double aspect;
        TPrintRect expected;
    };
    // Margins are a truncated tenth of each side. For 999x1999 at aspect 1.5: left 99, top 199,
    // right 999-99=900, and bottom 199+(801/1.5=534)=733. Landscape ignores the aspect and keeps
    // the bottom margin. An aspect of 0 keeps the page bottom, and a near-zero aspect clamps the
    // bottom to INT_MAX.
    const Case cases[] = {
        {"landscape fills the margins", 1100, 850, 2.0, {110, 85, 990, 765}},
        {"upright keeps the plot's proportions", 850, 1100, 2.0, {85, 110, 765, 450}},
        {"upright square plot", 4961, 7016, 1.0, {496, 701, 4465, 4670}},
        {"margins truncated", 999, 1999, 1.5, {99, 199, 900, 733}},
        {"no aspect keeps the page bottom", 850, 1100, 0.0, {85, 110, 765, 990}},
        {"tall plot clamps", 850, 1100, 1e-300, {85, 110, 765, 2147483647}},
    };
    for (const Case& c : cases) EXPECT_EQ(SpinGraphPrintRect(c.w, c.h, c.aspect), c.expected) << c.name;
}
