#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "BiffBuilder.h"
#include "io/BIFFRecs.h"
#include "io/XLSRead.h"
#include "io/XLSWrite.h"
#include "platform/rtl/Stream.h"

using namespace korb;
using korb::test::BiffBuilder;
using Body = BiffBuilder::Body;

namespace {

struct Cell {
    int sheet, row, col;
    char kind;  // n d s b e, as the xlrd listings write them
    std::string value;
    bool formula = false;
    int xf = 0;
};

// Records every event of a reader. Every sheet is read unless told otherwise.
struct Recorder {
    TXLSRead reader;
    std::vector<Cell> cells;
    std::vector<std::string> formulas;  // "row,col=text"
    std::vector<std::string> errors;    // texts of the error boxes
    std::vector<std::string> sheets;
    int sheet = -1;

    explicit Recorder(bool allSheets = true) {
        reader.ErrorLevel = xelException;
        reader.OnShowError = [this](const std::string& t) { errors.push_back(t); };
        reader.OnAskContinue = [this](const std::string& t) {
            errors.push_back(t);
            return true;
        };
        if (allSheets)
            reader.OnSheet = [this](const std::string& name, int index, bool& readIt) {
                sheets.push_back(name);
                sheet = index;
                readIt = true;
            };
        auto number = [this](char kind) {
            return [this, kind](int c, int r, int xf, double v, bool f) {
                std::ostringstream s;
                s.precision(17);
                s << v;
                cells.push_back({std::max(sheet, 0), r, c, kind, s.str(), f, xf});
            };
        };
        reader.OnNumberCell = number('n');
        reader.OnDateTimeCell = number('d');
        reader.OnStringCell = [this](int c, int r, int xf, const std::string& v, bool f) {
            static const std::set<std::string> kErrors = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                          "#NAME?", "#NUM!",   "#N/A"};
            const bool error = kErrors.count(v) > 0;
            cells.push_back({std::max(sheet, 0), r, c, error ? 'e' : 's', v, f, xf});
        };
        reader.OnBoolCell = [this](int c, int r, int xf, bool v, bool f) {
            cells.push_back({std::max(sheet, 0), r, c, 'b', v ? "1" : "0", f, xf});
        };
        reader.OnFormulaCell = [this](int c, int r, const std::string& text) {
            formulas.push_back(std::to_string(r) + "," + std::to_string(c) + "=" + text);
        };
    }
    void read(const std::string& path) {
        reader.FileName = path;
        reader.Read();
    }
    void read(std::vector<uint8_t> bytes) { reader.ReadFromMemory(std::move(bytes)); }
    const Cell* at(int row, int col) const {
        for (const Cell& c : cells)
            if (c.row == row && c.col == col) return &c;
        return nullptr;
    }
};

// A listing's cells; its notes ("# ..." lines: sheet names, a refusal) are left to loadNotes.
std::vector<Cell> loadListing(const std::string& path) {
    std::ifstream in(path);
    std::vector<Cell> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Cell c{};
        std::string kind;
        s >> c.sheet >> c.row >> c.col >> kind;
        c.kind = kind[0];
        size_t p = 0;
        for (int i = 0; i < 4; ++i) p = line.find('\t', p) + 1;  // the value may hold blanks
        c.value = line.substr(p);
        out.push_back(c);
    }
    return out;
}

std::vector<std::string> loadNotes(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> notes;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == '#') notes.push_back(line);
    return notes;
}

bool sameValue(const Cell& a, const Cell& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == 'n' || a.kind == 'd') return std::strtod(a.value.c_str(), nullptr) == std::strtod(b.value.c_str(), nullptr);
    return a.value == b.value;
}

std::string show(const Cell& c) {
    return std::to_string(c.sheet) + "!R" + std::to_string(c.row) + "C" + std::to_string(c.col) + " " +
           c.kind + " '" + c.value.substr(0, 40) + "'";
}

const std::string kData = KORB_TEST_DATA "/xls/";

}  // namespace

// Workbooks written by other programs, read cell by cell and compared with python3-xlrd's
// listing of the same file. Where the two readers differ by design the case says so.
TEST(XLSReadThirdParty, CellsMatchTheXlrdListing) {
    struct Case {
        const char* file;
        int version;
        // A sheet xlrd lists that this reader passes over (-1 none): xlrd reads a dialog sheet
        // as a worksheet; its cells are not data. Later sheets move up one.
        int dialogSheet = -1;
    };
    const Case cases[] = {
        {"xlwt_biff8.xls", 6},      {"lo_excel97.xls", 6},
        {"gnumeric_biff8.xls", 6}, {"gnumeric_biff7.xls", 5},
        {"gnumeric_dual.xls", 6},  // both streams: the BIFF8 "Workbook" is read
        {"biff2_cells.xls", 1},   {"biff3_cells.xls", 2},
        {"book_bof0600.xls", 5},   // BIFF5 "Book" stream whose sheet BOFs say 0x0600
        {"book_cp1251.xls", 5},    // CODEPAGE 1251
        {"book_macroman.xls", 5},  // CODEPAGE 10000
        {"sheet_kinds.xls", 6, 1}, // a dialog sheet and a chart between two worksheets
        {"alike_names.xls", 6},
        {"date1904.xls", 6},       // DATEMODE 1: the listing holds 1900-system serials
        {"format_case.xls", 6},    // upper-case date codes, General in any case, formats 45-47
        // what other writers leave open (scripts/make-xls-quirk-fixtures)
        {"book_biff8_BOOK.xls", 6},      // a BIFF8 stream named "BOOK"
        {"book_biff5_BOOK.xls", 5},      // a BIFF5 stream named "BOOK"
        {"bare_biff8.xls", 6},           // a BIFF8 stream outside a compound file
        {"sheet_offset_moved.xls", 6},   // a BOUNDSHEET offset three bytes off
        {"sst_empty_continue.xls", 6},   // empty CONTINUE records in and between strings
        {"sst_flag_continue.xls", 6},    // a CONTINUE holding the width byte alone
        {"sst_odd_byte.xls", 6},         // odd bytes at record ends
        {"biff2_dates.xls", 1},          // dates by XF records, IXFE, a date formula result
        {"biff2_noxf_dates.xls", 1},     // dates by the cell attributes' formats
        {"biff3_dates.xls", 2},          // the 1904 date system
        {"biff4_dates.xls", 3},
        {"biff5_cyrillic_font.xls", 5},  // no CODEPAGE: the first font's Cyrillic set decides
        {"formats_50_55.xls", 6},        // FORMAT records numbered 50, 55, 51 over two sheets
        {"format_ampm.xls", 6},          // "AM/PM" alone is a time
        // what other readers' bug reports and fuzzing brought (scripts/make-xls-record-fixtures)
        {"string_continue.xls", 6},      // formula text results going on in CONTINUE records
        {"number_nan.xls", 6},           // NaN and infinities in every number record
        {"format56.xls", 6},             // Far East built-in dates beside seven user formats
        {"biff5_cp932.xls", 5},          // CODEPAGE 932: Shift-JIS text through the converter
    };
    // xlrd cuts a BIFF5 LABEL at its record's end; gnumeric's BIFF7 files carry the 9,000
    // characters of a long text on in CONTINUE records, which this reader reads. The text in
    // whole is xlrd's reading of the same cell of the BIFF8 source (from its shared strings).
    std::map<std::tuple<int, int, int>, std::string> wholeTexts;
    for (const Cell& e : loadListing(kData + "xlwt_biff8.xls.cells"))
        if (e.kind == 's') wholeTexts[{e.sheet, e.row, e.col}] = e.value;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Recorder rec;
        rec.read(kData + c.file);
        EXPECT_TRUE(rec.errors.empty()) << rec.errors.front();
        EXPECT_EQ(rec.reader.FileVersion(), c.version);
        std::vector<Cell> expected;
        for (Cell e : loadListing(kData + c.file + ".cells")) {
            // xlrd lists a formula's text result that has no STRING record as an empty text;
            // this reader reports no value then.
            if (e.kind == 's' && e.value.empty()) continue;
            if (c.dialogSheet >= 0 && e.sheet == c.dialogSheet) continue;
            if (c.dialogSheet >= 0 && e.sheet > c.dialogSheet) --e.sheet;
            // xlrd lists a NaN or an infinity as a number; no cell shows one: it is #NUM!.
            if ((e.kind == 'n' || e.kind == 'd') && !std::isfinite(std::strtod(e.value.c_str(), nullptr)))
                e.kind = 'e', e.value = "#NUM!";
            if (const auto whole = wholeTexts.find({e.sheet, e.row, e.col});
                c.version == 5 && e.kind == 's' && whole != wholeTexts.end() &&
                e.value.size() < whole->second.size() && whole->second.compare(0, e.value.size(), e.value) == 0)
                e.value = whole->second;
            expected.push_back(e);
        }
        std::map<std::tuple<int, int, int>, Cell> got;
        for (const Cell& g : rec.cells) {
            EXPECT_TRUE(got.emplace(std::make_tuple(g.sheet, g.row, g.col), g).second) << "twice: " << show(g);
        }
        for (const Cell& e : expected) {
            const auto it = got.find({e.sheet, e.row, e.col});
            if (it == got.end()) {
                ADD_FAILURE() << "missing " << show(e);
                continue;
            }
            EXPECT_TRUE(sameValue(it->second, e)) << "got " << show(it->second) << ", xlrd " << show(e);
            got.erase(it);
        }
        for (const auto& [key, g] : got) ADD_FAILURE() << "extra " << show(g);
    }
}

TEST(XLSReadThirdParty, FormulaTextAndCachedResults) {
    Recorder rec;
    rec.read(kData + "lo_excel97.xls");
    const std::vector<std::string> want = {"23,0=SUM(A2:A21)", "23,1=\"ab\"&\"cd\"", "23,2=B2>B3",
                                           "23,3=1/0", "23,4=IF(A2<0,-A2,A2*2)"};
    for (const std::string& f : want)
        EXPECT_NE(std::find(rec.formulas.begin(), rec.formulas.end(), f), rec.formulas.end()) << f;
    // Row 23 holds the formulas; LibreOffice also stores Booleans as formulas (=TRUE()), so
    // only the plain numbers of column 0 are checked for the flag's absence.
    for (const Cell& c : rec.cells) {
        if (c.sheet == 0 && c.row == 23) {
            EXPECT_TRUE(c.formula) << show(c);
        } else if (c.sheet == 0 && c.col == 0) {
            EXPECT_FALSE(c.formula) << show(c);
        }
    }

    Recorder old;
    old.read(kData + "biff2_cells.xls");
    EXPECT_EQ(old.formulas, (std::vector<std::string>{"2,0=3*2.5", "2,1=\"ok\""}));
    for (const Cell& c : old.cells) EXPECT_EQ(c.xf, -1) << "BIFF2 cells carry no XF: " << show(c);
}

TEST(XLSReadThirdParty, SheetNamesAndOnlyTheFirstSheetByDefault) {
    Recorder all;
    all.read(kData + "lo_excel97.xls");
    EXPECT_EQ(all.sheets, (std::vector<std::string>{"Data", "Second \u00e9\u03b2"}));

    Recorder firstOnly(false);
    firstOnly.read(kData + "lo_excel97.xls");
    EXPECT_FALSE(firstOnly.cells.empty());
    for (const Cell& c : firstOnly.cells) EXPECT_NE(c.value, "on the second sheet");

    // Choosing the second sheet alone skips the first by seeking to the second's BOF.
    Recorder second(false);
    second.reader.OnSheet = [](const std::string&, int index, bool& readIt) { readIt = index == 1; };
    second.read(kData + "gnumeric_biff8.xls");
    ASSERT_EQ(second.cells.size(), 2u);
    EXPECT_EQ(second.cells[0].value, "on the second sheet");
    EXPECT_EQ(second.cells[1].value, "-42.5");
}

// Workbooks refused at every error level, the import's xelIgnore included: no box asks to go
// on, and no record of theirs is read as a cell. One with FILEPASS (encrypted); one whose globals
// are cut short (its SST claims more bytes than the stream holds), which xlrd refuses too.
TEST(XLSReadThirdParty, RefusedAtEveryErrorLevel) {
    const std::string refusedByXlrd = "# refused\t";
    ASSERT_EQ(loadNotes(kData + "globals_cut.xls.cells").size(), 1u);
    EXPECT_EQ(loadNotes(kData + "globals_cut.xls.cells")[0].substr(0, refusedByXlrd.size()), refusedByXlrd);
    const std::pair<const char*, const char*> cases[] = {
        {"encrypted_marked.xls", "Can not read, file is encrypted"},
        {"globals_cut.xls", "The workbook is damaged: record [00FC] runs past the end of the file"},
    };
    for (const auto& [file, message] : cases) {
        for (const TXLSErrorLevel level : {xelException, xelMessage, xelIgnore}) {
            SCOPED_TRACE(std::string(file) + ", level " + std::to_string(int(level)));
            Recorder r;
            r.reader.ErrorLevel = level;
            try {
                r.read(kData + file);
                ADD_FAILURE() << "no error";
            } catch (const EXLSReadError& e) {
                EXPECT_STREQ(e.what(), message);
            }
            EXPECT_TRUE(r.errors.empty()) << r.errors.front();
            EXPECT_TRUE(r.cells.empty());
        }
    }
}

// A workbook of chart sheets alone (xlrd lists no sheet) reads without an error and meets no
// worksheet.
TEST(XLSReadThirdParty, ChartOnlyWorkbookMeetsNoWorksheet) {
    EXPECT_EQ(loadNotes(kData + "charts_only.xls.cells"), std::vector<std::string>{"# sheets 0"});
    Recorder charts;
    charts.read(kData + "charts_only.xls");
    EXPECT_TRUE(charts.errors.empty()) << charts.errors.front();
    EXPECT_EQ(charts.reader.Sheets().size(), 2u);
    EXPECT_EQ(charts.reader.WorksheetsMet(), 0);
    EXPECT_TRUE(charts.sheets.empty());
    EXPECT_TRUE(charts.cells.empty());
}

// Sheet names in a code page without a table of the reader's own: Shift-JIS through the
// converter, as xlrd reads it.
TEST(XLSReadThirdParty, SheetNameInShiftJis) {
    Recorder r;
    r.read(kData + "biff5_cp932.xls");
    EXPECT_EQ(r.reader.CodepageInUse(), 932);
    EXPECT_EQ(loadNotes(kData + "biff5_cp932.xls.cells"), std::vector<std::string>{"# sheet\t0\t" + r.sheets.at(0)});
}

// The sheets OnSheet names and numbers: worksheets only, each under its own name, and a chosen
// sheet gives its own cells and no other's.
TEST(XLSReadThirdParty, WorksheetsByName) {
    struct Case {
        const char* file;
        std::vector<std::string> sheets;
    };
    const Case cases[] = {
        {"sheet_kinds.xls", {"First", "Last"}},
        {"alike_names.xls", {"\u0414\u0430\u0442\u0430", "\u0414\u0435\u043b\u043e", "\u041b\u0438\u0441\u0442"}},
        {"book_biff8_BOOK.xls", {"First", "Second"}},
        {"bare_biff8.xls", {"First", "Second"}},
        {"sheet_offset_moved.xls", {"First", "Second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Recorder all;
        all.read(kData + c.file);
        EXPECT_EQ(all.sheets, c.sheets);
    }
    Recorder last(false);
    last.reader.OnSheet = [](const std::string&, int index, bool& readIt) { readIt = index == 1; };
    last.read(kData + "sheet_kinds.xls");
    std::vector<std::string> texts;
    for (const Cell& c : last.cells) texts.push_back(c.value);
    EXPECT_EQ(texts, (std::vector<std::string>{"l1", "40", "l2", "41", "l3", "42"}));
}

TEST(XLSReadOpen, OpeningFailuresRaise) {
    TXLSRead r;
    r.FileName = "   ";
    try {
        r.Read();
        ADD_FAILURE() << "no error";
    } catch (const EXLSReadError& e) {
        EXPECT_STREQ(e.what(), "Filename is missing");
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"no BOF", {0x01, 0x02, 0x03, 0x04, 0x05}, "File is not a Excel file"},
        {"unknown BOF version byte", {0x09, 0x06, 0x00, 0x00}, "File is not a Excel file"},
        {"too short", {0x09}, "File is not a Excel file"},
        {"storage without a workbook", BiffBuilder().bof(5).workbook("Other"), "File is not a Excel Workbook"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            r.ReadFromMemory(c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const EXLSReadError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Workbooks this program writes open again in its own reader, in every version it writes.
TEST(XLSReadOwnFiles, WrittenWorkbooksReadBack) {
    for (const TXLSVersion version : {xls40, xls50, xls97}) {
        SCOPED_TRACE(int(version));
        const std::string path = testing::TempDir() + "own_" + std::to_string(int(version)) + ".xls";
        {
            TXLSWrite w;
            w.SetXLSVersion(version);
            w.FileName = path;
            if (version != xls40) w.Sheets = {"First", "Second"};
            w.OpenFile();
            w.WriteString(0, 0, "Name");
            w.WriteNumber(1, 0, 2.5);
            w.WriteNumber(1, 3, -1e300);
            if (version != xls40) {
                w.NextSheet();
                w.WriteNumber(0, 1, 7);
            }
            w.CloseFile();
        }
        Recorder r;
        r.read(path);
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        ASSERT_NE(r.at(0, 0), nullptr);
        EXPECT_EQ(r.at(0, 0)->value, "Name");
        ASSERT_NE(r.at(0, 1), nullptr);
        EXPECT_EQ(r.at(0, 1)->value, "2.5");
        ASSERT_NE(r.at(3, 1), nullptr);
        EXPECT_EQ(r.at(3, 1)->value, "-1.0000000000000001e+300");
        if (version != xls40) {
            EXPECT_EQ(r.sheets, (std::vector<std::string>{"First", "Second"}));
            const auto seven = std::find_if(r.cells.begin(), r.cells.end(),
                                            [](const Cell& c) { return c.sheet == 1; });
            ASSERT_NE(seven, r.cells.end());
            EXPECT_EQ(seven->value, "7");
        }
        std::remove(path.c_str());
    }
}

TEST(XLSReadUnits, DecodeRK) {
    struct Case {
        uint32_t rk;
        double value;
    };
    const Case cases[] = {{0x3FF00000, 1.0},  {0x3FF00001, 0.01}, {0x00000006, 1.0},
                          {0x00000007, 0.01}, {0xFFFFFFFE, -1.0}, {0xC0000000, -2.0},
                          {(12345u << 2) | 3, 123.45}};
    for (const Case& c : cases) EXPECT_EQ(TXLSRead::DecodeRK(c.rk), c.value) << std::hex << c.rk;
}

TEST(XLSReadUnits, ErrorCodeTexts) {
    const std::pair<uint8_t, const char*> cases[] = {{0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"},
                                                     {0x17, "#REF!"},  {0x1D, "#NAME?"},  {0x24, "#NUM!"},
                                                     {0x2A, "#N/A"},   {0x01, "#???"}};
    for (const auto& [code, text] : cases) EXPECT_EQ(TXLSRead::ErrorCodeText(code), text);
}

TEST(XLSReadUnits, MaskDateSections) {
    const std::pair<const char*, bool> cases[] = {
        {"dd/mm/yyyy", true},       {"DD/MM/YYYY", true},           {"[h]:mm", true},
        {"HH:MM", true},            {"Mm/Dd/Yy", true},             {"GENERAL", false},
        {"gEnErAl", false},         {"H:MM A/P", true},             {"0.00E+00", false},
        {"[HH]:MM:SS", true},       {"MM:SS.0", true},              {"\"D\"0", false},
        {"[SS]", true},             {"mm:ss.0", true},              {"0.00", false},
        {"General", false},         {"#,##0 \"days\"", false},      {"h:mm AM/PM", true},
        {"yyyy\\-mm", true},        {";dd/mm", false},              {"[Red]0.00;[Blue]-0.00", false},
        {"\"d\"0", false},          {"\\d0", false},                {"[$-409]0", false},
        {"0.00;dd", false},         {"d-mmm;0.00", true},           {"_(* #,##0_)", false},
        // a half-day marker alone shows the time of day
        {"AM/PM", true},            {"am/pm", true},                {"A/P", true},
        {"\"AM/PM\"0", false},      {"0.00 AM/PM", false},
    };
    for (const auto& [mask, isDate] : cases) {
        TExcelMask m;
        m.SetMask(mask);
        EXPECT_EQ(m.IsDateTime(), isDate) << mask;
    }
    TExcelMask m;
    m.SetMask("[Red]#,##0.00,,%");
    EXPECT_EQ(m.Section(0).color, TMaskColor::Red);
    EXPECT_EQ(m.Section(0).decimals, 2);
    EXPECT_EQ(m.Section(0).scaling, 2);
    EXPECT_TRUE(m.Section(0).thousands && m.Section(0).percent);
    EXPECT_NO_THROW(m.SetMask(std::string(255, '0')));
    try {
        m.SetMask(std::string(256, '0'));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Format string more than 255 characthers");
    }
}
