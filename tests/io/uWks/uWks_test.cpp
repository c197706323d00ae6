// The Lotus worksheet reader on sheets laid out by hand from the record tables, and the writer's
// exact bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "io/uWks.h"
#include "platform/rtl/Errors.h"

namespace korb {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian pieces of a hand-made sheet.
struct Sheet {
    Bytes b;
    Sheet& u8(uint8_t v) { b.push_back(v); return *this; }
    Sheet& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Sheet& f64(double v) {
        uint8_t raw[8];
        std::memcpy(raw, &v, 8);
        b.insert(b.end(), raw, raw + 8);
        return *this;
    }
    Sheet& text(std::string_view s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
    // A record header; the caller appends exactly `length` body bytes (or fewer, to damage it).
    Sheet& rec(uint16_t type, uint16_t length) { return u16(type).u16(length); }
    Sheet& cell(uint16_t type, uint16_t length, uint8_t format, uint16_t col, uint16_t row) {
        return rec(type, length).u8(format).u16(col).u16(row);
    }
    Sheet& integer(uint8_t format, uint16_t col, uint16_t row, int16_t v) {
        return cell(13, 7, format, col, row).u16(uint16_t(v));
    }
    Sheet& number(uint8_t format, uint16_t col, uint16_t row, double v) {
        return cell(14, 13, format, col, row).f64(v);
    }
    Sheet& label(uint16_t type, uint16_t col, uint16_t row, char prefix, std::string_view s) {
        return cell(type, uint16_t(s.size() + 7), 0xF5, col, row).u8(uint8_t(prefix)).text(s).u8(0);
    }
};

struct Cell {
    int row;
    Value value;
    int col;
    bool operator==(const Cell&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Cell& c) {
    os << "(r" << c.row << " c" << c.col << " kind " << int(c.value.kind()) << " ";
    switch (c.value.kind()) {
        case ValueKind::String: return os << '"' << c.value.asString() << "\")";
        case ValueKind::Blank: return os << "blank)";
        default: return os << c.value.toDouble() << ")";
    }
}

std::vector<Cell> readCells(const Bytes& bytes) {
    std::vector<Cell> cells;
    TLotusWks wks;
    wks.OnCell = [&](int row, const Value& v, int col) { cells.push_back({row, v, col}); };
    wks.LoadFromBytes(bytes);
    return cells;
}

TEST(LotusReader, CellsOfEveryKindAndNothingElse) {
    Sheet s;
    s.rec(0, 2).u16(0x0406);                       // BOF of a WK1 file
    s.rec(6, 8).u16(0).u16(0).u16(3).u16(9);       // RANGE
    s.rec(8, 3).u16(0).u8(12);                     // COLW1
    s.rec(0x2D, 4).u16(1).u16(2);                  // a graph setting
    s.integer(0xFF, 0, 0, -5);                     // default format
    s.integer(0x72, 1, 0, 120);                    // date, special format 2
    s.number(0x01, 2, 0, 2.5);                     // fixed, 1 decimal
    s.number(0x77, 3, 0, 0.75);                    // time, special format 7
    s.number(0xF4, 4, 0, 45000.5);                 // protected date, special format 4
    s.number(0x75, 5, 0, 9.0);                     // special format 5 (text): no date
    s.number(0x62, 6, 0, 33.0);                    // kind 6 (percent) special 2: no date
    s.cell(16, 13 + 5, 0x02, 0, 1).f64(7.25).u16(3).u8(1).u16(0x0303);  // FORMULA, 5 code bytes
    s.label(15, 1, 1, '^', "centred");
    s.label(15, 2, 1, '"', "caf\xE9");             // Windows-1252 byte kept
    s.cell(51, 5 + 13, 0x02, 3, 1).text("formula text").u8(0);  // STRING: no prefix character
    s.cell(15, 6, 0xF5, 4, 1).u8('\'');            // an empty label without its zero byte
    s.label(15, 5, 1, '\'', std::string("ab\0cd", 5));  // text ends at the first zero
    s.integer(0x00, 0x00FF, 0x7FFF, 1);            // the sheet's last column and row
    s.rec(1, 0);                                   // EOF
    const std::vector<Cell> want = {
        {0, Value(int32_t(-5)), 0},  {0, Value::date(120), 1},   {0, Value(2.5), 2},
        {0, Value::date(0.75), 3},   {0, Value::date(45000.5), 4}, {0, Value(9.0), 5},
        {0, Value(33.0), 6},         {1, Value(7.25), 0},       {1, Value("centred"), 1},
        {1, Value("caf\xE9"), 2},    {1, Value("formula text"), 3}, {1, Value(""), 4},
        {1, Value("ab"), 5},         {0x7FFF, Value(int32_t(1)), 0x00FF},
    };
    EXPECT_EQ(readCells(s.b), want);
}

// Values that are no number are the sheet's error values: an error cell, never the text "NAN"
// (which the preview would take for a title); a serial in a date format past year 9999 stays a
// number.
TEST(LotusReader, ErrorValuesAndSerialsBeyondTheDates) {
    Sheet s;
    s.rec(0, 2).u16(0x0406);
    s.number(0x01, 0, 0, std::numeric_limits<double>::quiet_NaN());
    s.number(0x72, 1, 0, std::numeric_limits<double>::quiet_NaN());   // in a date format
    s.number(0x01, 2, 0, std::numeric_limits<double>::infinity());
    s.cell(16, 13 + 1, 0x02, 3, 0).f64(-std::numeric_limits<double>::infinity()).u8(3);  // FORMULA
    s.number(0x72, 4, 0, 3.0e6);                                       // past 9999-12-31
    s.number(0x72, 5, 0, 2958465.0);                                   // 9999-12-31 itself
    const std::vector<Cell> want = {
        {0, Value("#NUM!"), 0}, {0, Value("#NUM!"), 1}, {0, Value("#NUM!"), 2},
        {0, Value("#NUM!"), 3}, {0, Value(3.0e6), 4},   {0, Value::date(2958465.0), 5},
    };
    EXPECT_EQ(readCells(s.b), want);
}

// A WK1 sheet written by a third-party writer (scripts/make-wks-fixtures): a RANGE record, labels,
// INTEGER and NUMBER cells, Booleans as the labels it writes for them.
TEST(LotusReader, SheetOfAThirdPartyWriter) {
    std::vector<Cell> cells;
    TLotusWks wks;
    wks.OnCell = [&](int row, const Value& v, int col) { cells.push_back({row, v, col}); };
    EXPECT_TRUE(wks.LoadFromFile(KORB_TEST_DATA "/wks/sheetjs.wk1"));
    const std::vector<Cell> want = {
        {0, Value("Name"), 0},  {0, Value("Count"), 1},       {0, Value("Value"), 2},
        {0, Value("Flag"), 3},  {1, Value("alpha"), 0},       {1, Value(int32_t(1)), 1},
        {1, Value(2.5), 2},     {1, Value("TRUE"), 3},        {2, Value("beta"), 0},
        {2, Value(int32_t(-7)), 1}, {2, Value(-0.125), 2},    {2, Value("FALSE"), 3},
        {3, Value("gamma"), 0}, {3, Value(int32_t(32767)), 1}, {3, Value(1e-7), 2},
        {3, Value("TRUE"), 3},  {4, Value("delta"), 0},       {4, Value(100000.0), 1},
        {4, Value(12345.678), 2}, {4, Value("FALSE"), 3},
    };
    EXPECT_EQ(cells, want);
}

TEST(LotusReader, LongLabelsAreCutTo240Characters) {
    const std::string text(300, 'x');
    Sheet s;
    s.rec(0, 2).u16(0x0404).label(15, 0, 0, '\'', text).integer(0, 1, 0, 3);
    const auto cells = readCells(s.b);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].value, Value(std::string(240, 'x')));
    EXPECT_EQ(cells[1], (Cell{0, Value(int32_t(3)), 1}));  // the rest of the label is passed over
}

// A STRING record (a formula's text result) holds its text straight after the row; a LABEL
// has a prefix character first. Each is read from its own offset.
TEST(LotusReader, FormulaTextsAndLabelsEachFromTheirOwnOffset) {
    struct Case {
        const char* name;
        Sheet record;
        std::string want;
    };
    std::vector<Case> cases;
    cases.push_back({"string", Sheet().cell(51, 5 + 4, 0xF5, 0, 0).text("abc").u8(0), "abc"});
    cases.push_back({"string of one letter", Sheet().cell(51, 5 + 2, 0xF5, 0, 0).text("a").u8(0), "a"});
    cases.push_back({"string without its zero byte", Sheet().cell(51, 5 + 2, 0xF5, 0, 0).text("xy"), "xy"});
    cases.push_back({"empty string", Sheet().cell(51, 5, 0xF5, 0, 0), ""});
    cases.push_back({"string that starts like a prefix", Sheet().cell(51, 5 + 4, 0xF5, 0, 0).text("'ab").u8(0), "'ab"});
    cases.push_back({"label", Sheet().label(15, 0, 0, '^', "abc"), "abc"});
    for (const Case& c : cases) {
        Sheet s;
        s.rec(0, 2).u16(0x0406);
        s.b.insert(s.b.end(), c.record.b.begin(), c.record.b.end());
        s.integer(0, 1, 0, 7).rec(1, 0);  // the record is passed whole: the next cell follows
        const std::vector<Cell> want = {{0, Value(c.want), 0}, {0, Value(int32_t(7)), 1}};
        EXPECT_EQ(readCells(s.b), want) << c.name;
    }
}

// A WK1 file (scripts/make-wks-version-fixtures) with formulas whose text results follow them:
// each formula's cached number, then its text, at the same place; a one-letter text stays.
TEST(LotusReader, FormulaTextResultsOfAFile) {
    std::vector<Cell> cells;
    TLotusWks wks;
    wks.OnCell = [&](int row, const Value& v, int col) { cells.push_back({row, v, col}); };
    EXPECT_TRUE(wks.LoadFromFile(KORB_TEST_DATA "/wks/string.wk1"));
    const std::vector<Cell> want = {
        {0, Value("Result"), 0}, {1, Value(0.0), 0}, {1, Value("abc"), 0},
        {2, Value(0.0), 0},      {2, Value("x"), 0},
    };
    EXPECT_EQ(cells, want);
}

// The first record says what the file is: the BOF of a WKS, Symphony or WK1 sheet is read;
// a later Lotus release, a Works spreadsheet or a file that is no Lotus sheet at all is refused
// in words that name it, never read as damage (its cells up to it) or as an empty sheet.
TEST(LotusReader, TheFirstRecordDecidesWhatIsRead) {
    const std::string later =
        "This file is a Lotus 1-2-3 release 3 or later worksheet (WK3, WK4 or 123), which "
        "cannot be read; save it as WK1.";
    const std::string works =
        "This file is a Microsoft Works 3 or later spreadsheet, which cannot be read; save it in "
        "Lotus 1-2-3 format (WKS or WK1).";
    const std::string notLotus = "This file is not a Lotus 1-2-3 worksheet (WKS or WK1).";
    // The BOF of release 3 and later: 26 bytes, the version first.
    auto longBof = [](uint16_t version) {
        Sheet s;
        s.rec(0, 26).u16(version).u16(4);
        for (int i = 0; i < 22; ++i) s.u8(0);
        return s;
    };
    struct Case {
        const char* name;
        Sheet head;
        std::string refusal;  // empty: the cell after the head is read
    };
    std::vector<Case> cases;
    cases.push_back({"WKS", Sheet().rec(0, 2).u16(0x0404), ""});
    cases.push_back({"Symphony", Sheet().rec(0, 2).u16(0x0405), ""});
    cases.push_back({"WK1", Sheet().rec(0, 2).u16(0x0406), ""});
    cases.push_back({"WK3", longBof(0x1000), later});
    cases.push_back({"WK4", longBof(0x1002), later});
    cases.push_back({"123 of 1997", longBof(0x1003), later});
    cases.push_back({"123 of 1999", longBof(0x1005), later});
    cases.push_back({"Works 3 and 4", Sheet().rec(0xFF, 2).u16(0x0404).rec(0x5405, 2).u16(0), works});
    cases.push_back({"version before WKS", Sheet().rec(0, 2).u16(0x0403),
                     "This file is a Lotus worksheet of an unknown version (0x0403), which cannot "
                     "be read; save it as WK1."});
    cases.push_back({"version after WK1", Sheet().rec(0, 2).u16(0x0407),
                     "This file is a Lotus worksheet of an unknown version (0x0407), which cannot "
                     "be read; save it as WK1."});
    cases.push_back({"a cell first", Sheet(), notLotus});
    cases.push_back({"BOF without its version", Sheet().rec(0, 0), notLotus});
    cases.push_back({"text", Sheet().text("Name,Value\r\n"), notLotus});
    for (const Case& c : cases) {
        Sheet s = c.head;
        s.integer(0, 0, 0, 42).rec(1, 0);
        if (c.refusal.empty()) {
            EXPECT_EQ(readCells(s.b), (std::vector<Cell>{{0, Value(int32_t(42)), 0}})) << c.name;
            continue;
        }
        std::vector<Cell> cells;
        try {
            cells = readCells(s.b);
            ADD_FAILURE() << c.name << ": read " << cells.size() << " cells";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.refusal) << c.name;
        }
    }
    // Files too short to hold a BOF.
    for (const Bytes& tiny : {Bytes{}, Bytes{0, 0, 2}, Bytes{0, 0, 2, 0, 4}}) {
        try {
            readCells(tiny);
            ADD_FAILURE() << tiny.size() << " bytes read";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), notLotus) << tiny.size() << " bytes";
        }
    }
}

// The files of later releases as they lie on disk (scripts/make-wks-version-fixtures) are
// refused through the file reader too.
TEST(LotusReader, LaterReleaseFilesAreRefusedByName) {
    const std::pair<const char*, const char*> files[] = {
        {"release3.wk3", "release 3 or later"}, {"release4.wk4", "release 3 or later"},
        {"works.wks", "Microsoft Works 3 or later"}};
    for (const auto& [name, words] : files) {
        TLotusWks wks;
        int cells = 0;
        wks.OnCell = [&](int, const Value&, int) { ++cells; };
        try {
            wks.LoadFromFile(std::string(KORB_TEST_DATA "/wks/") + name);
            ADD_FAILURE() << name << " read";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << name << ": " << e.what();
        }
        EXPECT_EQ(cells, 0) << name;
    }
}

TEST(LotusReader, DamageEndsReadingAndKeepsEarlierCells) {
    Sheet good;
    good.rec(0, 2).u16(0x0404).integer(0, 0, 0, 1).number(0, 1, 0, 2.0);
    const std::vector<Cell> before = {{0, Value(int32_t(1)), 0}, {0, Value(2.0), 1}};
    struct Case {
        const char* name;
        Sheet tail;
    };
    std::vector<Case> cases;
    cases.push_back({"record cut in its body", Sheet().cell(14, 13, 0, 2, 0).u16(1)});
    cases.push_back({"header cut", Sheet().u16(14)});
    cases.push_back({"length beyond the file", Sheet().rec(15, 60000).u8(0).u16(0).u16(0)});
    cases.push_back({"integer shorter than its fields", Sheet().cell(13, 5, 0, 2, 0)
                                                            .integer(0, 3, 0, 9)});
    cases.push_back({"number shorter than its fields", Sheet().cell(14, 9, 0, 2, 0).u16(1).u16(2)
                                                           .integer(0, 3, 0, 9)});
    cases.push_back({"label without its prefix", Sheet().cell(15, 5, 0, 2, 0).integer(0, 3, 0, 9)});
    for (const Case& c : cases) {
        Bytes bytes = good.b;
        bytes.insert(bytes.end(), c.tail.b.begin(), c.tail.b.end());
        EXPECT_EQ(readCells(bytes), before) << c.name;
    }
}

TEST(LotusReader, AFileThatCannotBeOpenedRaises) {
    TLotusWks wks;
    EXPECT_THROW(wks.LoadFromFile("/nonexistent/folder/sheet.wks"), EFOpenError);
}

// A small sheet: every writer call once, rows and columns apart so their order shows.
Bytes writeSmallSheet() {
    MemoryStream out;
    TLotusWks wks;
    wks.CreateStream(out);
    wks.WriteLabel(0, 1, "Ab");
    wks.WriteInteger(2, 1, -5);
    wks.WriteNumber(3, 2, 1.5);
    wks.WriteBoolean(4, 0, true);
    wks.WriteDate(5, 0, 45000.0);
    wks.WriteInteger(6, 0, 70000);
    wks.CloseFile();
    return out.bytes();
}

TEST(LotusWriter, GoldenBytes) {
    const Bytes want = {
        0x00, 0x00, 0x02, 0x00, 0x04, 0x04,                               // BOF 0x0404
        0x0F, 0x00, 0x09, 0x00, 0xF5, 0x01, 0x00, 0x00, 0x00, '\'', 'A', 'b', 0x00,  // LABEL
        0x0D, 0x00, 0x07, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0xFB, 0xFF, // INTEGER -5
        0x0E, 0x00, 0x0D, 0x00, 0x01, 0x02, 0x00, 0x03, 0x00,             // NUMBER 1.5
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,
        0x0D, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, // Boolean true
        0x0E, 0x00, 0x0D, 0x00, 0x72, 0x00, 0x00, 0x05, 0x00,             // date 45000
        0x00, 0x00, 0x00, 0x00, 0x00, 0xF9, 0xE5, 0x40,
        0x0E, 0x00, 0x0D, 0x00, 0x01, 0x00, 0x00, 0x06, 0x00,             // 70000: a NUMBER
        0x00, 0x00, 0x00, 0x00, 0x00, 0x17, 0xF1, 0x40,
        0x01, 0x00, 0x00, 0x00,                                           // EOF
    };
    EXPECT_EQ(writeSmallSheet(), want);
}

TEST(LotusWriter, WrittenCellsReadBack) {
    const std::vector<Cell> want = {
        {0, Value("Ab"), 1},        {2, Value(int32_t(-5)), 1}, {3, Value(1.5), 2},
        {4, Value(int32_t(1)), 0},  {5, Value::date(45000), 0}, {6, Value(70000.0), 0},
    };
    EXPECT_EQ(readCells(writeSmallSheet()), want);
}

TEST(LotusWriter, LabelsAreCutTo240Characters) {
    MemoryStream out;
    TLotusWks wks;
    wks.CreateStream(out);
    wks.WriteLabel(0, 0, std::string(300, 'y'));
    wks.CloseFile();
    EXPECT_EQ(out.size(), 6 + 4 + 7 + 240 + 4);
    EXPECT_EQ(readCells(out.bytes()).at(0).value, Value(std::string(240, 'y')));
}

TEST(LotusWriter, CellsOutsideTheSheetAreRefused) {
    MemoryStream out;
    TLotusWks wks;
    wks.CreateStream(out);
    wks.WriteNumber(32767, 255, 1.0);  // the last cell is allowed
    const int64_t size = out.size();
    const std::pair<int, int> outside[] = {{32768, 0}, {0, 256}, {-1, 0}, {0, -1}, {65536, 0}};
    for (auto [row, col] : outside) {
        EXPECT_THROW(wks.WriteNumber(row, col, 1.0), Exception) << row << "," << col;
        EXPECT_THROW(wks.WriteLabel(row, col, "x"), Exception) << row << "," << col;
    }
    try {
        wks.WriteInteger(32768, 3, 1);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(),
                     "Row 32768, column 3 is outside a Lotus worksheet (rows 0 to 32767, columns "
                     "0 to 255).");
    }
    EXPECT_EQ(out.size(), size);  // nothing of a refused cell was written
}

class LotusFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("wks_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "sheet.wks").string();
        std::ofstream(path) << "old contents";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string contents() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir;
    std::string path;
};

TEST_F(LotusFile, CloseFileReplacesTheFileWhole) {
    TLotusWks wks;
    wks.CreateFile(path);
    wks.WriteNumber(0, 0, 3.0);
    EXPECT_EQ(contents(), "old contents");  // nothing on disk before CloseFile
    wks.CloseFile();
    EXPECT_FALSE(wks.FileIsOpen());
    std::vector<Cell> cells;
    TLotusWks reader;
    reader.OnCell = [&](int row, const Value& v, int col) { cells.push_back({row, v, col}); };
    EXPECT_TRUE(reader.LoadFromFile(path));
    EXPECT_EQ(cells, (std::vector<Cell>{{0, Value(3.0), 0}}));
    wks.CloseFile();  // no sheet open: nothing happens
}

TEST_F(LotusFile, AnAbandonedSheetLeavesTheOldFile) {
    {
        TLotusWks wks;
        wks.CreateFile(path);
        wks.WriteNumber(0, 0, 3.0);
        EXPECT_THROW(wks.WriteNumber(40000, 0, 1.0), Exception);
    }
    EXPECT_EQ(contents(), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()), 1);
}

TEST_F(LotusFile, AFolderThatCannotBeWrittenRaisesAtClose) {
    TLotusWks wks;
    wks.CreateFile((dir / "missing" / "sheet.wks").string());
    wks.WriteNumber(0, 0, 1.0);
    EXPECT_THROW(wks.CloseFile(), EStreamError);
}

}  // namespace
}  // namespace korb
