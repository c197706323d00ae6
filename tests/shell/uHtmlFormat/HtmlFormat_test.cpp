/*
 * Tests the HTML pieces of the shell's reports: a header built from a shared, changeable table of
 * styles, style rules, colours stored low byte red, headings, tables and cells, grids turned into
 * tables through THtmlGridSource, escaping, styles kept in a settings store, and numbers rewritten
 * with the run's decimal separator. The style table and the system-colour resolver are global, so
 * every test starts and ends from the state the fixture puts back.
 */
#include <gtest/gtest.h>

#include <array>

#include "shell/uHtmlFormat.h"

namespace korb {
namespace {

// Styles and the resolver are process-wide; without this reset, a change such as the italic h3
// below would carry into later tests.
class HtmlFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHtmlStyles(-1);
        SetHtmlSystemColorResolver(nullptr);
    }
    // Calling SetUp again after each test leaves defaults behind even when a test fails halfway.
    void TearDown() override { SetUp(); }
};

// The rules come in table order, body, h1, h2, h3, th, td, so index 3 is h3, 4 is th and 5 is td.
// Each selector is padded to six characters, colours are quoted "#rrggbb", and lines end in CRLF.
TEST_F(HtmlFormatTest, HeaderWithDefaultStylesIsExact) {
    const std::string expected =
        "<html>\r\n"
        "<meta name=\"GENERATOR\" content=\"Brevandor Technologies Korbinet 4.0\">\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n"
        "<style>\r\n<!--\r\n"
        "body  { font-family: Arial; font-size: 10pt; color: \"#000000\"; background-color: \"#ffffff\" }\r\n"
        "h1    { font-family: Arial; font-size: 16pt; color: \"#ffffff\"; background-color: \"#000000\"; font-weight: bold }\r\n"
        "h2    { font-family: Arial; font-size: 14pt; color: \"#000000\"; background-color: \"#ffffff\"; font-weight: bold }\r\n"
        "h3    { font-family: Arial; font-size: 13pt; color: \"#0000ff\"; background-color: \"#ffffff\" }\r\n"
        "th    { font-family: Arial; font-size: 10pt; color: \"#000000\"; background-color: \"#f0f0f0\" }\r\n"
        "td    { font-family: Arial; font-size: 10pt; color: \"#000000\"; background-color: \"#ffffff\" }\r\n"
        "-->\r\n</style>\r\n\r\n<body>";
    EXPECT_EQ(HtmlHeader(), expected);
    EXPECT_EQ(HtmlFooter(), "</body>\r\n</html>");
}

// 0x0000FF holds red in the low byte and prints as "#ff0000". Italic adds a trailing font-style.
// ResetHtmlStyles(3) restores only that index.
TEST_F(HtmlFormatTest, StyleRuleCarriesItalicAndLiveChangesUntilReset) {
    THtmlStyle& s = HtmlStyles()[3];
    s.Italic = true;
    s.FontColor = 0x0000FF;  // red
    s.FontName = "Courier New";
    EXPECT_EQ(HtmlStyleRule(3),
              "h3    { font-family: Courier New; font-size: 13pt; color: \"#ff0000\"; "
              "background-color: \"#ffffff\"; font-style: italic }");
    ResetHtmlStyles(3);
    EXPECT_EQ(HtmlStyles()[3], DefaultHtmlStyle(3));
}

// A colour with 0xFF in its high byte goes to the resolver with its low bits, here 15. The
// resolver's 0x123456 is then read low byte first, giving "#563412".
TEST_F(HtmlFormatTest, SystemColoursGoThroughTheResolver) {
    SetHtmlSystemColorResolver([](int index) { return index == 15 ? 0x123456 : 0; });
    EXPECT_EQ(HtmlColor(static_cast<THtmlColor>(0xFF00000F)), "\"#563412\"");
    EXPECT_EQ(HtmlColor(0xFFFFFF), "\"#ffffff\"");
    EXPECT_EQ(HtmlColor(0x00C0FF), "\"#ffc000\"");  // $00BBGGRR: red is the low byte
}

TEST_F(HtmlFormatTest, HeadingsTablesAndCells) {
    EXPECT_EQ(HtmlH1("A"), "<h1>A</h1>\r\n");
    EXPECT_EQ(HtmlH2("B"), "<h2>B</h2>\r\n");
    EXPECT_EQ(HtmlH3("C"), "<h3>C</h3>\r\n");
    EXPECT_EQ(HtmlTableStart(false, false), "<table>");
    EXPECT_EQ(HtmlTableStart(false, true), "<table width=\"100%\">");
    EXPECT_EQ(HtmlTableStart(true, false),
              "<table bordercolor=\"#000000\" cellspacing=0 bordercolordark=\"#FFFFFF\" "
              "border=\"1\" bordercolorlight=\"#000000\">");
    // text, align -> header cell, data cell
    struct Case { int align; const char* th; const char* td; };
    // For th, align 2 adds no attribute and 0 is spelled left; for td, 0 adds none and 2 is
    // spelled center. 7 comes out as right, like 1. The blank before '>' is there even when the
    // extra attributes are empty.
    const Case cases[] = {
        {0, "<th align=\"left\" >x</th>", "<td >x</td>"},
        {1, "<th align=\"right\" >x</th>", "<td align=\"right\" >x</td>"},
        {2, "<th >x</th>", "<td align=\"center\" >x</td>"},
        {7, "<th align=\"right\" >x</th>", "<td align=\"right\" >x</td>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HtmlTH("x", c.align, ""), c.th) << "align " << c.align;
        EXPECT_EQ(HtmlTD("x", c.align, ""), c.td) << "align " << c.align;
    }
    EXPECT_EQ(HtmlTD("1.5", 1, "nowrap "), "<td align=\"right\" nowrap >1.5</td>");
}

// A header row and one data row of two cells.
struct SmallGrid : THtmlGridSource {
    // Cells are indexed [row][column], while cell() takes the column first.
    std::array<std::array<const char*, 2>, 2> cells{{{"H1", "H2"}, {"a", ""}}};
    int rowCount() const override { return 2; }
    int columnCount() const override { return 2; }
    // One fixed row: row 0 is written with th cells.
    int fixedRows() const override { return 1; }
    std::string cell(int c, int r) const override { return cells[size_t(r)][size_t(c)]; }
};

// Rows are appended after what the vector already holds: one line per row, cells joined by CRLF.
// The fixed row gets a silver background, and an empty cell becomes &nbsp; so the cell still
// draws.
TEST_F(HtmlFormatTest, GridBecomesATableWithSilverHeaderAndNbspForEmptyCells) {
    std::vector<std::string> lines{"before"};
    GridToHtml(SmallGrid{}, lines);
    const std::vector<std::string> expected{
        "before", HtmlTableStart(true, true),
        "<tr bgcolor=\"silver\"><th>H1</th>\r\n<th>H2</th>\r\n</tr>",
        "<tr><td>a</td>\r\n<td>&nbsp;</td>\r\n</tr>", "</table>"};
    EXPECT_EQ(lines, expected);
}

// Grid cells are plain text (variable names from the data among them): shown as typed, never
// taken for markup.
TEST_F(HtmlFormatTest, GridCellsAreEscapedOnce) {
    SmallGrid names;
    names.cells = {{{"R&D", "x<y>"}, {"&amp;", "\"q\""}}};
    std::vector<std::string> lines;
    GridToHtml(names, lines);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "<tr bgcolor=\"silver\"><th>R&amp;D</th>\r\n<th>x&lt;y&gt;</th>\r\n</tr>");
    // "&amp;" is not recognised as an entity; its '&' is escaped like any other, so it shows as
    // typed.
    EXPECT_EQ(lines[2], "<tr><td>&amp;amp;</td>\r\n<td>&quot;q&quot;</td>\r\n</tr>");
}

// Each field is stored under its name plus the style index, e.g. BGColor4, with Bold as 1.
// FontColor is not written, so after reset and load it is the default 0.
TEST_F(HtmlFormatTest, StylesRoundTripThroughTheRegistryExceptFontColour) {
    MemorySettingsStore store;
    HtmlStyles()[0].FontName = "Verdana";
    HtmlStyles()[0].FontColor = 0x0000FF;
    HtmlStyles()[5].Bold = true;
    HtmlStyles()[4].BGColor = 0x00FF00;
    SaveHtmlStyles(store);
    EXPECT_EQ(store.readInteger(kHtmlRegistryKey, "BGColor4"), 0x00FF00);
    EXPECT_EQ(store.readInteger(kHtmlRegistryKey, "FontBold5"), 1);
    ResetHtmlStyles(-1);
    LoadHtmlStyles(store);
    EXPECT_EQ(HtmlStyles()[0].FontName, "Verdana");
    EXPECT_EQ(HtmlStyles()[0].FontColor, 0);  // not stored: back to its default
    EXPECT_TRUE(HtmlStyles()[5].Bold);
    EXPECT_EQ(HtmlStyles()[4].BGColor, 0x00FF00);
}

// Each value is checked alone: a string where a number belongs, a negative size, or a number for a
// font name leaves that field's default. FontSize5 is valid and is still read.
TEST_F(HtmlFormatTest, RegistryValuesOfWrongTypeOrRangeKeepDefaults) {
    MemorySettingsStore store;
    store.writeString(kHtmlRegistryKey, "FontSize0", "big");
    store.writeInteger(kHtmlRegistryKey, "FontSize1", -4);
    store.writeInteger(kHtmlRegistryKey, "FontName2", 12);
    store.writeString(kHtmlRegistryKey, "BGColor3", "red");
    store.writeInteger(kHtmlRegistryKey, "FontSize5", 12);  // a good one is still taken
    LoadHtmlStyles(store);
    for (int n = 0; n < 5; ++n) EXPECT_EQ(HtmlStyles()[size_t(n)], DefaultHtmlStyle(n)) << n;
    EXPECT_EQ(HtmlStyles()[5].FontSize, 12);
}

TEST_F(HtmlFormatTest, EscapeNeutralisesMarkup) {
    EXPECT_EQ(HtmlEscape("a<b>&\"c\""), "a&lt;b&gt;&amp;&quot;c&quot;");
    // '%' and plain text pass through unchanged.
    EXPECT_EQ(HtmlEscape("plain 50%"), "plain 50%");
}

// name, fixed text, with the decimal comma
TEST_F(HtmlFormatTest, LocalDecimalsWritesTheProgramsNumbersWithTheRunsSeparator) {
    // Only a point with a digit on both sides is replaced. A sentence-ending point, a leading or
    // trailing point, and format specifications after a single '%' are kept. After "%%" the number
    // is ordinary text and is converted.
    FormatSettings comma;
    comma.decimalSeparator = ',';
    comma.thousandSeparator = '.';
    const struct {
        const char* name;
        const char* text;
        const char* local;
    } cases[] = {
        {"a bound", "&gt; 0.2", "&gt; 0,2"},
        {"a bound without blank", "&lt;0.0001", "&lt;0,0001"},
        {"every number of a paragraph", "between 0.65 and 1.0 (e.g., &gt;0.999) or \x96" "1.0.",
         "between 0,65 and 1,0 (e.g., &gt;0,999) or \x96" "1,0."},
        {"a point that ends a sentence or follows a word", "Var1. Step 2.", "Var1. Step 2."},
        {"specifications of a pattern", "%s 1.3 %10.4f %-8.2n %0:8.3f %*.*f %%1.5", "%s 1,3 %10.4f %-8.2n %0:8.3f %*.*f %%1,5"},
        {"a percent sign in the text", "95% 1.5", "95% 1,5"},
        {"a point at either end", ".5 and 5.", ".5 and 5."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalDecimals(c.text, comma), c.local) << c.name;
        // With English settings every text comes back exactly as given.
        EXPECT_EQ(LocalDecimals(c.text, FormatSettings::english()), c.text) << c.name;
    }
}

}  // namespace
}  // namespace korb
