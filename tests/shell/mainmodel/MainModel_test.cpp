/*
 * Exercises the main window's model helpers without any window: the recent-file list, the choice
 * of open-dialog filter, the progress indicator's state, the joining of command-line arguments,
 * saving and loading window settings, help-page lookup, copying a grid selection as text, memory
 * lines for the About box, and fitting a stored placement onto work areas. Each helper is called
 * directly with table-driven or hand-built input, and the results are compared to exact expected
 * values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "shell/uAbout_Info.h"
#include "shell/uActions_Table.h"
#include "shell/uMainFrm_Model.h"

namespace korb {
namespace {

TEST(RecentFiles, SeventhFilePushesOutTheOldestAndReopeningMovesToTop) {
    TRecentFiles r;
    // Seven distinct paths go into a list capped at six, so f1 falls off the end and the newest,
    // f7, is first.
    for (int i = 1; i <= 7; ++i) r.Add("/d/f" + std::to_string(i) + ".kbf");
    ASSERT_EQ(r.Items().size(), 6u);
    EXPECT_EQ(r.Items().front(), "/d/f7.kbf");
    EXPECT_EQ(r.Items().back(), "/d/f2.kbf");
    // Adding a path already in the list moves it to the top instead of adding a copy, so the size
    // stays at six.
    r.Add("/d/f4.kbf");
    const std::vector<std::string> expected{"/d/f4.kbf", "/d/f7.kbf", "/d/f6.kbf",
                                            "/d/f5.kbf", "/d/f3.kbf", "/d/f2.kbf"};
    EXPECT_EQ(r.Items(), expected);
}

TEST(RecentFiles, PathsAreComparedExactly) {
    TRecentFiles r;
    r.Add("/d/Data.kbf");
    r.Add("/d/data.kbf");
    EXPECT_EQ(r.Items().size(), 2u);
    // A path differing only in letter case matches no entry, so Remove reports false and leaves
    // both entries.
    EXPECT_FALSE(r.Remove("/D/DATA.KBF"));
    EXPECT_TRUE(r.Remove("/d/Data.kbf"));
    EXPECT_EQ(r.Items(), std::vector<std::string>{"/d/data.kbf"});
}

TEST(OpenFilter, TheChosenFilterStandsWhereItFitsElseTheExtensionDecides) {
    struct Case { const char* name; const char* file; int chosen; int expected; };
    const Case cases[] = {
        {"text file under the data-file filter", "/d/run.txt", 4, 1},
        {"csv under the data-file filter", "/d/Line 3.csv", 4, 1},
        {"dat under the data-file filter", "/d/run.DAT", 4, 1},
        {"workbook under the data-file filter", "/d/run.xls", 4, 2},
        {"worksheet under the data-file filter", "/d/run.wk1", 4, 3},
        {"unknown extension under the data-file filter: all files", "/d/run.prn", 4, 5},
        {"no extension under the data-file filter: all files", "/d/run", 4, 5},
        {"data file under its filter", "/d/run.KBF", 4, 4},
        {"text under the text filter", "/d/run.txt", 1, 1},
        {"workbook under the text filter", "/d/run.xls", 1, 2},
        {"text under the Excel filter", "/d/run.txt", 2, 1},
        {"csv under the Lotus filter", "/d/run.csv", 3, 1},
        {"any worksheet version fits the Lotus filter", "/d/run.wk3", 3, 3},
        {"worksheet under the text filter", "/d/run.WKS", 1, 3},
        {"unknown extension keeps the Excel reader", "/d/run.bin", 2, 2},
        {"all files fits everything", "/d/run.csv", 5, 5},
        {"all files keeps a workbook too", "/d/run.xls", 5, 5},
        {"a dotted folder is no extension", "/d/v1.csv/run", 4, 5},
        {"an index not of the dialog stands", "/d/run.csv", 7, 7},
    };
    // Streaming the case name into the expectation tells which row of the table failed.
    for (const Case& c : cases) EXPECT_EQ(OpenFilterForFile(c.file, c.chosen), c.expected) << c.name;
}

TEST(Progress, HidesTruncatesAndAdvancesUnknownWork) {
    // fraction, visible, position after, repaint
    struct Step { double fraction; bool visible; int position; bool changed; };
    // The position column is checked only for visible steps; the hidden rows still record the
    // position expected to carry over.
    const Step steps[] = {
        {0.005, false, 0, false},  // below 0.01: stays hidden
        {0.019, true, 1, true},    // truncated, not rounded
        {0.0199, true, 1, false},  // same shown value: no repaint
        {0.999, true, 99, true},
        {1.0, true, 100, true},
        {1.5, true, 10, true},     // above 1: +10 modulo 100
        {2.0, true, 20, true},
        {0.0, false, 20, true},    // hidden; the position is kept
        {std::nan(""), false, 20, false},
    };
    TProgressState p;
    for (const Step& s : steps) {
        const bool changed = p.Apply(s.fraction);
        EXPECT_EQ(p.visible, s.visible) << s.fraction;
        // A hidden indicator's position is not compared, because only the shown value matters to
        // the user.
        if (s.visible) {
            EXPECT_EQ(p.position, s.position) << s.fraction;
        }
        EXPECT_EQ(changed, s.changed) << s.fraction;
    }
    // A fresh state shows that values above 1 wrap: 0.95 sets 95, then 95 + 10 = 105, which is 5
    // modulo 100.
    TProgressState wrap;
    wrap.Apply(0.95);
    wrap.Apply(5);
    EXPECT_EQ(wrap.position, 5);  // 95 + 10 wraps to 5
}

// The first argument, the program itself, is dropped, and the rest are joined, so a path split at
// a blank comes back whole.
TEST(CommandLine, ArgumentsJoinWithSingleBlanks) {
    EXPECT_EQ(JoinCommandLine({"korbinet", "/tmp/My", "Data.kbf"}), "/tmp/My Data.kbf");
    EXPECT_EQ(JoinCommandLine({"korbinet", "a.kbf"}), "a.kbf");
    EXPECT_EQ(JoinCommandLine({"korbinet"}), "");
}

TEST(MainSettings, RoundTripAndBadValuesKeepDefaults) {
    MemorySettingsStore store;
    TMainSettings s;
    s.Monitor = 1;
    s.LocationX = 10; s.LocationY = 20; s.Width = 800; s.Height = 600;
    s.RecentTopFirst = {"/a.kbf", "/b.kbf"};
    s.DataPreview = true;
    s.SideBar = 90;
    // Save writes the recent list top first, so the first path lands under the index-0 entry name.
    s.Save(store);
    EXPECT_EQ(store.readString(kMainRegistryKey, "MRUFile0"), "/a.kbf");
    TMainSettings back;
    back.Load(store);
    EXPECT_EQ(back.RecentTopFirst, s.RecentTopFirst);
    EXPECT_TRUE(back.HasPlacement);
    EXPECT_EQ(back.Width, 800);
    EXPECT_EQ(back.Monitor, 1);
    EXPECT_TRUE(back.DataPreview);
    EXPECT_EQ(back.SideBar, 90);

    // Each bad value falls back alone: a text width, a negative height, an out-of-range monitor
    // and a negative side bar all give defaults, and an invalid size also clears HasPlacement.
    MemorySettingsStore bad;
    bad.writeString(kMainRegistryKey, "Width", "wide");
    bad.writeInteger(kMainRegistryKey, "Height", -5);
    bad.writeInteger(kMainRegistryKey, "Monitor", 1000);
    bad.writeInteger(kMainRegistryKey, "SideBar", -1);
    // The count promises three entries, but only the one stored entry is loaded, with no blanks
    // for the others.
    bad.writeInteger(kMainRegistryKey, "MRUCount", 3);  // only MRUFile1 exists
    bad.writeString(kMainRegistryKey, "MRUFile1", "/only.kbf");
    TMainSettings d;
    d.Load(bad);
    EXPECT_FALSE(d.Monitor.has_value());
    EXPECT_EQ(d.Width, 1024);
    EXPECT_EQ(d.Height, 720);
    EXPECT_FALSE(d.HasPlacement);
    EXPECT_EQ(d.SideBar, kDefaultSideBarWidth);
    EXPECT_EQ(d.RecentTopFirst, std::vector<std::string>{"/only.kbf"});
}

TEST(Help, ContextPagesFallBackToContentsAndAFileServesEveryTopic) {
    namespace fs = std::filesystem;
    // EXPECT failures do not abort the test, so the folder is always removed at the end.
    const fs::path dir = fs::temp_directory_path() / "korb_help_test";
    fs::create_directories(dir);
    std::ofstream(dir / "index.html") << "x";
    std::ofstream(dir / "42.html") << "x";
    EXPECT_EQ(HelpPageFor(dir.string(), 42), (dir / "42.html").string());
    EXPECT_EQ(HelpPageFor(dir.string(), 7), (dir / "index.html").string());
    EXPECT_EQ(HelpPageFor(dir.string(), 0), (dir / "index.html").string());
    // A file given instead of a folder is returned for any topic; a missing path or an empty
    // string gives an empty result.
    EXPECT_EQ(HelpPageFor((dir / "42.html").string(), 3), (dir / "42.html").string());
    EXPECT_EQ(HelpPageFor((dir / "missing").string(), 3), "");
    EXPECT_EQ(HelpPageFor("", 3), "");
    fs::remove_all(dir);
}

TEST(CopyTable, TitlesAndSelectedRangeWithoutFinalLineEnd) {
    // One fixed row, one fixed column, selection columns 1..2, rows 1..2.
    const char* cells[3][3] = {{"", "A", "B"}, {"r1", "1", "2"}, {"r2", "3", "4"}};
    auto cell = [&](int c, int r) { return std::string(cells[r][c]); };
    // The first count adds the title row and the second adds the title column; rows end in CR LF
    // except the last.
    EXPECT_EQ(CopyTableText(1, 1, {1, 1, 2, 2}, cell), "\tA\tB\r\nr1\t1\t2\r\nr2\t3\t4");
    // With no titles, a one-cell selection copies just that cell's text.
    EXPECT_EQ(CopyTableText(0, 0, {2, 2, 2, 2}, cell), "4");
    // One title row and no title column: column 1, rows 1 to 2 give the column title A and then 1
    // and 3.
    EXPECT_EQ(CopyTableText(1, 0, {1, 1, 1, 2}, cell), "A\r\n1\r\n3");
}

TEST(AboutInfo, MemoryLinesFromMeminfo) {
    const std::string meminfo =
        "MemTotal:        8388608 kB\nMemFree:          100000 kB\nMemAvailable:    2097152 kB\n";
    // 8388608 kB / 1024 = 8192.00 MB total and 2097152 / 1024 = 2048.00 MB available; (8192 -
    // 2048) / 8192 gives 75% in use.
    const auto lines = MemoryInfoLines(meminfo, FormatSettings::english());
    const std::vector<std::string> expected{"75% memory in use",
                                            "8192.00 MBytes of Total Physical Memory",
                                            "2048.00 MBytes of Available Physical Memory"};
    EXPECT_EQ(lines, expected);
    // Input without a MemTotal line gives no lines at all.
    EXPECT_TRUE(MemoryInfoLines("garbage", FormatSettings::english()).empty());
    FormatSettings comma;
    comma.decimalSeparator = ',';
    // 1536 kB / 1024 = 1.5, written with the given decimal separator; index 1 is the total line.
    EXPECT_EQ(MemoryInfoLines("MemTotal: 1536 kB\n", comma)[1], "1,50 MBytes of Total Physical Memory");
}

TEST(MainSettings, StoredPlacementIsFittedIntoTheNearestWorkArea) {
    // One 800 x 600 screen with a 30 px panel at the top, and beside it a 1920 x 1050 one.
    const TPlacement small{0, 30, 800, 570}, wide{800, 0, 1920, 1050};
    struct Case {
        const char* name;
        TPlacement stored;
        std::vector<TPlacement> areas;
        std::optional<TPlacement> fitted;
    };
    // A window is fitted into the area it overlaps most, e.g. x 500 to 900 overlaps the small
    // screen by 300 and the wide one by 100, so it is pushed left to 800 - 400 = 400; off-screen
    // windows go to the nearest area, and oversize ones take the whole area.
    const Case cases[] = {
        {"inside: kept as it is", {100, 100, 400, 300}, {small}, TPlacement{100, 100, 400, 300}},
        {"32000 wide and high: the whole work area", {0, 0, 32000, 32000}, {small}, small},
        {"off the left and top", {-31000, -31000, 400, 300}, {small}, TPlacement{0, 30, 400, 300}},
        {"off the right and bottom", {31000, 31000, 400, 300}, {small}, TPlacement{400, 300, 400, 300}},
        {"largest corner values with the largest size", {32000, -32000, 32000, 32000}, {small}, small},
        {"under the panel: moved below it", {50, 0, 400, 300}, {small}, TPlacement{50, 30, 400, 300}},
        {"mostly on the second screen: fitted there", {1500, 100, 800, 600}, {small, wide},
         TPlacement{1500, 100, 800, 600}},
        {"overlapping both, more of the first", {500, 100, 400, 300}, {small, wide},
         TPlacement{400, 100, 400, 300}},
        {"off every screen to the right: the nearest", {9000, 200, 800, 600}, {small, wide},
         TPlacement{1920, 200, 800, 600}},
        {"off every screen to the left: the nearest", {-9000, 200, 800, 600}, {small, wide},
         TPlacement{0, 30, 800, 570}},
        {"larger than the second screen", {900, 10, 4000, 3000}, {small, wide}, wide},
        {"no screen: the default", {0, 0, 400, 300}, {}, std::nullopt},
        {"a work area below the smallest window: the default", {0, 0, 400, 300}, {{0, 0, 80, 600}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<TPlacement> got = FitPlacement(c.stored, c.areas);
        // ASSERT stops at the first case whose presence differs, so the dereference of the
        // expected value below never meets an empty optional.
        ASSERT_EQ(got.has_value(), c.fitted.has_value()) << c.name;
        // Cases that expect the default have nothing more to compare.
        if (!got) continue;
        EXPECT_EQ(*got, *c.fitted) << c.name << ": got " << got->X << "," << got->Y << " "
                                   << got->Width << "x" << got->Height;
    }
}

}  // namespace
}  // namespace korb
