// Workbooks of other programs through the import grid: the sheets it lists and the cells each
// choice puts into the grid, as the preview shows them (Windows-1252 text).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "io/XLSRead.h"
#include "io/uImportGrid.h"

using namespace korb;

namespace {

const std::string kData = KORB_TEST_DATA "/xls/";

// Grid rows from 2 on (sheet row 0 on), each row's cells from column 1 to the last that holds
// text, joined by '|'.
std::vector<std::string> sheetRows(const TImportGrid& g) {
    std::vector<std::string> rows;
    for (int r = 2; r < g.RowCount(); ++r) {
        std::string line;
        int last = 0;
        for (int c = 1; c < g.ColCount(); ++c)
            if (!g.Cell(c, r).empty()) last = c;
        for (int c = 1; c <= last; ++c) line += (c > 1 ? "|" : "") + g.Cell(c, r);
        if (!line.empty()) rows.push_back(line);
    }
    return rows;
}

std::vector<std::string> sheetNames(const TImportGrid& g) {
    std::vector<std::string> names;
    for (const auto& s : g.Sheets) names.push_back(s.Name + "#" + std::to_string(s.Number));
    return names;
}

using Lines = std::vector<std::string>;

}  // namespace

// Each sheet choice of a workbook: the list of sheets and the chosen sheet's cells, nothing of
// another sheet.
TEST(ImportGridExcelSheets, EverySheetListedAndChosenByNumber) {
    struct Case {
        const char* name;
        const char* file;
        int selected;
        Lines sheets, rows;
    };
    // Three Cyrillic names, each "????" in Windows-1252.
    const Lines alike{"????#1", "???? (2)#2", "???? (3)#3"};
    const Case cases[] = {
        {"alike names, no choice: the first", "alike_names.xls", 0, alike, {"value", "1.5"}},
        {"alike names, the second", "alike_names.xls", 2, alike, {"value", "3"}},
        {"alike names, the third", "alike_names.xls", 3, alike, {"value", "4.5"}},
        {"dialog and chart sheets are not listed", "sheet_kinds.xls", 0, {"First#1", "Last#2"},
         {"f1|50", "f2|51"}},
        {"the worksheet after a dialog sheet and a chart", "sheet_kinds.xls", 2, {"First#1", "Last#2"},
         {"l1|40", "l2|41", "l3|42"}},
        {"a sheet whose offset is off", "sheet_offset_moved.xls", 2, {"First#1", "Second#2"},
         {"name|value", "Second 1|200.5|2/21/2007", "Second 2|201|2/22/2007", "Second 3|201.5|2/23/2007",
          "Second 4|202|2/24/2007", "Second 5|202.5|2/25/2007"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImportGrid g;
        g.SelectedSheet = c.selected;
        g.LoadExcelFile(kData + c.file);
        EXPECT_EQ(sheetNames(g), c.sheets);
        EXPECT_EQ(sheetRows(g), c.rows);
    }
}

// Texts, dates and times as the grid shows them: 8-bit texts by the workbook's code page into
// Windows-1252 ('?' for letters it lacks), dates of the 1904 system on their own day, date
// formats in any case as dates. Expected dates are the serials' calendar days.
TEST(ImportGridExcelSheets, TextsAndDatesAsTheGridShowsThem) {
    struct Case {
        const char* file;
        int row, col;  // sheet row and column
        std::string text;
    };
    const Case cases[] = {
        {"book_macroman.xls", 0, 2, "Gr\xF6\xDF" "e"},  // Mac Roman "Größe"
        {"book_macroman.xls", 0, 3, "Caf\xE9"},
        {"book_cp1251.xls", 0, 2, "?????"},             // Cyrillic: no Windows-1252 letters
        {"book_bof0600.xls", 0, 1, "n"},                // one-letter text of a BIFF5 stream
        {"book_bof0600.xls", 0, 2, "label"},
        {"date1904.xls", 1, 0, "1/2/2020"},             // 1904 serial 42369 is 2 January 2020
        {"date1904.xls", 2, 0, "12/31/1999 6:30:00 PM"},
        {"date1904.xls", 3, 0, "1/2/1904"},
        {"date1904.xls", 1, 1, "100"},                  // a plain number stays
        {"format_case.xls", 1, 1, "2/23/2005 6:00:00 PM"},  // DD/MM/YYYY; serial 38406.75
        {"format_case.xls", 2, 1, "2/23/2005 6:00:00 PM"},  // HH:MM
        {"format_case.xls", 6, 1, "38406.75"},              // GENERAL
        {"format_case.xls", 10, 1, "2/23/2005 6:00:00 PM"}, // built-in 45, mm:ss
        {"biff2_dates.xls", 0, 1, "2/22/2007"},             // BIFF2 m/d/yy by the cell's XF
        {"biff2_noxf_dates.xls", 6, 1, "2/21/2003 6:00:00 AM"},  // by the attributes' format
        {"biff3_dates.xls", 0, 1, "2/23/2011"},             // 1904 serial 39135
        {"biff5_cyrillic_font.xls", 0, 2, "?????"},         // Windows-1251 by the font, not Latin
        {"format_ampm.xls", 0, 1, "12/30/1899 6:00:00 AM"},  // AM/PM alone: a time
        {"book_biff8_BOOK.xls", 1, 0, "First 1"},           // a BIFF8 "BOOK" stream's text whole
        {"bare_biff8.xls", 1, 0, "First 1"},
        {"sst_odd_byte.xls", 5, 0, "?mega eta"},            // the last shared string
        {"string_continue.xls", 2, 0, "short"},             // after a text in CONTINUE records
        {"number_nan.xls", 0, 0, "#NUM!"},                   // NaN
        {"number_nan.xls", 1, 1, "#NUM!"},                   // -infinity
        {"number_nan.xls", 1, 2, "#NUM!"},                   // NaN in a date format
        {"number_nan.xls", 2, 2, "7/6/2009"},                // an RK date
        {"number_nan.xls", 3, 1, "#NUM!"},                   // in a MULRK
        {"number_nan.xls", 4, 0, "#NUM!"},                   // a formula's result
        {"number_nan.xls", 4, 2, "4.5"},
        {"format56.xls", 0, 1, "7/6/2009 6:00:00 AM"},      // built-in 56 beside 7 user formats
        {"format56.xls", 2, 1, "7/6/2009 6:00:00 AM"},      // 58
        {"format56.xls", 6, 1, "40000.25"},                 // user format 170, 0.000
        {"biff5_cp932.xls", 0, 0, "??"},                    // Shift-JIS: no Windows-1252 letters
        {"biff5_cp932.xls", 2, 0, "????"},                  // half-width katakana
        {"biff5_cp932.xls", 3, 0, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " R" + std::to_string(c.row) + "C" + std::to_string(c.col));
        TImportGrid g;
        g.LoadExcelFile(kData + c.file);
        EXPECT_EQ(g.Cell(c.col + 1, c.row + 2), c.text);
    }
}

// An encrypted workbook is refused in words at the import's error level; nothing reaches the grid.
TEST(ImportGridExcelSheets, EncryptedWorkbookIsRefused) {
    TImportGrid g;
    try {
        g.LoadExcelFile(kData + "encrypted_marked.xls");
        ADD_FAILURE() << "no error";
    } catch (const EXLSEncrypted& e) {
        EXPECT_STREQ(e.what(), "Can not read, file is encrypted");
    }
    EXPECT_TRUE(sheetRows(g).empty());
}

// Workbooks the grid cannot show a sheet of are refused in words, not loaded as an empty grid:
// one whose globals are cut short, one of chart sheets alone.
TEST(ImportGridExcelSheets, DamagedAndChartOnlyWorkbooksAreRefused) {
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"globals_cut.xls", "The workbook is damaged: record [00FC] runs past the end of the file"},
        {"charts_only.xls", "The workbook holds no worksheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TImportGrid g;
        try {
            g.LoadExcelFile(kData + c.file);
            ADD_FAILURE() << "no error";
        } catch (const EXLSReadError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_TRUE(sheetRows(g).empty());
        EXPECT_TRUE(g.Sheets.empty());
    }
}

// Workbooks judged by their cells, as LibreOffice reads them (its reading frozen by
// scripts/oracles/libreoffice_xls.sh): a sheet whose entry says chart over a worksheet's cells,
// and a stream file that starts with a worksheet's BOF (version 0, no globals) holding BIFF2-5
// cells. Every sheet of LibreOffice's that holds cells is listed and reads the same cells; its
// empty chart sheets are passed over. LibreOffice shows Booleans of a General format as 1 and 0.
TEST(ImportGridExcelSheets, WorkbooksJudgedByTheirCellsAsLibreOfficeReadsThem) {
    for (const char* file : {"chart_entry_cells.xls", "sheet_bof0.xls"}) {
        SCOPED_TRACE(file);
        std::ifstream in(kData + file + ".libreoffice");
        ASSERT_TRUE(in) << "no frozen reading";
        std::vector<std::pair<std::string, Lines>> sheets;  // LibreOffice's sheets that hold cells
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("# sheet\t", 0) == 0) sheets.push_back({line.substr(8), {}});
            else if (!line.empty() && line[0] != '#') sheets.back().second.push_back(line);
        }
        std::erase_if(sheets, [](const auto& sheet) { return sheet.second.empty(); });
        ASSERT_FALSE(sheets.empty());
        for (size_t k = 0; k < sheets.size(); ++k) {
            TImportGrid g;
            g.SelectedSheet = static_cast<int>(k) + 1;
            g.LoadExcelFile(kData + file);
            // A file of one sheet without globals has no sheet list to choose from.
            if (std::string(file) != "sheet_bof0.xls") {
                ASSERT_EQ(g.Sheets.size(), sheets.size());
                EXPECT_EQ(g.Sheets[k].Name, sheets[k].first);
            }
            Lines rows = sheetRows(g);
            for (std::string& row : rows) {
                for (const auto& [from, to] : {std::pair<std::string, std::string>{"True", "1"}, {"False", "0"}})
                    for (size_t p; (p = row.find(from)) != std::string::npos;) row.replace(p, from.size(), to);
                std::replace(row.begin(), row.end(), '|', ',');
            }
            EXPECT_EQ(rows, sheets[k].second) << sheets[k].first;
        }
    }
}

// Letters Windows-1252 lacks become '?' and their cells are counted, from 16-bit text going on in
// CONTINUE records and from a Far East code page alike; a NaN where a title would stand is
// #NUM!, which no Use Titles guess takes for a title.
TEST(ImportGridExcelSheets, LostLettersCountedAndNoTitleFromANumber) {
    TImportGrid text;
    text.LoadExcelFile(kData + "string_continue.xls");
    std::string latin;
    for (int i = 0; i < 9000; ++i) latin += char('A' + i % 26);
    EXPECT_EQ(text.Cell(1, 3), latin + std::string(3000, '?') + "end of the text");
    EXPECT_EQ(text.Cell(1, 5), std::string(5000, '?'));
    EXPECT_EQ(text.ReplacedCells(), 2);

    TImportGrid japanese;
    japanese.LoadExcelFile(kData + "biff5_cp932.xls");
    EXPECT_EQ(japanese.ReplacedCells(), 3);
    EXPECT_EQ(sheetNames(japanese), Lines{"??#1"});

    TImportGrid numbers;
    numbers.LoadExcelFile(kData + "number_nan.xls");
    numbers.FinishLoad();
    EXPECT_FALSE(numbers.UseTitles());
    EXPECT_EQ(numbers.ReplacedCells(), 0);
}
