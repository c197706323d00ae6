// Record-level checks of the workbook writer: every record passes OnWriteData on its way out,
// so a recorder there sees identifiers and bodies exactly as written. Whether real readers
// accept the files is checked by xlrd_check.py.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "io/XLSWrite.h"
#include "platform/cfb/Cfb.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"

namespace korb {
namespace {

using Bytes = std::vector<uint8_t>;

// One record as the event reported it. The body is copied out of the writer's buffer at call time,
// so later reuse of that buffer cannot change what a test inspects.
struct Record {
    uint16_t id;
    Bytes body;
};

// Each test gets its own temporary folder and the fixture's single writer w_. The writer() helper
// makes that writer append every outgoing record to records_, and the remaining helpers pick
// records from that list by identifier and occurrence.
class XLSWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so separate test processes and
        // separate tests never write into the same folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("xlswrite_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The folder is kept only when a test sets keepFiles_. The byte-for-byte test does this
        // when a file differs, so the written file stays available.
        if (!keepFiles_) std::filesystem::remove_all(dir_);
    }

    // A writer of the given version whose records land in records_.
    TXLSWrite& writer(TXLSVersion version) {
        // This always returns the same w_, so loops that call it again reconfigure one object.
        // Such loops clear records_ themselves so that results of earlier cases do not mix in.
        w_.SetXLSVersion(version);
        w_.FileName = (dir_ / "out.xls").string();
        // The event gets the identifier and length by reference and the body by pointer. This
        // handler only reads them and copies exactly `length` bytes; other tests install their own
        // handler to change records in flight.
        w_.OnWriteData = [this](uint16_t& id, int& length, uint8_t* body) {
            records_.push_back({id, Bytes(body, body + length)});
        };
        return w_;
    }

    // Gives the identifiers in emission order, duplicates included, which lets a test compare the
    // whole record sequence at once.
    std::vector<uint16_t> ids() const {
        std::vector<uint16_t> out;
        for (const Record& r : records_) out.push_back(r.id);
        return out;
    }
    // Keeps the order in which the records were emitted; the result is empty when no record has
    // that identifier.
    std::vector<Record> all(uint16_t id) const {
        std::vector<Record> out;
        for (const Record& r : records_)
            if (r.id == id) out.push_back(r);
        return out;
    }
    // `nth` counts from 0 among records with the same identifier. When it is missing, this adds a
    // non-fatal failure and returns an empty body, so the caller's comparison fails too but the
    // test goes on.
    Bytes body(uint16_t id, size_t nth = 0) const {
        const auto found = all(id);
        if (nth >= found.size()) {
            ADD_FAILURE() << "no record 0x" << std::hex << id << " #" << nth;
            return {};
        }
        return found[nth].body;
    }

    std::filesystem::path dir_;
    bool keepFiles_ = false;  // leave the written files behind for a look
    // Lives as long as the test, so the reference that writer() returns stays valid across every
    // case of a loop.
    TXLSWrite w_;
    std::vector<Record> records_;
};

// Low byte first; for example le16(1998) gives {0xCE, 0x07}, because 1998 is 0x07CE.
Bytes le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
// Joins the parts in the order given; this is used to spell out expected record bodies field by
// field.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Copies the raw bytes of the string, without a length prefix or terminator; bytes above 0x7F stay
// as they are.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
// Copies the double's eight bytes in the host's memory order, as memcpy does.
Bytes f64(double v) {
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}

TEST_F(XLSWriteTest, OneNumberInADefaultBiff8WorkbookWritesExactlyTheGlobalsAndSheetRecords) {
    TXLSWrite& w = writer(xls97);
    w.OpenFile();
    w.WriteNumber(0, 0, 2.5);
    w.CloseFile();

    // Emission order: the SST is produced at closing and inserted at the end of the globals.
    const std::vector<uint16_t> expected = {
        0x0809, 0x005C, 0x0042, 0x0161, 0x013D, 0x009C, 0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC,
        0x003D, 0x0040, 0x008D, 0x0022, 0x000E, 0x01B7, 0x00DA,
        0x041E, 0x041E, 0x041E, 0x041E, 0x041E, 0x041E, 0x041E, 0x041E, 0x041E,  // 50..58
        0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0,          // style XFs
        0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0,
        0x0031, 0x0031, 0x0031, 0x0031,                                          // default font
        0x0293, 0x0293, 0x0293, 0x0293, 0x0293, 0x0293, 0x0092, 0x0160, 0x0085, 0x008C,
        0x000A,                                                                  // globals end
        0x0809, 0x005E, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x002A, 0x002B, 0x0082,
        0x0080, 0x0225, 0x008C, 0x0081, 0x0014, 0x0015, 0x0083, 0x0084, 0x00A1, 0x0016, 0x0017,
        0x0000, 0x0055, 0x0200, 0x0203, 0x023E, 0x001D, 0x00FC, 0x000A};
    // Any added, dropped or reordered record makes this exact comparison fail, even before the
    // bodies are looked at.
    EXPECT_EQ(ids(), expected);

    // The BOF of the globals has 0x0005 at offset 2, at the place where the sheet's BOF has 0x10.
    EXPECT_EQ(body(0x0809), cat({le16(0x0600), le16(0x0005), le16(0), le16(1998),
                                 {0, 0, 0, 0}, {6, 0, 0, 0}}));
    EXPECT_EQ(body(0x0809, 1)[2], 0x10);  // the sheet's BOF
    // Cell records put the row before the column. With no format given, the cell takes XF 15, the
    // last of the sixteen style XFs, and the value follows as eight bytes.
    EXPECT_EQ(body(0x0203), cat({le16(0), le16(0), le16(15), f64(2.5)}));
    EXPECT_EQ(body(0x023E), cat({le16(0x06B6), Bytes(16, 0)}));
    EXPECT_EQ(body(0x00FC), Bytes(8, 0));  // no strings: both counts zero
    EXPECT_EQ(body(0x0042), le16(1200));
    EXPECT_EQ(body(0x013D), le16(1));
    EXPECT_EQ(body(0x003D), cat({le16(120), le16(120), le16(23820), le16(15720), le16(56),
                                 le16(0), le16(0), le16(1), le16(600)}));
    // Only the length and the first four bytes of this record are fixed here.
    const Bytes writeAccess = body(0x005C);
    ASSERT_EQ(writeAccess.size(), 112u);
    EXPECT_EQ(Bytes(writeAccess.begin(), writeAccess.begin() + 4), Bytes({1, 0, 0, 'X'}));
    // The four-byte field is followed by a 16-bit zero, then a length byte of 6 and an option byte
    // of 0 for 8-bit characters, then the name. The UTF-16 test shows the option byte becoming 1.
    EXPECT_EQ(body(0x0085), cat({Bytes(4, 0), le16(0), {6, 0}, text("Sheet1")}));
    // Rows are 32-bit here: first row 0 and last row + 1, which is 1. Then come first column 0,
    // last column + 1, which is 1, and a zero.
    EXPECT_EQ(body(0x0200), cat({{0, 0, 0, 0}, {1, 0, 0, 0}, le16(0), le16(1), le16(0)}));
    EXPECT_EQ(body(0x0000), Bytes(256, 0));  // room kept for external names
    EXPECT_EQ(body(0x001D), Bytes({3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(body(0x0010), f64(0.001));
    EXPECT_EQ(body(0x0225), cat({le16(0), le16(255)}));
    EXPECT_EQ(body(0x0081), le16(0x04C1));
    EXPECT_EQ(body(0x0017), Bytes({1, 2}));

    // For the palette only its length and the bytes at both ends are checked.
    const Bytes palette = body(0x0092);
    ASSERT_EQ(palette.size(), 228u);
    EXPECT_EQ(Bytes(palette.begin(), palette.begin() + 10), Bytes({56, 0, 0, 0, 0, 0, 255, 255, 255, 0}));
    EXPECT_EQ(Bytes(palette.end() - 6, palette.end()), Bytes({0x33, 0x33, 0x33, 0, 0, 0}));
    EXPECT_EQ(body(0x0293, 5), Bytes({0x14, 0x80, 0x05, 0xFF}));
    EXPECT_EQ(body(0x00E0, 1), Bytes({1, 0, 0, 0, 0xF5, 0xFF, 0x20, 0, 0, 0xF4, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0xC0, 0x20}));
    EXPECT_EQ(body(0x00E0, 15), Bytes({0, 0, 0, 0, 1, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0xC0, 0x20}));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out.xls"));
}

TEST_F(XLSWriteTest, Biff5WorkbookHasItsOwnGlobalsAndNoSharedStrings) {
    TXLSWrite& w = writer(xls50);
    w.Sheets = {"Data", "More"};
    w.OpenFile();
    w.WriteString(0, 0, "caf\xe9 \x80");
    w.CloseFile();

    // BIFF5's BOF has version 0x0500 and no trailing 32-bit fields, so it is four bytes shorter
    // than BIFF8's.
    EXPECT_EQ(body(0x0809), cat({le16(0x0500), le16(0x0005), le16(3515), le16(1998)}));
    // A zero byte, 30 spaces and a zero byte make this record 32 bytes long, against 112 in BIFF8.
    EXPECT_EQ(body(0x005C), cat({{0}, Bytes(30, ' '), {0}}));
    EXPECT_EQ(body(0x0042), le16(1252));
    EXPECT_EQ(body(0x0016), le16(2));
    EXPECT_EQ(body(0x0017, 0), cat({{5, 3}, text("Data")}));
    // A BIFF5 sheet name has a single length byte and no option byte, so its characters are always
    // 8-bit.
    EXPECT_EQ(body(0x0085, 1), cat({Bytes(4, 0), le16(0), {4}, text("More")}));
    // Six font records appear here even though no cell formats were added; the default BIFF8
    // sequence above has four.
    EXPECT_EQ(all(0x0031).size(), 6u);
    // BIFF5 XFs are 16 bytes long, where BIFF8 XFs are 20.
    EXPECT_EQ(body(0x00E0, 15).size(), 16u);
    // BIFF5 keeps the Windows-1252 bytes; the workbook declares code page 1252.
    EXPECT_EQ(body(0x0204), cat({le16(0), le16(0), le16(15), le16(6), text("caf\xe9 \x80"), {0}}));
    // BIFF5 writes texts straight into the cell records, as the label body above shows, so no
    // string table is produced.
    EXPECT_TRUE(all(0x00FC).empty());
    // Each sheet ends with WINDOW1, then WINDOW2 of 10 bytes; only the first is selected.
    EXPECT_EQ(all(0x003D).size(), 3u);
    // The two WINDOW2 option words differ only in the 0x0200 bit, which marks the first sheet as
    // the selected one.
    EXPECT_EQ(body(0x023E, 0), cat({le16(0x06B6), Bytes(8, 0)}));
    EXPECT_EQ(body(0x023E, 1), cat({le16(0x04B6), Bytes(8, 0)}));
}

// BIFF4 has no compound-file wrapper. The file on disk is exactly the records as the event saw
// them, each one behind a 4-byte header.
TEST_F(XLSWriteTest, Biff4FileIsThePlainRecordStream) {
    TXLSWrite& w = writer(xls40);
    w.Options = {soGridlines};
    w.OpenFile();
    w.WriteNumber(1, 2, -1.0, 3);  // BIFF4 cells always take XF 0
    w.CloseFile();

    // The expected stream is one BOF, 21 records of identifier 0x0443, then dimensions, the number
    // cell, both window records and the end record.
    std::vector<uint16_t> expected = {0x0409};
    expected.insert(expected.end(), 21, 0x0443);
    expected.insert(expected.end(), {0x0200, 0x0203, 0x003D, 0x023E, 0x000A});
    EXPECT_EQ(ids(), expected);
    EXPECT_EQ(body(0x0409), cat({le16(0x0400), le16(0x0010), le16(0), le16(0)}));
    EXPECT_EQ(body(0x0443, 15), Bytes({0, 0, 1, 0, 0x20, 0, 0, 0xCE, 0, 0, 0, 0}));
    EXPECT_EQ(body(0x0443, 16), Bytes({5, 8, 0xF5, 0xFF, 0x20, 0xF8, 0, 0xCE, 0, 0, 0, 0}));
    EXPECT_EQ(body(0x0443, 3), Bytes({2, 0, 0xF5, 0xFF, 0x20, 0xF4, 0, 0xCE, 0, 0, 0, 0}));
    // WriteNumber(1, 2, ...) means column 1 and row 2, so the body starts with row 2 and then
    // column 1. XF 0 is used even though format 3 was asked for.
    EXPECT_EQ(body(0x0203), cat({le16(2), le16(1), le16(0), f64(-1.0)}));
    EXPECT_EQ(body(0x003D), cat({le16(120), le16(45), le16(6450), le16(5565), le16(0)}));
    EXPECT_EQ(body(0x023E), cat({le16(0x00B2), Bytes(8, 0)}));

    // This rebuilds the file from the recorded records: identifier and body length as 16-bit
    // little-endian values, then the body. The comma operator lets both inserts form the single
    // statement of the loop.
    Bytes stream;
    for (const Record& r : records_)
        stream.insert(stream.end(), {uint8_t(r.id), uint8_t(r.id >> 8), uint8_t(r.body.size()),
                                     uint8_t(r.body.size() >> 8)}),
            stream.insert(stream.end(), r.body.begin(), r.body.end());
    // Equality shows that nothing alters a record between the event and the disk.
    EXPECT_EQ(readFileBytes((dir_ / "out.xls").string()), stream);
}

// Whole files, byte for byte, against files kept in tests/data/xls: every record, body and
// offset of a small workbook of each kind, and for BIFF5 and BIFF8 the compound file around it.
// The kept files were checked record by record against the record tables by hand, and
// xlrd_check.py reads them with xlrd and olefile. A deliberate change to the layout renews them
// from the file this test writes (kept in the test's folder when the bytes differ).
TEST_F(XLSWriteTest, SmallWorkbooksMatchTheirKeptFilesByteForByte) {
    // Each case names the kept file and also uses that name for the file it writes, so a differing
    // file can replace the kept one directly.
    struct Case {
        const char* name;
        TXLSVersion version;
        const char* golden;
    };
    const Case cases[] = {
        {"BIFF4 worksheet file", xls40, "golden_biff4.xls"},
        {"BIFF5 workbook of two sheets", xls50, "golden_biff5.xls"},
        {"BIFF8 workbook of two sheets with shared strings", xls97, "golden_biff8.xls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXLSWrite w;
        w.SetXLSVersion(c.version);
        w.FileName = (dir_ / c.golden).string();
        // Every case writes the same content, so the three kept files differ only in the format of
        // the file.
        w.Sheets = {"Data", "Two"};
        // One added date format makes each file hold a format XF, which cell format 0 then refers
        // to.
        w.Formats.Add().TextFormat = tfDate;
        w.OpenFile();
        w.WriteString(0, 0, "Value");
        w.WriteString(1, 0, "Day");
        w.WriteNumber(0, 1, -2.5);
        w.WriteNumber(1, 1, 45000.0, 0);  // a date, cell format 0
        w.WriteBoolean(2, 1, true);
        w.WriteString(3, 1, "Value");  // shares the first text's entry in BIFF8
        // BIFF4 files hold a single sheet (NextSheet fails there, as tested below), so only BIFF5
        // and BIFF8 get the second sheet.
        if (c.version != xls40) {
            w.NextSheet();
            w.WriteNumber(0, 0, 1.0);
        }
        w.CloseFile();

        const Bytes written = readFileBytes(w.FileName);
        const Bytes kept = readFileBytes(KORB_TEST_DATA "/xls/" + std::string(c.golden));
        // std::mismatch stops at the first differing byte. When one file is a prefix of the other,
        // the reported position is the shorter file's length.
        const auto diff = std::mismatch(written.begin(), written.end(), kept.begin(), kept.end());
        EXPECT_TRUE(written == kept) << w.FileName << ": sizes " << written.size() << " and "
                                     << kept.size() << ", first difference at byte "
                                     << (diff.first - written.begin());
        // Keeping the folder leaves the differing file in place so it can be inspected or used to
        // renew the kept file.
        if (written != kept) keepFiles_ = true;
    }
}

// DIMENSIONS gives the rows and columns a sheet's cells span (first, last + 1), in the file as
// written and as the record event sees it; a sheet without cells spans nothing. Readers that
// trust it size the sheet from it.
TEST_F(XLSWriteTest, DimensionsSpanEachSheetsCells) {
    struct Cell {
        int col, row;
        // The 'e' cells check that an empty text neither writes a cell nor widens the span.
        char kind;  // n number, s text, b Boolean, e empty text (writes no cell)
    };
    struct Sheet {
        std::vector<Cell> cells;
        uint32_t rowFrom, rowTo;
        uint16_t colFrom, colTo;
    };
    struct Case {
        const char* name;
        TXLSVersion version;
        std::vector<Sheet> sheets;
    };
    // There are 1501 rows (header row 0 plus 1500 records) of six columns, so the expected span is
    // rows 0 to 1501 and columns 0 to 6. Column 5 is Boolean and the header is text.
    std::vector<Cell> table;  // a header row and 1500 records of six fields
    for (int r = 0; r <= 1500; ++r)
        for (int c = 0; c < 6; ++c) table.push_back({c, r, r == 0 ? 's' : c == 5 ? 'b' : 'n'});
    // Cells are given as {col, row}. Rows 9, 3 and 5 give rows 3 to 10, and columns 4, 2 and 7
    // give columns 2 to 8. The empty text at row 20, column 9 changes neither.
    const std::vector<Cell> scattered = {{4, 9, 'n'}, {2, 3, 's'}, {7, 5, 'b'}, {9, 20, 'e'}};
    const Case cases[] = {
        {"BIFF8 one cell at A1", xls97, {{{{0, 0, 'n'}}, 0, 1, 0, 1}}},
        {"BIFF8 exported table", xls97, {{table, 0, 1501, 0, 6}}},
        {"BIFF8 cells away from A1, out of order", xls97, {{scattered, 3, 10, 2, 8}}},
        {"BIFF8 last row and column", xls97, {{{{255, 65535, 'n'}, {1, 1, 's'}}, 1, 65536, 1, 256}}},
        {"BIFF8 sheets span their own cells", xls97,
         {{scattered, 3, 10, 2, 8}, {{}, 0, 0, 0, 0}, {{{0, 0, 's'}, {1, 1, 's'}}, 0, 2, 0, 2}}},
        {"BIFF8 only empty texts", xls97, {{{{3, 3, 'e'}}, 0, 0, 0, 0}}},
        {"BIFF5 exported table", xls50, {{table, 0, 1501, 0, 6}}},
        {"BIFF5 sheets span their own cells", xls50, {{scattered, 3, 10, 2, 8}, {{}, 0, 0, 0, 0}}},
        {"BIFF5 last row and column", xls50, {{{{255, 16383, 'b'}}, 16383, 16384, 255, 256}}},
        {"BIFF4 exported table", xls40, {{table, 0, 1501, 0, 6}}},
        {"BIFF4 cells away from A1", xls40, {{scattered, 3, 10, 2, 8}}},
        {"BIFF4 without cells", xls40, {{{}, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool biff8 = c.version == xls97;
        std::vector<Bytes> expected;
        for (const Sheet& s : c.sheets) {
            // BIFF8 rows are 32-bit with the top byte zero. For example, the last row 65535 gives
            // 65536, which needs more than 16 bits. BIFF5 and BIFF4 rows are 16-bit, and their
            // limit of 16384 fits.
            Bytes rows = biff8 ? cat({{uint8_t(s.rowFrom), uint8_t(s.rowFrom >> 8), uint8_t(s.rowFrom >> 16), 0},
                                      {uint8_t(s.rowTo), uint8_t(s.rowTo >> 8), uint8_t(s.rowTo >> 16), 0}})
                               : cat({le16(uint16_t(s.rowFrom)), le16(uint16_t(s.rowTo))});
            // After the rows come first column, last column + 1 and a 16-bit zero.
            expected.push_back(cat({rows, le16(s.colFrom), le16(s.colTo), le16(0)}));
        }
        // Once with the record event, once without: both must give the same file.
        std::vector<Bytes> streams;
        for (bool withEvent : {true, false}) {
            records_.clear();
            // The plain writer never gets an event handler, so it shows the output of a writer
            // with no event set.
            TXLSWrite plain;
            TXLSWrite& w = withEvent ? writer(c.version) : plain;
            w.SetXLSVersion(c.version);
            w.FileName = (dir_ / (withEvent ? "event.xls" : "plain.xls")).string();
            // w_ carries state from earlier cases, so the sheet names are reset before new ones
            // are added.
            w.Sheets.clear();
            for (size_t i = 0; i < c.sheets.size(); ++i) w.Sheets.push_back("S" + std::to_string(i));
            w.OpenFile();
            for (size_t i = 0; i < c.sheets.size(); ++i) {
                // NextSheet is called only between sheets, so the first sheet's cells follow
                // OpenFile directly.
                if (i > 0) w.NextSheet();
                for (const Cell& cell : c.sheets[i].cells) {
                    if (cell.kind == 'n') w.WriteNumber(cell.col, cell.row, cell.row + 0.5);
                    if (cell.kind == 's') w.WriteString(cell.col, cell.row, "t");
                    if (cell.kind == 'b') w.WriteBoolean(cell.col, cell.row, true);
                    if (cell.kind == 'e') w.WriteString(cell.col, cell.row, "");
                }
            }
            w.CloseFile();
            if (withEvent) {
                const auto seen = all(0x0200);
                ASSERT_EQ(seen.size(), expected.size());
                for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].body, expected[i]) << "sheet " << i;
            }
            const Bytes file = readFileBytes(w.FileName);
            // A BIFF4 file is the record stream itself. BIFF5 and BIFF8 hold it in a compound-file
            // stream named "Book" or "Workbook".
            streams.push_back(c.version == xls40 ? file
                                                 : CfbReader::fromBytes(file).readStream(biff8 ? "Workbook" : "Book"));
        }
        EXPECT_TRUE(streams[0] == streams[1]);
        // The file's own DIMENSIONS records, one per sheet, the first before any cell.
        std::vector<Bytes> inFile;
        bool cellBeforeDimensions = false;
        const Bytes& stream = streams[1];
        // The walk goes from record to record using the 4-byte headers and stops when fewer than
        // four bytes remain.
        for (size_t at = 0; at + 4 <= stream.size();) {
            const uint16_t id = uint16_t(stream[at] | stream[at + 1] << 8);
            const size_t length = size_t(stream[at + 2] | stream[at + 3] << 8);
            // Number, label, Boolean and shared-string cells count as cells; the Boolean
            // identifier is taken from the test's own list of cell records.
            const bool isCell = id == 0x0203 || id == 0x0204 || id == 0x0205 || id == 0x00FD;
            // The first DIMENSIONS record must come before any cell, because readers size the
            // sheet from it.
            if (isCell && inFile.empty()) cellBeforeDimensions = true;
            if (id == 0x0200) inFile.emplace_back(stream.begin() + std::ptrdiff_t(at + 4),
                                                  stream.begin() + std::ptrdiff_t(at + 4 + length));
            at += 4 + length;
        }
        EXPECT_FALSE(cellBeforeDimensions);
        EXPECT_EQ(inFile, expected);
    }
}

TEST_F(XLSWriteTest, EqualTextsShareOneEntryOfTheStringTable) {
    TXLSWrite& w = writer(xls97);
    w.OpenFile();
    w.WriteString(0, 0, "same");
    w.WriteString(0, 1, "other");
    w.WriteString(0, 2, "same");
    w.WriteString(0, 3, "");  // an empty text writes no cell
    w.CloseFile();

    // The empty text at row 3 writes nothing, so only three cells exist.
    const auto cells = all(0x00FD);
    ASSERT_EQ(cells.size(), 3u);
    // After row, column and XF 15 comes a 32-bit index into the string table. The two "same" cells
    // share index 0, and "other" gets index 1.
    EXPECT_EQ(cells[0].body, cat({le16(0), le16(0), le16(15), {0, 0, 0, 0}}));
    EXPECT_EQ(cells[1].body, cat({le16(1), le16(0), le16(15), {1, 0, 0, 0}}));
    EXPECT_EQ(cells[2].body, cat({le16(2), le16(0), le16(15), {0, 0, 0, 0}}));
    // Both counts are the number of distinct texts.
    EXPECT_EQ(body(0x00FC), cat({{2, 0, 0, 0}, {2, 0, 0, 0}, le16(4), {0}, text("same"),
                                 le16(5), {0}, text("other")}));
}

TEST_F(XLSWriteTest, TextBeyondLatin1IsStoredAsUtf16InBiff8) {
    TXLSWrite& w = writer(xls97);
    // Because the euro sign lies beyond U+00FF, the sheet name is written as 16-bit text as well.
    w.Sheets = {"\x80uro"};
    w.OpenFile();
    w.WriteString(0, 0, "caf\xe9");     // all below U+0100: 8-bit
    w.WriteString(0, 1, "\x80 5\x96");  // euro sign and en dash: 16-bit
    w.WriteString(0, 2, "\x81");        // undefined in Windows-1252, kept as U+0081: 8-bit
    w.CloseFile();

    // The entry length counts characters, not bytes: the second text has four characters, takes
    // eight bytes and has option byte 1.
    EXPECT_EQ(body(0x00FC), cat({{3, 0, 0, 0}, {3, 0, 0, 0},
                                 le16(4), {0}, text("caf\xe9"),
                                 le16(4), {1}, {0xAC, 0x20, ' ', 0, '5', 0, 0x13, 0x20},
                                 le16(1), {0}, {0x81}}));
    // Four characters with option 1 take eight bytes of UTF-16 little-endian.
    EXPECT_EQ(body(0x0085), cat({Bytes(4, 0), le16(0), {4, 1}, {0xAC, 0x20, 'u', 0, 'r', 0, 'o', 0}}));
}

// Record lengths of the string table for texts of given sizes. A text is made of `count`
// copies of `ch`; '\x80' (the euro sign) forces 16-bit characters.
struct SstCase {
    const char* name;
    std::vector<std::pair<size_t, char>> texts;
    std::vector<size_t> lengths;          // SST, then each CONTINUE
    std::vector<uint8_t> continueFirst;   // first byte of each CONTINUE: the option byte of a
                                          // continued text, or the low byte of a new count
};

TEST_F(XLSWriteTest, StringTableIsLaidOutInRecordsOfAtMost8224Bytes) {
    // Case one: the 8-byte counts and a 3-byte entry head leave 8213 characters in the 8224-byte
    // SST. The remaining 9 characters go into a CONTINUE record after an option byte 0, which
    // makes it 10 bytes. Case two: 8 + 3 + 8213 = 8224, and the remaining 7 characters plus the
    // option byte make 8 bytes.
    const SstCase cases[] = {
        {"first text longer than a record starts right after the counts",
         {{8222, 'a'}}, {8224, 10}, {0}},
        {"first text that fits a record but not the SST rest also starts there",
         {{8220, 'a'}}, {8224, 8}, {0}},
        {"long text after another opens a record, fills it and ends in a short one",
         {{2, 'b'}, {8222, 'a'}}, {13, 8224, 2}, {0x1E, 0}},
        {"text that does not fit the rest moves whole to the next record",
         {{8000, 'a'}, {300, 'b'}, {10, 'c'}}, {8011, 316}, {0x2C}},
        {"16-bit text splits between characters, never inside one",
         {{5000, '\x80'}}, {8223, 1789}, {1}},
        {"entries filling a record exactly leave no empty record",
         {{8213, 'a'}, {5, 'b'}}, {8224, 8}, {5}},
    };
    // Case three: after the 13-byte SST, the 8222-byte text opens a new record with 0x1E, the low
    // byte of 0x201E. Case four: 8 + 3 + 8000 = 8011 leaves 213 bytes, which is too few for 303,
    // so 303 + 13 = 316 go in the CONTINUE. Case five: 16-bit characters fit 4106 into 8223 bytes,
    // and the other 894 take 1788 bytes plus an option byte. Case six: 8 + 3 + 8213 = 8224
    // exactly, so the next record begins with count 5.
    for (const SstCase& c : cases) {
        SCOPED_TRACE(c.name);
        records_.clear();
        TXLSWrite& w = writer(xls97);
        w.OpenFile();
        for (size_t i = 0; i < c.texts.size(); ++i)
            w.WriteString(0, int(i), std::string(c.texts[i].first, c.texts[i].second));
        w.CloseFile();

        // The first length is the SST's; each CONTINUE record adds its length and its first byte.
        std::vector<size_t> lengths = {body(0x00FC).size()};
        std::vector<uint8_t> firsts;
        for (const Record& r : all(0x003C)) {
            lengths.push_back(r.body.size());
            firsts.push_back(r.body.at(0));
        }
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(firsts, c.continueFirst);
    }
}

TEST_F(XLSWriteTest, CellFormatsBecomeXFsAfterTheSixteenStyleXFs) {
    TXLSWrite& w = writer(xls97);
    TCellFormat& date = w.Formats.Add();
    date.TextFormat = tfDate;
    TCellFormat& full = w.Formats.Add();
    full.Font.Style = {xfsBold};
    full.TextFormat = tf2Dec;
    full.CellColor = xc2;  // BIFF colour index 59
    full.HorizAlignment = chaCenter;
    full.VertAlignment = cvaCenter;
    full.WrapText = true;
    full.Border = {cbLeft, cbTop, cbRight, cbBottom, cbDiag};
    full.Protection = {cpLocked, cpHidden};
    TCellFormat& user = w.Formats.Add();
    user.TextFormat = tfUser;
    user.TextFormatUser = "0.000";
    // An added format without a name gets "Format" followed by its index, so the second one is
    // "Format 1".
    EXPECT_EQ(w.Formats[1].Name, "Format 1");
    w.OpenFile();
    // Cell format 0 maps to XF 16, the first XF after the sixteen style XFs.
    w.WriteNumber(0, 0, 45000.0, 0);
    w.CloseFile();

    // The sixteen style XFs plus one per added format give 19.
    EXPECT_EQ(all(0x00E0).size(), 19u);
    EXPECT_EQ(body(0x0203), cat({le16(0), le16(0), le16(16), f64(45000.0)}));
    // Date: font 5 (the first font of the formats), format 56, used flags font and format.
    EXPECT_EQ(body(0x00E0, 16), Bytes({5, 0, 56, 0, 1, 0, 0, 0, 0, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0xC0, 0x20}));
    // Bold is a second font (6); thin black lines on every side and the diagonals; solid fill.
    EXPECT_EQ(body(0x00E0, 17), Bytes({6, 0, 50, 0, 3, 0, 0x1A, 0, 0, 0xFC, 0x11, 0x11, 0x08,
                                       0xC4, 0x08, 0x04, 0x22, 0x04, 0xBB, 0x20}));
    // A tfUser format gets number 59 plus its index among the formats: format 2 gives 61, the same
    // number the tenth format record carries.
    EXPECT_EQ(body(0x00E0, 18)[2], 59 + 2);  // tfUser of format 2
    // After number 61 come the length 5, option byte 0 and the format text.
    EXPECT_EQ(body(0x041E, 9), cat({le16(61), le16(5), {0}, text("0.000")}));
    // The formats' fonts follow the four default fonts.
    ASSERT_EQ(all(0x0031).size(), 6u);
    EXPECT_EQ(body(0x0031, 5)[6], 0xBC);  // weight 700
    EXPECT_EQ(body(0x0031, 5)[7], 0x02);
}

TEST_F(XLSWriteTest, Biff5CellFormatUsesItsOwnXFLayout) {
    TXLSWrite& w = writer(xls50);
    TCellFormat& f = w.Formats.Add();
    f.TextFormat = tf2Dec;
    f.CellColor = xc2;
    f.Border = {cbLeft, cbTop, cbRight, cbBottom};
    w.OpenFile();
    w.CloseFile();
    // In the 16-byte BIFF5 layout, the font is 7 and the format number is 50.
    EXPECT_EQ(body(0x00E0, 16), Bytes({7, 0, 50, 0, 1, 0, 0, 0x6C, 0xBB, 0x20, 0x41, 0x80, 0x49,
                                       0x80, 0x40, 0x20}));
}

TEST_F(XLSWriteTest, ColourIndexIsTheFirstPositionHoldingTheColour) {
    // The result is the first palette position holding the colour. Colours held nowhere get 65,
    // and xcNoColor gets 64.
    EXPECT_EQ(ExcelColorIndex(xcBlack), 8);
    EXPECT_EQ(ExcelColorIndex(xcWhite), 9);
    EXPECT_EQ(ExcelColorIndex(xcNoColor), 64);
    EXPECT_EQ(ExcelColorIndex(xc63), 1);  // also at 7
    EXPECT_EQ(ExcelColorIndex(xc57), 65);  // held nowhere
}

TEST_F(XLSWriteTest, FontRecordCarriesStyleColourAndName) {
    TExcelFont font;
    font.Name = "Tahoma";
    font.Size = 12;
    font.Style = {xfsBold, xfsItalic, xfsStrikeOut};
    font.Underline = xulDoubleAccount;
    font.Color = xcWhite;
    font.Charset = 238;
    // Size 12 becomes 240 (twentieths of a point), and white becomes colour index 9 as
    // ExcelColorIndex gives. Bold gives weight 700, and charset 238 is copied as given. The last
    // byte, 6, is the length of the name.
    const Bytes head = cat({le16(240), le16(0x000A), le16(9), le16(700), le16(0), {0x22, 0, 238, 0, 6}});
    EXPECT_EQ(font.BuildFontRecord(false), cat({head, text("Tahoma")}));
    // The BIFF8 form keeps the same head and writes option byte 1 followed by the name in UTF-16.
    EXPECT_EQ(font.BuildFontRecord(true),
              cat({head, {1, 'T', 0, 'a', 0, 'h', 0, 'o', 0, 'm', 0, 'a', 0}}));
}

struct FormatTextCase {
    const char* name;
    int currencyFormat, negCurrFormat;
    const char* expected55;
};

TEST_F(XLSWriteTest, NumberFormatsFollowTheLocale) {
    const FormatTextCase cases[] = {
        {"symbol first, negative in parentheses", 0, 0, "$ #,##0.00;($#,##0.00)"},
        {"symbol after, two blanks, minus first", 3, 8, "#,##0.00  $;-#,##0.00 $"},
        {"minus after the symbol and a blank", 2, 12, "$  #,##0.00;$ -#,##0.00"},
        {"parentheses around number and symbol", 1, 15, "#,##0.00 $;(#,##0.00 $)"},
    };
    for (const FormatTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        records_.clear();
        TXLSWrite& w = writer(xls97);
        // The two locale numbers choose where the currency symbol, blanks, minus sign and
        // parentheses go in format 55, as the cases' expected texts show.
        w.Locale.currencyFormat = c.currencyFormat;
        w.Locale.negCurrFormat = c.negCurrFormat;
        w.Locale.shortDateFormat = "dd.MM.yyyy";
        w.Locale.shortTimeFormat = "h:mm AMPM";
        w.OpenFile();
        w.CloseFile();
        const auto formats = all(0x041E);
        // The default workbook writes nine format records, and these indexes refer to them.
        ASSERT_EQ(formats.size(), 9u);
        // The first five bytes are the format number, the text length and the option byte; the
        // text follows them.
        auto textOf = [](const Bytes& b) { return std::string(b.begin() + 5, b.end()); };
        EXPECT_EQ(textOf(formats[5].body), c.expected55);
        EXPECT_EQ(textOf(formats[0].body), "0.00");
        EXPECT_EQ(textOf(formats[6].body), "dd.MM.yyyy");
        EXPECT_EQ(textOf(formats[7].body), "h:mm AM/PM");  // Excel's half-day marker
        // The text format always comes last, with number 58 and the one-character text "@".
        EXPECT_EQ(formats[8].body, cat({le16(58), le16(1), {0}, text("@")}));
    }
}

TEST_F(XLSWriteTest, PageSetupWritesMarginsOnlyWhenNotNegative) {
    TXLSWrite& w = writer(xls97);
    // A margin of zero counts as set, since only negative margins are left out. Right and top are
    // left at their defaults, and no record appears for them.
    w.PageSetup.MarginLeft = 0.0;
    w.PageSetup.MarginBottom = 1.25;
    w.PageSetup.Options = {psoLeftToRight, psoNoColor, psoPrintNotes};
    w.PageSetup.Copies = 2;
    w.PageSetup.HeaderMargin = 0.5;
    w.OpenFile();
    w.CloseFile();
    EXPECT_EQ(body(0x0026), f64(0.0));
    EXPECT_EQ(body(0x0029), f64(1.25));
    EXPECT_TRUE(all(0x0027).empty());
    EXPECT_TRUE(all(0x0028).empty());
    // The copies, 2, come last, right after header margin 0.5 and footer margin 0.0.
    EXPECT_EQ(body(0x00A1), cat({le16(0), le16(46), le16(1), le16(1), le16(1), le16(0x29),
                                 le16(51794), le16(18), f64(0.5), f64(0.0), le16(2)}));
}

TEST_F(XLSWriteTest, SheetsAreBegunInOrderAndClosingBeginsTheRest) {
    TXLSWrite& w = writer(xls97);
    w.Sheets = {"A", "B", "C"};
    // With WriteGlobalData set, OpenFile begins no sheet, so the sheet index stays -1 until
    // NextSheet.
    w.WriteGlobalData = true;
    w.OpenFile();
    EXPECT_EQ(w.CurrSheetIndex(), -1);
    w.NextSheet();
    EXPECT_EQ(w.CurrSheetIndex(), 0);
    // Closing after only sheet A was begun still begins and ends B and C, so all three sheets are
    // in the file.
    w.CloseFile();
    EXPECT_FALSE(w.FileIsOpen());
    EXPECT_EQ(all(0x0809).size(), 4u);  // globals and three sheets
    // This record lists one entry per sheet (1, 2, 3); the one-sheet workbook above had just 1.
    EXPECT_EQ(body(0x013D), cat({le16(1), le16(2), le16(3)}));
    const auto windows = all(0x023E);
    ASSERT_EQ(windows.size(), 3u);
    // Only the first sheet's WINDOW2 carries 0x06 in its high byte, which marks it as selected;
    // the others carry 0x04.
    EXPECT_EQ(windows[0].body[1], 0x06);
    EXPECT_EQ(windows[2].body[1], 0x04);
}

TEST_F(XLSWriteTest, FailuresRaiseTheirFixedTexts) {
    struct Case {
        const char* name;
        std::function<void(TXLSWrite&)> act;
        std::string message;
    };
    // The messages are compared character for character, and each path has its own fixed text.
    const Case cases[] = {
        {"workbook opened twice", [](TXLSWrite& w) { w.OpenFile(); w.OpenFile(); },
         "File is allready open"},
        {"BIFF4 file opened twice",
         [](TXLSWrite& w) { w.SetXLSVersion(xls40); w.OpenFile(); w.OpenFile(); },
         "File is already open"},
        {"blank file name", [](TXLSWrite& w) { w.FileName = "  "; w.OpenFile(); },
         "Filename is missing"},
        {"empty sheet name", [](TXLSWrite& w) { w.Sheets = {"A", ""}; w.OpenFile(); },
         "Sheet Name is missing"},
        {"next sheet while closed", [](TXLSWrite& w) { w.NextSheet(); },
         "Call to NextSheet without OpenFile"},
        {"more sheets than names", [](TXLSWrite& w) { w.OpenFile(); w.NextSheet(); },
         "Sheet index out of range"},
        {"workbook without sheets is not begun",
         [](TXLSWrite& w) {
             w.Sheets.clear();
             try {
                 w.OpenFile();
             } catch (...) {
                 // The check runs before the exception is passed on, so a failed OpenFile is known
                 // to leave no open file.
                 EXPECT_FALSE(w.FileIsOpen());
                 throw;
             }
         },
         "Sheet index out of range"},
        {"a BIFF4 file is one sheet",
         [](TXLSWrite& w) { w.SetXLSVersion(xls40); w.Sheets = {"A", "B"}; w.OpenFile(); w.NextSheet(); },
         "Sheet index out of range"},
        {"cell while closed", [](TXLSWrite& w) { w.WriteNumber(0, 0, 1.0); },
         "Can not write cells when file is closed"},
        {"version change while open", [](TXLSWrite& w) { w.OpenFile(); w.SetXLSVersion(xls50); },
         "Version can not be changed while file is open"},
        {"BIFF8 text over 32767 bytes",
         [](TXLSWrite& w) { w.OpenFile(); w.WriteString(3, 7, std::string(32768, 'x')); },
         "Cell R7,C3: String length more than 32767 bytes"},
        {"BIFF5 text over 255 bytes",
         [](TXLSWrite& w) {
             w.SetXLSVersion(xls50);
             w.OpenFile();
             w.WriteString(0, 0, std::string(255, 'x'));
             // 255 bytes still fit in BIFF5. The message puts the row first: WriteString(1, 2) is
             // reported as R2,C1.
             w.WriteString(1, 2, std::string(256, 'x'));
         },
         "Cell R2,C1: String length more than 255 bytes"},
        {"record grown past the buffer",
         [](TXLSWrite& w) {
             // Growing a record past 8224 bytes inside the event is caught on the first record
             // that OpenFile writes.
             w.OnWriteData = [](uint16_t&, int& length, uint8_t*) { length = 8225; };
             w.OpenFile();
         },
         "Data size to large, max 8224 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new writer with no event except where its action sets one, so no case
        // inherits state.
        TXLSWrite w;
        w.SetXLSVersion(xls97);
        w.FileName = (dir_ / "fail.xls").string();
        try {
            c.act(w);
            // This is reached only when the action threw nothing. Exceptions of other types are
            // not caught here and fail the test.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST_F(XLSWriteTest, CellsBeyondTheSheetAreRefusedInsteadOfWrappingOntoEarlierOnes) {
    struct Case {
        const char* name;
        TXLSVersion version;
        int col, row;
        std::string message;  // empty: written
    };
    const Case cases[] = {
        {"last BIFF8 row", xls97, 0, 65535, ""},
        {"BIFF8 row 65536 would wrap to row 0", xls97, 0, 65536,
         "Cell R65536,C0: Row out of range (0 to 65535)"},
        {"last column", xls97, 255, 0, ""},
        {"column 256 would wrap to column 0", xls97, 256, 0,
         "Cell R0,C256: Column out of range (0 to 255)"},
        {"negative row", xls97, 0, -1, "Cell R-1,C0: Row out of range (0 to 65535)"},
        {"last BIFF5 row", xls50, 0, 16383, ""},
        {"BIFF5 sheets hold 16384 rows", xls50, 0, 16384,
         "Cell R16384,C0: Row out of range (0 to 16383)"},
        {"BIFF4 sheets hold 16384 rows", xls40, 0, 16384,
         "Cell R16384,C0: Row out of range (0 to 16383)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records_.clear();
        TXLSWrite& w = writer(c.version);
        w.OpenFile();
        // The unary + turns each lambda into a plain function pointer, so all three share one type
        // in the initializer list.
        for (auto write : {+[](TXLSWrite& x, int col, int row) { x.WriteNumber(col, row, 1.0); },
                           +[](TXLSWrite& x, int col, int row) { x.WriteString(col, row, "t"); },
                           +[](TXLSWrite& x, int col, int row) { x.WriteBoolean(col, row, true); }}) {
            try {
                write(w, c.col, c.row);
                // Reaching this line means the write was accepted, which is right only for cases
                // that expect no message.
                EXPECT_EQ(c.message, "");
            } catch (const Exception& e) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
        w.CloseFile();
        // The sheet's cell records pass the event when the sheet ends.
        EXPECT_EQ(all(0x0203).size() + all(0x00FD).size() + all(0x0204).size() + all(0x0205).size(),
                  c.message.empty() ? 3u : 0u);
    }
}

// Changes the event makes to the body or length reach the file on disk, not only the event's own
// view.
TEST_F(XLSWriteTest, RecordEventMayRewriteARecord) {
    TXLSWrite& w = writer(xls97);
    w.OnWriteData = [](uint16_t& id, int& length, uint8_t* body) {
        if (id == 0x0203) {  // turn every number into 7.0
            const double seven = 7.0;
            // The value sits at body offset 6, after the 16-bit row, column and XF.
            std::memcpy(body + 6, &seven, 8);
        }
        if (id == 0x0000) length = 4;  // shrink the reserved space
    };
    w.OpenFile();
    w.WriteNumber(0, 0, 1.0);
    w.CloseFile();
    const Bytes file = readFileBytes((dir_ / "out.xls").string());
    // The header is the identifier 0x0203 low byte first, then the length 14 (2 + 2 + 2 + 8), then
    // the body. Finding this in the file shows that the rewritten value was stored.
    const Bytes number = cat({{0x03, 0x02, 14, 0}, le16(0), le16(0), le16(15), f64(7.0)});
    EXPECT_NE(std::search(file.begin(), file.end(), number.begin(), number.end()), file.end());
}

TEST_F(XLSWriteTest, ReservedExternalNameSpaceIgnoresSmallValuesAndIsCappedAtTheBuffer) {
    TXLSWrite& w = writer(xls50);
    // BIFF5's buffer is 2080 bytes; the messages above give 8224 for BIFF8.
    EXPECT_EQ(w.MaxBuffsize(), 2080);
    w.SetReservedExtnamesSize(100);
    // A request of 100 reads back as 256, the same size the default workbook reserves.
    EXPECT_EQ(w.ReservedExtnamesSize(), 256);
    w.SetReservedExtnamesSize(5000);
    // A request above the buffer is cut down to the buffer size.
    EXPECT_EQ(w.ReservedExtnamesSize(), 2080);
    w.SetReservedExtnamesSize(300);
    w.OpenFile();
    w.CloseFile();
    // A value between those limits is used exactly: the reserved record is 300 bytes long.
    EXPECT_EQ(body(0x0000).size(), 300u);
}

}  // namespace
}  // namespace korb
