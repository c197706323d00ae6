// Record-level behaviour on small workbooks laid out from the BIFF record tables.
#include <gtest/gtest.h>

#include <functional>

#include "BiffBuilder.h"
#include "io/XLSRead.h"

using namespace korb;
using korb::test::BiffBuilder;
using Body = BiffBuilder::Body;

namespace {

using Fill = std::function<void(BiffBuilder&)>;

// Writes a sheet's BOF offset into the BOUNDSHEET body field at `field`.
void setOffset(BiffBuilder& b, size_t field, size_t at) {
    for (int k = 0; k < 4; ++k) b.bytes[field + size_t(k)] = uint8_t(at >> (8 * k));
}

// A BIFF8 workbook stream: globals (with one BOUNDSHEET per sheet), then the sheets.
BiffBuilder workbookStream(const Fill& globals, const std::vector<Fill>& sheets, uint16_t version = 0x0600) {
    BiffBuilder b;
    b.bof(0x0005, version);
    globals(b);
    std::vector<size_t> offsets;
    for (size_t i = 0; i < sheets.size(); ++i) {
        offsets.push_back(b.size() + 4);
        b.rec(0x0085, Body().u32(0).u16(0).u8(2).u8(0).raw("S" + std::to_string(i)));
    }
    b.eof();
    for (size_t i = 0; i < sheets.size(); ++i) {
        const uint32_t at = static_cast<uint32_t>(b.size());
        setOffset(b, offsets[i], at);
        b.bof(0x0010, version);
        sheets[i](b);
        b.eof();
    }
    return b;
}

// The same in a compound file.
std::vector<uint8_t> workbook(const Fill& globals, const std::vector<Fill>& sheets, uint16_t version = 0x0600) {
    return workbookStream(globals, sheets, version).workbook();
}

std::vector<uint8_t> oneSheet(const Fill& globals, const Fill& cells) { return workbook(globals, {cells}); }
void none(BiffBuilder&) {}

// 20-byte BIFF8 XF with the given number format.
std::vector<uint8_t> xf(uint16_t format) {
    Body b;
    b.u16(0).u16(format);
    b.b.resize(20, 0);
    return b;
}
std::vector<uint8_t> format(uint16_t number, const std::string& text) {
    return Body().u16(number).u16(uint16_t(text.size())).u8(0).raw(text);
}

struct Events {
    TXLSRead reader;
    std::vector<std::string> log;  // one line per event
    std::vector<std::string> errors;

    // At `level`; a question to go on is answered Yes ("go on with the next record") and kept
    // among the errors.
    explicit Events(TXLSErrorLevel level = xelException) {
        reader.ErrorLevel = level;
        reader.OnShowError = [this](const std::string& t) { errors.push_back(t); };
        reader.OnAskContinue = [this](const std::string& t) {
            errors.push_back(t);
            return true;
        };
        auto cell = [](int c, int r) { return "R" + std::to_string(r) + "C" + std::to_string(c); };
        reader.OnNumberCell = [=, this](int c, int r, int xf, double v, bool f) {
            log.push_back(cell(c, r) + " n " + FloatText(v) + (f ? " f" : "") + " xf" + std::to_string(xf));
        };
        reader.OnDateTimeCell = [=, this](int c, int r, int, double v, bool f) {
            log.push_back(cell(c, r) + " d " + FloatText(v) + (f ? " f" : ""));
        };
        reader.OnStringCell = [=, this](int c, int r, int, const std::string& v, bool f) {
            log.push_back(cell(c, r) + " s " + v + (f ? " f" : ""));
        };
        reader.OnBoolCell = [=, this](int c, int r, int, bool v, bool f) {
            log.push_back(cell(c, r) + " b " + (v ? "1" : "0") + (f ? " f" : ""));
        };
        reader.OnBlankCell = [=, this](int c, int r, int xf) {
            log.push_back(cell(c, r) + " blank xf" + std::to_string(xf));
        };
        reader.OnRichCell = [=, this](int c, int r, int, const std::string& v, const TRichRuns& runs) {
            std::string s = cell(c, r) + " rich " + v;
            for (const TRichRun& run : runs) s += " " + std::to_string(run.Position) + ":" + std::to_string(run.FontIndex);
            log.push_back(s);
        };
        reader.OnFormulaCell = [=, this](int c, int r, const std::string& text) {
            log.push_back(cell(c, r) + " = " + text);
        };
    }
    static std::string FloatText(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.15g", v);
        return buf;
    }
    Events& read(std::vector<uint8_t> bytes) {
        reader.ReadFromMemory(std::move(bytes));
        return *this;
    }
};

using Lines = std::vector<std::string>;

}  // namespace

// Number formats decide dates: built-in 14 to 22 and the times 45 to 47 are dates, codes in any
// case; user formats are numbered from 50 by their position, the first FORMAT record included.
TEST(XLSReadRecords, DatesByFormat) {
    const auto book = oneSheet(
        [](BiffBuilder& b) {
            b.rec(0x041E, format(164, "dd/mm/yyyy"));
            b.rec(0x041E, format(165, "DD/MM/YYYY"));
            b.rec(0x041E, format(166, "[h]:mm"));
            for (uint16_t f : {0, 14, 45, 164, 165, 166, 22, 44, 46, 47, 48}) b.rec(0x00E0, xf(f));
        },
        [](BiffBuilder& b) {
            for (uint16_t x = 0; x < 12; ++x) b.rec(0x0203, Body().cell(0, x, x).f64(40000.5));
        });
    Events e;
    e.read(book);
    EXPECT_EQ(e.log, (Lines{"R0C0 n 40000.5 xf0", "R0C1 d 40000.5", "R0C2 d 40000.5", "R0C3 d 40000.5",
                            "R0C4 d 40000.5", "R0C5 d 40000.5", "R0C6 d 40000.5", "R0C7 n 40000.5 xf7",
                            "R0C8 d 40000.5", "R0C9 d 40000.5", "R0C10 n 40000.5 xf10",
                            "R0C11 n 40000.5 xf11"}));  // XF 11 does not exist: not a date
}

// Font colours ($00BBGGRR): an index the PALETTE record holds takes its colour, any other of 0
// to 63 the default palette's (0 to 7 fixed); system colours such as 0x7FFF read as black.
TEST(XLSReadRecords, FontColours) {
    const uint16_t indices[] = {2, 8, 9, 10, 22, 25, 63, 64, 0x7FFF};
    struct Case {
        const char* name;
        bool palette;  // a PALETTE record of one colour, red 11 green 22 blue 33
        std::vector<uint32_t> colors;
    };
    const Case cases[] = {
        {"default palette", false,
         {0x0000FF, 0x000000, 0xFFFFFF, 0x0000FF, 0xC0C0C0, 0x663399, 0x333333, 0, 0}},
        {"PALETTE record", true,
         {0x0000FF, 0x332211, 0xFFFFFF, 0x0000FF, 0xC0C0C0, 0x663399, 0x333333, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto book = oneSheet(
            [&](BiffBuilder& b) {
                for (uint16_t index : indices)
                    b.rec(0x0031, Body().u16(200).u16(0).u16(index).u16(400).u16(0).u8(0).u8(0)
                                      .u8(0).u8(0).u8(1).u8(0).raw("A"));
                if (c.palette) b.rec(0x0092, Body().u16(1).u8(0x11).u8(0x22).u8(0x33).u8(0));
            },
            none);
        Events e;
        e.read(book);
        std::vector<uint32_t> colors;
        for (const TXLSFont& f : e.reader.Fonts()) colors.push_back(f.Color);
        EXPECT_EQ(colors, c.colors) << c.name;
    }
}

TEST(XLSReadRecords, RkMulRkAndMulBlank) {
    const auto book = oneSheet(none, [](BiffBuilder& b) {
        b.rec(0x027E, Body().cell(0, 0, 0).u32(0x3FF00001));
        b.rec(0x00BD, Body().u16(1).u16(2).u16(0).u32(6).u16(0).u32(7).u16(0).u32(0xC0000000).u16(4));
        b.rec(0x00BE, Body().u16(2).u16(5).u16(15).u16(16).u16(6));
    });
    EXPECT_EQ(Events().read(book).log,
              (Lines{"R0C0 n 0.01 xf0", "R1C2 n 1 xf0", "R1C3 n 0.01 xf0", "R1C4 n -2 xf0", "R2C5 blank xf15",
                     "R2C6 blank xf16"}));
}

// Cached results: a Boolean gives only OnBoolCell; a text result takes the STRING record that
// follows, and without one gives nothing while the next record is still read.
TEST(XLSReadRecords, FormulaResults) {
    auto formula = [](uint16_t col, std::vector<uint8_t> result, std::vector<uint8_t> tokens) {
        Body b;
        b.cell(0, col, 0);
        b.b.insert(b.b.end(), result.begin(), result.end());
        b.u16(0).u32(0).u16(uint16_t(tokens.size()));
        b.b.insert(b.b.end(), tokens.begin(), tokens.end());
        return std::vector<uint8_t>(b);
    };
    const std::vector<uint8_t> tTrue = {0x1D, 1}, tInt = {0x1E, 5, 0};
    const auto book = oneSheet(none, [&](BiffBuilder& b) {
        b.rec(0x0006, formula(0, {1, 0, 1, 0, 0, 0, 0xFF, 0xFF}, tTrue));
        b.rec(0x0006, formula(1, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, {0x17, 2, 0, 'h', 'i'}));
        b.rec(0x0207, Body().u16(2).u8(0).raw("hi"));
        b.rec(0x0006, formula(2, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, {0x17, 0, 0}));  // no STRING follows
        b.rec(0x0203, Body().cell(1, 0, 0).f64(9));
        b.rec(0x0006, formula(3, {2, 0, 0x2A, 0, 0, 0, 0xFF, 0xFF}, {0x1C, 0x2A}));
        b.rec(0x0006, formula(4, {3, 0, 0, 0, 0, 0, 0xFF, 0xFF}, {0x16}));  // empty result
        b.rec(0x0006, formula(5, Body().f64(7), {0x1E, 3, 0, 0x1E, 4, 0, 0x05, 0x15, 0x22, 1, 0x19, 0}));
        b.rec(0x0006, formula(6, Body().f64(1), {0x01, 0, 0, 0, 0}));  // part of a shared formula
        // Shared formula over A3:A4: a relative reference one row up, one column left
        b.rec(0x04BC, Body().u16(2).u16(3).u8(1).u8(1).u16(0).u16(5).u8(0x2C).u16(0xFFFF).u16(0xC0FF));
    });
    EXPECT_EQ(Events().read(book).log,
              (Lines{"R0C0 = TRUE", "R0C0 b 1 f", "R0C1 = \"hi\"", "R0C1 s hi f", "R0C2 = \"\"",
                     "R1C0 n 9 xf0", "R0C3 = #N/A", "R0C3 s #N/A f", "R0C4 = ", "R0C5 = INT((3*4))",
                     "R0C5 n 7 f xf0", "R0C6 n 1 f xf0", "R2C1 = A2", "R3C1 = A3"}));
}

// Shared strings: a string continued in a CONTINUE record that switches to 16-bit characters,
// rich text runs, phonetic data skipped.
TEST(XLSReadRecords, SharedStringsAcrossContinue) {
    const auto book = oneSheet(
        [](BiffBuilder& b) {
            b.rec(0x00FC, Body().u32(3).u32(3)
                              .u16(3).u8(0).raw("abc")
                              .u16(2).u8(0x08).u16(2).raw("xy").u16(0).u16(1).u16(1).u16(5)
                              .u16(6).u8(0x04).u32(4).raw("ef"));  // 4 more characters follow
            b.rec(0x003C, Body().u8(1).u16(0x4E2D).u16(0x6587).u16(0x03A9).u16('!').raw("PHON"));
        },
        [](BiffBuilder& b) {
            for (uint16_t i = 0; i < 3; ++i) b.rec(0x00FD, Body().cell(i, 0, 0).u32(i));
        });
    EXPECT_EQ(Events().read(book).log,
              (Lines{"R0C0 s abc", "R1C0 rich xy 0:1 1:5", "R2C0 s ef\u4e2d\u6587\u03a9!"}));
}

// Every failure inside one record: the exact text, and reading stops with xelException.
TEST(XLSReadRecords, RecordFailuresGiveTheirTexts) {
    struct Case {
        const char* name;
        Fill globals, cells;
        std::string message;
    };
    const Case cases[] = {
        {"CONTINUE missing", [](BiffBuilder& b) { b.rec(0x00FC, Body().u32(2).u32(2).u16(1).u8(0).raw("a")); },
         none, "CONTINUE record missing"},
        {"unhandled option byte", [](BiffBuilder& b) { b.rec(0x00FC, Body().u32(1).u32(1).u16(1).u8(0x02).raw("a")); },
         none, "Unhandled string in SST [02]"},
        {"unknown continuation width",
         [](BiffBuilder& b) {
             b.rec(0x00FC, Body().u32(1).u32(1).u16(4).u8(0).raw("ab"));
             b.rec(0x003C, Body().u8(5).raw("cd"));
         },
         none, "Unknown string [05] in SST"},
        {"SST request past the record", [](BiffBuilder& b) { b.rec(0x00FC, Body().u32(1).u32(1).u16(1).u8(0x08)); },
         none, "SST Buffer owerflow (2)"},
        {"format too long", [](BiffBuilder& b) { b.rec(0x041E, format(200, std::string(256, '0'))); }, none,
         "Format string more than 255 characthers"},
        // damaged records: a field, count or index beyond the record or the lists
        {"short NUMBER", none, [](BiffBuilder& b) { b.rec(0x0203, Body().cell(0, 0, 0).u16(1)); },
         "Damaged record [0203]"},
        {"LABELSST index past the strings", none, [](BiffBuilder& b) { b.rec(0x00FD, Body().cell(0, 0, 0).u32(7)); },
         "Damaged record [00FD]"},
        {"PALETTE count past the record", [](BiffBuilder& b) { b.rec(0x0092, Body().u16(100).u32(0)); }, none,
         "Damaged record [0092]"},
        {"MULRK without its header", none, [](BiffBuilder& b) { b.rec(0x00BD, Body().u16(0)); },
         "Damaged record [00BD]"},
        {"formula tokens past the record", none,
         [](BiffBuilder& b) { b.rec(0x0006, Body().cell(0, 0, 0).f64(1).u16(0).u32(0).u16(500).u8(0x1E)); },
         "Damaged record [0006]"},
        {"FONT name past the record", [](BiffBuilder& b) { b.rec(0x0031, Body().u16(200).u16(0).u16(0).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(40).u8(0).raw("Arial")); },
         none, "Damaged record [0031]"},
        {"BOF of an older version", none, [](BiffBuilder& b) { b.rec(0x0809, Body().u16(0x0400).u16(0x10)); },
         "File is not a Excel 95/97 Workbook"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Events e;
        e.read(oneSheet(c.globals, [&](BiffBuilder& b) {
            c.cells(b);
            b.rec(0x0203, Body().cell(9, 9, 0).f64(1));  // after the failure: not read
        }));
        EXPECT_EQ(e.errors, Lines{c.message});
        for (const std::string& line : e.log) EXPECT_NE(line.substr(0, 4), "R9C9");
    }
}

TEST(XLSReadRecords, ErrorLevelsMessageAndIgnore) {
    const auto book = oneSheet(none, [](BiffBuilder& b) {
        b.rec(0x0203, Body().cell(0, 0, 0).u16(1));  // damaged
        b.rec(0x0203, Body().cell(0, 1, 0).f64(2));
    });
    Events ask(xelMessage);
    ask.read(book);
    EXPECT_EQ(ask.errors, Lines{"Damaged record [0203]\nRec# 5\nContinue?"});
    EXPECT_EQ(ask.log, Lines{"R0C1 n 2 xf0"});

    Events ignore;
    ignore.reader.ErrorLevel = xelIgnore;
    ignore.read(book);
    EXPECT_TRUE(ignore.errors.empty());
    EXPECT_EQ(ignore.log, Lines{"R0C1 n 2 xf0"});
}

// A stream cut short where the read needs it whole (the globals, the worksheet being read, the
// one sheet of a BIFF2-4 file) is a damaged file at every error level: the read ends with
// EXLSDamagedFile, no box asks to go on, and the cells read until then stand.
TEST(XLSReadRecords, StreamsCutShortWhereTheReadNeedsThem) {
    auto cut = [](BiffBuilder b, size_t bytes) {
        b.bytes.resize(b.bytes.size() - bytes);
        return b;
    };
    auto sheetEntry = [](uint32_t offset) { return Body().u32(offset).u16(0).u8(1).u8(0).raw("S"); };
    auto textFormula = [] { return Body().cell(0, 1, 0).u32(0).u16(0).u16(0xFFFF).u16(0).u32(0).u16(3).u8(0x17).u16(0); };
    struct Case {
        const char* name;
        BiffBuilder stream;
        std::string message;
        bool storage = true;  // else a stream file (BIFF2-4)
    };
    const Case cases[] = {
        {"a record of the worksheet being read",
         cut(BiffBuilder().bof(5).eof().bof(0x10).rec(0x0203, Body().cell(0, 0, 0).f64(1))
                 .rec(0x0203, Body().cell(1, 0, 0).f64(3)), 3),
         "record [0203] runs past the end of the file"},
        {"a record of the globals", cut(BiffBuilder().bof(5).rec(0x0085, sheetEntry(0)), 2),
         "record [0085] runs past the end of the file"},
        {"the shared strings end with the stream",
         BiffBuilder().bof(5).rec(0x00FC, Body().u32(1).u32(1).u16(4).u8(0).raw("ab")),
         "record [00FC] runs past the end of the file"},
        {"a CONTINUE of the shared strings",
         cut(BiffBuilder().bof(5).rec(0x00FC, Body().u32(1).u32(1).u16(4).u8(0).raw("ab"))
                 .rec(0x003C, Body().u8(0).raw("cd")), 1),
         "record [003C] runs past the end of the file"},
        {"a CONTINUE of a formula's text result",
         cut(BiffBuilder().bof(5).eof().bof(0x10).rec(0x0203, Body().cell(0, 0, 0).f64(1))
                 .rec(0x0006, textFormula()).rec(0x0207, Body().u16(6).u8(0).raw("abc"))
                 .rec(0x003C, Body().u8(0).raw("def")), 1),
         "record [003C] runs past the end of the file"},
        {"globals without their end", BiffBuilder().bof(5).rec(0x0042, Body().u16(1252)),
         "the file ends inside its globals"},
        {"globals naming a worksheet the stream lacks", BiffBuilder().bof(5).rec(0x0085, sheetEntry(400)).eof(),
         "the file ends before its worksheets"},
        {"a BIFF2 file's sheet",
         cut(BiffBuilder().rec(0x0009, Body().u16(2).u16(0x10))
                 .rec(0x0003, Body().u16(0).u16(0).u8(0).u8(0).u8(0).f64(1))
                 .rec(0x0003, Body().u16(1).u16(0).u8(0).u8(0).u8(0).f64(2)), 4),
         "record [0003] runs past the end of the file", false},
    };
    for (const Case& c : cases) {
        for (const TXLSErrorLevel level : {xelException, xelMessage, xelIgnore}) {
            SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(int(level)));
            Events e(level);
            try {
                e.read(c.storage ? c.stream.workbook() : c.stream.bytes);
                ADD_FAILURE() << "no error";
            } catch (const EXLSDamagedFile& x) {
                EXPECT_EQ(std::string(x.what()), "The workbook is damaged: " + c.message);
            }
            EXPECT_TRUE(e.errors.empty()) << e.errors.front();
            // The worksheets' first cell was read before the cut.
            if (c.message.find("[0203]") != std::string::npos || c.message.find("[0003]") != std::string::npos ||
                std::string(c.name).find("formula") != std::string::npos)
                EXPECT_EQ(e.log.at(0).substr(0, 8), "R0C0 n 1");
        }
    }
}

// Cut short where the read does not need it (a sheet not wanted, bytes after the last sheet), a
// stream is read as far as it goes, the cut record treated by ErrorLevel as any damaged one; a
// record too long for its version is skipped unread.
TEST(XLSReadRecords, StreamsCutShortElsewhere) {
    // No sheet list: after the sheet's EOF the read goes on into what follows.
    BiffBuilder after;
    after.bof(5).eof().bof(0x10).rec(0x0203, Body().cell(0, 0, 0).f64(3)).eof().rec(0x0203, Body().cell(1, 0, 0));
    after.bytes.resize(after.bytes.size() - 2);
    Events told;
    told.read(after.workbook());
    EXPECT_EQ(told.errors, Lines{"Damaged record [0203]"});
    EXPECT_EQ(told.log, Lines{"R0C0 n 3 xf0"});
    Events ignored;
    ignored.reader.ErrorLevel = xelIgnore;
    ignored.read(after.workbook());
    EXPECT_EQ(ignored.log, Lines{"R0C0 n 3 xf0"});

    // The second sheet, not wanted, is cut short: its NUMBER runs past the end.
    BiffBuilder two = workbookStream(none, {[](BiffBuilder& b) { b.rec(0x0203, Body().cell(0, 0, 0).f64(5)); },
                                            [](BiffBuilder& b) { b.rec(0x0203, Body().cell(0, 0, 0).f64(6)); }});
    two.bytes.resize(two.bytes.size() - 4 - 2);
    for (const TXLSErrorLevel level : {xelException, xelIgnore}) {
        Events first;
        first.reader.ErrorLevel = level;
        first.read(two.workbook());
        EXPECT_TRUE(first.errors.empty()) << first.errors.front();
        EXPECT_EQ(first.log, Lines{"R0C0 n 5 xf0"});
    }

    // A record longer than the version's largest record is skipped unread.
    BiffBuilder big;
    big.rec(0x0809, Body().u16(0x0500).u16(0x10)).rec(0x0203, std::vector<uint8_t>(2100, 0));
    big.rec(0x0203, Body().cell(0, 0, 0).f64(4)).eof();
    Events skipped;
    skipped.read(big.workbook("Book"));
    EXPECT_TRUE(skipped.errors.empty());
    EXPECT_EQ(skipped.log, Lines{"R0C0 n 4 xf0"});
    EXPECT_EQ(skipped.reader.FileVersion(), 5);
}

// Worksheets a read meets: a BIFF2-4 file is one, unless its BOF makes it a chart or a macro
// sheet, whose records give no cells (as those substreams of later workbooks give none).
TEST(XLSReadRecords, WorksheetsMetInSheetFiles) {
    struct Case {
        const char* name;
        uint16_t bofId, type;
        int met;
    };
    const Case cases[] = {
        {"BIFF2 worksheet", 0x0009, 0x0010, 1}, {"BIFF2 chart", 0x0009, 0x0020, 0},
        {"BIFF3 macro sheet", 0x0209, 0x0040, 0}, {"BIFF4 worksheet", 0x0409, 0x0010, 1},
        {"BIFF4 chart", 0x0409, 0x0020, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BiffBuilder b;
        b.rec(c.bofId, Body().u16(uint16_t(c.bofId >> 8)).u16(c.type));
        if (c.bofId == 0x0009) b.rec(0x0003, Body().u16(0).u16(0).u8(0).u8(0).u8(0).f64(7));
        else b.rec(0x0203, Body().cell(0, 0, 0).f64(7));
        b.eof();
        Events e;
        e.read(b.bytes);
        EXPECT_TRUE(e.errors.empty()) << e.errors.front();
        EXPECT_EQ(e.reader.WorksheetsMet(), c.met);
        EXPECT_EQ(e.log, c.met ? Lines{"R0C0 n 7 xf" + std::string(c.bofId == 0x0009 ? "-1" : "0")} : Lines{});
    }
}

TEST(XLSReadRecords, ProgressEndsAtHundred) {
    const auto book = oneSheet(none, [](BiffBuilder& b) {
        for (uint16_t r = 0; r < 300; ++r) b.rec(0x0203, Body().cell(r, 0, 0).f64(r));
    });
    Events e;
    std::vector<int> seen;
    e.reader.OnProgress = [&](int p) { seen.push_back(p); };
    e.read(book);
    ASSERT_GT(seen.size(), 50u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
}

// Substreams other than worksheets are passed over up to the next BOF; the last sheet of the
// sheet list ends the read at its EOF; a sheet that is not wanted is left by seeking to the
// next one, or ends the read when it is the last.
TEST(XLSReadRecords, SubstreamsAndTheEndOfTheLastSheet) {
    auto number = [](uint16_t row, double v) { return Body().cell(row, 0, 0).f64(v); };
    // Globals naming two sheets; sheet 0, a chart substream, sheet 1, then stray records.
    auto book = [&](bool withChart) {
        BiffBuilder b;
        b.bof(5);
        const size_t entries = b.size() + 4;  // the first BOUNDSHEET's body; the second's 14 on
        b.rec(0x0085, Body().u32(0).u16(0).u8(2).u8(0).raw("S0"));
        b.rec(0x0085, Body().u32(0).u16(0).u8(2).u8(0).raw("S1"));
        b.eof();
        const uint32_t first = uint32_t(b.size());
        b.bof(0x10).rec(0x0203, number(0, 1)).eof();
        if (withChart) b.bof(0x20).rec(0x0203, number(1, 2)).eof();
        const uint32_t second = uint32_t(b.size());
        b.bof(0x10).rec(0x0203, number(2, 3)).eof();
        b.rec(0x0203, number(3, 4));  // after the last sheet's EOF: not read
        setOffset(b, entries, first);
        setOffset(b, entries + 14, second);
        return b.workbook();
    };
    struct Case {
        const char* name;
        bool withChart;
        std::function<bool(int)> wanted;
        Lines log;
    };
    const Case cases[] = {
        {"both sheets, the chart between them passed over", true, [](int) { return true; },
         {"R0C0 n 1 xf0", "R2C0 n 3 xf0"}},
        {"the second sheet alone", true, [](int i) { return i == 1; }, {"R2C0 n 3 xf0"}},
        {"the first sheet alone: the last is not wanted", false, [](int i) { return i == 0; },
         {"R0C0 n 1 xf0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Events e;
        std::vector<std::string> names;
        e.reader.OnSheet = [&](const std::string& name, int index, bool& readIt) {
            names.push_back(name + "#" + std::to_string(index));
            readIt = c.wanted(index);
        };
        e.read(book(c.withChart));
        EXPECT_TRUE(e.errors.empty());
        EXPECT_EQ(e.log, c.log);
        EXPECT_EQ(names, (Lines{"S0#0", "S1#1"}));
    }
}

// Row and column records: the row's XF only when its flags say so, -1 for the default height;
// the column range with its XF and width.
TEST(XLSReadRecords, RowAndColumnRecords) {
    const auto bookBytes = oneSheet(none, [](BiffBuilder& b) {
        b.rec(0x007D, Body().u16(2).u16(4).u16(3000).u16(17).u16(0).u16(0));
        b.rec(0x0208, Body().u16(5).u16(1).u16(4).u16(300).u16(0).u16(0).u16(0x0080).u16(0x3012));
        b.rec(0x0208, Body().u16(6).u16(0).u16(1).u16(0x80FF).u16(0).u16(0).u16(0x0000).u16(0x0015));
    });
    Events e;
    e.reader.OnCol = [&](int c1, int c2, int xf, int width) {
        e.log.push_back("col " + std::to_string(c1) + "-" + std::to_string(c2) + " xf" +
                        std::to_string(xf) + " w" + std::to_string(width));
    };
    e.reader.OnRow = [&](int row, int c1, int c2, int xf, int height) {
        e.log.push_back("row " + std::to_string(row) + " " + std::to_string(c1) + "-" + std::to_string(c2) +
                        " xf" + std::to_string(xf) + " h" + std::to_string(height));
    };
    e.read(bookBytes);
    EXPECT_EQ(e.log, (Lines{"col 2-4 xf17 w3000", "row 5 1-3 xf18 h300", "row 6 0-0 xf-1 h-1"}));
}

// The first cell of a shared formula, an array formula or a data table: its SHRFMLA, ARRAY or
// TABLE record comes between the FORMULA and the STRING that holds the cell's text result.
// The text still belongs to that cell, the record between is handled as usual, and a STRING
// record read after any other record belongs to nothing.
TEST(XLSReadRecords, TextResultAfterSharedArrayOrTableRecord) {
    enum Biff { B2, B3, B4, B5, B8 };
    // A FORMULA record of (row, 0) whose cached result is a text, with the token of the first
    // cell of a shared or array formula.
    auto formula = [](Biff v, uint16_t row) -> std::pair<uint16_t, std::vector<uint8_t>> {
        const std::vector<uint8_t> text = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        Body b;
        if (v == B2) {
            b.u16(row).u16(0).u8(0).u8(0).u8(0);
            b.b.insert(b.b.end(), text.begin(), text.end());
            b.u8(0).u8(4).u8(0x01).u16(row).u8(0);
            return {0x0006, b};
        }
        b.cell(row, 0, 0);
        b.b.insert(b.b.end(), text.begin(), text.end());
        if (v == B3 || v == B4) {
            b.u16(0).u16(4).u8(0x01).u16(row).u8(0);
            return {v == B3 ? 0x0206 : 0x0406, b};
        }
        b.u16(0x0008).u32(0).u16(5).u8(0x01).u16(row).u16(0);
        return {0x0006, b};
    };
    auto stringRecord = [](Biff v, const std::string& s) -> std::pair<uint16_t, std::vector<uint8_t>> {
        if (v == B2) return {0x0007, Body().u8(uint8_t(s.size())).raw(s)};
        if (v == B8) return {0x0207, Body().u16(uint16_t(s.size())).u8(0).raw(s)};
        return {0x0207, Body().u16(uint16_t(s.size())).raw(s)};
    };
    auto number = [](Biff v, uint16_t row, double x) -> std::pair<uint16_t, std::vector<uint8_t>> {
        if (v == B2) return {0x0003, Body().u16(row).u16(0).u8(0).u8(0).u8(0).f64(x)};
        return {0x0203, Body().cell(row, 0, 0).f64(x)};
    };
    // Over rows 0 and 1 of column 0: a relative reference to the cell to the right.
    const auto shrfmla8 = Body().u16(0).u16(1).u8(0).u8(0).u16(0x0200).u16(5).u8(0x2C).u16(0).u16(0xC001);
    const auto shrfmla5 = Body().u16(0).u16(1).u8(0).u8(0).u16(0x0200).u16(4).u8(0x2C).u16(0xC000).u8(1);
    const auto array8 = Body().u16(0).u16(1).u8(0).u8(0).u16(0).u32(0).u16(3).u8(0x1E).u16(1);
    const auto array3 = Body().u16(0).u16(1).u8(0).u8(0).u16(0).u16(3).u8(0x1E).u16(1);
    const auto array2 = Body().u16(0).u16(1).u8(0).u8(0).u8(0).u8(3).u8(0x1E).u16(1);
    // Row input cell B1 (and column input cell C1 for a table with two inputs).
    const auto table = Body().u16(0).u16(1).u8(0).u8(0).u16(0).u16(0).u16(1).u16(0).u16(2);
    const auto table2 = Body().u16(0).u16(1).u8(0).u8(0).u8(0).u16(0).u16(1).u16(0).u16(2);

    using Rec = std::pair<uint16_t, std::vector<uint8_t>>;
    struct Case {
        const char* name;
        Biff biff;
        std::vector<Rec> between;
        Lines log;
    };
    const Lines shared = {"R0C0 formula", "R1C0 formula", "R0C0 s abc f", "R5C0 n 9"};
    const Lines unhandledArray = {"unhandled 0221", "R0C0 s abc f", "R5C0 n 9"};
    const Lines unhandledTable = {"unhandled 0236", "R0C0 s abc f", "R5C0 n 9"};
    const Case cases[] = {
        {"BIFF8 shared formula", B8, {{0x04BC, shrfmla8}}, shared},
        {"BIFF8 array formula", B8, {{0x0221, array8}}, unhandledArray},
        {"BIFF8 data table", B8, {{0x0236, table}}, unhandledTable},
        {"BIFF5 shared formula, older identifier", B5, {{0x00BC, shrfmla5}}, shared},
        {"BIFF5 array formula", B5, {{0x0221, array8}}, unhandledArray},
        // Before BIFF5 the first cell's own FORMULA record reports its formula.
        {"BIFF4 array formula", B4, {{0x0221, array3}}, {"R0C0 formula", "unhandled 0221", "R0C0 s abc f", "R5C0 n 9"}},
        {"BIFF3 data table", B3, {{0x0236, table}}, {"R0C0 formula", "unhandled 0236", "R0C0 s abc f", "R5C0 n 9"}},
        {"BIFF2 array formula", B2, {{0x0021, array2}}, {"R0C0 formula", "unhandled 0021", "R0C0 s abc f", "R5C0 n 9"}},
        {"BIFF2 table with two inputs", B2, {{0x0037, table2}},
         {"R0C0 formula", "unhandled 0037", "R0C0 s abc f", "R5C0 n 9"}},
        {"another record between: no text", B8, {{0x04BC, shrfmla8}, number(B8, 3, 4)},
         {"R0C0 formula", "R1C0 formula", "R3C0 n 4", "unhandled 0207", "R5C0 n 9"}},
        {"BIFF2 identifiers mean nothing in BIFF8", B8, {{0x0021, array2}},
         {"unhandled 0021", "unhandled 0207", "R5C0 n 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Rec> records = {formula(c.biff, 0)};
        records.insert(records.end(), c.between.begin(), c.between.end());
        records.push_back(stringRecord(c.biff, "abc"));
        records.push_back(number(c.biff, 5, 9));
        BiffBuilder b;
        std::vector<uint8_t> bytes;
        if (c.biff == B5 || c.biff == B8) {
            const uint16_t version = c.biff == B5 ? 0x0500 : 0x0600;
            b.bof(0x0005, version).eof().bof(0x0010, version);
            for (const Rec& r : records) b.rec(r.first, r.second);
            bytes = b.eof().workbook(c.biff == B5 ? "Book" : "Workbook");
        } else {
            // A worksheet stream file: BOF 0009, 0209 or 0409 by version.
            const uint16_t bof = c.biff == B2 ? 0x0009 : c.biff == B3 ? 0x0209 : 0x0409;
            b.rec(bof, Body().u16(0).u16(0x0010));
            for (const Rec& r : records) b.rec(r.first, r.second);
            bytes = b.eof().bytes;
        }
        Events e;
        e.reader.OnNumberCell = [&](int col, int row, int, double v, bool) {
            e.log.push_back("R" + std::to_string(row) + "C" + std::to_string(col) + " n " + Events::FloatText(v));
        };
        e.reader.OnFormulaCell = [&](int col, int row, const std::string&) {
            e.log.push_back("R" + std::to_string(row) + "C" + std::to_string(col) + " formula");
        };
        e.reader.OnUnhandled = [&](uint16_t id, int, const uint8_t*) {
            char text[16];
            std::snprintf(text, sizeof text, "unhandled %04X", unsigned(id));
            e.log.push_back(text);
        };
        e.read(bytes);
        EXPECT_TRUE(e.errors.empty());
        EXPECT_EQ(e.log, c.log);
    }
}

namespace {

// One substream of a workbook for the sheet-kind tests: its BOUNDSHEET type (none when not
// listed), its BOF type, whether its WSBOOL marks a dialog sheet, whether a chart substream
// sits inside it; it holds one number cell, row `row`, value row + 1.
struct Sub {
    std::string name;
    int listType;  // BOUNDSHEET sheet type, -1: no BOUNDSHEET entry
    uint16_t bofType;
    bool dialog = false;
    bool embeddedChart = false;
};

// `offsetOf` may change the offset written into each entry (by the sub's index and its true
// offset), to make sheet lists whose offsets are off.
using OffsetOf = std::function<uint32_t(size_t sub, const std::vector<uint32_t>& at)>;

std::vector<uint8_t> kindsBook(const std::vector<Sub>& subs, const OffsetOf& offsetOf = nullptr) {
    BiffBuilder b;
    b.bof(5);
    std::vector<std::pair<size_t, size_t>> entries;  // (offset field, sub)
    for (size_t i = 0; i < subs.size(); ++i) {
        if (subs[i].listType < 0) continue;
        entries.push_back({b.size() + 4, i});
        b.rec(0x0085, Body().u32(0).u8(0).u8(uint8_t(subs[i].listType)).u8(uint8_t(subs[i].name.size())).u8(0)
                          .raw(subs[i].name));
    }
    b.eof();
    std::vector<uint32_t> at(subs.size());
    for (size_t i = 0; i < subs.size(); ++i) {
        at[i] = uint32_t(b.size());
        b.bof(subs[i].bofType);
        b.rec(0x0081, Body().u16(subs[i].dialog ? 0x04D1 : 0x04C1));
        b.rec(0x0203, Body().cell(uint16_t(i), 0, 0).f64(double(i + 1)));
        if (subs[i].embeddedChart) {
            b.bof(0x0020).rec(0x0203, Body().cell(90, 0, 0).f64(90)).eof();
            b.rec(0x0203, Body().cell(uint16_t(i), 1, 0).f64(double(i + 1) * 10));  // after the chart
        }
        b.eof();
    }
    for (const auto& [field, i] : entries)
        setOffset(b, field, offsetOf ? offsetOf(i, at) : at[i]);
    return b.workbook();
}

}  // namespace

// Worksheets are found by their BOUNDSHEET offsets and counted alone: charts, dialog sheets,
// macro sheets and modules are passed over and never numbered, so a sheet's number and name
// stay its own and no cell of a sheet not asked for is read.
TEST(XLSReadRecords, WorksheetsAloneAreListedAndRead) {
    const Sub first{"First", 0, 0x10}, last{"Last", 0, 0x10};
    struct Case {
        const char* name;
        std::vector<Sub> subs;
        int wanted;  // -1 every worksheet
        Lines sheets, log;
    };
    const Case cases[] = {
        {"a dialog sheet and a chart between two worksheets",
         {first, {"Dialog", 0, 0x10, true}, {"Chart", 2, 0x20}, last}, -1,
         {"First#0", "Last#1"}, {"R0C0 n 1 xf0", "R3C0 n 4 xf0"}},
        {"the second worksheet alone", {first, {"Dialog", 0, 0x10, true}, {"Chart", 2, 0x20}, last}, 1,
         {"First#0", "Last#1"}, {"R3C0 n 4 xf0"}},
        {"the first worksheet alone", {first, {"Dialog", 0, 0x10, true}, last}, 0,
         {"First#0", "Last#1"}, {"R0C0 n 1 xf0"}},
        {"a macro sheet and a module", {{"Macro", 1, 0x40}, first, {"Module", 6, 0x06}, last}, -1,
         {"First#0", "Last#1"}, {"R1C0 n 2 xf0", "R3C0 n 4 xf0"}},
        {"a chart inside a worksheet: the worksheet's cells after it are read",
         {{"First", 0, 0x10, false, true}, last}, -1,
         {"First#0", "Last#1"}, {"R0C0 n 1 xf0", "R0C1 n 10 xf0", "R1C0 n 2 xf0"}},
        {"a chart inside a worksheet not asked for: none of that worksheet is read",
         {{"First", 0, 0x10, false, true}, last}, 1, {"First#0", "Last#1"}, {"R1C0 n 2 xf0"}},
        {"a worksheet substream no BOUNDSHEET entry points at", {first, {"Stray", -1, 0x10}, last}, -1,
         {"First#0", "Last#1"}, {"R0C0 n 1 xf0", "R2C0 n 3 xf0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Events e;
        Lines names;
        e.reader.OnSheet = [&](const std::string& name, int index, bool& readIt) {
            names.push_back(name + "#" + std::to_string(index));
            readIt = c.wanted < 0 || index == c.wanted;
        };
        e.read(kindsBook(c.subs));
        EXPECT_TRUE(e.errors.empty()) << e.errors.front();
        EXPECT_EQ(names, c.sheets);
        EXPECT_EQ(e.log, c.log);
    }
}

// A sheet list whose offsets do not lead to the BOFs of their sheets (a few bytes off, zero,
// past the end, two entries at one BOF, a worksheet entry at a chart's BOF) still finds every
// worksheet: the n-th worksheet substream is the n-th worksheet entry, dialog sheets counted on
// both sides, charts and macro sheets on neither. Nothing is refused and no error is shown.
TEST(XLSReadRecords, SheetOffsetsOffFindWorksheetsInOrder) {
    const Sub first{"First", 0, 0x10}, last{"Last", 0, 0x10}, chart{"Chart", 2, 0x20};
    const Sub dialog{"Dialog", 0, 0x10, true}, macro{"Macro", 1, 0x40};
    auto lastOff = [](size_t i, const std::vector<uint32_t>& at) { return i + 1 == at.size() ? at[i] + 3 : at[i]; };
    struct Case {
        const char* name;
        std::vector<Sub> subs;
        OffsetOf offsetOf;
        int wanted;  // -1 every worksheet
        Lines log;
    };
    const Case cases[] = {
        {"the last offset three bytes on", {first, last}, lastOff, -1, {"R0C0 n 1 xf0", "R1C0 n 2 xf0"}},
        {"the last offset off, the last sheet alone", {first, last}, lastOff, 1, {"R1C0 n 2 xf0"}},
        {"the last offset off, the first sheet alone", {first, last}, lastOff, 0, {"R0C0 n 1 xf0"}},
        {"the first offset zero", {first, last},
         [](size_t i, const std::vector<uint32_t>& at) { return i == 0 ? 0u : at[i]; }, -1,
         {"R0C0 n 1 xf0", "R1C0 n 2 xf0"}},
        {"an offset past the end", {first, last},
         [](size_t i, const std::vector<uint32_t>& at) { return i == 1 ? 0xFFFFFF00u : at[i]; }, 1,
         {"R1C0 n 2 xf0"}},
        {"two entries at one BOF", {first, last},
         [](size_t, const std::vector<uint32_t>& at) { return at[0]; }, -1, {"R0C0 n 1 xf0", "R1C0 n 2 xf0"}},
        {"a worksheet entry at a chart's BOF", {first, chart, last},
         [](size_t i, const std::vector<uint32_t>& at) { return i == 0 ? at[1] : i == 1 ? at[0] : at[i]; }, -1,
         {"R0C0 n 1 xf0", "R2C0 n 3 xf0"}},
        {"a dialog sheet, a chart and a macro sheet between", {first, dialog, chart, macro, last}, lastOff, -1,
         {"R0C0 n 1 xf0", "R4C0 n 5 xf0"}},
        {"the same, the last sheet alone", {first, dialog, chart, macro, last}, lastOff, 1, {"R4C0 n 5 xf0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const TXLSErrorLevel level : {xelException, xelMessage, xelIgnore}) {
            Events e(level);
            Lines names;
            e.reader.OnSheet = [&](const std::string& name, int index, bool& readIt) {
                names.push_back(name + "#" + std::to_string(index));
                readIt = c.wanted < 0 || index == c.wanted;
            };
            e.read(kindsBook(c.subs, c.offsetOf));
            EXPECT_TRUE(e.errors.empty()) << e.errors.front();
            EXPECT_EQ(e.log, c.log);
            EXPECT_EQ(names, (Lines{"First#0", "Last#1"}));
        }
    }
}

// The globals' BOF decides the layout of the whole stream, whatever the stream is named and
// whatever a worksheet BOF says: newer Excel writes the BIFF8 word into the worksheet BOFs of
// its 5.0/95 format, and some writers name a BIFF8 stream "BOOK". A stream on its own, outside
// a compound file, is read by the same rule.
TEST(XLSReadRecords, TheGlobalsBofDecidesTheVersion) {
    // Text records of both layouts: BIFF5 strings start at once, BIFF8 ones with an option
    // byte; BIFF5 RSTRING runs are 2 bytes after a count byte, BIFF8 ones 4 after a 16-bit count.
    auto book = [](bool biff8, uint16_t sheetVersion) {
        BiffBuilder b;
        b.bof(5, biff8 ? 0x0600 : 0x0500);
        const size_t entry = b.size() + 4;
        b.rec(0x0085, biff8 ? Body().u32(0).u16(0).u8(5).u8(0).raw("Data\xE9") : Body().u32(0).u16(0).u8(5).raw("Data\xE9"));
        b.eof();
        setOffset(b, entry, b.size());
        b.bof(0x10, sheetVersion);
        auto text = [&](Body body, const std::string& s) {
            body.u16(uint16_t(s.size()));
            if (biff8) body.u8(0);
            return body.raw(s);
        };
        b.rec(0x0204, text(Body().cell(0, 0, 0), "Bang"));
        b.rec(0x0204, text(Body().cell(0, 1, 0), "n"));
        b.rec(0x00D6, biff8 ? text(Body().cell(0, 2, 0), "Bold").u16(1).u16(0).u16(5)
                            : text(Body().cell(0, 2, 0), "Bold").u8(1).u8(0).u8(5));
        b.rec(0x0006, Body().cell(0, 3, 0).u32(0).u32(0xFFFF0000).u16(0).u32(0).u16(0));
        b.rec(0x0207, text(Body(), "abc"));
        // A record longer than BIFF5's 2,080 bytes, which only BIFF8 reads.
        b.rec(0x0204, text(Body().cell(0, 4, 0), std::string(2500, 'x')));
        b.eof();
        return b;
    };
    const Lines texts{"R0C0 s Bang", "R0C1 s n", "R0C2 rich Bold 0:5", "R0C3 s abc f"};
    struct Case {
        const char* name;
        bool biff8;
        uint16_t sheetVersion;
        const char* stream;  // nullptr: the stream as a file of its own
    };
    const Case cases[] = {
        {"BIFF5 in Book", false, 0x0500, "Book"},
        {"BIFF5 in Book, worksheet BOF 0x0600", false, 0x0600, "Book"},
        {"BIFF5 in BOOK, worksheet BOF 0x0600", false, 0x0600, "BOOK"},
        {"BIFF5 in a stream named Workbook", false, 0x0500, "Workbook"},
        {"BIFF5 stream file", false, 0x0600, nullptr},
        {"BIFF8 in Workbook", true, 0x0600, "Workbook"},
        {"BIFF8 in WORKBOOK", true, 0x0600, "WORKBOOK"},
        {"BIFF8 in BOOK", true, 0x0600, "BOOK"},
        {"BIFF8 in Book, worksheet BOF 0x0500", true, 0x0500, "Book"},
        {"BIFF8 stream file", true, 0x0600, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BiffBuilder b = book(c.biff8, c.sheetVersion);
        Events e;
        e.reader.OnFormulaCell = nullptr;
        std::string name;
        e.reader.OnSheet = [&](const std::string& n, int, bool& readIt) { name = n, readIt = true; };
        e.read(c.stream ? b.workbook(c.stream) : b.bytes);
        EXPECT_TRUE(e.errors.empty()) << e.errors.front();
        Lines want = texts;
        if (c.biff8) want.push_back("R0C4 s " + std::string(2500, 'x'));
        EXPECT_EQ(e.log, want);
        EXPECT_EQ(name, "Data\u00E9");
        EXPECT_EQ(e.reader.FileVersion(), c.biff8 ? 6 : 5);
    }
    // A workbook stream must open with a BOF record: its name alone makes no workbook.
    BiffBuilder headless;
    headless.rec(0x0204, Body().cell(0, 0, 0).u16(1).u8(0).raw("x")).eof();
    Events e;
    try {
        e.read(headless.workbook("Workbook"));
        ADD_FAILURE() << "no error";
    } catch (const EXLSReadError& x) {
        EXPECT_STREQ(x.what(), "File is not a Excel Workbook");
    }
}

// FILEPASS ends the read at every error level: what follows it is encrypted, and no record of
// it reaches the owner as a cell.
TEST(XLSReadRecords, EncryptedWorkbookEndsTheReadAtEveryLevel) {
    const auto book = oneSheet([](BiffBuilder& b) { b.rec(0x002F, Body().u16(0)); },
                               [](BiffBuilder& b) { b.rec(0x0203, Body().cell(0, 0, 0).f64(1)); });
    for (const TXLSErrorLevel level : {xelException, xelMessage, xelIgnore}) {
        SCOPED_TRACE(int(level));
        Events e(level);
        try {
            e.read(book);
            ADD_FAILURE() << "no error";
        } catch (const EXLSEncrypted& x) {
            EXPECT_STREQ(x.what(), "Can not read, file is encrypted");
        }
        EXPECT_TRUE(e.errors.empty()) << e.errors.front();
        EXPECT_TRUE(e.log.empty()) << e.log.front();
    }
}

// 8-bit text before BIFF8 in the code page of the CODEPAGE record: the reader's own tables, or
// the C library's converter for the others (double-byte Far East pages, DOS and Thai pages);
// Windows-1252 without one, for the UTF-16 some writers name for 8-bit text, and for a page the
// converter does not know. BIFF8's 8-bit strings are Latin-1 whatever it says. The texts of the
// converted pages are Python's codecs' readings of the bytes.
TEST(XLSReadRecords, EightBitTextByCodepage) {
    struct Case {
        const char* name;
        int codepage;  // -1: no CODEPAGE record
        std::string bytes, text;
        const char* stream = "Book";
    };
    const Case cases[] = {
        {"Windows-1251", 1251, "\xC0\xE1\xE2", "\u0410\u0431\u0432"},
        {"Windows-1250", 1250, "\x8A\x9A\xA3", "\u0160\u0161\u0141"},
        {"Windows-1253", 1253, "\xC1\xE2", "\u0391\u03B2"},
        {"Mac Roman", 10000, "\x8E\x9A\xA7", "\u00E9\u00F6\u00DF"},
        {"Mac Roman by its BIFF4 number", 0x8000, "\x8E\x9A\xA7", "\u00E9\u00F6\u00DF"},
        {"Windows-1252", 1252, "\x8A\xE9", "\u0160\u00E9"},
        {"Windows-1252 by its BIFF4 number", 0x8001, "\x8A\xE9", "\u0160\u00E9"},
        {"no CODEPAGE record", -1, "\x8A\xE9", "\u0160\u00E9"},
        {"UTF-16 named for 8-bit text", 1200, "\x8A\xE9", "\u0160\u00E9"},
        {"a code page nobody knows", 12345, "\x8A\xE9", "\u0160\u00E9"},
        {"Shift-JIS, half-width katakana", 932, "\x89\xB7\x93\x78\xB6\xC5", "\u6e29\u5ea6\uff76\uff85"},
        {"Shift-JIS, a lead byte at the end", 932, "ab\x81", "ab\uFFFD"},
        {"GBK", 936, "\xCE\xC2\xB6\xC8", "\u6e29\u5ea6"},
        {"Korean", 949, "\xBF\xC2\xB5\xB5", "\uc628\ub3c4"},
        {"Big5", 950, "\xB7\xC5\xAB\xD7", "\u6eab\u5ea6"},
        {"Johab", 1361, "\xD0\x65", "\ud55c"},
        {"Thai", 874, "\xE4\xB7\xC2", "\u0e44\u0e17\u0e22"},
        {"DOS", 437, "\x8A\xE9", "\u00E8\u0398"},
        {"DOS Latin 1", 850, "\x82\xAB", "\u00E9\u00BD"},
        {"BIFF8 compressed text", 1251, "\xC0\xE9", "\u00C0\u00E9", "Workbook"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool biff8 = std::string(c.stream) == "Workbook";
        BiffBuilder b;
        b.bof(5, biff8 ? 0x0600 : 0x0500);
        if (c.codepage >= 0) b.rec(0x0042, Body().u16(uint16_t(c.codepage)));
        const size_t entry = b.size() + 4;
        Body sheet = Body().u32(0).u16(0).u8(uint8_t(c.bytes.size()));
        if (biff8) sheet.u8(0);
        b.rec(0x0085, sheet.raw(c.bytes));
        b.eof();
        const uint32_t at = uint32_t(b.size());
        setOffset(b, entry, at);
        b.bof(0x10, biff8 ? 0x0600 : 0x0500);
        Body label = Body().cell(0, 0, 0).u16(uint16_t(c.bytes.size()));
        if (biff8) label.u8(0);
        b.rec(0x0204, label.raw(c.bytes));
        b.eof();
        Events e;
        std::string name;
        e.reader.OnSheet = [&](const std::string& n, int, bool& readIt) { name = n, readIt = true; };
        e.read(b.workbook(c.stream));
        EXPECT_EQ(e.log, Lines{"R0C0 s " + c.text});
        EXPECT_EQ(name, c.text);
    }
}

// Texts longer than their record go on in the CONTINUE records after it, as the shared strings
// do: a formula's text result (STRING) and a LABEL; in BIFF8 each part gives its width again
// (empty parts and a part holding its width byte alone are passed over), before BIFF8 the bytes
// go on, a Shift-JIS character cut in two by the records included. Where no CONTINUE follows, a
// text that claims more than its record holds ends at the record's end. No error in any case,
// and the record after the text is read as usual.
TEST(XLSReadRecords, TextsGoOnInContinueRecords) {
    const std::string wide = "\xCE\xA9\xCE\xB2";  // "Ωβ" in UTF-8
    auto textFormula = [] { return Body().cell(0, 0, 0).u32(0).u16(0).u16(0xFFFF).u16(0).u32(0).u16(3).u8(0x17).u16(0); };
    struct Case {
        const char* name;
        bool biff8;
        int codepage;  // 0: none
        std::function<void(BiffBuilder&)> cells;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a STRING in three widths", true, 0,
         [&](BiffBuilder& b) {
             b.rec(0x0006, textFormula()).rec(0x0207, Body().u16(8).u8(0).raw("abc"));
             b.rec(0x003C, Body().u8(1).u16(0x03A9).u16(0x03B2));
             b.rec(0x003C, {}).rec(0x003C, Body().u8(0)).rec(0x003C, Body().u8(0).raw("def"));
         },
         "abc" + wide + "def"},
        {"a 16-bit STRING with an odd byte at its record's end", true, 0,
         [&](BiffBuilder& b) {
             b.rec(0x0006, textFormula())
                 .rec(0x0207, Body().u16(3).u8(1).u16(0x03A9).u8(0));
             b.rec(0x003C, Body().u8(1).u16(0x03B2).u16('x'));
         },
         wide + "x"},
        {"a STRING that claims more, no CONTINUE", true, 0,
         [&](BiffBuilder& b) { b.rec(0x0006, textFormula()).rec(0x0207, Body().u16(9).u8(0).raw("abc")); }, "abc"},
        {"a BIFF8 LABEL", true, 0,
         [&](BiffBuilder& b) {
             b.rec(0x0204, Body().cell(0, 0, 0).u16(5).u8(0).raw("ab")).rec(0x003C, Body().u8(0).raw("cde"));
         },
         "abcde"},
        {"a BIFF8 LABEL that claims more, no CONTINUE", true, 0,
         [&](BiffBuilder& b) { b.rec(0x0204, Body().cell(0, 0, 0).u16(5).u8(0).raw("ab")); }, "ab"},
        {"a BIFF5 STRING in Shift-JIS, a character cut in two", false, 932,
         [&](BiffBuilder& b) {
             // 温度 is 89 B7 93 78: the second character's lead byte ends the STRING record.
             b.rec(0x0006, textFormula()).rec(0x0207, Body().u16(5).raw("a\x89\xB7\x93"));
             b.rec(0x003C, Body().raw("\x78"));
         },
         "a\u6e29\u5ea6"},
        {"a BIFF5 RSTRING, its runs after the CONTINUE left out", false, 0,
         [&](BiffBuilder& b) {
             b.rec(0x00D6, Body().cell(0, 0, 0).u16(5).raw("ab")).rec(0x003C, Body().raw("cde").u8(1).u8(0).u8(1));
         },
         "abcde"},
        {"a BIFF5 LABEL", false, 0,
         [&](BiffBuilder& b) { b.rec(0x0204, Body().cell(0, 0, 0).u16(6).raw("abc")).rec(0x003C, Body().raw("\xE9\xE8!")); },
         "abc\u00e9\u00e8!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t version = c.biff8 ? 0x0600 : 0x0500;
        BiffBuilder b;
        b.bof(5, version);
        if (c.codepage) b.rec(0x0042, Body().u16(uint16_t(c.codepage)));
        b.eof().bof(0x10, version);
        c.cells(b);
        b.rec(0x0203, Body().cell(1, 0, 0).f64(2)).eof();
        Events e;
        e.reader.OnFormulaCell = nullptr;
        e.read(b.workbook(c.biff8 ? "Workbook" : "Book"));
        EXPECT_TRUE(e.errors.empty()) << e.errors.front();
        const bool formula = std::string(c.name).find(" STRING") != std::string::npos;  // not RSTRING
        EXPECT_EQ(e.log, (Lines{"R0C0 s " + c.text + (formula ? " f" : ""), "R1C0 n 2 xf0"}));
    }
}

// A rich text whose run count does not fit its record keeps its text and the runs that fit.
TEST(XLSReadRecords, RichTextWithTooManyRunsKeepsItsText) {
    struct Case {
        const char* name;
        const char* stream;
        Body runs;  // what follows the text
        std::string line;
    };
    const Case cases[] = {
        {"BIFF5, three runs announced, one there", "Book", Body().u8(3).u8(0).u8(5), "R0C0 rich Bold 0:5"},
        {"BIFF5, no count at all", "Book", Body(), "R0C0 s Bold"},
        {"BIFF8, four runs announced, two there", "Workbook", Body().u16(4).u16(0).u16(5).u16(2).u16(6),
         "R0C0 rich Bold 0:5 2:6"},
        {"BIFF8, half a count", "Workbook", Body().u8(1), "R0C0 s Bold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool biff8 = std::string(c.stream) == "Workbook";
        BiffBuilder b;
        b.bof(5, biff8 ? 0x0600 : 0x0500).eof();
        b.bof(0x10, biff8 ? 0x0600 : 0x0500);
        Body rich = Body().cell(0, 0, 0).u16(4);
        if (biff8) rich.u8(0);
        rich.raw("Bold");
        rich.b.insert(rich.b.end(), c.runs.b.begin(), c.runs.b.end());
        b.rec(0x00D6, rich).eof();
        Events e;
        e.read(b.workbook(c.stream));
        EXPECT_TRUE(e.errors.empty()) << e.errors.front();
        EXPECT_EQ(e.log, Lines{c.line});
    }
}

// DATEMODE 1: date-time cells, formula results among them, come 1,462 days later, in the
// 1900 system; plain numbers stay.
TEST(XLSReadRecords, DatesOfThe1904System) {
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const auto book = oneSheet(
            [&](BiffBuilder& b) {
                b.rec(0x0022, Body().u16(uint16_t(mode)));
                b.rec(0x00E0, xf(0));
                b.rec(0x00E0, xf(14));
            },
            [](BiffBuilder& b) {
                b.rec(0x0203, Body().cell(0, 0, 1).f64(42369.25));
                b.rec(0x0203, Body().cell(0, 1, 0).f64(42369.25));
                b.rec(0x0006, Body().cell(0, 2, 1).f64(1).u16(0).u32(0).u16(0));
            });
        Events e;
        e.reader.OnFormulaCell = nullptr;
        e.read(book);
        EXPECT_EQ(e.reader.Date1904(), mode == 1);
        const std::string shift = mode ? "43831.25" : "42369.25";
        EXPECT_EQ(e.log, (Lines{"R0C0 d " + shift, "R0C1 n 42369.25 xf0", std::string("R0C2 d ") + (mode ? "1463" : "1") + " f"}));
    }
}

// A number in a date format is a date only within the days a date can show, 1 January of the year
// 1 to 31 December 9999 (in the 1904 system after its shift); beyond them, the number it is.
TEST(XLSReadRecords, DateFormatBeyondTheDatesIsANumber) {
    struct Case {
        int mode;
        double value;
        std::string line;
    };
    const Case cases[] = {
        {0, -693593, "d -693593"},      {0, -693594, "n -693594 xf1"}, {0, 2958465.5, "d 2958465.5"},
        {0, 2958466, "n 2958466 xf1"},  {0, 1e10, "n 10000000000 xf1"},
        {1, 2957003.5, "d 2958465.5"},  {1, 2957004, "n 2957004 xf1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto book = oneSheet(
            [&](BiffBuilder& b) {
                b.rec(0x0022, Body().u16(uint16_t(c.mode)));
                b.rec(0x00E0, xf(0));
                b.rec(0x00E0, xf(14));
            },
            [&](BiffBuilder& b) { b.rec(0x0203, Body().cell(0, 0, 1).f64(c.value)); });
        Events e;
        e.read(book);
        EXPECT_EQ(e.log, Lines{"R0C0 " + c.line});
    }
}

// Shared strings cut across CONTINUE records as other writers cut them: none of these ends the
// table, and every string after the cut reads whole.
TEST(XLSReadRecords, SharedStringsCutAnywhere) {
    auto u16s = [](Body b, const std::u16string& s) {
        for (char16_t ch : s) b.u16(uint16_t(ch));
        return b;
    };
    struct Case {
        const char* name;
        Fill sst;  // an SST of three strings and its CONTINUE records
        Lines log;
    };
    const Case cases[] = {
        {"an empty CONTINUE between two strings",
         [](BiffBuilder& b) {
             b.rec(0x00FC, Body().u32(3).u32(3).u16(3).u8(0).raw("abc"));
             b.rec(0x003C, {});
             b.rec(0x003C, Body().u16(2).u8(0).raw("de").u16(1).u8(0).raw("f"));
         },
         {"R0C0 s abc", "R1C0 s de", "R2C0 s f"}},
        {"an empty CONTINUE inside a string",
         [](BiffBuilder& b) {
             b.rec(0x00FC, Body().u32(3).u32(3).u16(6).u8(0).raw("abc"));
             b.rec(0x003C, {});
             b.rec(0x003C, Body().u8(0).raw("def").u16(2).u8(0).raw("gh").u16(1).u8(0).raw("i"));
         },
         {"R0C0 s abcdef", "R1C0 s gh", "R2C0 s i"}},
        {"a CONTINUE holding the width byte alone",
         [&](BiffBuilder& b) {
             b.rec(0x00FC, u16s(Body().u32(3).u32(3).u16(4).u8(1), u"\u0414\u0430"));
             b.rec(0x003C, Body().u8(1));
             b.rec(0x003C, u16s(Body().u8(1), u"\u0442\u0430").u16(2).u8(0).raw("gh").u16(1).u8(0).raw("i"));
         },
         {"R0C0 s \u0414\u0430\u0442\u0430", "R1C0 s gh", "R2C0 s i"}},
        {"an odd byte after the last whole 16-bit character of a record",
         [&](BiffBuilder& b) {
             b.rec(0x00FC, u16s(Body().u32(3).u32(3).u16(3).u8(1), u"\u0414\u0430").u8(0x99));
             b.rec(0x003C, u16s(Body().u8(1), u"\u0442").u16(2).u8(0).raw("gh").u16(1).u8(0).raw("i"));
         },
         {"R0C0 s \u0414\u0430\u0442", "R1C0 s gh", "R2C0 s i"}},
        {"a byte left after a string's last character",
         [](BiffBuilder& b) {
             b.rec(0x00FC, Body().u32(3).u32(3).u16(3).u8(0).raw("abc").u8(0));
             b.rec(0x003C, Body().u16(2).u8(0).raw("de").u16(1).u8(0).raw("f"));
         },
         {"R0C0 s abc", "R1C0 s de", "R2C0 s f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Events e;
        e.read(oneSheet(c.sst, [](BiffBuilder& b) {
            for (uint16_t i = 0; i < 3; ++i) b.rec(0x00FD, Body().cell(i, 0, 0).u32(i));
        }));
        EXPECT_TRUE(e.errors.empty()) << e.errors.front();
        EXPECT_EQ(e.log, c.log);
    }
}

// A shared string that truly cannot be read: the SST says why, then every cell that shows it or
// a later string says so by the error level; the strings before it stand.
TEST(XLSReadRecords, UnreadableSharedStringsAreSaidByTheirCells) {
    const auto book = oneSheet(
        [](BiffBuilder& b) {
            b.rec(0x00FC, Body().u32(3).u32(3).u16(3).u8(0).raw("abc").u16(4).u8(0).raw("de"));
            b.rec(0x003C, Body().u8(7).raw("fg").u16(1).u8(0).raw("h"));
        },
        [](BiffBuilder& b) {
            for (uint16_t i = 0; i < 3; ++i) b.rec(0x00FD, Body().cell(i, 1, 0).u32(i));
            b.rec(0x0203, Body().cell(3, 1, 0).f64(5));
        });
    Events ask(xelMessage);
    ask.read(book);
    EXPECT_EQ(ask.errors, (Lines{"Unknown string [07] in SST\nRec# 3\nContinue?",
                                 "Text of cell B2 cannot be read (SST string 1)\nRec# 8\nContinue?",
                                 "Text of cell B3 cannot be read (SST string 2)\nRec# 9\nContinue?"}));
    EXPECT_EQ(ask.log, (Lines{"R0C1 s abc", "R3C1 n 5 xf0"}));
}

namespace {

// A BIFF2 cell's three attribute bytes: XF index (63: the IXFE record's), format and font.
Body biff2Cell(uint16_t row, uint16_t col, uint8_t xf, uint8_t format) {
    return Body().u16(row).u16(col).u8(xf).u8(format).u8(0);
}

}  // namespace

// Number formats of BIFF2 to BIFF4 worksheet files: FORMAT records numbered by their position
// (0x001E in BIFF2 and BIFF3, 0x041E with two unused bytes in BIFF4), XF records of each
// version's layout, and BIFF2's cell attributes, which name the XF (files with XF records) or
// the format (files without). A format number without its FORMAT record is General.
TEST(XLSReadRecords, FormatsOfBiff2ToBiff4) {
    auto format2 = [](const std::string& s) { return Body().u8(uint8_t(s.size())).raw(s); };
    auto format4 = [](const std::string& s) { return Body().u16(0xBEEF).u8(uint8_t(s.size())).raw(s); };
    // Formats: 0 General, 1 "0.00", 2 "d-mmm-yy", 3 "h:mm AM/PM".
    const std::vector<std::string> formats = {"General", "0.00", "d-mmm-yy", "h:mm AM/PM"};
    struct Case {
        const char* name;
        Fill fill;
        Lines log;
    };
    const Lines threeCells = {"R0C0 n 40000.5 xf0", "R0C1 d 40000.5", "R0C2 d 40000.5", "R0C3 n 40000.5 xf3"};
    const Case cases[] = {
        {"BIFF2 with XF records",
         [&](BiffBuilder& b) {
             b.rec(0x0009, Body().u16(2).u16(0x10));
             for (const auto& f : formats) b.rec(0x001E, format2(f));
             for (uint8_t f : {0, 2, 3, 1}) b.rec(0x0043, Body().u8(0).u8(0).u8(uint8_t(0x40 | f)).u8(0));
             b.rec(0x0003, biff2Cell(0, 0, 0, 2).f64(40000.5));  // XF 0: General, whatever the format byte says
             b.rec(0x0003, biff2Cell(0, 1, 1, 0).f64(40000.5));  // XF 1: d-mmm-yy
             b.rec(0x0044, Body().u16(2));                       // IXFE: XF 2, h:mm AM/PM
             b.rec(0x0002, biff2Cell(0, 2, 63, 0).u16(40000));
             b.rec(0x0006, biff2Cell(0, 3, 3, 0).f64(0.5).u8(0).u8(1).u8(0x1F));  // XF 3 "0.00": a number
             b.rec(0x0006, biff2Cell(0, 4, 1, 0).f64(2.25).u8(0).u8(1).u8(0x1F));  // a date formula result
             b.eof();
         },
         {"R0C0 n 40000.5 xf-1", "R0C1 d 40000.5", "R0C2 d 40000", "R0C3 n 0.5 f xf-1", "R0C4 d 2.25 f"}},
        {"BIFF2 without XF records",
         [&](BiffBuilder& b) {
             b.rec(0x0009, Body().u16(2).u16(0x10));
             for (const auto& f : formats) b.rec(0x001E, format2(f));
             b.rec(0x0003, biff2Cell(0, 0, 0, 0).f64(40000.5));
             b.rec(0x0003, biff2Cell(0, 1, 0, 2).f64(40000.5));
             b.rec(0x0003, biff2Cell(0, 2, 0, 3).f64(40000.5));
             b.rec(0x0003, biff2Cell(0, 3, 0, 9).f64(40000.5));  // no FORMAT record 9: General
             b.eof();
         },
         {"R0C0 n 40000.5 xf-1", "R0C1 d 40000.5", "R0C2 d 40000.5", "R0C3 n 40000.5 xf-1"}},
        {"BIFF3, DATEMODE 1",
         [&](BiffBuilder& b) {
             b.rec(0x0209, Body().u16(0x0300).u16(0x10).u16(0));
             b.rec(0x0022, Body().u16(1));
             for (const auto& f : formats) b.rec(0x001E, format2(f));
             for (uint8_t f : {0, 2, 3, 1}) b.rec(0x0243, Body().u8(0).u8(f).u16(0).u32(0).u32(0));
             for (uint16_t x = 0; x < 4; ++x) b.rec(0x0203, Body().cell(0, x, x).f64(40000.5));
             b.eof();
         },
         {"R0C0 n 40000.5 xf0", "R0C1 d 41462.5", "R0C2 d 41462.5", "R0C3 n 40000.5 xf3"}},
        {"BIFF4",
         [&](BiffBuilder& b) {
             b.rec(0x0409, Body().u16(0x0400).u16(0x10).u16(0));
             for (const auto& f : formats) b.rec(0x041E, format4(f));
             for (uint8_t f : {0, 2, 3, 1}) b.rec(0x0443, Body().u8(0).u8(f).u16(0).u32(0).u32(0));
             for (uint16_t x = 0; x < 4; ++x) b.rec(0x0203, Body().cell(0, x, x).f64(40000.5));
             b.eof();
         },
         threeCells},
        {"BIFF4: built-in numbers mean nothing without their FORMAT record",
         [&](BiffBuilder& b) {
             b.rec(0x0409, Body().u16(0x0400).u16(0x10).u16(0));
             b.rec(0x041E, format4("General"));
             b.rec(0x0443, Body().u8(0).u8(14).u16(0).u32(0).u32(0));
             b.rec(0x0203, Body().cell(0, 0, 0).f64(40000.5));
             b.eof();
         },
         {"R0C0 n 40000.5 xf0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BiffBuilder b;
        c.fill(b);
        Events e;
        e.reader.OnFormulaCell = nullptr;
        e.read(b.bytes);
        EXPECT_TRUE(e.errors.empty()) << e.errors.front();
        EXPECT_EQ(e.log, c.log);
    }
}

// User formats are looked up once by their numbers, not renumbered again at every worksheet:
// FORMAT records numbered 55 and 50 (in that order, as gnumeric may write them) give the same
// formats on the second sheet as on the first.
TEST(XLSReadRecords, UserFormatNumbersHoldOnEverySheet) {
    auto cells = [](BiffBuilder& b) {
        b.rec(0x0203, Body().cell(0, 0, 0).f64(40000));
        b.rec(0x0203, Body().cell(0, 1, 1).f64(40000));
    };
    const auto book = workbook(
        [](BiffBuilder& b) {
            b.rec(0x041E, format(55, "dd/mm/yyyy"));
            b.rec(0x041E, format(50, "0.00"));
            b.rec(0x00E0, xf(55));
            b.rec(0x00E0, xf(50));
        },
        {cells, cells, cells});
    Events e;
    e.reader.OnSheet = [](const std::string&, int, bool& readIt) { readIt = true; };
    e.read(book);
    const Lines sheet = {"R0C0 d 40000", "R0C1 n 40000 xf1"};
    EXPECT_EQ(e.log, (Lines{sheet[0], sheet[1], sheet[0], sheet[1], sheet[0], sheet[1]}));
}

// Without a CODEPAGE record, the first font's character set names the code page of a BIFF5
// workbook's 8-bit text; a CODEPAGE record still decides, and BIFF8 text is not touched.
TEST(XLSReadRecords, FontCharsetNamesTheCodepage) {
    struct Case {
        const char* name;
        int codepage;                   // -1: no CODEPAGE record
        std::vector<uint8_t> charsets;  // one FONT record each
        std::string text;               // of the bytes C0 E0 D0
        bool biff8 = false;
    };
    const Case cases[] = {
        {"Central European", -1, {238}, "\u0154\u0155\u0110"},
        {"Cyrillic", -1, {204}, "\u0410\u0430\u0420"},
        {"Greek", -1, {161}, "\u0390\u03B0\u03A0"},
        {"Turkish", -1, {162}, "\u00C0\u00E0\u011E"},
        {"Hebrew", -1, {177}, "\u05B0\u05D0\u05C0"},
        {"Arabic", -1, {178}, "\u06C1\u00E0\u0630"},
        {"Baltic", -1, {186}, "\u0104\u0105\u0160"},
        {"Vietnamese", -1, {163}, "\u00C0\u00E0\u0110"},
        {"Shift-JIS", -1, {128}, "\uff80\u734e"},  // Python's cp932 codec, as the others below
        {"Hangul, a lead byte at the end", -1, {129}, "\uc79a\ufffd"},
        {"GB 2312", -1, {134}, "\u7c7b\ufffd"},
        {"Big5", -1, {136}, "\u6fec\ufffd"},
        {"Thai", -1, {222}, "\u0e20\u0e40\u0e30"},
        {"ANSI", -1, {0}, "\u00C0\u00E0\u00D0"},
        {"the first font decides", -1, {204, 238}, "\u0410\u0430\u0420"},
        {"a first font without a set decides too", -1, {0, 204}, "\u00C0\u00E0\u00D0"},
        {"CODEPAGE 1252 decides", 1252, {204}, "\u00C0\u00E0\u00D0"},
        {"CODEPAGE 1250 decides", 1250, {204}, "\u0154\u0155\u0110"},
        {"BIFF8's compressed text is Latin-1", -1, {204}, "\u00C0\u00E0\u00D0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t version = c.biff8 ? 0x0600 : 0x0500;
        BiffBuilder b;
        b.bof(5, version);
        if (c.codepage >= 0) b.rec(0x0042, Body().u16(uint16_t(c.codepage)));
        for (uint8_t charset : c.charsets) {
            Body font = Body().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(charset).u8(0).u8(5);
            if (c.biff8) font.u8(0);
            b.rec(0x0031, font.raw("Arial"));
        }
        b.eof();
        b.bof(0x10, version);
        Body label = Body().cell(0, 0, 0).u16(3);
        if (c.biff8) label.u8(0);
        b.rec(0x0204, label.raw("\xC0\xE0\xD0")).eof();
        Events e;
        e.read(b.workbook());
        EXPECT_TRUE(e.errors.empty()) << e.errors.front();
        EXPECT_EQ(e.log, Lines{"R0C0 s " + c.text});
        EXPECT_EQ(e.reader.Fonts().size(), c.charsets.size());
        if (!c.charsets.empty()) EXPECT_EQ(e.reader.Fonts()[0].Name, "Arial");
    }
}
