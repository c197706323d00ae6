#include "io/uImportGrid.h"
#include "platform/rtl/MemoryCheck.h"
#include "io/uImportGrid_Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <random>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1252.h"
#include "PinnedRunSettings.h"
#include "tests/io/FailingAllocation.h"
#include "tests/io/uImportGrid/ImportLocales.h"

using namespace korb;

namespace korb {
void PrintTo(const TImportError& e, std::ostream* os) {
    *os << "{" << e.Col << ", " << e.Row << ", \"" << e.Message << "\", '" << e.Where << "'}";
}
}  // namespace korb

namespace {

// File or clipboard bytes as the import takes them.
std::string decoded(std::string_view bytes) { return DecodedText(bytes, TextEncodingOf(bytes)); }

// The cells of data row `row` (grid row) from column 1 to the last.
std::vector<std::string> rowCells(const TImportGrid& g, int row) {
    std::vector<std::string> out;
    for (int c = 1; c < g.ColCount(); ++c) out.push_back(g.Cell(c, row));
    return out;
}

TImportGrid loaded(std::string_view text) {
    TImportGrid g;
    g.LoadText(text);
    return g;
}

// Storage reclaimed as soon as the room left behind outweighs the cells in use: small grids
// compact as often as large files do.
constexpr TImportGridCompaction kCompactSoon{.MinDeadBytes = 1, .MinDeadEnds = 1};

// Every cell of the grid, column 0 included, row by row.
std::vector<std::vector<std::string>> cellsOf(const TImportGrid& g) {
    std::vector<std::vector<std::string>> out(static_cast<size_t>(g.RowCount()));
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < g.ColCount() + 2; ++c) out[static_cast<size_t>(r)].push_back(g.Cell(c, r));
    return out;
}

using test::allocationsLeft;  // this program's operator new counts them (FailingAllocation.h)

}  // namespace

struct CutCase {
    const char* line;
    bool comma, tab, space, quote;
    std::vector<std::string> cells;
};

TEST(ImportGridText, CutsTokensByTheBoxes) {
    const CutCase cases[] = {
        {"a,,b", true, true, false, true, {"a", "", "b"}},
        {"a,b,", true, true, false, true, {"a", "b"}},
        {"  x , y", true, true, false, true, {"x ", "y"}},
        {"\"1,5\",2", true, true, false, true, {"1,5", "2"}},
        {"\"a\"b,c", true, true, false, true, {"ab", "c"}},
        {"\"open, to the end", true, true, false, true, {"open, to the end"}},
        {"\"1,5\",2", true, true, false, false, {"\"1", "5\"", "2"}},
        {"a\"\"b,c", true, true, false, true, {"a\"\"b", "c"}},  // quotes that open no field stay
        {"a   b\tc", false, true, true, true, {"a", "b", "c"}},
        {"a b,c", true, false, false, true, {"a b", "c"}},
        {"   ", true, true, false, true, {""}},
    };
    for (const CutCase& k : cases) {
        TImportGrid g;
        g.Comma = k.comma;
        g.Tab = k.tab;
        g.Space = k.space;
        g.Quote = k.quote;
        g.LoadText(std::string("h\n") + k.line);
        std::vector<std::string> got = rowCells(g, 3);
        got.resize(k.cells.size());
        EXPECT_EQ(got, k.cells) << k.line;
        EXPECT_EQ(g.ColCount(), std::max<int>(2, static_cast<int>(k.cells.size()) + 1)) << k.line;
    }
}

// Quoting as CSV writers do it: inside quotes a doubled quote is one quote and a line break
// belongs to the cell, so one record may span lines. A quote that opens no field stays as it
// is, and a quote after the closing one is text. Each case is the whole text; the rows are
// the records, the cells cut with Comma, Tab and Quote (Quote off where said).
TEST(ImportGridText, QuotedCellsHoldQuotesAndLineBreaks) {
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::string text;
        Rows rows;
        bool quote = true;
    };
    const Case cases[] = {
        {"doubled quotes", "\"He said \"\"hi\"\"\"", {{"He said \"hi\""}}},
        {"doubled quote between", "\"a\"\"b\",c", {{"a\"b", "c"}}},
        {"only a doubled quote", "\"\"\"\",x", {{"\"", "x"}}},
        {"empty quoted cell", "\"\",x", {{"", "x"}}},
        {"doubled quote left open", "\"x\"\"", {{"x\""}}},
        {"quote that opens no field", "a\"\"b,c\"d", {{"a\"\"b", "c\"d"}}},
        {"quotes after the closing one", "\"a\"b\"c\",d", {{"ab\"c\"", "d"}}},
        {"line break in quotes", "\"one\ntwo\",b\nc,d", {{"one\ntwo", "b"}, {"c", "d"}}},
        {"CR LF in quotes", "\"one\r\ntwo\",b\r\nc", {{"one\r\ntwo", "b"}, {"c"}}},
        {"blank line in quotes", "\"a\n\nb\"\nc", {{"a\n\nb"}, {"c"}}},
        {"break then doubled quote", "\"a\n\"\"b\"\"\",c", {{"a\n\"b\"", "c"}}},
        {"quote closing at the line end", "\"a\"\n\"b\"", {{"a"}, {"b"}}},
        {"record of three lines", "x,\"1\n2\n3\",y\nz", {{"x", "1\n2\n3", "y"}, {"z"}}},
        {"quote left open to the end", "\"open\nrest,x", {{"open\nrest,x"}}},
        {"quote box off", "\"a\nb\"", {{"\"a"}, {"b\""}}, false},
        {"doubled quote with the box off", "\"a\"\"b\"", {{"\"a\"\"b\""}}, false},
    };
    for (const Case& k : cases) {
        TImportGrid g;
        g.Quote = k.quote;
        g.LoadText(k.text);
        g.SetUseTitles(false);
        Rows got;
        for (int r = 2; r < g.RowCount(); ++r) {
            std::vector<std::string> cells = rowCells(g, r);
            while (!cells.empty() && cells.back().empty()) cells.pop_back();
            got.push_back(cells);
        }
        Rows want = k.rows;
        for (auto& row : want)
            while (!row.empty() && row.back().empty()) row.pop_back();
        EXPECT_EQ(got, want) << k.name;
        EXPECT_EQ(g.DataRowCount(), static_cast<int>(k.rows.size())) << k.name;
    }
}

// Records that span lines leave no empty rows behind, and the rows after them keep their
// cells when the text is cut again with the quote box changed.
TEST(ImportGridText, RecordsOverLinesRecutByTheQuoteBox) {
    TImportGrid g;
    g.LoadText("Name,Note\nx,\"first\nsecond\"\ny,plain\n");
    ASSERT_TRUE(g.UseTitles());
    EXPECT_EQ(g.DataRowCount(), 2);
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_EQ(rowCells(g, 3), (std::vector<std::string>{"x", "first\nsecond"}));
    EXPECT_EQ(rowCells(g, 4), (std::vector<std::string>{"y", "plain"}));
    g.Quote = false;
    g.ReparseText();
    EXPECT_EQ(g.DataRowCount(), 3);
    EXPECT_EQ(rowCells(g, 4), (std::vector<std::string>{"second\"", ""}));
    g.Quote = true;
    g.ReparseText();
    EXPECT_EQ(g.DataRowCount(), 2);
    EXPECT_EQ(rowCells(g, 4), (std::vector<std::string>{"y", "plain"}));
}

TEST(ImportGridText, LineEndsAndEncodings) {
    TImportGrid g = loaded("x\r\n1\r2\n3");
    EXPECT_EQ(g.RowCount(), 6);
    EXPECT_EQ(rowCells(g, 5), std::vector<std::string>{"3"});
    // UTF-8 (with and without BOM) narrows to Windows-1252; unmappable characters become '?';
    // bytes that are not UTF-8 are taken as Windows-1252.
    EXPECT_EQ(decoded("\xEF\xBB\xBFZ\xC3\xBC"), "Z\xFC");
    EXPECT_EQ(decoded("\xE2\x82\xAC \xE4\xB8\xAD"), "\x80 ?");
    EXPECT_EQ(decoded("M\xFCller"), "M\xFCller");
    EXPECT_EQ(decoded(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(ImportGridText, TitlesGuessAndCounts) {
    TImportGrid g = loaded("Name,Value\nx,1\ny,2\n");
    EXPECT_TRUE(g.UseTitles());
    EXPECT_EQ(g.Cell(1, 0), "Name");
    EXPECT_EQ(g.Cell(0, 2), "");
    EXPECT_EQ(g.Cell(0, 3), "1");
    EXPECT_EQ(g.DataRowCount(), 2);
    EXPECT_EQ(g.VariableCount(), 2);
    g.SetUseTitles(false);
    EXPECT_EQ(g.Cell(2, 0), "Var2");
    EXPECT_EQ(g.Cell(0, 2), "1");
    EXPECT_EQ(g.DataRowCount(), 3);
    for (const char* first : {"1st,a\n", ",a\n", "a b,c\n"})
        EXPECT_FALSE(loaded(first).UseTitles()) << first;
    // Reload keeps the type row while re-cutting.
    g = loaded("A,B\n1,2\n");
    g.SetColumnType(1, "Character");
    g.Comma = false;
    g.ReparseText();
    EXPECT_EQ(g.ColCount(), 2);
    EXPECT_EQ(g.Cell(1, 1), "Character");
    EXPECT_EQ(g.Cell(1, 0), "A,B");
}

TEST(ImportGridTypes, DetectionRules) {
    struct Case {
        std::vector<std::string> cells;
        bool comma;
        std::string type;
    } cases[] = {
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "1.5"}, true, "Float"},
        {{"1/2/2020", "1/3/2020", "1/4/2020", "1/5/2020", "1/6/2020", "a", "b", "c", "d", "e"},
         true, "Date"},
        {{"", ""}, true, "Character"},
        {{"2147483647"}, true, "Float"},
        {{"true", "FALSE", "x"}, true, "Boolean"},
        {{"1,234"}, false, "Integer"},      // the thousands separator where it groups three digits
        {{"1,5", "2,5"}, false, "Character"},  // and nowhere else: no number, no Float
        {{"7", "8", "x"}, true, "Integer"},
        {{"$12", "$FF"}, true, "Character"},  // no hexadecimal in a cell
    };
    for (const Case& k : cases) {
        TImportGrid g;
        g.Comma = k.comma;
        std::string text = "1\n";  // no titles: data from row 2
        for (const auto& c : k.cells) text += (k.comma ? c : "\"" + c + "\"") + "\n";
        g.LoadText(text);
        ASSERT_FALSE(g.UseTitles());
        g.DeleteRows(2, 2);  // only the case's cells count
        g.DetectColumnTypes();
        EXPECT_EQ(g.Cell(1, 1), k.type) << k.cells[0];
    }
    // Only 21 rows are sampled.
    std::string text = "x\n";
    for (int i = 0; i < 21; ++i) text += "1\n";
    for (int i = 0; i < 30; ++i) text += "a\n";
    EXPECT_EQ(loaded(text).Cell(1, 1), "Integer");
}

TEST(ImportGridTypes, FieldTypesAndSizes) {
    TImportGrid g = loaded("A,B,C,D,E,F\n1,1.5,1/2/2020,true,abc,\n2,2.5,1/3/2020,false,abcdef,\n");
    const TFieldType types[] = {ftInteger, ftFloat, ftDateTime, ftBoolean, ftString, ftString};
    const int sizes[] = {8, 8, 0, 1, 7, 1};
    for (int c = 1; c <= 6; ++c) {
        EXPECT_EQ(g.ColumnFieldType(c), types[c - 1]) << c;
        EXPECT_EQ(g.ColumnFieldSize(c), sizes[c - 1]) << c;
    }
    g.SetColumnType(2, "whatever");
    EXPECT_EQ(g.ColumnFieldType(2), ftString);
}

TEST(ImportGridValidate, CellsThenTitles) {
    struct Case {
        std::string text;
        std::string type;
        std::optional<TImportError> error;
    } cases[] = {
        {"A\nx\n", "Integer", TImportError{1, 3, "Invalid Integer", "Column \"A\", row 1: \"x\""}},
        {"A\n1x\n", "Float", TImportError{1, 3, "Invalid Floating-Point number", "Column \"A\", row 1: \"1x\""}},
        {"A\nsoon\n", "Date", TImportError{1, 3, "Invalid Date", "Column \"A\", row 1: \"soon\""}},
        {"A\nyes\n", "Boolean",
         TImportError{1, 3, "Invalid Boolean (must be either True or False", "Column \"A\", row 1: \"yes\""}},
        {"A\nanything\n", "Character", std::nullopt},
        {"A,B\n,1\n", "Integer", std::nullopt},
        // Data rows with no cell that holds anything: no empty record comes in.
        {"A\n\n", "Integer", TImportError{1, 3, std::string(kNoDataText), ""}},
        {"A\n \t\n", "Integer", TImportError{1, 3, std::string(kNoDataText), ""}},
        {"A,a\n1,2\n", "Integer", TImportError{2, 2, "Duplicate Title found in Column 2", "Column 2, title line: \"a\""}},
        {"A,RecNo\n1,2\n", "Integer",
         TImportError{2, 2, "Keyword found as Title in Column 2", "Column 2, title line: \"RecNo\""}},
        {"A,SQRT\n1,2\n", "Integer",
         TImportError{2, 2, "Keyword found as Title in Column 2", "Column 2, title line: \"SQRT\""}},
        {"A,9x\n1,2\n", "Integer", std::nullopt},
        {"A,b c\n1,2\n", "Integer",
         TImportError{2, 2,
                      "Invalid Title found in Column 2. Titles must be made up of only "
                      "alphanumeric symbols and the underscore character (a..z,A..Z,0..9,_)",
                      "Column 2, title line: \"b c\""}},
        {"A,12\n1,2\n", "Integer",
         TImportError{2, 2,
                      "Invalid Title found in Column 2. Titles must be made up of only "
                      "alphanumeric symbols and the underscore character (a..z,A..Z,0..9,_)",
                      "Column 2, title line: \"12\""}},
    };
    for (const Case& k : cases) {
        TImportGrid g = loaded(k.text);
        g.SetUseTitles(true);  // "A,12" over numbers is no title line by its shape
        g.SetColumnType(1, k.type);
        g.SetColumnType(2, k.type);
        EXPECT_EQ(g.Validate(), k.error) << k.text;
    }
}

// The first fault is the first in column order, whichever row it is in, and Integer cells of
// the columns before it are written back.
TEST(ImportGridValidate, FirstFaultByColumns) {
    struct Case {
        const char* text;
        const char* type1;
        const char* type2;
        TImportError error;
    } cases[] = {
        {"1\t2.5\n2\tbad\nbad\t3\n", "Integer", "Float", {1, 4, "Invalid Integer", "Column \"Var1\", row 3: \"bad\""}},
        {"1,234\t2.5\n5\tbad\n", "Integer", "Float",
         {2, 3, "Invalid Floating-Point number", "Column \"Var2\", row 2: \"bad\""}},
        {"1/2/2020\t1\nsoon\t2\n", "Date", "Integer", {1, 3, "Invalid Date", "Column \"Var1\", row 2: \"soon\""}},
        {"soon\t1\n1/2/2020\tbad\n", "Date", "Float", {1, 2, "Invalid Date", "Column \"Var1\", row 1: \"soon\""}},
    };
    for (const Case& k : cases) {
        TImportGrid g;
        g.Comma = false;
        g.LoadText(k.text);
        g.SetUseTitles(false);
        g.SetColumnType(1, k.type1);
        g.SetColumnType(2, k.type2);
        EXPECT_EQ(g.Validate(), k.error) << k.text;
        EXPECT_FALSE(g.ParsedNumbers(1));
    }
    TImportGrid g;
    g.Comma = false;
    g.LoadText("1,234\t2.5\n5\tbad\n");
    g.SetUseTitles(false);
    g.SetColumnType(1, "Integer");
    g.SetColumnType(2, "Float");
    g.Validate();
    EXPECT_EQ(g.Cell(1, 2), "1,234");  // the cell stays as the file wrote it; the fill takes 1234
}

// A text column is as wide as its longest cell in every record: a 1 MB cell is taken among 90
// rows (90 MB of cells for 1 MB of text) and refused among 100, at the cell itself, before the
// titles are looked at. Empty text columns and number columns cost nothing here.
TEST(ImportGridValidate, TextTooWideForItsRows) {
    for (const int rows : {90, 100}) {
        std::string text = "id,note,empty,n\n";
        for (int i = 0; i < rows; ++i)
            text += std::to_string(i) + "," + (i == 5 ? std::string(1 << 20, 'x') : "short") + ",,1\n";
        text += "1,2,3,4,5\n";  // a fifth column whose title is empty: a title fault
        TImportGrid g;
        g.LoadText(text);
        ASSERT_TRUE(g.UseTitles());
        const std::optional<TImportError> e = g.Validate();
        ASSERT_TRUE(e) << rows;
        if (rows == 90)
            EXPECT_EQ(e->Message.substr(0, 23), "Invalid Title found in ") << rows;
        else
            EXPECT_EQ(*e, (TImportError{2, 8, "Text too long in Column 2 (1048576 characters)",
                                        "Column \"note\", row 6: \"" + std::string(40, 'x') + "...\""}));
    }
}

TEST(ImportGridTitles, AutoCorrect) {
    TImportGrid g = loaded("Name,\" a--b c \",x__y\n1,2,3\n");
    g.SetUseTitles(true);
    g.AutoCorrectTitles();
    EXPECT_EQ(rowCells(g, 2), (std::vector<std::string>{"Name", "a_b_c", "x_y"}));
    EXPECT_EQ(rowCells(g, 0), rowCells(g, 2));
    EXPECT_EQ(g.ValidateTitles(), std::nullopt);
}

TEST(ImportGridEdit, EditAndDelete) {
    TImportGrid g = loaded("A,B,C\n1,2,3\n4,5,6\n7,8,9\n");
    g.EditCells(1, 3, 2, 4, 1, 3, "z");
    EXPECT_EQ(rowCells(g, 4), (std::vector<std::string>{"z", "z", "6"}));
    g.EditCells(2, 2, 2, 2, 2, 2, "Bee");
    EXPECT_EQ(g.Cell(2, 0), "Bee");

    g.DeleteRows(3, 4);
    EXPECT_EQ(g.RowCount(), 4);
    EXPECT_EQ(rowCells(g, 3), (std::vector<std::string>{"7", "8", "9"}));
    EXPECT_EQ(g.Cell(0, 3), "1");
    g.DeleteRows(2, 3);  // every row: the first is emptied and kept
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_EQ(rowCells(g, 2), (std::vector<std::string>{"", "", ""}));

    g = loaded("A,B,C\n1,2,3\n");
    g.DeleteCols(2, 2);
    EXPECT_EQ(rowCells(g, 3), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(g.Cell(2, 0), "C");
    g.DeleteCols(1, 2);
    EXPECT_EQ(g.ColCount(), 2);
    EXPECT_EQ(g.Cell(1, 3), "");
    EXPECT_EQ(g.Cell(0, 1), "Type:");
}

TEST(ImportGridSearch, FindAndReplace) {
    TImportGrid g = loaded("1\nAa\nx\nba\n");
    g.Search.Text = "a";
    int col = 1, row = 3;
    EXPECT_TRUE(g.FindNextCell(col, row, false));  // the start cell is passed over
    EXPECT_EQ(row, 5);
    EXPECT_FALSE(g.FindNextCell(col, row, false));
    EXPECT_EQ(row, 5);  // unchanged
    g.Search.ExactMatch = true;
    g.Search.Text = "AA";
    col = 1, row = 2;
    EXPECT_TRUE(g.FindNextCell(col, row, true));
    g.Search.MatchCase = true;
    col = 1, row = 2;
    EXPECT_FALSE(g.FindNextCell(col, row, true));

    g.Search = TImportSearch{};
    g.Search.Text = "a";
    g.Search.Replacement = "b";
    g.Search.FromStart = true;
    EXPECT_EQ(g.ReplaceAll(1, 5), 2);  // cells, not occurrences
    EXPECT_EQ(g.Cell(1, 3), "bb");
    EXPECT_EQ(g.Cell(1, 5), "bb");
    EXPECT_EQ(g.ReplaceAll(1, 2), 0);
    g.Search.Text.clear();  // emptied after Replace All: matches nothing
    EXPECT_EQ(g.ReplaceAll(1, 2), 0);
    g.Search.Text = "a";
    g.Search.Text = "b";
    g.Search.Replacement = "bb";  // a replacement that matches again ends
    EXPECT_EQ(g.ReplaceAll(1, 2), 2);
    g.Search.ReplaceCell = true;
    g.Search.Replacement = "q";
    g.ReplaceInCell(1, 4);  // whether or not it matches
    EXPECT_EQ(g.Cell(1, 4), "q");

    // Right to left order: along each row first.
    g = loaded("1,a\na,1\n");
    g.Search.Text = "a";
    g.Search.LeftToRight = false;
    col = 1, row = 2;
    EXPECT_TRUE(g.FindNextCell(col, row, false));
    EXPECT_EQ(std::make_pair(col, row), std::make_pair(2, 2));
}

TEST(ImportGridOverview, BlocksColoursAndClicks) {
    TImportGrid g;
    for (int c = 1; c < 250; ++c) g.SetCells(c, 29, "1");
    g.SetColumnType(1, "Integer");
    const TImportOverview ov = g.Overview();
    EXPECT_EQ(ov.BlockCols, 3);
    EXPECT_EQ(ov.BlockRows, 1);
    EXPECT_EQ(ov.At(0, 0), TOverviewColor::Black);
    EXPECT_EQ(ov.At(0, 5), TOverviewColor::Yellow);  // columns 0..2: empty data cells
    EXPECT_EQ(ov.At(1, 29), TOverviewColor::Green);
    EXPECT_EQ(ov.At(84, 29), TOverviewColor::White);
    EXPECT_EQ(ov.At(99, 50), TOverviewColor::White);
    EXPECT_EQ(ov.At(0, 30), TOverviewColor::White);
    g.SetCells(1, 7, "x");
    EXPECT_EQ(g.Overview().At(0, 7), TOverviewColor::Red);
    EXPECT_EQ(TImportGrid::OverviewCell(ov, 2, 10, g.ColCount(), g.RowCount()),
              (std::pair<int, int>{7, 10}));
    EXPECT_EQ(TImportGrid::OverviewCell(ov, 90, 10, g.ColCount(), g.RowCount()), std::nullopt);
    int pumps = 0;
    g.Overview([&] { ++pumps; });
    EXPECT_EQ(pumps, 84);
}

TEST(ImportGridFill, NewWindowNamesAndRecords) {
    TImportGrid g = loaded("1,2.5,x\n3,4.5,y\n5,z,w\n");
    ASSERT_FALSE(g.UseTitles());
    g.SetColumnType(2, "Float");
    TStatDataSet ds;
    ds.SetShowRecordNumber(true);
    ImportGridToDataSet(g, ds, TImportNames::TitlesOrVars);
    ASSERT_EQ(ds.FieldCount(), 4);
    EXPECT_EQ(ds.Field(1).FieldName(), "var1");
    EXPECT_EQ(ds.Field(3).FieldName(), "var3");
    EXPECT_EQ(ds.Field(1).DataType(), ftInteger);
    EXPECT_EQ(ds.Field(3).DataType(), ftString);
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Last();
    EXPECT_EQ(ds.Field(1).AsInteger(), 5);
    EXPECT_TRUE(ds.Field(2).IsNull());  // "z" cannot be a float
    EXPECT_EQ(ds.Field(3).AsString(), "w");
    // The fill lets the kept text go: cutting again finds no line to fill a row from.
    g.ReparseText();
    EXPECT_LE(g.DataRowCount(), 1);
    for (int row = 2; row < g.RowCount(); ++row)
        for (const std::string& cell : rowCells(g, row)) EXPECT_EQ(cell, "") << row;
}

TEST(ImportGridFill, TitlesSkipTheTitleLineAndVarNumbersSkipTakenOnes) {
    TImportGrid g = loaded("When,Flag\n1/2/2020,true\n1/3/2020,false\n3/4/2020,TRUE\n");
    TStatDataSet ds;
    ImportGridToDataSet(g, ds);
    ASSERT_EQ(ds.FieldCount(), 2);
    EXPECT_EQ(ds.Field(0).FieldName(), "When");
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.First();
    EXPECT_EQ(ds.Field(0).AsDateTime(), *TryStrToDate("1/2/2020", g.Settings));
    EXPECT_FALSE((ds.Next(), ds.Field(1).AsBoolean()));

    // A store that holds VAR2 already: new columns skip that number.
    TStatDataSet other;
    other.AddField("VAR2", "", ftInteger, 8, -1, "");
    TImportGrid h = loaded("1,2\n");
    ImportGridToDataSet(h, other, TImportNames::TitlesOrVars);
    EXPECT_EQ(other.Field(0).FieldName(), "VAR2");  // kept
    EXPECT_EQ(other.Field(1).FieldName(), "var3");
}

TEST(ImportGridSheets, ExcelAndLotusFixtures) {
    TImportGrid g;
    g.LoadExcelFile(KORB_TEST_DATA "/xls/gnumeric_biff8.xls");
    g.FinishLoad();
    EXPECT_TRUE(g.UseTitles());
    EXPECT_EQ(rowCells(g, 2), (std::vector<std::string>{"x", "n", "label", "flag", "when"}));
    EXPECT_EQ(rowCells(g, 3), (std::vector<std::string>{"-1.75", "1000", "item 1", "False",
                                                        "1/2/2020"}));
    EXPECT_EQ(g.Cell(5, 1), "Date");
    EXPECT_EQ(g.Cell(4, 1), "Character");  // its empty cell in sheet row 21: no Boolean
    ASSERT_FALSE(g.Sheets.empty());
    EXPECT_EQ(g.Sheets[0].Number, 1);

    TImportGrid w;
    w.LoadLotusFile(KORB_TEST_DATA "/wks/sheetjs.wk1");
    w.FinishLoad();
    EXPECT_GT(w.RowCount(), 3);
    EXPECT_GT(w.ColCount(), 2);
    EXPECT_THROW(w.LoadLotusFile("/nonexistent/file.wk1"), Exception);
}

// Year-first dates and date-times are Date columns, validate and import under every process
// locale at hand, both with the US settings the program runs with and with day-first settings.
TEST(ImportGridTypes, IsoDatesInEveryLocale) {
    FormatSettings german;
    german.dateSeparator = '.';
    german.decimalSeparator = ',';
    german.thousandSeparator = '.';
    german.shortDateFormat = "dd.MM.yyyy";
    const std::string before = std::setlocale(LC_ALL, nullptr);
    int locales = 0;
    for (const char* locale : {"C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
        if (!std::setlocale(LC_ALL, locale)) continue;  // not installed here
        ++locales;
        for (const FormatSettings& fs : {FormatSettings::english(), german}) {
            const std::string where = std::string(locale) + ", " + fs.shortDateFormat;
            TImportGrid g;
            g.Settings = fs;
            g.LoadText("Day,Stamp,N\n2024-01-01,2024-01-01 13:45:00,1\n2024-02-29,2024-02-29T08:00:05.5,2\n"
                       "1999-12-31,1999-12-31 23:59,3\n");
            ASSERT_TRUE(g.UseTitles()) << where;
            EXPECT_EQ(rowCells(g, 1), (std::vector<std::string>{"Date", "Date", "Integer"})) << where;
            EXPECT_EQ(g.Validate(), std::nullopt) << where;
            TStatDataSet ds;
            ImportGridToDataSet(g, ds);
            ASSERT_EQ(ds.RecordCount(), 3) << where;
            ds.First();
            EXPECT_EQ(ds.Field(0).AsDateTime(), EncodeDate(2024, 1, 1)) << where;
            EXPECT_EQ(ds.Field(1).AsDateTime(), EncodeDate(2024, 1, 1) + EncodeTime(13, 45, 0, 0)) << where;
            ds.Next();
            EXPECT_EQ(ds.Field(1).AsDateTime(), EncodeDate(2024, 2, 29) + EncodeTime(8, 0, 5, 500)) << where;

            // A date that does not exist is still refused, at its cell.
            TImportGrid bad;
            bad.Settings = fs;
            bad.LoadText("Day\n2024-01-01\n2023-02-29\n");
            EXPECT_EQ(bad.Cell(1, 1), "Date") << where;
            EXPECT_EQ(bad.Validate(), (TImportError{1, 4, "Invalid Date", "Column \"Day\", row 2: \"2023-02-29\""})) << where;
        }
    }
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_GE(locales, 1);
}

// A Date cell the validation passes is stored as the date it read, whatever settings the data
// set was made with (a data set with the US settings filled from a day-first grid, and the other
// way round), after a validation and, cell by cell, without one; detection agrees with both.
TEST(ImportGridFill, DatesTheValidationPassesAreNeverStoredBlank) {
    FormatSettings german = FormatSettings::english();
    german.dateSeparator = '.';
    german.decimalSeparator = ',';
    german.thousandSeparator = '.';
    german.shortDateFormat = "dd.mm.yyyy";
    german.longTimeFormat = "hh:mm:ss";
    struct Case {
        const char* name;
        FormatSettings grid, store;
        const char* text;
        TDateTime first, second;
    };
    const TDateTime march = EncodeDate(2024, 3, 1);
    const Case cases[] = {
        {"day-first grid, US data set", german, FormatSettings::english(),
         "When\n01.03.2024 13:02:03\n29.02.2024\n", march + EncodeTime(13, 2, 3, 0), EncodeDate(2024, 2, 29)},
        {"US grid, day-first data set", FormatSettings::english(), german,
         "When\n3/1/2024 1:02:03 PM\n12/31/1999\n", march + EncodeTime(13, 2, 3, 0), EncodeDate(1999, 12, 31)},
        {"day-first grid, a day that is no month-first date", german, FormatSettings::english(),
         "When\n13.01.2024\n31.12.1999 23:59:58\n", EncodeDate(2024, 1, 13),
         EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0)},
    };
    for (const Case& c : cases) {
        for (const bool validated : {true, false}) {
            const std::string where = std::string(c.name) + (validated ? ", validated" : ", not validated");
            TImportGrid g;
            g.Settings = c.grid;
            g.Comma = false;
            g.LoadText(c.text);
            ASSERT_EQ(g.Cell(1, 1), "Date") << where;
            if (validated) {
                ASSERT_EQ(g.Validate(), std::nullopt) << where;
            }
            TStatDataSet ds;
            ds.DataStore()->Settings = c.store;
            ImportGridToDataSet(g, ds);
            ASSERT_EQ(ds.RecordCount(), 2) << where;
            ds.First();
            ASSERT_FALSE(ds.Field(0).IsNull()) << where;
            EXPECT_EQ(ds.Field(0).AsDateTime(), c.first) << where;
            ds.Next();
            ASSERT_FALSE(ds.Field(0).IsNull()) << where;
            EXPECT_EQ(ds.Field(0).AsDateTime(), c.second) << where;
        }
    }
}

TEST(ImportGridSheets, DatesKeepFourDigitYears) {
    TImportGrid g;
    g.Settings.shortDateFormat = "M/d/yy";
    const double d1960 = *TryStrToDate("3/4/1960", FormatSettings::english());
    EXPECT_EQ(g.DateText(d1960), "3/4/1960");
    EXPECT_EQ(g.DateText(d1960 + 0.5), "3/4/1960 12:00:00 PM");
}

TEST(ImportGridSheets, ExcelErrorValuesAreRefusedInTypedColumns) {
    TImportGrid g;
    g.LoadExcelFile(KORB_TEST_DATA "/xls/gnumeric_biff8.xls");
    g.FinishLoad();
    // Sheet row 23 holds error values, #DIV/0! in the flag column; rows 21 and 22 empty flags, which
    // a Boolean column refuses first.
    EXPECT_EQ(g.Cell(4, 25), "#DIV/0!");
    g.SetColumnType(4, "Boolean");
    EXPECT_EQ(g.Validate(), (TImportError{4, 23,
                                          "Missing Boolean: a Boolean field holds no missing value (make the "
                                          "column Character or Integer)",
                                          "Column \"flag\", row 21: \"\""}));
    g.SetCells(4, 23, "True");
    g.SetCells(4, 24, "False");
    EXPECT_EQ(g.Validate(), (TImportError{4, 25, "Invalid Boolean (must be either True or False",
                                          "Column \"flag\", row 23: \"#DIV/0!\""}));
    g.DeleteRows(25, 25);  // the row of error values goes
    EXPECT_EQ(g.Validate(), std::nullopt);
}

// A fill right after validation takes the numbers validation read; any change since makes it
// read the cells again.
TEST(ImportGridFill, NumbersReadOnceAndNotAfterAChange) {
    TImportGrid g = loaded("n,x\n1,0.5\n2000,\n3,2.25\n");
    ASSERT_TRUE(g.UseTitles());
    ASSERT_EQ(g.Cell(1, 1), "Integer");
    ASSERT_EQ(g.Validate(), std::nullopt);
    ASSERT_TRUE(g.ParsedNumbers(1));
    EXPECT_EQ(g.ParsedNumbers(2)->size(), 3u);
    EXPECT_TRUE(std::isnan((*g.ParsedNumbers(2))[1]));
    EXPECT_EQ((*g.ParsedNumbers(1))[1], 2000);
    TImportGrid edited = g;
    edited.SetCells(2, 4, "7.5");
    EXPECT_FALSE(edited.ParsedNumbers(2));
    edited.SetUseTitles(true);
    for (TImportGrid* grid : {&g, &edited}) {
        TStatDataSet ds;
        ImportGridToDataSet(*grid, ds);
        ASSERT_EQ(ds.RecordCount(), 3);
        ds.First();
        ds.Next();
        EXPECT_EQ(ds.FieldByName("n").AsInteger(), 2000);
        EXPECT_EQ(ds.FieldByName("x").IsNull(), grid == &g);
        ds.Last();
        EXPECT_EQ(ds.FieldByName("x").AsFloat(), 2.25);
    }
}

TEST(ImportGridEditing, CutCopyPaste) {
    TImportGrid g = loaded("A,B,C\n1,2,3\n4,5,6\n");
    ASSERT_TRUE(g.UseTitles());
    EXPECT_EQ(g.CopyCells(1, 3, 2, 4), "1\t2\r\n4\t5");
    // Cut empties data cells only: the type row stays.
    EXPECT_EQ(g.CutCells(2, 1, 2, 3), "Integer\r\nB\r\n2");
    EXPECT_EQ(g.Cell(2, 1), "Integer");
    EXPECT_EQ(g.Cell(2, 2), "");
    EXPECT_EQ(g.Cell(2, 0), "");  // the title follows the title line
    EXPECT_EQ(g.Cell(2, 3), "");
    // Paste from the title line: the titles follow, cells past the grid are dropped.
    g.PasteCells(2, 2, "X\tY\tZ\r\n7\n8\t9");
    EXPECT_EQ(g.Cell(2, 0), "X");
    EXPECT_EQ(g.Cell(3, 0), "Y");
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_EQ(g.Cell(2, 3), "7");
    EXPECT_EQ(g.Cell(3, 3), "3");
    EXPECT_EQ(g.Cell(2, 4), "8");
    EXPECT_EQ(g.Cell(3, 4), "9");
    EXPECT_EQ(g.RowCount(), 5);
    g.PasteCells(0, 0, "q");  // clipped to the first data cell
    EXPECT_EQ(g.Cell(1, 2), "q");
    EXPECT_EQ(g.Cell(0, 0), "Title:");
}

// Number columns just validated are filled a whole column at a time; the store, its index and
// the record identifiers come out as from the fill record by record, which an insert hook keeps.
TEST(ImportGridFill, ColumnFillMatchesRecordFill) {
    auto fill = [](bool byRecord, int& posts) {
        auto ds = std::make_unique<TStatDataSet>();
        ds->AddField("a", "", ftInteger, 8, -1, "");
        ds->AddField("h", "", ftFloat, 8, -1, "");
        ds->AddField("s", "", ftString, 10, -1, "");  // grid column 2 is Float: left blank
        ds->AddField("c", "", ftFloat, 8, -1, "");
        ds->DataStore()->GetColumn(1)->Visible = false;  // grid columns skip it
        ds->Open();
        ds->Append();
        ds->Field(0).SetAsInteger(5);
        ds->Post();
        ds->SetIndexFieldNames("a");  // ties keep entry order
        ds->Close();
        ds->SetShowRecordNumber(true);
        ds->AfterPost = [&posts](TStatDataSet&) { ++posts; };
        if (byRecord) ds->OnNewRecord = [](TStatDataSet&) {};
        TImportGrid g = loaded("a,b,c\n5,1.5,2.5\n,2,\n2147483646,3.5,-1e300\n-7,4,1.69e308\n");
        EXPECT_EQ(g.Validate(), std::nullopt);
        ImportGridToDataSet(g, *ds);
        return ds;
    };
    int recordPosts = 0, columnPosts = 0;
    const auto expected = fill(true, recordPosts);
    const auto actual = fill(false, columnPosts);
    EXPECT_EQ(recordPosts, 4);
    EXPECT_GE(columnPosts, 1);
    TStatDSData& want = *expected->DataStore();
    TStatDSData& got = *actual->DataStore();
    ASSERT_EQ(got.GetRecordCount(), 5);
    ASSERT_EQ(want.GetRecordCount(), 5);
    EXPECT_EQ(got.Index().Entries(), want.Index().Entries());
    for (int32_t p = 0; p < 5; ++p) {
        EXPECT_EQ(got.GetRecordId(p), want.GetRecordId(p));
        EXPECT_EQ(got.GetColumn(0)->GetInteger(p), want.GetColumn(0)->GetInteger(p)) << p;
        EXPECT_EQ(got.GetColumn(1)->GetFloat(p), want.GetColumn(1)->GetFloat(p)) << p;
        EXPECT_EQ(got.GetColumn(2)->GetText(p), want.GetColumn(2)->GetText(p)) << p;
        EXPECT_EQ(got.GetColumn(3)->GetFloat(p), want.GetColumn(3)->GetFloat(p)) << p;
    }
    EXPECT_EQ(got.GetColumn(3)->GetFloat(4), 1.69e308);
    EXPECT_EQ(got.GetColumn(0)->GetInteger(2), kBlankInteger);
    EXPECT_EQ(actual->RecNo(), 1);
    // Sorted by a (-7, the blank, 5, 5, 2147483646): the 5 held before stays ahead of the
    // imported 5.
    EXPECT_EQ(got.Index().Entries(), (std::vector<int32_t>{4, 2, 0, 1, 3}));
}

// The cut as a plain reading of the rules, byte by byte over the whole text: the grid's cut
// must give the same records. A line ends at CR, LF or CR LF; inside quotes a line break
// belongs to the cell (unless the text ends there) and a doubled quote is one quote.
std::vector<std::vector<std::string>> referenceCut(std::string_view s, bool comma, bool tab,
                                                   bool space, bool quote) {
    auto delimiter = [&](char c) {
        return (c == ',' && comma) || (c == '\t' && tab) || (c == ' ' && space);
    };
    auto lineBreak = [](char c) { return c == '\n' || c == '\r'; };
    const size_t n = s.size();
    auto breakLength = [&](size_t at) { return s[at] == '\r' && at + 1 < n && s[at + 1] == '\n' ? 2 : 1; };
    std::vector<std::vector<std::string>> records;
    size_t pos = 0;
    while (pos < n) {
        std::vector<std::string> cells;
        while (pos < n && !lineBreak(s[pos])) {
            while (pos < n && s[pos] == ' ') ++pos;
            bool quoted = quote && pos < n && s[pos] == '"';
            if (quoted) ++pos;
            std::string cell;
            for (;;) {
                if (!quoted) {
                    while (pos < n && !lineBreak(s[pos]) && !delimiter(s[pos])) cell += s[pos++];
                    if (pos < n && delimiter(s[pos])) ++pos;
                    break;
                }
                while (pos < n && s[pos] != '"' && !lineBreak(s[pos])) cell += s[pos++];
                if (pos == n) break;
                if (lineBreak(s[pos])) {
                    const size_t length = breakLength(pos);
                    if (pos + length == n) break;  // no line follows: the record ends here
                    cell += s.substr(pos, length);
                    pos += length;
                } else if (pos + 1 < n && s[pos + 1] == '"') {
                    cell += '"';
                    pos += 2;
                } else {
                    ++pos;
                    quoted = false;
                }
            }
            cells.push_back(cell);
        }
        if (pos < n) pos += breakLength(pos);
        records.push_back(cells);
    }
    return records;
}

TEST(ImportGridText, LongLinesCutAsTheRulesSay) {
    std::mt19937 rng(11);
    for (const char* alphabet : {"ab1.,,\t  \"", "ab,\"\"\"\n\r "}) {
        const size_t letters = std::strlen(alphabet);
        for (int boxes = 0; boxes < 16; ++boxes) {
            const bool comma = boxes & 1, tab = boxes & 2, space = boxes & 4, quote = boxes & 8;
            std::string text = "h\n";
            for (int l = 0; l < 40; ++l) {
                const int length = static_cast<int>(rng() % 60);
                for (int i = 0; i < length; ++i) text += alphabet[rng() % letters];
                text += l % 3 ? "\n" : "\r\n";
            }
            TImportGrid g;
            g.Comma = comma;
            g.Tab = tab;
            g.Space = space;
            g.Quote = quote;
            g.LoadText(text);
            g.SetUseTitles(false);
            const auto records = referenceCut(text, comma, tab, space, quote);
            ASSERT_EQ(g.RowCount() - 2, static_cast<int>(records.size())) << boxes;
            for (size_t r = 0; r < records.size(); ++r) {
                const std::vector<std::string>& want = records[r];
                std::vector<std::string> got = rowCells(g, static_cast<int>(r) + 2);
                got.resize(want.size());
                EXPECT_EQ(got, want) << boxes << " record " << r;
                EXPECT_EQ(g.Cell(static_cast<int>(want.size()) + 1, static_cast<int>(r) + 2), "");
            }
        }
    }
}

TEST(ImportGridText, FileLoadsAsItsBytesDo) {
    const std::string path = ::testing::TempDir() + "import_grid_file.csv";
    const std::string ascii = "a,b\n1,2\r\n3,4", utf8 = "\xEF\xBB\xBFx\n\xC3\xA9,\xE2\x82\xAC\n";
    for (const std::string& bytes : {ascii, utf8}) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        TImportGrid fromFile;
        fromFile.LoadTextFile(path);
        const TImportGrid fromBytes = loaded(bytes);
        ASSERT_EQ(fromFile.RowCount(), fromBytes.RowCount());
        ASSERT_EQ(fromFile.ColCount(), fromBytes.ColCount());
        for (int r = 0; r < fromFile.RowCount(); ++r)
            for (int c = 0; c < fromFile.ColCount(); ++c)
                EXPECT_EQ(fromFile.Cell(c, r), fromBytes.Cell(c, r));
    }
    std::remove(path.c_str());
    TImportGrid g;
    EXPECT_THROW(g.LoadTextFile(path), EFOpenError);
}

namespace {

std::string writeTemp(const std::string& name, std::string_view bytes) {
    const std::string path = ::testing::TempDir() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// The compiler's own UTF-16 of a text, as bytes in either order.
std::string utf16Bytes(std::u16string_view text, bool bigEndian, bool mark) {
    std::string out;
    if (mark) out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t u : text) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

}  // namespace

TEST(ImportGridText, Utf16FilesGiveTheCellsOfTheUtf8File) {
    // Letters of Windows-1252 (o and a with umlauts, sharp s, the euro sign at 0x80), one of
    // another script and one beyond the first plane (a surrogate pair), both '?'; CR LF ends.
    const std::u16string text = u"Gr\u00F6\u00DFe,Wert,Ort\r\n\u00C4pfel,1,\u20ACuro\r\n\u4E2D,2.5,\U0001F600x\r\nplain,3,z\r\n";
    const std::string utf8 = "Gr\xC3\xB6\xC3\x9F" "e,Wert,Ort\r\n\xC3\x84pfel,1,\xE2\x82\xACuro\r\n\xE4\xB8\xAD,2.5,\xF0\x9F\x98\x80x\r\nplain,3,z\r\n";
    TImportGrid reference;
    reference.LoadTextFile(writeTemp("import_utf8.csv", utf8));
    ASSERT_EQ(reference.Cell(1, 2), "Gr\xF6\xDF" "e");
    ASSERT_EQ(reference.Cell(3, 3), "\x80uro");
    ASSERT_EQ(reference.Cell(1, 4), "?");
    ASSERT_EQ(reference.Cell(3, 4), "?x");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"LE with its mark", utf16Bytes(text, false, true)},
        {"BE with its mark", utf16Bytes(text, true, true)},
        {"LE without a mark", utf16Bytes(text, false, false)},
        {"BE without a mark", utf16Bytes(text, true, false)},
    };
    for (const auto& k : cases) {
        TImportGrid g;
        g.LoadTextFile(writeTemp("import_utf16.csv", k.bytes));
        ASSERT_EQ(g.RowCount(), reference.RowCount()) << k.name;
        ASSERT_EQ(g.ColCount(), reference.ColCount()) << k.name;
        for (int r = 0; r < g.RowCount(); ++r)
            for (int c = 0; c < g.ColCount(); ++c)
                EXPECT_EQ(g.Cell(c, r), reference.Cell(c, r)) << k.name << " cell " << c << "," << r;
        EXPECT_EQ(g.UseTitles(), reference.UseTitles()) << k.name;
        // The clipboard's and the file's bytes are read alike.
        EXPECT_EQ(decoded(k.bytes), decoded(utf8)) << k.name;
    }
}

TEST(ImportGridText, EncodingIsToldFromTheFirstBytes) {
    const std::string text(200, 'x');
    std::string strayNul = text;
    strayNul[100] = '\0';
    const std::string le = utf16Bytes(u"a,b\n1,2\n", false, false), be = utf16Bytes(u"a,b\n1,2\n", true, false);
    // A character such as U+0100 puts its NUL on the other side; one among many keeps the order.
    const std::string leWithU0100 = utf16Bytes(u"Name,\u0100bc,defgh\n1,2,3\n", false, false);
    const struct {
        const char* name;
        std::string head;
        uint64_t total;
        TTextEncoding want;
    } cases[] = {
        {"empty", "", 0, TTextEncoding::Bytes},
        {"ASCII", text, 200, TTextEncoding::Bytes},
        {"one stray NUL", strayNul, 200, TTextEncoding::Bytes},
        {"UTF-8 mark", "\xEF\xBB\xBFx", 4, TTextEncoding::Utf8Bom},
        {"UTF-16 LE mark", "\xFF\xFEx\0", 4, TTextEncoding::Utf16LE},
        {"UTF-16 BE mark", std::string("\xFE\xFF\0x", 4), 4, TTextEncoding::Utf16BE},
        {"LE without mark", le, le.size(), TTextEncoding::Utf16LE},
        {"BE without mark", be, be.size(), TTextEncoding::Utf16BE},
        {"LE with a U+0100", leWithU0100, leWithU0100.size(), TTextEncoding::Utf16LE},
        {"LE head of a file of odd size", le, le.size() + 1, TTextEncoding::NotText},
        {"holes of a sparse file", std::string(4096, '\0'), uint64_t(1) << 31, TTextEncoding::NotText},
        {"a NUL between two letters", std::string("a\0b", 3), 3, TTextEncoding::NotText},
        {"UTF-32 LE", std::string("a\0\0\0b\0\0\0", 8), 8, TTextEncoding::NotText},
    };
    for (const auto& k : cases) EXPECT_EQ(SniffTextEncoding(k.head, k.total), k.want) << k.name;
}

TEST(ImportGridText, Utf16NarrowsToWindows1252) {
    using namespace std::string_literals;  // the units hold NULs
    const struct {
        const char* name;
        std::string le;  // little-endian units
        std::string want;
    } cases[] = {
        {"ASCII and NUL", "a\0\0\0b\0"s, "a\0b"s},
        {"Latin-1 letter", "\xFC\0"s, "\xFC"},
        {"euro sign", "\xAC\x20"s, "\x80"},
        {"left double quote", "\x1C\x20"s, "\x93"},
        {"no code page letter", "\x2D\x4E"s, "?"},
        {"surrogate pair is one character", "\x3D\xD8\x00\xDEx\0"s, "?x"},
        {"lone high surrogate at the end", "x\0\x3D\xD8"s, "x?"},
        {"lone low surrogate", "\x00\xDEx\0"s, "?x"},
        {"odd last byte", "x\0y"s, "x?"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Utf16ToCp1252(k.le, false), k.want) << k.name;
        std::string be = k.le;
        for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
        EXPECT_EQ(Utf16ToCp1252(be, true), k.want) << k.name << " (BE)";
    }
}

TEST(ImportGridText, FilesThatAreNoTextOrTooLargeAreRefusedInWords) {
    const std::string sparse = writeTemp("import_sparse.csv", std::string(3000, '\0'));
    TImportGrid g;
    try {
        g.LoadTextFile(sparse);
        ADD_FAILURE() << "a file of NULs loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "'" + sparse + "' is not a text file.");
    }
    std::remove(sparse.c_str());
    const uint64_t MB = uint64_t(1) << 20;
    EXPECT_EQ(TooLargeToLoad("'a.csv'", 2048 * MB, 4096 * MB, 900 * MB + 5),
              "'a.csv' is too large to load: its 2048 MB need about 4096 MB of memory, and 900 MB are free.");
    EXPECT_EQ(TooLargeToLoad("The text", 10 * MB + 1, 20 * MB + 2, 0),
              "The text is too large to load: its 11 MB need about 21 MB of memory, and 0 MB are free.");
    EXPECT_EQ(TooLargeToLoad("'a.csv'", 2048 * MB, 4096 * MB, 4096 * MB), std::nullopt);
    // Loads below the floor never look at the memory.
    EXPECT_NO_THROW(CheckLoadFits("'a.csv'", kLoadCheckFloorBytes / 2, kLoadCheckFloorBytes - 1));
}

TEST(ImportGridText, RowNumbersAcrossDigitCounts) {
    std::string text = "A\n";
    for (int i = 0; i < 1234; ++i) text += "1\n";
    TImportGrid g = loaded(text);
    ASSERT_TRUE(g.UseTitles());
    EXPECT_EQ(g.Cell(0, 2), "");
    for (int r = 3; r < g.RowCount(); ++r) ASSERT_EQ(g.Cell(0, r), std::to_string(r - 2)) << r;
    // A text set in column 0 shows until the counts are written again.
    g.SetCells(0, 100, "x");
    g.SetCells(0, 101, "");
    EXPECT_EQ(g.Cell(0, 100), "x");
    EXPECT_EQ(g.Cell(0, 101), "");
    g.SetUseTitles(false);
    EXPECT_EQ(g.Cell(0, 100), "99");
    EXPECT_EQ(g.Cell(0, 2), "1");
    EXPECT_EQ(g.Cell(0, 0), "Title:");
    g.DeleteRows(2, 1000);  // 999 of the 1235 data rows
    EXPECT_EQ(g.RowCount(), 2 + 236);
    EXPECT_EQ(g.Cell(0, g.RowCount() - 1), "236");
    EXPECT_EQ(g.Cell(0, g.RowCount()), "");
}

// Cells written, deleted and read at random against a plain table of texts: rows that grow
// move and the room they leave is reclaimed, with every cell kept.
TEST(ImportGridEdit, CellsSurviveEditsMovesAndReclaiming) {
  for (const TImportGridCompaction compaction : {TImportGridCompaction{}, kCompactSoon}) {
    SCOPED_TRACE(compaction.MinDeadBytes);
    std::mt19937 rng(5);
    TImportGrid g(compaction);
    g.LoadText("a,b,c\n1,2,3\n4,5,6\n");
    g.SetUseTitles(false);
    std::vector<std::vector<std::string>> model(static_cast<size_t>(g.RowCount()));
    auto modelCell = [&](int c, int r) -> std::string {
        const auto row = static_cast<size_t>(r), col = static_cast<size_t>(c);
        return row < model.size() && col < model[row].size() ? model[row][col] : "";
    };
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 1; c < g.ColCount(); ++c) {
            model[r].resize(g.ColCount());
            model[r][c] = g.Cell(c, r);
        }
    for (int step = 0; step < 20000; ++step) {
        const int op = static_cast<int>(rng() % 100);
        if (op < 90) {
            const int c = 1 + static_cast<int>(rng() % 8), r = 2 + static_cast<int>(rng() % 30);
            std::string text(rng() % 3 == 0 ? 0 : rng() % 40, static_cast<char>('a' + rng() % 26));
            if (rng() % 4 == 0) {
                // A cell's own text, as the view the grid hands out.
                const int c2 = 1 + static_cast<int>(rng() % 8), r2 = 2 + static_cast<int>(rng() % 30);
                text = g.Cell(c2, r2);
                g.SetCells(c, r, g.Cells(c2, r2));
            } else {
                g.SetCells(c, r, text);
            }
            if (r >= static_cast<int>(model.size()) && !text.empty()) model.resize(r + 1);
            if (r < static_cast<int>(model.size())) {
                if (static_cast<int>(model[r].size()) <= c) model[r].resize(c + 1);
                model[r][c] = text;
            }
        } else if (op < 95 && g.RowCount() > 4) {
            const int r = 2 + static_cast<int>(rng() % (g.RowCount() - 2));
            g.DeleteRows(r, r);
            model.erase(model.begin() + r);
        } else if (g.ColCount() > 3) {
            const int c = 1 + static_cast<int>(rng() % (g.ColCount() - 1));
            g.DeleteCols(c, c);
            for (auto& row : model) {
                if (c < static_cast<int>(row.size())) row.erase(row.begin() + c);
            }
        }
        if (step % 500 == 0 || step == 19999) {
            ASSERT_EQ(g.CheckStorage(), std::nullopt) << step;
            ASSERT_EQ(g.RowCount(), static_cast<int>(model.size())) << step;
            for (int r = 2; r < g.RowCount(); ++r)
                for (int c = 1; c < g.ColCount() + 2; ++c)
                    ASSERT_EQ(g.Cell(c, r), modelCell(c, r)) << step;
        }
    }
  }
}

// The numbers the validation reads are the run time's conversions, bit for bit, in both
// locales; whatever the run time refuses is refused.
TEST(ImportGridValidate, NumbersReadAsTheRunTimeReadsThem) {
    std::vector<std::string> texts = {
        "0", "-0", "-0.0", "0.1", "1.5", "-1000.25", "5.", ".5", "-", "-.", "+1", " 1", "1 ", "1e5",
        "1E-5", "2.", "007", "9007199254740992", "9007199254740993", "12345678901234567890",
        "0.30000000000000004", "1.0000000000000000000001", "123456.78901234567", "1e400", "1e-400",
        "0.0000000000000000000001", "0.00000000000000000000001", "2147483647", "-2147483648",
        "2147483648", "999999999", "-999999999", "1000000000", "$FF", "0x10", "1,5", "1.5.5", "--1",
        "a"};
    std::mt19937_64 rng(3);
    for (int i = 0; i < 3000; ++i) {
        std::string t = rng() % 2 ? "-" : "";
        const int whole = static_cast<int>(rng() % 12), fraction = static_cast<int>(rng() % 24);
        for (int k = 0; k < whole; ++k) t += static_cast<char>('0' + rng() % 10);
        if (fraction > 0 || rng() % 2) t += '.';
        for (int k = 0; k < fraction; ++k) t += static_cast<char>('0' + rng() % 10);
        texts.push_back(t);
    }
    for (const char decimal : {'.', ','}) {
        FormatSettings fs = FormatSettings::english();
        fs.decimalSeparator = decimal;
        fs.thousandSeparator = decimal == '.' ? ',' : '.';
        for (const char* type : {"Float", "Integer"}) {
            for (const std::string& t0 : texts) {
                std::string t = t0;
                if (decimal == ',') std::replace(t.begin(), t.end(), '.', ',');
                TImportGrid g;
                g.Comma = false;
                g.Settings = fs;
                g.LoadText("x\n" + t + "\n");
                ASSERT_TRUE(g.UseTitles());
                g.SetColumnType(1, type);
                const auto error = g.Validate();
                if (g.Cell(1, 3).empty()) continue;
                const std::string cell = g.Cell(1, 3);
                if (std::string(type) == "Float") {
                    const auto want = TryStrToFloat(cell, fs);
                    ASSERT_EQ(error.has_value(), !want.has_value()) << t;
                    if (want) {
                        const double got = (*g.ParsedNumbers(1))[0];
                        ASSERT_EQ(std::memcmp(&got, &*want, sizeof got), 0)
                            << t << " " << got << " " << *want;
                    }
                } else if (cell.find(fs.thousandSeparator) == std::string::npos) {
                    // Decimal digits only (no "$FF"), and never the blank marker 2147483647.
                    auto want = TryStrToInt(cell);
                    if (cell.find_first_of("$xX") != std::string::npos || want == INT32_MAX) want.reset();
                    ASSERT_EQ(error.has_value(), !want.has_value()) << t;
                    if (want) {
                        EXPECT_EQ((*g.ParsedNumbers(1))[0], *want) << t;
                    }
                }
            }
        }
    }
}

// The validation reads the cells and leaves them as the file wrote them, before a fault and
// after it; the fill takes the numbers read.
TEST(ImportGridValidate, CellsStayAsWrittenWithTheirSeparators) {
    TImportGrid g;
    g.Comma = false;
    g.LoadText("1,000\t2,000\nbad\t3,000\n4,000\t5,000\n");
    g.SetUseTitles(false);
    g.SetColumnType(1, "Integer");
    g.SetColumnType(2, "Integer");
    EXPECT_EQ(g.Validate(), (TImportError{1, 3, "Invalid Integer", "Column \"Var1\", row 2: \"bad\""}));
    EXPECT_EQ(rowCells(g, 2), (std::vector<std::string>{"1,000", "2,000"}));
    EXPECT_EQ(rowCells(g, 4), (std::vector<std::string>{"4,000", "5,000"}));
    g.DeleteRows(3, 3);
    ASSERT_EQ(g.Validate(), std::nullopt);
    EXPECT_EQ(rowCells(g, 3), (std::vector<std::string>{"4,000", "5,000"}));
    TStatDataSet ds;
    ImportGridToDataSet(g, ds);
    ds.Last();
    EXPECT_EQ(ds.Field(0).AsInteger(), 4000);
    EXPECT_EQ(ds.Field(1).AsInteger(), 5000);
}

// ---- one fill, as record by record ----------------------------------------------------------

namespace {

// How often each record hook ran, and the first data field of the current record at each
// AfterPost.
struct HookCalls {
    int beforeInsert = 0, onNewRecord = 0, afterInsert = 0, beforePost = 0, afterPost = 0;
    std::vector<std::string> postedFirstField;
    bool operator==(const HookCalls&) const = default;
};

void watchHooks(TStatDataSet& ds, HookCalls& calls) {
    ds.BeforeInsert = [&calls](TStatDataSet&) { ++calls.beforeInsert; };
    ds.OnNewRecord = [&calls](TStatDataSet&) { ++calls.onNewRecord; };
    ds.AfterInsert = [&calls](TStatDataSet&) { ++calls.afterInsert; };
    ds.BeforePost = [&calls](TStatDataSet&) { ++calls.beforePost; };
    ds.AfterPost = [&calls](TStatDataSet& d) {
        ++calls.afterPost;
        const int first = d.FieldCount() > 0 && d.Field(0).IsPseudo() ? 1 : 0;
        calls.postedFirstField.push_back(d.Field(first).AsString());
    };
}

// The fill written out plainly, as the import routine is described: fields for the columns the
// store lacks, named from row 0; then per data row an Append, each cell assigned as text to the
// field of its column when the types agree (a text the field refuses stays empty), a Post.
void fillRecordByRecord(const TImportGrid& g, TStatDataSet& ds) {
    ds.DisableControls();
    ds.Close();
    TStatDSData& store = *ds.DataStore();
    for (int c = 1; c < g.ColCount(); ++c)
        if (store.GetFieldCount() < c)
            ds.AddField(g.Cell(c, 0), "", g.ColumnFieldType(c), g.ColumnFieldSize(c), -1, "");
    ds.Open();
    const int offset = ds.Field(0).IsPseudo() ? 1 : 0;
    for (int r = g.HeaderRows() + 1; r < g.RowCount(); ++r) {
        ds.Append();
        for (int c = 1; c < g.ColCount(); ++c) {
            TField& f = ds.Field(c - 1 + offset);
            if (f.DataType() != g.ColumnFieldType(c) || g.Cell(c, r).empty()) continue;
            try {
                f.SetAsString(g.Cell(c, r));
            } catch (const Exception&) {
            }
        }
        ds.Post();
    }
    ds.First();
    ds.EnableControls();
}

void expectSameData(TStatDataSet& want, TStatDataSet& got, const std::string& where) {
    TStatDSData& a = *want.DataStore();
    TStatDSData& b = *got.DataStore();
    ASSERT_EQ(b.GetFieldCount(), a.GetFieldCount()) << where;
    ASSERT_EQ(b.GetRecordCount(), a.GetRecordCount()) << where;
    EXPECT_EQ(b.Index().Entries(), a.Index().Entries()) << where;
    for (int32_t p = 0; p < a.GetRecordCount(); ++p) {
        EXPECT_EQ(b.GetRecordId(p), a.GetRecordId(p)) << where;
        for (int32_t i = 0; i < a.GetFieldCount(); ++i) {
            EXPECT_EQ(b.GetColumn(i)->Name, a.GetColumn(i)->Name) << where;
            EXPECT_EQ(b.GetCellValue(p, i), a.GetCellValue(p, i))
                << where << ": record " << p << ", column " << a.GetColumn(i)->Name;
        }
    }
    EXPECT_EQ(got.RecNo(), want.RecNo()) << where;
}

}  // namespace

// Text, numbers, dates, Booleans and blanks, into a new window's data set, a temporary one and
// one that holds a record and a sort already: the fill leaves the cells, identifiers and order
// a record-by-record fill leaves, and the record hooks run as often, once per record, with
// the record just posted current at each AfterPost.
TEST(ImportGridFill, OneFillMatchesRecordByRecord) {
    const std::string valid =
        "name,n,x,when,ok,note\n"
        "alpha,1,2.5,1/2/2020,True,first\n"
        "beta,,3.25,,false,\n"
        ",-7,,12/31/1999 13:45:00,TRUE,\"with, comma\"\n"
        "gamma,2000,-1e3,2/29/2024,FALSE,a longer note\n";
    // Cells the fields refuse (not validated): they stay empty; "F" is a Boolean's start.
    const std::string faulty = valid + "delta,1.5,z,13/45/2020,F,x\n" + "eps,9,1,1/1/2001,maybe,\n";
    enum class Target { NewWindow, Temporary, HeldRecords };
    for (const bool validate : {true, false}) {
        for (const Target target : {Target::NewWindow, Target::Temporary, Target::HeldRecords}) {
            const std::string where = std::string(validate ? "validated" : "not validated") + ", target " +
                                      std::to_string(static_cast<int>(target));
            TImportGrid g = loaded(validate ? valid : faulty);
            ASSERT_TRUE(g.UseTitles());
            const char* types[] = {"Character", "Integer", "Float", "Date", "Boolean", "Character"};
            for (int c = 1; c <= 6; ++c) g.SetColumnType(c, types[c - 1]);
            if (validate) {
                ASSERT_EQ(g.Validate(), std::nullopt) << where;
                ASSERT_TRUE(g.ParsedNumbers(2)) << where;
            }
            auto make = [&] {
                auto ds = std::make_unique<TStatDataSet>();
                if (target == Target::NewWindow) ds->SetShowRecordNumber(true);
                if (target == Target::HeldRecords) {
                    ds->AddField("name", "", ftString, 5, -1, "");
                    ds->AddField("n", "", ftInteger, 8, -1, "");
                    ds->AddField("x", "", ftFloat, 8, -1, "");
                    ds->AddField("when", "", ftDateTime, 0, -1, "");
                    ds->AddField("ok", "", ftBoolean, 1, -1, "");
                    ds->AddField("note", "", ftString, 4, -1, "");  // notes are cut to 4
                    ds->Open();
                    ds->Append();
                    ds->Field(1).SetAsInteger(1);
                    ds->Field(0).SetAsString("held");
                    ds->Post();
                    ds->SetIndexFieldNames("n");
                    ds->Close();
                }
                return ds;
            };
            HookCalls wantCalls, gotCalls;
            auto want = make();
            auto got = make();
            watchHooks(*want, wantCalls);
            watchHooks(*got, gotCalls);
            TImportGrid copy = g;
            fillRecordByRecord(copy, *want);
            ImportGridToDataSet(g, *got,
                                target == Target::NewWindow ? TImportNames::TitlesOrVars
                                                            : TImportNames::Titles);
            expectSameData(*want, *got, where);
            const int rows = validate ? 4 : 6;
            EXPECT_EQ(gotCalls.afterPost, rows) << where;
            EXPECT_EQ(gotCalls, wantCalls) << where;
        }
    }
}

// The new window's fill and the fill of a temporary data set for appending give the same
// records from the same grid.
TEST(ImportGridFill, NewAndAppendedDataSetsAgree) {
    TImportGrid g = loaded("name,n,x,when,ok\nalpha,1,2.5,1/2/2020,True\n,,,,TRUE\nbeta,-3,,3/4/2021,false\n");
    ASSERT_EQ(rowCells(g, 1), (std::vector<std::string>{"Character", "Integer", "Float", "Date", "Boolean"}));
    ASSERT_EQ(g.Validate(), std::nullopt);
    TImportGrid copy = g;
    TStatDataSet window, temporary;
    window.SetShowRecordNumber(true);
    HookCalls windowCalls, temporaryCalls;
    watchHooks(window, windowCalls);
    watchHooks(temporary, temporaryCalls);
    ImportGridToDataSet(g, window, TImportNames::TitlesOrVars);
    ImportGridToDataSet(copy, temporary, TImportNames::Titles);
    ASSERT_EQ(window.RecordCount(), 3);
    expectSameData(window, temporary, "new against appended");
    EXPECT_EQ(windowCalls, temporaryCalls);
    EXPECT_EQ(temporaryCalls.postedFirstField, (std::vector<std::string>{"alpha", "", "beta"}));
    window.Last();
    EXPECT_EQ(window.FieldByName("when").AsDateTime(), EncodeDate(2021, 3, 4));
    EXPECT_FALSE(window.FieldByName("ok").AsBoolean());
    EXPECT_TRUE(window.FieldByName("x").IsNull());
}

// Every edit between a validation and the fill: what the fill reads of each column (its type, its
// width, the numbers the validation read) follows the columns and rows that are left. The first
// case is the user's: the preview refuses the data set's own record-number title, the user deletes
// that column and imports (the numbers read for the deleted Integer column once landed in the
// text column after it).
struct EditCase {
    const char* name;
    const char* text;
    std::function<void(TImportGrid&)> edit;
    bool revalidate;
    std::vector<std::pair<std::string, TFieldType>> fields;
    std::vector<std::vector<std::string>> records;  // each field's AsString
};

TEST(ImportGridFill, EditsAfterAValidationLeaveNothingStale) {
    // Record numbers of chosen records: the preview keeps the column and refuses its title.
    const char* recNo = "RecNo,Lot,Value\n4,A,1.5\n7,B,2.25\n9,CC,3\n";
    const char* plain = "N,Lot,Value\n1,A,1.5\n2,B,2.25\n3,CC,3\n";
    const std::vector<std::vector<std::string>> lotValue{{"A", "1.5"}, {"B", "2.25"}, {"CC", "3"}};
    const std::vector<EditCase> cases{
        {"delete the refused column, validate, import", recNo,
         [](TImportGrid& g) { g.DeleteCols(1, 1); }, true,
         {{"Lot", ftString}, {"Value", ftFloat}}, lotValue},
        {"delete the refused column, import", recNo, [](TImportGrid& g) { g.DeleteCols(1, 1); },
         false, {{"Lot", ftString}, {"Value", ftFloat}}, lotValue},
        {"delete, retype the numbers as text, validate", recNo,
         [](TImportGrid& g) {
             g.DeleteCols(1, 1);
             g.SetColumnType(2, kImportTypeCharacter);
         },
         true, {{"Lot", ftString}, {"Value", ftString}}, lotValue},
        {"retype a read column as text", plain,
         [](TImportGrid& g) { g.SetColumnType(1, kImportTypeCharacter); }, false,
         {{"N", ftString}, {"Lot", ftString}, {"Value", ftFloat}},
         {{"1", "A", "1.5"}, {"2", "B", "2.25"}, {"3", "CC", "3"}}},
        {"retype a read column as text, validate", plain,
         [](TImportGrid& g) { g.SetColumnType(1, kImportTypeCharacter); }, true,
         {{"N", ftString}, {"Lot", ftString}, {"Value", ftFloat}},
         {{"1", "A", "1.5"}, {"2", "B", "2.25"}, {"3", "CC", "3"}}},
        {"delete the first record", plain, [](TImportGrid& g) { g.DeleteRows(3, 3); }, false,
         {{"N", ftInteger}, {"Lot", ftString}, {"Value", ftFloat}},
         {{"2", "B", "2.25"}, {"3", "CC", "3"}}},
        {"delete a middle column, validate", plain, [](TImportGrid& g) { g.DeleteCols(2, 2); },
         true, {{"N", ftInteger}, {"Value", ftFloat}}, {{"1", "1.5"}, {"2", "2.25"}, {"3", "3"}}},
        {"replace all", plain,
         [](TImportGrid& g) {
             g.Search.Text = "2";
             g.Search.Replacement = "7";
             g.ReplaceAll(1, 3);
         },
         false, {{"N", ftInteger}, {"Lot", ftString}, {"Value", ftFloat}},
         {{"1", "A", "1.5"}, {"7", "B", "7.75"}, {"3", "CC", "3"}}},
        {"titles off", plain, [](TImportGrid& g) { g.SetUseTitles(false); }, false,
         {{"var1", ftInteger}, {"var2", ftString}, {"var3", ftFloat}},
         {{"", "Lot", ""}, {"1", "A", "1.5"}, {"2", "B", "2.25"}, {"3", "CC", "3"}}},
    };
    for (const EditCase& k : cases) {
        SCOPED_TRACE(k.name);
        TImportGrid g = loaded(k.text);
        ASSERT_TRUE(g.UseTitles());
        const auto fault = g.Validate();  // the numbers are read either way
        if (k.text == recNo) {
            ASSERT_TRUE(fault);
            EXPECT_EQ(fault->Message, "Keyword found as Title in Column 1");
        }
        k.edit(g);
        if (k.revalidate) {
            ASSERT_EQ(g.Validate(), std::nullopt);
        }
        TStatDataSet ds;
        ds.SetShowRecordNumber(true);
        ImportGridToDataSet(g, ds, TImportNames::TitlesOrVars);
        ASSERT_EQ(ds.FieldCount(), static_cast<int>(k.fields.size()) + 1);
        for (size_t f = 0; f < k.fields.size(); ++f) {
            EXPECT_EQ(ds.Field(static_cast<int>(f) + 1).FieldName(), k.fields[f].first);
            EXPECT_EQ(ds.Field(static_cast<int>(f) + 1).DataType(), k.fields[f].second) << f;
        }
        ASSERT_EQ(ds.RecordCount(), static_cast<int>(k.records.size()));
        ds.First();
        for (size_t r = 0; r < k.records.size(); ++r, ds.Next())
            for (size_t f = 0; f < k.fields.size(); ++f)
                EXPECT_EQ(ds.Field(static_cast<int>(f) + 1).AsString(), k.records[r][f])
                    << "record " << r << ", field " << f;
    }
}

// ---- the user's locale: delimiters, reloads, partial dates, own record numbers, lost letters ---

namespace {

using test::PinnedRunSettings;
using test::localeSettings;

std::vector<std::string> typeRow(const TImportGrid& g) { return rowCells(g, 1); }

}  // namespace

// The one rule for "this cell is a number" (importgrid::readCell), as the detection, the
// validation, the overview and the fill (after a validation and without one) all apply it. A
// thousands separator is taken only between groups of three digits; anywhere else the cell is
// no number in any locale, Integer or Float: "3.25" under a decimal comma is never 325.
TEST(ImportGridNumbers, OneRuleForEveryReaderOfACell) {
    constexpr std::optional<double> no;
    struct Case {
        const char* locale;
        const char* cell;
        std::optional<double> integer, real;  // read as an Integer, as a Float
        const char* detected;
    } cases[] = {
        {"de_DE", "1", 1, 1, "Integer"},
        {"de_DE", "3.25", no, no, "Character"},
        {"de_DE", "000879.17", no, no, "Character"},
        {"de_DE", "1.234", 1234, 1234, "Integer"},
        {"de_DE", "12.345.678", 12345678, 12345678, "Integer"},
        {"de_DE", "-1.234", -1234, -1234, "Integer"},
        {"de_DE", "1.234,5", no, 1234.5, "Float"},
        {"de_DE", "1,5", no, 1.5, "Float"},
        {"de_DE", "1.23", no, no, "Character"},
        {"de_DE", "1.2345", no, no, "Character"},
        {"de_DE", "1.234.5", no, no, "Character"},
        {"de_DE", "0.123", no, no, "Character"},  // a leading zero is no group of thousands
        {"de_DE", "1..234", no, no, "Character"},
        {"de_DE", "1.234.", no, no, "Character"},
        {"de_DE", ".234", no, no, "Character"},
        {"de_DE", "1.234e3", no, no, "Character"},
        {"de_DE", "1.234,5.6", no, no, "Character"},
        {"en_US", "1,234", 1234, 1234, "Integer"},
        {"en_US", "1,234,567", 1234567, 1234567, "Integer"},
        {"en_US", "1,5", no, no, "Character"},
        {"en_US", "1,234.5", no, 1234.5, "Float"},
        {"en_US", "3.25", no, 3.25, "Float"},
        {"en_US", "7 ", 7, 7, "Integer"},
        {"en_US", "2147483647", no, 2147483647, "Float"},  // the Integer blank marker
        {"en_US", "-2147483648", -2147483648.0, -2147483648.0, "Integer"},
        {"en_US", "2147483648", no, 2147483648.0, "Float"},
        {"en_US", "$12", no, no, "Character"},  // no hexadecimal 18
        {"en_US", "0x10", no, no, "Character"},
        {"en_US", "1e3", no, 1000, "Float"},
        {"fr_FR", "1\xA0" "234,5", no, 1234.5, "Float"},
        {"fr_FR", "1\xA0" "234", 1234, 1234, "Integer"},
        {"fr_FR", "1\xA0" "23", no, no, "Character"},
        {"fr_FR", "1.234", no, no, "Character"},
        {"fr_FR", "3.25", no, no, "Character"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.locale) + " " + k.cell);
        const PinnedRunSettings pin(localeSettings(k.locale));
        TImportGrid g;
        g.Comma = false;  // a comma in a cell is the cell's
        g.LoadText(std::string("x\n") + k.cell + "\n");
        ASSERT_TRUE(g.UseTitles());
        EXPECT_EQ(g.Cell(1, 1), k.detected);
        for (const char* type : {"Integer", "Float"}) {
            SCOPED_TRACE(type);
            const std::optional<double> want = std::string(type) == "Integer" ? k.integer : k.real;
            g.SetColumnType(1, type);
            EXPECT_EQ(g.CellValueValid(1, 3), want.has_value());
            EXPECT_EQ(g.Overview().At(1, 3), want ? TOverviewColor::Green : TOverviewColor::Red);
            TImportGrid unvalidated = g;  // a fill without a validation reads the cell itself
            const auto e = g.Validate();
            if (!want) {
                ASSERT_TRUE(e);
                EXPECT_EQ(e->Where, std::string("Column \"x\", row 1: \"") + k.cell + "\"");
            } else {
                ASSERT_FALSE(e) << e->Text();
                EXPECT_EQ(g.Cell(1, 3), k.cell);  // the cell stays as written
            }
            for (TImportGrid* from : {&g, &unvalidated}) {
                TStatDataSet ds;
                ImportGridToDataSet(*from, ds);
                ds.First();
                if (want) {
                    EXPECT_EQ(ds.Field(0).AsFloat(), *want);
                } else {
                    EXPECT_TRUE(ds.Field(0).IsNull());
                }
            }
        }
    }
}

// The reproduction: 1, 2 and 3.25 under a German locale is an Integer column by its first cells,
// and 3.25 is refused in words, as Integer and as Float, never read as 325.
TEST(ImportGridNumbers, PointDecimalUnderADecimalCommaIsRefusedInWords) {
    const PinnedRunSettings pin(localeSettings("de_DE"));
    TImportGrid g;
    g.GuessDelimiters = true;
    g.LoadText("x\n1\n2\n3.25\n");
    EXPECT_EQ(typeRow(g), (std::vector<std::string>{"Integer"}));
    EXPECT_EQ(g.Validate(), (TImportError{1, 5, "Invalid Integer", "Column \"x\", row 3: \"3.25\""}));
    EXPECT_EQ(g.Validate()->Text(), "Invalid Integer\nColumn \"x\", row 3: \"3.25\"");
    g.SetColumnType(1, "Float");
    EXPECT_EQ(g.Validate(), (TImportError{1, 5, "Invalid Floating-Point number", "Column \"x\", row 3: \"3.25\""}));
    EXPECT_EQ(g.Overview().At(1, 5), TOverviewColor::Red);
}

// A missing Boolean stays missing: the column with an empty cell is no Boolean by the detection,
// and made Boolean it is refused at that cell in words that say why; as Character or Integer
// (after the user's Replace All) it imports with the cell blank.
TEST(ImportGridNumbers, AMissingBooleanIsNeverFalse) {
    TImportGrid g = loaded("a,b\n1,TRUE\n2,\n3,FALSE\n");
    EXPECT_EQ(typeRow(g), (std::vector<std::string>{"Integer", "Character"}));
    EXPECT_EQ(loaded("a,b\n1,TRUE\n2,TRUE\n3,FALSE\n").Cell(2, 1), "Boolean");
    g.SetColumnType(2, "Boolean");
    EXPECT_EQ(g.Validate(), (TImportError{2, 4,
                                          "Missing Boolean: a Boolean field holds no missing value (make the "
                                          "column Character or Integer)",
                                          "Column \"b\", row 2: \"\""}));
    EXPECT_EQ(g.Overview().At(2, 4), TOverviewColor::Red);
    g.SetColumnType(2, "Character");
    ASSERT_EQ(g.Validate(), std::nullopt);
    TStatDataSet ds;
    ImportGridToDataSet(g, ds);
    ds.First();
    ds.Next();
    EXPECT_EQ(ds.Field(1).AsString(), "");
}

// A Boolean is True or False, nothing else (no "1" green in the overview that the import
// refuses), and never missing.
TEST(ImportGridNumbers, BooleanCellsAreTrueOrFalseAndNeverMissing) {
    const struct {
        const char* cell;
        std::optional<bool> value;
    } cases[] = {{"True", true}, {"FALSE", false}, {" true ", true}, {"1", std::nullopt},
                 {"yes", std::nullopt}, {"", std::nullopt}, {"NA", std::nullopt}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.cell);
        TImportGrid g = loaded(std::string("b\nTrue\n\"") + k.cell + "\"\n");
        g.SetColumnType(1, "Boolean");
        EXPECT_EQ(g.CellValueValid(1, 4), k.value.has_value());
        EXPECT_EQ(g.Overview().At(1, 4), k.value ? TOverviewColor::Green : TOverviewColor::Red);
        EXPECT_EQ(!g.Validate(), k.value.has_value());
        if (!k.value) continue;
        TStatDataSet ds;
        ImportGridToDataSet(g, ds);
        ds.Last();
        EXPECT_EQ(ds.Field(0).AsBoolean(), *k.value);
    }
}

// A delimited file as each locale's spreadsheet writes it is cut, typed, checked and filled with
// the boxes the preview starts with: no box needs a click.
TEST(ImportGridLocale, DelimitedTextOfTheLocaleImportsInOneStep) {
    struct Case {
        const char* locale;
        bool comma, listSeparator;
        const char* text;
        double value;
        const char* date;
    } cases[] = {
        {"en_US", true, false, "Lot,Value,Day\nA,1234.5,3/1/2024\nB,-0.25,3/2/2024\n", 1234.5, "3/1/2024"},
        {"de_DE", false, true, "Lot;Value;Day\nA;1234,5;01.03.2024\nB;-0,25;02.03.2024\n", 1234.5, "01.03.2024"},
        {"fr_FR", false, true, "Lot;Value;Day\nA;1234,5;01/03/2024\nB;-0,25;02/03/2024\n", 1234.5, "01/03/2024"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.locale);
        const PinnedRunSettings pin(localeSettings(k.locale));
        TImportGrid g;
        EXPECT_EQ(g.Comma, k.comma);
        EXPECT_EQ(g.ListSeparator, k.listSeparator);
        EXPECT_TRUE(g.Tab && g.Quote && !g.Space);
        g.LoadText(k.text);
        ASSERT_TRUE(g.UseTitles());
        EXPECT_EQ(rowCells(g, 0), (std::vector<std::string>{"Lot", "Value", "Day"}));
        EXPECT_EQ(typeRow(g), (std::vector<std::string>{"Character", "Float", "Date"}));
        const auto e = g.Validate();
        ASSERT_FALSE(e) << e->Message;
        TStatDataSet ds;
        ImportGridToDataSet(g, ds);
        ASSERT_EQ(ds.RecordCount(), 2);
        ds.First();
        EXPECT_EQ(ds.Field(0).AsString(), "A");
        EXPECT_EQ(ds.Field(1).AsFloat(), k.value);
        EXPECT_EQ(ds.Field(2).AsDateTime(), *TryStrToDate(k.date, g.Settings));
        ds.Next();
        EXPECT_EQ(ds.Field(1).AsFloat(), -0.25);
    }
    // Where the list separator is the comma, it is no box of its own.
    EXPECT_FALSE(TImportGrid::OffersListSeparator(localeSettings("en_US")));
    EXPECT_TRUE(TImportGrid::OffersListSeparator(localeSettings("de_DE")));
}

// Reload Data cuts the text again and detects the types of the new cells; a type the user chose
// stays with its column.
TEST(ImportGridLocale, ReloadDetectsTypesAgainButKeepsTheUsersChoice) {
    const PinnedRunSettings pin(localeSettings("de_DE"));
    const std::string text = "Los;Wert;Menge;Notiz\nA;1,5;2;7\nB;2,25;3;8\n";
    struct Case {
        const char* name;
        int typedCol;  // 0: none
        const char* typed;
        std::vector<std::string> types;
    } cases[] = {
        {"detected again", 0, "", {"Character", "Float", "Integer", "Integer"}},
        {"the user's type kept", 4, "Character", {"Character", "Float", "Integer", "Character"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TImportGrid g;
        // A wrong start: the comma cuts every decimal number in two (1,5 gives 1 and 5).
        g.Comma = true;
        g.LoadText(text);
        ASSERT_TRUE(g.UseTitles());
        ASSERT_EQ(g.ColCount(), 6);
        EXPECT_EQ(g.Cell(2, 1), "Integer");
        if (k.typedCol) g.SetColumnType(k.typedCol, k.typed);
        g.Comma = false;
        g.ReparseText();
        ASSERT_EQ(g.ColCount(), 5);
        EXPECT_EQ(typeRow(g), k.types);
        const auto e = g.Validate();
        EXPECT_FALSE(e) << (e ? e->Message : "");
    }
    // A deleted column takes the user's choice with it: the next column's type is its own.
    TImportGrid g;
    g.LoadText(text);
    g.SetColumnType(2, "Character");
    g.DeleteCols(1, 1);
    EXPECT_TRUE(g.TypeSetByUser(1));
    EXPECT_FALSE(g.TypeSetByUser(2));
    EXPECT_EQ(typeRow(g), (std::vector<std::string>{"Character", "Integer", "Integer"}));
}

// A column is a Date only when its cells name a year: under '.' as date separator "1.5" is a
// number written with a point, not the first of May of this year.
TEST(ImportGridLocale, DatesOnlyWithTheirYear) {
    struct Case {
        const char* locale;
        std::vector<std::string> cells;
        std::string type;
    } cases[] = {
        {"de_DE", {"1.5", "2.25", "3.5"}, "Character"},
        {"de_DE", {"01.05.2024", "02.05.24", "1.5.2024 13:02:03"}, "Date"},
        {"de_DE", {"2024-05-01"}, "Date"},
        {"de_DE", {"13:02:03"}, "Date"},  // a time of day alone names no day at all
        {"en_US", {"1/5", "2/6"}, "Character"},
        {"en_US", {"1/5/2024", "2/6/24"}, "Date"},
        {"fr_FR", {"1/5", "2/6"}, "Character"},
        {"fr_FR", {"01/05/2024"}, "Date"},
    };
    for (const Case& k : cases) {
        const PinnedRunSettings pin(localeSettings(k.locale));
        std::string text = "x\n";
        for (const auto& c : k.cells) text += c + "\n";
        TImportGrid g;
        g.LoadText(text);
        EXPECT_EQ(g.Cell(1, 1), k.type) << k.locale << " " << k.cells[0];
    }
    // A column the user types Date still reads a day and month as one of this year.
    const PinnedRunSettings pin(localeSettings("de_DE"));
    TImportGrid g;
    g.LoadText("x\n1.5\n");
    g.SetColumnType(1, "Date");
    EXPECT_FALSE(g.Validate());
}

// The program's own record-number column (a text export of a data window) is left out, so its
// title, a keyword otherwise, does not stop the import; any other RecNo column is still refused.
TEST(ImportGridLocale, OwnRecordNumbersLeftOut) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> titles;
        std::optional<std::string> fault;
    } cases[] = {
        {"the export's numbers", "\"RecNo\"\t\"Lot\"\t\"Value\"\n1\t\"A\"\t1.5\n2\t\"B\"\t2.5\n3\t\"C\"\t\n",
         {"Lot", "Value"}, std::nullopt},
        {"numbers of chosen records", "RecNo\tLot\n5\tA\n2\tB\n", {"RecNo", "Lot"},
         "Keyword found as Title in Column 1"},
        {"not numbers", "RecNo\tLot\nx\tA\n", {"RecNo", "Lot"}, "Keyword found as Title in Column 1"},
        {"without titles", "7\tRecNo\n1\tA\n", {"Var1", "Var2"}, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TImportGrid g = loaded(k.text);
        EXPECT_EQ(rowCells(g, 0), k.titles);
        const auto e = g.Validate();
        EXPECT_EQ(e ? std::optional<std::string>(e->Message) : std::nullopt, k.fault);
        if (!k.fault && g.UseTitles()) {
            // Reload Data cuts the column again and leaves it out again.
            g.ReparseText();
            EXPECT_EQ(rowCells(g, 0), k.titles);
            EXPECT_EQ(typeRow(g), (std::vector<std::string>{"Character", "Float"}));
        }
    }
}

// Cells in which a character Windows-1252 lacks became '?', counted once each, from UTF-8 and
// UTF-16 text; a '?' the text itself holds is no loss.
TEST(ImportGridText, CellsThatLostCharactersAreCounted) {
    auto utf16le = [](std::u16string_view s) {
        std::string out = "\xFF\xFE";
        for (char16_t c : s) out += char(c & 0xFF), out += char(c >> 8);
        return out;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int64_t cells;
    } cases[] = {
        {"plain Windows-1252", "Ort,Wert\nK\xF6ln?,1\n", 0},
        {"UTF-8 letters of the code page", "Ort,Wert\nK\xC3\xB6ln,1\n", 0},
        {"UTF-8: two lost in one cell, one in a title", "\xC5\x81\xC3\xB3""d\xC5\xBA,Wert\n\xC5\x81\xC3\xB3""d\xC5\xBA,1\nx,\xE2\x80\x8B\n", 3},
        {"UTF-8 in quotes over two lines", "Ort,Wert\n\"a\n\xC5\x81\",1\nb,2\n", 1},
        {"UTF-16", utf16le(u"Ort\tWert\n\u0141\u00F3d\u017A\t1\nK\u00F6ln\t2\n"), 1},
    };
    for (const Case& k : cases) {
        TImportGrid g = loaded(k.bytes);
        EXPECT_EQ(g.ReplacedCells(), k.cells) << k.name;
        g.ReparseText();  // cut again: counted again, not twice
        EXPECT_EQ(g.ReplacedCells(), k.cells) << k.name;
    }
    EXPECT_EQ(ReplacedCellsText(1), "1 cell held characters that Windows-1252 lacks; each became \"?\".");
    EXPECT_EQ(ReplacedCellsText(3), "3 cells held characters that Windows-1252 lacks; each became \"?\".");
}

// Found by the text import's fuzz target: a cut, then a type typed over the type row, then
// Delete Col read a row's cells past the end of the text they lie in.
TEST(ImportGridEdit, DeleteColsAfterCutAndTypedType) {
    TImportGrid g;
    g.Space = true;
    g.LoadText("\t\tt");
    ASSERT_EQ(g.ColCount(), 4);
    g.Validate();
    g.DeleteCols(1, 1);
    g.CutCells(1, 2, 3, 2);
    g.SetCells(2, 1, kImportTypeBoolean);
    g.DeleteCols(1, 1);
    ASSERT_EQ(g.ColCount(), 2);
    EXPECT_EQ(g.Cell(1, 1), kImportTypeBoolean);
    EXPECT_EQ(g.Cell(1, 2), "");
}

// A row with no cells holds no offsets. Delete Col left the last row without cells and its offset
// at the end of the arenas; the row before it then shrank (Cut) or went (Delete Row) and gave its
// bytes back, leaving that offset past the end; the compaction that Delete Row started next read
// past the text, failed half-way in a library's words and left the rows before pointing into
// arenas it then dropped, so that the preview showed cells the file does not hold.
TEST(ImportGridStorage, EmptyLastRowAfterItsNeighbourGivesItsBytesBack) {
    const std::string letters(100, 'L');
    std::string text = "A,B\n";
    for (int n = 1; n <= 2000; ++n) text += "x" + std::to_string(n) + "," + letters + " " + std::to_string(n) + "\n";
    text += "zzzz\n";
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "the row before cut" : "the row before deleted");
        TImportGrid g;  // reclaimed as the program reclaims
        g.LoadText(text);
        ASSERT_EQ(g.RowCount(), 2004);
        g.DeleteCols(1, 1);
        ASSERT_EQ(g.Cell(1, 2003), "");
        if (cut) g.CutCells(1, 2002, 1, 2002);
        else g.DeleteRows(2002, 2002);
        ASSERT_EQ(g.CheckStorage(), std::nullopt);
        ASSERT_NO_THROW(g.DeleteRows(2, 1500));
        EXPECT_EQ(g.CheckStorage(), std::nullopt);
        // Rows 1501.. moved up to 2..: lines 1499 to 1999, then the emptied rows.
        ASSERT_EQ(g.RowCount(), cut ? 505 : 504);
        for (int r = 2; r < g.RowCount(); ++r) {
            const int line = r + 1497;
            ASSERT_EQ(g.Cell(1, r), line <= 1999 ? letters + " " + std::to_string(line) : "") << r;
        }
    }
}

// Edits on rows that hold no cells (blank lines, rows emptied by Delete Col, the row kept when
// every row goes), with the storage reclaimed at every chance and its rules checked after each.
TEST(ImportGridStorage, EditsOnRowsWithNoCells) {
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::function<void(TImportGrid&)>> steps;
        Rows rows;  // the data rows from row 2, columns from 1
    };
    const std::string abz = "A,B\nx,LLLL\ny,MMMM\nz\n";
    const std::vector<Case> cases = {
        {"a blank line's row grows a cell",
         "h1,h2\n1,2\n\n3,4\n",
         {[](TImportGrid& g) { g.EditCells(2, 4, 2, 4, 2, 4, "x"); },
          [](TImportGrid& g) { g.EditCells(1, 4, 1, 4, 1, 4, "wider than before"); }},
         {{"h1", "h2"}, {"1", "2"}, {"wider than before", "x"}, {"3", "4"}}},
        {"the last row emptied, the row before it cut, then both written",
         abz.c_str(),
         {[](TImportGrid& g) { g.DeleteCols(1, 1); },
          [](TImportGrid& g) { g.CutCells(1, 4, 1, 4); },
          [](TImportGrid& g) { g.EditCells(1, 5, 1, 5, 1, 5, "grown"); },
          [](TImportGrid& g) { g.PasteCells(1, 4, "pasted"); },
          [](TImportGrid& g) { g.DeleteRows(3, 3); }},
         {{"B"}, {"pasted"}, {"grown"}}},
        {"the last row emptied, the row before it deleted",
         abz.c_str(),
         {[](TImportGrid& g) { g.DeleteCols(1, 1); },
          [](TImportGrid& g) { g.DeleteRows(4, 4); },
          [](TImportGrid& g) { g.DeleteRows(3, 3); },
          [](TImportGrid& g) { g.PasteCells(1, 3, "p\r\nq"); }},
         {{"B"}, {"p"}}},
        {"every row deleted: the first is kept empty, then written",
         abz.c_str(),
         {[](TImportGrid& g) { g.DeleteRows(2, 5); },
          [](TImportGrid& g) { g.EditCells(1, 2, 2, 2, 1, 2, "w"); }},
         {{"w", "w"}}},
        {"every column deleted, then the one left written and cut",
         abz.c_str(),
         {[](TImportGrid& g) { g.DeleteCols(1, 2); },
          [](TImportGrid& g) { g.SetCells(1, 3, "v"); },
          [](TImportGrid& g) { g.SetCells(1, 5, "u"); },
          [](TImportGrid& g) { g.CutCells(1, 3, 1, 3); }},
         {{""}, {""}, {""}, {"u"}}},
        {"Replace All writes empty cells past rows' ends",
         "h1,h2,h3\n1\n\n2,,3\n",
         {[](TImportGrid& g) {
             g.Search.Text = "";
             g.Search.Replacement = "e";
             g.Search.ExactMatch = true;
             g.Search.ReplaceCell = true;
             g.ReplaceAll(1, 2);
         }},
         {{"h1", "h2", "h3"}, {"1", "e", "e"}, {"e", "e", "e"}, {"2", "e", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImportGrid g(kCompactSoon);
        g.LoadText(c.text);
        ASSERT_EQ(g.CheckStorage(), std::nullopt);
        for (size_t step = 0; step < c.steps.size(); ++step) {
            c.steps[step](g);
            ASSERT_EQ(g.CheckStorage(), std::nullopt) << "after step " << step;
        }
        Rows rows;
        for (int r = 2; r < g.RowCount(); ++r) rows.push_back(rowCells(g, r));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(g.Cell(g.ColCount(), 2), "");  // nothing past the last column
    }
}

// An edit that fails part way, here for want of memory at each allocation it makes in turn,
// leaves every cell as it was; one that completes gives the cells of the edit made whole, even
// when the room it leaves cannot be reclaimed then.
TEST(ImportGridStorage, AnEditThatRunsOutOfMemoryChangesNothing) {
    std::string text = "Name,Value,The note\n";
    for (int n = 1; n <= 40; ++n)
        text += n % 7 == 0 ? "\n" : "r" + std::to_string(n) + "," + std::to_string(n * 11) + (n % 3 ? ",note 1" : "") + "\n";
    TImportGrid base(kCompactSoon);
    base.LoadText(text);
    ASSERT_TRUE(base.UseTitles());
    const auto replaceAll = [](std::string find, std::string by) {
        return [find, by](TImportGrid& g) {
            g.Search.Text = find;
            g.Search.Replacement = by;
            g.ReplaceAll(1, 2);
        };
    };
    const std::vector<std::pair<const char*, std::function<void(TImportGrid&)>>> edits = {
        {"Edit Cell(s) on a block from the title line", [](TImportGrid& g) { g.EditCells(1, 2, 3, 30, 2, 2, "a longer text than any"); }},
        {"Edit Cell(s) past rows' ends", [](TImportGrid& g) { g.EditCells(3, 5, 3, 41, 3, 5, "n"); }},
        {"Paste of lines over the title line", [](TImportGrid& g) { g.PasteCells(2, 2, "p\tq\tr\r\ns\tt\r\nlonger text\tx\n\ny"); }},
        {"Replace All, cells growing", replaceAll("1", "one-one")},
        {"Replace All, cells shrinking", replaceAll("note", "")},
        {"Cut of a block", [](TImportGrid& g) { g.CutCells(1, 2, 2, 20); }},
        {"Delete Col", [](TImportGrid& g) { g.DeleteCols(2, 2); }},
        {"Delete Row", [](TImportGrid& g) { g.DeleteRows(3, 10); }},
        {"Auto-correct Titles", [](TImportGrid& g) { g.AutoCorrectTitles(); }},
        {"Use Titles off", [](TImportGrid& g) { g.SetUseTitles(false); }},
        {"one cell growing inside its row", [](TImportGrid& g) { g.SetCells(1, 5, "grown well past its neighbours"); }},
        {"a title typed over in the grid", [](TImportGrid& g) { g.TypeCell(2, 2, "  a title typed at length "); }},
        {"Replace All over the title line", replaceAll("Value", "Measured value")},
        {"Replace Cell on the title line", [](TImportGrid& g) {
             g.Search.Text = "Name";
             g.Search.Replacement = "Full name of it";
             g.ReplaceInCell(1, 2);
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        TImportGrid whole = base;
        edit(whole);
        ASSERT_EQ(whole.CheckStorage(), std::nullopt);
        ASSERT_NE(cellsOf(whole), cellsOf(base));
        for (long n = 0;; ++n) {
            ASSERT_LT(n, 10000);
            TImportGrid g = base;
            allocationsLeft = n;
            bool failed = false;
            try {
                edit(g);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            allocationsLeft = -1;
            ASSERT_EQ(g.CheckStorage(), std::nullopt) << "allocation " << n;
            if (!failed) {
                EXPECT_EQ(cellsOf(g), cellsOf(whole)) << "allocation " << n;
                break;
            }
            ASSERT_EQ(cellsOf(g), cellsOf(base)) << "failed at allocation " << n;
        }
    }
}

// The preview's edits over the title line keep the titles with it: a cell typed there, Replace
// Cell and Replace All; Auto-correct Titles without Use Titles corrects the titles only and leaves
// the first data row as it is, and makes titles unique without regard to case.
TEST(ImportGridEdit, TitlesFollowEveryEditOfTheTitleLine) {
    TImportGrid g = loaded("Name,Value\nr1,1\n");
    ASSERT_TRUE(g.UseTitles());
    g.TypeCell(2, 2, " Weight ");
    EXPECT_EQ(rowCells(g, 0), (std::vector<std::string>{"Name", "Weight"}));
    EXPECT_EQ(g.Cell(2, 2), " Weight ");
    g.Search.Text = "a";
    g.Search.Replacement = "A";
    g.Search.MatchCase = true;
    g.ReplaceInCell(1, 2);
    EXPECT_EQ(rowCells(g, 0), (std::vector<std::string>{"NAme", "Weight"}));
    g.Search.Text = "e";
    g.Search.Replacement = "E_";
    EXPECT_EQ(g.ReplaceAll(1, 2), 2);
    EXPECT_EQ(rowCells(g, 2), (std::vector<std::string>{"NAmE_", " WE_ight "}));
    EXPECT_EQ(rowCells(g, 0), (std::vector<std::string>{"NAmE_", "WE_ight"}));
    EXPECT_EQ(g.CheckStorage(), std::nullopt);
    // Replace All from a data row leaves the titles.
    g.Search.Text = "r1";
    g.Search.Replacement = "Name";
    EXPECT_EQ(g.ReplaceAll(1, 3), 1);
    EXPECT_EQ(rowCells(g, 0), (std::vector<std::string>{"NAmE_", "WE_ight"}));

    // Without Use Titles, Auto-correct Titles mends row 0 only.
    TImportGrid v = loaded("1.5,x y\n2,z\n");
    ASSERT_FALSE(v.UseTitles());
    v.SetCells(1, 0, "my var");
    v.AutoCorrectTitles();
    EXPECT_EQ(rowCells(v, 0), (std::vector<std::string>{"my_var", "Var2"}));
    EXPECT_EQ(rowCells(v, 2), (std::vector<std::string>{"1.5", "x y"}));

    // Titles alike without regard to case take "_2", "_3", ... past every title there.
    const struct {
        const char* line;
        std::vector<std::string> corrected;
    } unique[] = {
        {"a,A", {"a", "A_2"}},
        {"x,X,x_2,x", {"x", "X_3", "x_2", "x_4"}},
        {"a b,a_b,A.B", {"a_b", "a_b_2", "A_B_3"}},
    };
    for (const auto& k : unique) {
        TImportGrid t = loaded(std::string(k.line) + "\n" + std::string(k.corrected.size() - 1, ',') + "\n");
        t.SetUseTitles(true);
        EXPECT_TRUE(t.ValidateTitles()) << k.line;
        t.AutoCorrectTitles();
        EXPECT_EQ(rowCells(t, 2), k.corrected) << k.line;
        EXPECT_EQ(t.ValidateTitles(), std::nullopt) << k.line;
    }
}

// An empty text, or one of blanks and line breaks alone, is refused in words; it would come in
// as one empty record.
TEST(ImportGridText, EmptyTextsHoldNoData) {
    for (const char* text : {"", "\n", "\r\n\r\n", "  \t \n \n", "\xEF\xBB\xBF"}) {
        TImportGrid g;
        try {
            g.LoadText(text, "The clipboard");
            ADD_FAILURE() << "loaded: " << text;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "The clipboard holds no data.");
        }
    }
    const std::string path = ::testing::TempDir() + "empty_import.csv";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("\r\n", f);
    std::fclose(f);
    TImportGrid g;
    try {
        g.LoadTextFile(path);
        ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "'" + path + "' holds no data.");
    }
}

// ---- the type table and the type row ---------------------------------------------------------

// One table maps the type names to the fields: every type set by name gives its field type, and
// the validation reads numbers for exactly the number types (a column it read as a number that
// the fill took for a text, or the reverse, is the fault the one table rules out).
TEST(ImportGridTypes, OneTableFromNameToField) {
    for (const TImportType& t : kImportTypes) {
        SCOPED_TRACE(std::string(t.Name));
        // A Boolean has no missing value: its column's empty cell is refused.
        TImportGrid g = loaded(t.FieldType == ftBoolean ? "A,B\nTrue,x\n" : "A,B\n,x\n");
        g.SetColumnType(1, t.Name);
        EXPECT_EQ(g.ColumnFieldType(1), t.FieldType);
        EXPECT_EQ(ImportTypeOf(t.Name).FieldType, t.FieldType);
        ASSERT_EQ(ImportTypeTyped(t.Caption), &t);
        ASSERT_FALSE(g.Validate());
        const bool number = t.FieldType == ftInteger || t.FieldType == ftFloat || t.FieldType == ftDateTime;
        EXPECT_EQ(g.ParsedNumbers(1).has_value(), number);
        TStatDataSet ds;
        ImportGridToDataSet(g, ds);
        EXPECT_EQ(ds.Field(0).DataType(), t.FieldType);
        if (number) {
            EXPECT_TRUE(ds.Field(0).IsNull());
        }
    }
    EXPECT_EQ(ImportTypeOf("Text").FieldType, ftString);
    // What a user may type over the type row: a name or a caption, without regard to case.
    const struct {
        const char* typed;
        const char* type;  // nullptr: refused
    } typed[] = {{"float", "Float"}, {" INTEGER ", "Integer"}, {"Floating-point number", "Float"},
                 {"character string", "Character"}, {"Text", nullptr}, {"", nullptr}, {"Int", nullptr}};
    for (const auto& k : typed) {
        TImportGrid g = loaded("A,B\n1,2\n");
        const auto refused = g.SetColumnTypeTyped(2, k.typed);
        EXPECT_EQ(g.Cell(2, 1), k.type ? k.type : "Integer") << k.typed;
        EXPECT_EQ(g.TypeSetByUser(2), k.type != nullptr) << k.typed;
        EXPECT_EQ(refused, k.type ? std::nullopt : std::optional<std::string>(UnknownImportTypeText(k.typed))) << k.typed;
    }
    // Edit Cell(s) over the type row and data rows: the type row takes a type, the data cells
    // the text; a text that names no type changes nothing.
    TImportGrid g = loaded("A,B\n1,2\n3,4\n");
    EXPECT_EQ(g.EditCells(1, 1, 2, 3, 1, 1, "boolean"), std::nullopt);
    EXPECT_EQ(typeRow(g), (std::vector<std::string>{"Boolean", "Boolean"}));
    EXPECT_EQ(rowCells(g, 3), (std::vector<std::string>{"boolean", "boolean"}));
    EXPECT_EQ(g.EditCells(1, 1, 2, 4, 1, 1, "yes"), UnknownImportTypeText("yes"));
    EXPECT_EQ(typeRow(g), (std::vector<std::string>{"Boolean", "Boolean"}));
    EXPECT_EQ(rowCells(g, 4), (std::vector<std::string>{"3", "4"}));
}

// ---- files as other programs write them: missing marks, titles, delimiters, point decimals ----

// "NA", "NaN" and "#N/A" in a number or date column are missing cells: detected past, validated
// as empty, blank in the data set and yellow in the overview. Elsewhere they are what they are.
TEST(ImportGridTypes, MissingMarksInNumberAndDateColumns) {
    struct Case {
        const char* mark;
        const char* type;
        const char* value;  // the other cell
        bool blank;         // the mark's cell comes in blank (else refused or a text)
        std::optional<std::string> fault;
    } cases[] = {
        {"NA", "Integer", "7", true, std::nullopt},
        {"NaN", "Float", "1.5", true, std::nullopt},
        {"nan", "Float", "1.5", true, std::nullopt},
        {"#N/A", "Date", "3/1/2024", true, std::nullopt},
        {"na", "Integer", "7", true, std::nullopt},
        {"N/A", "Integer", "7", false, "Invalid Integer"},
        {"NA", "Boolean", "True", false,
         "Missing Boolean: a Boolean field holds no missing value (make the column Character or Integer)"},
        {"NA", "Character", "x", false, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.mark) + " in " + k.type);
        TImportGrid g = loaded(std::string("Id,X\n1,") + k.value + "\n2," + k.mark + "\n3," + k.value + "\n");
        if (k.blank) {
            EXPECT_EQ(g.Cell(2, 1), k.type);  // the mark does not change the detection
        }
        g.SetColumnType(2, k.type);
        const auto e = g.Validate();
        EXPECT_EQ(e ? std::optional<std::string>(e->Message) : std::nullopt, k.fault);
        if (e) {
            EXPECT_EQ(e->Where, std::string("Column \"X\", row 2: \"") + k.mark + "\"");
            continue;
        }
        EXPECT_EQ(g.Overview().At(2, 4), k.blank ? TOverviewColor::Yellow : TOverviewColor::Green);
        TStatDataSet ds;
        ImportGridToDataSet(g, ds);
        ds.First();
        EXPECT_FALSE(ds.Field(1).IsNull());
        ds.Next();
        EXPECT_EQ(ds.Field(1).IsNull(), k.blank);
        if (!k.blank) {
            EXPECT_EQ(ds.Field(1).AsString(), k.mark);
        }
    }
    // The detection passes the marks over in number and date columns only: a Boolean is never
    // missing, so there they count as texts, as before.
    EXPECT_EQ(loaded("X\n3\nNA\nNA\nNA\n4\n").Cell(1, 1), "Integer");
    EXPECT_EQ(loaded("X\nTRUE\nNA\nNA\nNA\nFALSE\n").Cell(1, 1), "Character");
    EXPECT_EQ(loaded("X\nTRUE\nNA\nFALSE\n").Cell(1, 1), "Boolean");
    EXPECT_EQ(loaded("X\nNA\nnan\n").Cell(1, 1), "Character");
}

// Use Titles is guessed on when the first line is all text (or empty) over at least one column
// of another type, however few lines follow: R's quoted titles with dots and an empty title over
// its row names, pandas' unnamed index. Over text alone only a line of names is titles; names
// and addresses are data.
TEST(ImportGridText, TitlesGuessedFromTheLinesShape) {
    struct Case {
        const char* name;
        const char* text;
        bool titles;
    } cases[] = {
        {"R row names", "\"\",\"Sepal.Length\",\"Species\"\n\"1\",5.1,\"setosa\"\n\"2\",4.9,\"setosa\"\n", true},
        {"R without row names", "\"Sepal.Length\",\"Sepal.Width\"\n5.1,3.5\n4.9,3\n", true},
        {"pandas index", ",a,b\n0,1.5,\n1,,2\n", true},
        {"accented titles", "Temp\xE9rature,Gr\xF6\xDF" "e\n21.5,180\n", true},
        {"an identifier first, text below", "Name,Note\nx,y\n", true},
        {"numbers first", "1.5,2.5\n3,4\n", false},
        {"a date in the first line", "2024-03-01,x.y\n1,2\n", false},
        {"a number in the first line", "A,12\n1,2\n", false},
        {"text over text", "a.b,c.d\ne,f\ng,h\n", false},
        {"text over one column of numbers", "a.b,c.d\n1,f\n2,h\n", true},
        {"one data line", "Lot No,Weight\nA7,12.5\n", true},
        {"blanks around a name", "GID ,Name\n1,Alice\n2,Bob\n", true},
        {"blanks around names over text", "GID , Name\nx1,Alice\n", true},
        {"names and addresses", "Smith,John,12 Main St,Springfield\nDoe,Jane,4 Elm St,Shelbyville\n", false},
        {"names alike", "Smith,smith\nDoe,Roe\n", false},
        {"all empty over numbers", ",\n1,2\n", false},
        {"one line", "a.b,c.d\n", false},
        {"a missing mark is no title", "NA,x.y\n1,2\n", true},
    };
    for (const Case& k : cases) EXPECT_EQ(loaded(k.text).UseTitles(), k.titles) << k.name;
}

// R's write.table with row names writes its titles one field short, over the last columns: they
// stand there in the preview too, the row names' title empty (Auto-correct Titles names it), in
// every locale, whether the delimiter is guessed or the boxes' own.
TEST(ImportGridText, TitlesOverRowNamesStandOverTheLastColumns) {
    for (const char* locale : {"en_US", "de_DE", "fr_FR"}) {
        // Comma files of point decimals, tab files of the locale's decimals.
        const std::string decimal = std::string(locale) == "en_US" ? "." : ",";
        for (const std::string& text : {std::string("\"a\",\"b\"\n\"1\",1.5,\"x\"\n\"2\",2.5,\"y\"\n"),
                                        "a\tb\n1\t1" + decimal + "5\tx\n2\t2" + decimal + "5\ty\n"}) {
            SCOPED_TRACE(std::string(locale) + " " + text);
            const PinnedRunSettings pin(localeSettings(locale));
            TImportGrid g;
            g.GuessDelimiters = true;
            g.LoadText(text);
            ASSERT_TRUE(g.UseTitles());
            EXPECT_EQ(rowCells(g, 0), (std::vector<std::string>{"", "a", "b"}));
            EXPECT_EQ(typeRow(g), (std::vector<std::string>{"Integer", "Float", "Character"}));
            g.AutoCorrectTitles();
            EXPECT_EQ(rowCells(g, 0), (std::vector<std::string>{"Var1", "a", "b"}));
            ASSERT_EQ(g.Validate(), std::nullopt);
        }
    }
    // A short first line over lines that differ, or a number in it, stays where it is.
    EXPECT_EQ(rowCells(loaded("a,b\n1,2,3\n4,5\n"), 2), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(rowCells(loaded("a,7\n1,2,3\n4,5,6\n"), 2), (std::vector<std::string>{"a", "7", ""}));
}

// Auto-correct Titles makes every title valid: other characters become '_', accented letters
// their base letter (umlauts and sharp s spelt out), a title without a letter the next free VarN.
TEST(ImportGridTitles, AutoCorrectMendsEveryKind) {
    struct Case {
        std::string titles;  // the first line, Windows-1252
        std::vector<std::string> corrected;
    } cases[] = {
        {"\"Sepal.Length\",\"Solar.R\",x", {"Sepal_Length", "Solar_R", "x"}},
        {"\"\",a,\"\"", {"Var1", "a", "Var2"}},
        {"\"\",Var1,Var3,\"\"", {"Var2", "Var1", "Var3", "Var4"}},
        {"Temp\xE9rature,Gr\xF6\xDF" "e,\xC4\xD6\xDC\xE4\xF6\xFC", {"Temperature", "Groesse", "AeOeUeaeoeue"}},
        {"na\xEFve,\xC7" "a va,Se\xF1or,\x8A" "koda,\xD8re,\xC5ngstr\xF6m", {"naive", "Ca_va", "Senor", "Skoda", "Ore", "Angstroem"}},
        {"\x8C" "uvre,\xB5m,x\xB2,\xC6" "b", {"_uvre", "_m", "x_", "_b"}},
        {"123,%,(mm)", {"Var1", "Var2", "_mm_"}},
    };
    for (const Case& k : cases) {
        TImportGrid g = loaded(k.titles + "\n" + std::string(k.corrected.size() - 1, ',') + "\n");
        g.SetUseTitles(true);
        g.AutoCorrectTitles();
        EXPECT_EQ(rowCells(g, 2), k.corrected) << k.titles;
        EXPECT_EQ(rowCells(g, 0), k.corrected) << k.titles;
        EXPECT_EQ(g.ValidateTitles(), std::nullopt) << k.titles;
    }
}

// The boxes start from what the first lines say: the first of tab, the list separator and
// comma that splits each of them alike, more than once; else the locale's boxes. Where the
// comma separates decimals and is the chosen delimiter, numbers are read with the point and no
// thousands separator: a comma file from a machine, R or pandas imports under de_DE and fr_FR
// as under en_US, and the German and French files of their users still do.
TEST(ImportGridLocale, DelimitersFromTheFirstLinesAndPointDecimals) {
    struct Case {
        const char* name;
        const char* locale;
        const char* text;
        bool comma, tab, listSeparator;
        std::vector<std::string> types;
        std::vector<std::string> values;  // record 2 as the data set gives it back
    } cases[] = {
        {"point decimals, de_DE", "de_DE", "Lot,Value,Count\nA,1.5,7\nB,-1234.25,1234\n", true, false, false,
         {"Character", "Float", "Integer"}, {"B", "-1234,25", "1234"}},
        {"point decimals, fr_FR", "fr_FR", "Lot,Value,Count\nA,1.5,7\nB,-1234.25,1234\n", true, false, false,
         {"Character", "Float", "Integer"}, {"B", "-1234,25", "1234"}},
        {"point decimals, en_US", "en_US", "Lot,Value,Count\nA,1.5,7\nB,-1234.25,1234\n", true, false, false,
         {"Character", "Float", "Integer"}, {"B", "-1234.25", "1234"}},
        {"semicolons, de_DE", "de_DE", "Lot;Value;Count\nA;1,5;7\nB;-1234,25;1234\n", false, false, true,
         {"Character", "Float", "Integer"}, {"B", "-1234,25", "1234"}},
        {"tabs and decimal commas, de_DE", "de_DE", "Lot\tValue\tCount\nA\t1,5\t7\nB\t-1234,25\t1234\n", false, true,
         false, {"Character", "Float", "Integer"}, {"B", "-1234,25", "1234"}},
        {"quoted commas", "de_DE", "Lot,Note\n\"A,1\",x\n\"B,2\",\"y, z\"\n", true, false, false,
         {"Character", "Character"}, {"B,2", "y, z"}},
        {"a missing last value", "de_DE", "Id,a,b\n0,1.5,2.5\n1,,\n2,3.5,\n", true, false, false,
         {"Integer", "Float", "Float"}, {"1", "", ""}},
        {"one column: the locale's boxes", "de_DE", "Value\n1,5\n2,5\n", false, true, true, {"Float"}, {"2,5"}},
        // Decimal commas alone are one column of numbers, never two of Integers.
        {"decimal commas, no title, de_DE", "de_DE", "1,5\n2,25\n-3,0\n", false, true, true, {"Float"}, {"2,25"}},
        {"decimal commas, no title, fr_FR", "fr_FR", "1,5\n2,25\n", false, true, true, {"Float"}, {"2,25"}},
        {"commas under titles still cut, de_DE", "de_DE", "a,b\n1,5\n2,25\n", true, false, false,
         {"Integer", "Integer"}, {"2", "25"}},
        // A semicolon file where the list separator is the comma: the box is offered for ';'.
        {"semicolons, en_US", "en_US", "a;b\n1.5;2\n3;4\n", false, false, true, {"Float", "Integer"}, {"3", "4"}},
        {"lines that differ: the locale's boxes", "de_DE", "a,b\nc\n", false, true, true, {"Character"}, {"c"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const PinnedRunSettings pin(localeSettings(k.locale));
        TImportGrid g;
        g.GuessDelimiters = true;
        g.LoadText(k.text);
        EXPECT_EQ(g.Comma, k.comma);
        EXPECT_EQ(g.Tab, k.tab);
        EXPECT_EQ(g.ListSeparator, k.listSeparator);
        EXPECT_EQ(g.ListSeparatorChar(), std::string(k.locale) == "en_US" && !k.listSeparator ? '\0' : ';');
        EXPECT_EQ(typeRow(g), k.types);
        const auto e = g.Validate();
        ASSERT_FALSE(e) << e->Text();
        TStatDataSet ds;  // with the run's settings: the grid shows its values in them
        ImportGridToDataSet(g, ds, TImportNames::TitlesOrVars);
        ds.First();
        ds.Next();
        std::vector<std::string> values;
        for (int f = 0; f < ds.FieldCount(); ++f) values.push_back(ds.Field(f).AsString());
        EXPECT_EQ(values, k.values);
    }
    // Without the guess (and for other sources) the boxes are the locale's, as before.
    const PinnedRunSettings pin(localeSettings("de_DE"));
    TImportGrid g;
    g.LoadText("Lot,Value\nA,1.5\n");
    EXPECT_FALSE(g.Comma);
    EXPECT_EQ(g.ColCount(), 2);
    // A point decimal is refused where the comma separates decimals and is no delimiter.
    EXPECT_EQ(g.NumberSettings().decimalSeparator, ',');
    g.Comma = true;
    EXPECT_EQ(g.NumberSettings().decimalSeparator, '.');
    EXPECT_EQ(g.NumberSettings().thousandSeparator, '\0');
}
