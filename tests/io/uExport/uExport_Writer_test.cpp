// The export's encoders on a small data set of every field type: text lines, record order and
// selection, the Lotus and Excel limits, the data file, and the data set left as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "core/StatData_File.h"
#include "io/XLSRead.h"
#include "io/uExport_Writer.h"
#include "io/uWks.h"
#include "platform/rtl/Errors.h"
#include "shell/uKorbDoc.h"
#include "tests/io/uExport/ExportFixture.h"

namespace korb {
namespace {

using exporttest::kAllNames;
using exporttest::makeDataSet;

std::string text(TExportWriter& w) { return std::string(w.Text().view()); }

TExportOptions textOptions(bool comma, bool quotes, bool trim) {
    TExportOptions o;
    o.Comma = comma;
    o.Quotes = quotes;
    o.Trim = trim;
    return o;
}

TEST(ExportText, LinesByOptions) {
    struct Case {
        const char* name;
        TExportOptions options;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"comma, quotes", textOptions(true, true, false),
         "\"RecNo\",\"Name\",\"Count\",\"Value\",\"Flag\",\"When\",\"Twice\"\n"
         "1,\" alpha \",3,1.5,True,3/16/2023,3\n"
         "2,\"be\"\"ta\",,-0.25,False,3/17/2023 12:00:00 PM,-0.5\n"
         "3,\"caf\xC3\xA9 \xE2\x82\xAC\",70000,,True,,\n"
         "4,\"delta\",-5,1E20,False,3/19/2023,2E20\n"
         "5,\"\",32767,2.5,True,3/20/2023,5\n"},
        {"tab, no quotes, trimmed", textOptions(false, false, true),
         "RecNo\tName\tCount\tValue\tFlag\tWhen\tTwice\n"
         "1\talpha\t3\t1.5\tTrue\t3/16/2023\t3\n"
         "2\tbe\"ta\t\t-0.25\tFalse\t3/17/2023 12:00:00 PM\t-0.5\n"
         "3\tcaf\xC3\xA9 \xE2\x82\xAC\t70000\t\tTrue\t\t\n"
         "4\tdelta\t-5\t1E20\tFalse\t3/19/2023\t2E20\n"
         "5\t\t32767\t2.5\tTrue\t3/20/2023\t5\n"},
    };
    for (const Case& c : cases) {
        auto ds = makeDataSet();
        TExportWriter w(*ds, kAllNames, {}, c.options);
        EXPECT_EQ(text(w), c.text) << c.name;
    }
}

TEST(ExportText, RecordToTextKeepsWindows1252AndOnlyStringsAreQuoted) {
    auto ds = makeDataSet();
    TExportWriter w(*ds, {"Name", "Count", "When"}, {}, textOptions(true, true, true));
    EXPECT_EQ(w.RecordToText(2), "\"caf\xE9 \x80\",70000,");
    EXPECT_EQ(w.RecordToText(0), "\"alpha\",3,3/16/2023");
}

TEST(ExportText, DatesCarryFourDigitYearsWhateverTheLocale) {
    auto ds = makeDataSet();
    ds->DataStore()->Settings.shortDateFormat = "dd.MM.yy";
    TExportWriter w(*ds, {"When"}, {}, textOptions(true, false, false));
    EXPECT_EQ(w.RecordToText(0), "16.03.2023");
}

// Comma-delimited text where the comma separates decimals: the list separator between fields,
// so no number is cut by its own decimal comma; a tab stays a tab.
TEST(ExportText, CommaDelimitedUsesTheListSeparatorBesideDecimalCommas) {
    struct Case {
        const char* name;
        char decimal, list;
        bool comma;
        const char* header;
        const char* record;
    } cases[] = {
        {"US", '.', ',', true, "Name,Value,Count", "delta,1E20,-5"},
        {"decimal comma", ',', ';', true, "Name;Value;Count", "delta;1E20;-5"},
        {"decimal comma, tab", ',', ';', false, "Name\tValue\tCount", "delta\t1E20\t-5"},
        {"a list separator that is the comma", ',', ',', true, "Name;Value;Count", "delta;1E20;-5"},
    };
    for (const Case& k : cases) {
        auto ds = makeDataSet();
        ds->DataStore()->Settings.decimalSeparator = k.decimal;
        ds->DataStore()->Settings.thousandSeparator = k.decimal == ',' ? '.' : ',';
        ds->DataStore()->Settings.listSeparator = k.list;
        TExportWriter w(*ds, {"Name", "Value", "Count"}, {4, 2}, textOptions(k.comma, false, false));
        const std::string minus = k.decimal == ',' ? "-0,25" : "-0.25";
        const std::string sep = k.comma ? std::string(1, k.header[4]) : "\t";
        EXPECT_EQ(text(w), std::string(k.header) + "\n" + k.record + "\n" + "be\"ta" + sep + minus + sep + "\n")
            << k.name;
    }
}

TEST(ExportText, UnknownNamesKeepAnEmptyColumn) {
    auto ds = makeDataSet();
    TExportWriter w(*ds, {"Count", "Nothing", "Flag"}, {5, 2}, textOptions(true, true, false));
    EXPECT_EQ(text(w), "\"Count\",\"Nothing\",\"Flag\"\n32767,,True\n,,False\n");
    TExportWriter none(*ds, {"Nothing"}, {1}, textOptions(true, false, false));
    EXPECT_EQ(none.RecordToText(0), "");
}

TEST(ExportRecords, OrderOfTheDataSetOrOfTheRecordNumbers) {
    auto ds = makeDataSet();
    ds->SetRecordVisible(4, false);
    ASSERT_TRUE(ds->SetFilterText("RECNO <> 1"));
    ds->SetIndexFieldNames("Value");
    ds->SetSortAscending(false);
    const auto recNos = [&](std::vector<int32_t> numbers) {
        TExportWriter w(*ds, {"RecNo"}, std::move(numbers), textOptions(true, false, false));
        return text(w);
    };
    // Every record the data set shows, in its order (record 4 hidden, record 1 filtered out).
    std::string shown = "RecNo\n";
    for (ds->First(); !ds->Eof(); ds->Next()) shown += ds->FieldByName("RecNo").AsString() + "\n";
    EXPECT_EQ(shown.size(), 12u);
    EXPECT_EQ(recNos({}), shown);
    // Numbers in list order; hidden, filtered and absent records passed over.
    EXPECT_EQ(recNos({5, 2}), "RecNo\n5\n2\n");
    EXPECT_EQ(recNos({4, 1, 0, 9, 3}), "RecNo\n3\n");
}

TEST(ExportRecords, CurrentRecordAndControlsAsBeforeOnEveryPath) {
    auto ds = makeDataSet();
    ds->SetRecNo(3);
    int changes = 0;
    ds->AddListener([&](TDataEvent e) { changes += e == TDataEvent::DataSetScroll; });
    TExportOptions bad = textOptions(true, true, false);
    bad.FileName = "/nonexistent/folder/out.txt";
    for (TExportTarget target : {TExportTarget::Text, TExportTarget::Excel, TExportTarget::Lotus,
                                 TExportTarget::Korbinet}) {
        bad.Target = target;
        TExportWriter w(*ds, kAllNames, {5, 1}, bad);
        EXPECT_THROW(w.WriteFile(), EStreamError) << int(target);
        EXPECT_FALSE(ds->ControlsDisabled()) << int(target);
        EXPECT_EQ(ds->RecNo(), 3);
    }
    EXPECT_EQ(changes, 0);
}

class ExportFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("export_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
    void write(TStatDataSet& ds, TExportTarget target, const std::string& file,
               std::vector<std::string> names = kAllNames, bool trim = false) {
        TExportOptions o = textOptions(true, true, trim);
        o.Target = target;
        o.FileName = file;
        TExportWriter(ds, std::move(names), {}, o).WriteFile();
    }
    std::filesystem::path dir;
};

struct Cell {
    int row, col;
    Value value;
    bool operator==(const Cell&) const = default;
};

std::vector<Cell> readLotus(const std::string& file) {
    std::vector<Cell> cells;
    TLotusWks wks;
    wks.OnCell = [&](int row, const Value& v, int col) { cells.push_back({row, col, v}); };
    wks.LoadFromFile(file);
    return cells;
}

TEST_F(ExportFiles, LotusCellsByFieldType) {
    auto ds = makeDataSet();
    write(*ds, TExportTarget::Lotus, path("out.wks"), {"Name", "Count", "Flag", "When", "Value"},
          /*trim=*/true);
    const std::vector<Cell> cells = readLotus(path("out.wks"));
    const std::vector<Cell> head(cells.begin(), cells.begin() + 5);
    EXPECT_EQ(head, (std::vector<Cell>{{0, 0, Value("Name")}, {0, 1, Value("Count")},
                                       {0, 2, Value("Flag")}, {0, 3, Value("When")},
                                       {0, 4, Value("Value")}}));
    // Record 3: 70000 kept as a number, no When and no Value (nulls are left out).
    std::vector<Cell> row3;
    for (const Cell& c : cells)
        if (c.row == 3) row3.push_back(c);
    EXPECT_EQ(row3, (std::vector<Cell>{{3, 0, Value("caf\xE9 \x80")}, {3, 1, Value(70000.0)},
                                       {3, 2, Value(int32_t(1))}}));
    std::vector<Cell> row1;
    for (const Cell& c : cells)
        if (c.row == 1) row1.push_back(c);
    EXPECT_EQ(row1, (std::vector<Cell>{{1, 0, Value("alpha")}, {1, 1, Value(int32_t(3))},
                                       {1, 2, Value(int32_t(1))}, {1, 3, Value::date(45001)},
                                       {1, 4, Value(1.5)}}));
}

TEST_F(ExportFiles, SheetsTooLargeAreRefusedBeforeAnythingIsWritten) {
    TStatDataSet big;
    big.AddField("X", "", ftFloat, 0, -1, "");
    big.DataStore()->AppendBlankRecords(kExcelMaxRecords + 1, 1);
    big.DataStore()->Index().Rebuild();
    big.Open();
    struct Case {
        TExportTarget target;
        std::vector<std::string> names;
        std::vector<int32_t> records;
        const char* message;
    };
    std::vector<int32_t> lotusMost(kLotusMaxRecords);
    for (int i = 0; i < kLotusMaxRecords; ++i) lotusMost[size_t(i)] = i + 1;
    std::vector<int32_t> lotusTooMany = lotusMost;
    lotusTooMany.push_back(kLotusMaxRecords + 1);
    const std::vector<Case> cases = {
        {TExportTarget::Lotus, {"X"}, lotusTooMany,
         "Too many records for a Lotus worksheet: 32768, at most 32767"},
        {TExportTarget::Lotus, std::vector<std::string>(257, "X"), {1},
         "Too many fields for a Lotus worksheet: 257, at most 256"},
        {TExportTarget::Excel, {"X"}, {},
         "Too many records for an Excel 97 worksheet: 65536, at most 65535"},
        {TExportTarget::Excel, std::vector<std::string>(257, "X"), {1},
         "Too many fields for an Excel 97 worksheet: 257, at most 256"},
    };
    for (const Case& c : cases) {
        TExportOptions o;
        o.Target = c.target;
        o.FileName = path("big");
        TExportWriter w(big, c.names, c.records, o);
        try {
            w.WriteFile();
            ADD_FAILURE() << c.message << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_FALSE(std::filesystem::exists(path("big")));
        EXPECT_FALSE(big.ControlsDisabled());
    }
    // The most a Lotus sheet holds is written: the last record's value lands on row 32767, the
    // largest row a worksheet cell can name (read from the file's bytes: NUMBER records, opcode
    // 14, of format, column, row and the double, all little-endian).
    ASSERT_TRUE(big.GotoRecordNumber(kLotusMaxRecords));
    big.Edit();
    big.FieldByName("X").SetAsFloat(2.5);
    big.Post();
    TExportOptions o;
    o.Target = TExportTarget::Lotus;
    o.FileName = path("most.wks");
    TExportWriter(big, {"X", "X"}, lotusMost, o).WriteFile();
    std::ifstream in(path("most.wks"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u16 = [&](size_t at) { return uint16_t(bytes.at(at) | bytes.at(at + 1) << 8); };
    std::vector<std::tuple<int, int, double>> numbers;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4 + u16(at + 2)) {
        if (u16(at) != 14) continue;
        ASSERT_EQ(u16(at + 2), 13);
        double v;
        std::memcpy(&v, &bytes.at(at + 9), 8);
        numbers.emplace_back(int16_t(u16(at + 7)), u16(at + 5), v);
    }
    EXPECT_EQ(numbers, (std::vector<std::tuple<int, int, double>>{{32767, 0, 2.5}, {32767, 1, 2.5}}));
}

TEST_F(ExportFiles, ExcelCellsByFieldType) {
    auto ds = makeDataSet();
    write(*ds, TExportTarget::Excel, path("out.xls"), {"Name", "Count", "Nothing", "Flag", "When"});
    struct XCell {
        int row, col;
        std::string kind;
        std::string text;
        double number = 0;
        bool operator==(const XCell&) const = default;
    };
    std::vector<XCell> cells;
    TXLSRead r;
    r.OnStringCell = [&](int c, int row, int, const std::string& v, bool) {
        cells.push_back({row, c, "text", v});
    };
    r.OnNumberCell = [&](int c, int row, int, double v, bool) { cells.push_back({row, c, "num", "", v}); };
    r.OnDateTimeCell = [&](int c, int row, int, double v, bool) {
        cells.push_back({row, c, "date", "", v});
    };
    r.OnBoolCell = [&](int c, int row, int, bool v, bool) { cells.push_back({row, c, "bool", "", double(v)}); };
    // The sheet's EXTERNSHEET record, which the writer lays out as in BIFF5, is one the reader
    // calls damaged in a BIFF8 file: it is passed over (xlrd reads the same file cleanly).
    r.ErrorLevel = xelIgnore;
    r.FileName = path("out.xls");
    r.Read();
    std::vector<XCell> row0, row3;
    for (const XCell& c : cells) {
        if (c.row == 0) row0.push_back(c);
        if (c.row == 3) row3.push_back(c);
    }
    EXPECT_EQ(row0, (std::vector<XCell>{{0, 0, "text", "Name"}, {0, 1, "text", "Count"},
                                        {0, 2, "text", "Nothing"}, {0, 3, "text", "Flag"},
                                        {0, 4, "text", "When"}}));
    // The reader gives texts as UTF-8.
    EXPECT_EQ(row3, (std::vector<XCell>{{3, 0, "text", "caf\xC3\xA9 \xE2\x82\xAC"},
                                        {3, 1, "num", "", 70000},
                                        {3, 3, "bool", "", 1}}));
    EXPECT_NE(std::find(cells.begin(), cells.end(), XCell{2, 4, "date", "", 45002.5}), cells.end());
}

TEST_F(ExportFiles, KorbinetFileOfVersion92WithRecNoRenamed) {
    auto ds = makeDataSet();
    // Chosen out of field order, with an unknown name.
    write(*ds, TExportTarget::Korbinet, path("out.kbf"), {"Twice", "Name", "Nothing", "RecNo", "When"});
    const std::vector<uint8_t> bytes = readFileBytes(path("out.kbf"));
    SpanStream in(bytes);
    EXPECT_EQ(in.readI16(), 10);
    EXPECT_EQ(in.readI32(), 92);
    EXPECT_EQ(in.readI16(), kDataSetBlockTag);
    TStatDSData store;
    LoadFromStream(store, in, 92);
    EXPECT_EQ(in.remaining(), 0);  // no other block
    ASSERT_EQ(store.GetFieldCount(), 4);
    struct Col {
        std::string name, label;
        TFieldType type;
        std::string expression;
        bool operator==(const Col&) const = default;
    };
    std::vector<Col> cols;
    for (int c = 0; c < 4; ++c) {
        const TStatCol& col = *store.GetColumn(c);
        cols.push_back({col.Name, col.Label, col.FieldType, col.Expression()});
        EXPECT_EQ(col.Decimals, -1);
    }
    EXPECT_EQ(cols, (std::vector<Col>{{"#RecNo", "", ftInteger, ""},
                                      {"Name", "Sample name", ftString, ""},
                                      {"When", "When", ftDateTime, ""},
                                      {"Twice", "Twice", ftFloat, ""}}));
    ASSERT_EQ(store.GetRecordCount(), 5);
    EXPECT_EQ(store.GetColumn(1)->Size, 12);
    EXPECT_EQ(store.GetCellValue(2, 0), Value(int32_t(3)));
    EXPECT_EQ(store.GetCellValue(2, 1), Value("caf\xE9 \x80"));
    EXPECT_TRUE(store.GetCellValue(2, 2).isBlank());
    EXPECT_TRUE(store.GetCellValue(2, 3).isBlank());
    EXPECT_EQ(store.GetCellValue(1, 2), Value::date(45002.5));
    EXPECT_EQ(store.GetCellValue(3, 3), Value(2e20));  // the calculated value, as data
    // The program opens the file as a document of version 92.
    TKorbDocument doc;
    doc.LoadFromBytes(bytes);
    EXPECT_EQ(doc.FileVersion, 92);
    EXPECT_EQ(doc.DataSet.RecordCount(), 5);
    EXPECT_EQ(doc.DataSet.FindField("#RecNo")->DataType(), ftInteger);
}

TEST_F(ExportFiles, RecNoPrefixedUntilTheNameIsFree) {
    TStatDataSet ds;
    ds.AddField("#RecNo", "", ftFloat, 0, -1, "");
    ds.SetShowRecordNumber(true);
    ds.Open();
    ds.Append();
    ds.Post();
    write(ds, TExportTarget::Korbinet, path("two.kbf"), {"RecNo", "#RecNo"});
    const std::vector<uint8_t> bytes = readFileBytes(path("two.kbf"));
    SpanStream in(bytes);
    in.skip(8);
    TStatDSData store;
    LoadFromStream(store, in, 92);
    ASSERT_EQ(store.GetFieldCount(), 2);
    EXPECT_EQ(store.GetColumn(0)->Name, "##RecNo");
    EXPECT_EQ(store.GetColumn(1)->Name, "#RecNo");
}

TEST_F(ExportFiles, AFailedExportLeavesTheOldFile) {
    auto ds = makeDataSet();
    const std::string file = path("keep.wks");
    std::ofstream(file) << "old";
    TExportOptions o;
    o.Target = TExportTarget::Lotus;
    o.FileName = file;
    std::vector<std::string> names(300, "Count");
    EXPECT_THROW(TExportWriter(*ds, names, {}, o).WriteFile(), Exception);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace korb
