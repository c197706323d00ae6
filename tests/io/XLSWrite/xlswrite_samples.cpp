// Writes the sample workbooks that xlrd_check.py reads back with xlrd and olefile:
//   xlswrite_samples <folder>
// The values here and the expectations in xlrd_check.py are kept side by side; change both.
#include <cstdio>
#include <string>

#include "io/XLSWrite.h"
#include "platform/rtl/Errors.h"

using namespace korb;

namespace {

// Rows 1..n of the typed table: a number, a date, a Boolean, a text (a few distinct ones, some
// with characters beyond Latin-1), as the export writes a data set under a header row.
void writeTypedTable(TXLSWrite& w, int rows, int dateFormat) {
    const char* names[] = {"Number", "Date", "Flag", "Text"};
    for (int c = 0; c < 4; ++c) w.WriteString(c, 0, names[c]);
    const char* texts[] = {"plain", "caf\xe9", "\x80 5 \x96 ok", "\x93quoted\x94"};
    for (int r = 1; r <= rows; ++r) {
        w.WriteNumber(0, r, r * 1.25 - 3.0);
        w.WriteNumber(1, r, 45000.0 + r + 0.25, dateFormat);
        w.WriteBoolean(2, r, r % 3 == 0);
        w.WriteString(3, r, texts[r % 4]);
    }
}

void biff8Types(const std::string& dir) {
    TXLSWrite w;
    w.SetXLSVersion(xls97);
    w.FileName = dir + "/biff8_types.xls";
    w.Sheets = {"Data", "Second \x80"};
    TCellFormat& date = w.Formats.Add();
    date.TextFormat = tfDate;
    const char* fixed[] = {"0.00", "0.00%", "0.000", "h:mm AM/PM"};
    TTextFormat kinds[] = {tf2Dec, tfPercent, tfUser, tfTime};
    for (int i = 0; i < 4; ++i) {
        TCellFormat& f = w.Formats.Add();
        f.TextFormat = kinds[i];
        if (kinds[i] == tfUser) f.TextFormatUser = fixed[i];
        f.Font.Style = {xfsBold};
        f.CellColor = xc2;
        f.Border = {cbLeft, cbBottom};
    }
    w.OpenFile();
    writeTypedTable(w, 40, 0);
    for (int i = 0; i < 4; ++i) w.WriteNumber(5, i, 0.125 * (i + 1), 1 + i);
    w.WriteNumber(6, 0, -1.5e300);
    w.WriteNumber(6, 1, 4.9e-324);
    w.WriteNumber(6, 2, 123456789012345.0);
    w.NextSheet();
    w.WriteString(0, 0, "caf\xe9");  // shared with the first sheet
    w.WriteString(2, 3, "only here");
    w.WriteNumber(1, 1, 2.0);
    w.CloseFile();
}

void biff8LongStrings(const std::string& dir) {
    TXLSWrite w;
    w.SetXLSVersion(xls97);
    w.FileName = dir + "/biff8_long_strings.xls";
    w.OpenFile();
    w.WriteString(0, 0, std::string(8222, 'a'));    // longer than a record, first in the table
    w.WriteString(0, 1, "bb");
    w.WriteString(0, 2, std::string(8222, 'c'));    // opens a CONTINUE, ends in a short one
    w.WriteString(0, 3, std::string(5000, '\x80'));  // 16-bit across records
    w.WriteString(0, 4, std::string(8000, 'd'));
    w.WriteString(0, 5, std::string(300, 'e'));     // moves whole to the next record
    w.WriteString(0, 6, std::string(32767, 'f'));   // the longest text a cell takes
    w.CloseFile();
}

void biff8LastCell(const std::string& dir) {
    TXLSWrite w;
    w.SetXLSVersion(xls97);
    w.FileName = dir + "/biff8_last_cell.xls";
    w.OpenFile();
    w.WriteNumber(0, 0, 1.0);
    w.WriteNumber(255, 65535, 2.0);
    try {
        w.WriteNumber(0, 65536, 3.0);  // refused: would wrap onto row 0
    } catch (const Exception&) {
    }
    w.CloseFile();
}

void biff5Types(const std::string& dir) {
    TXLSWrite w;
    w.SetXLSVersion(xls50);
    w.FileName = dir + "/biff5_types.xls";
    w.Sheets = {"Data", "Second"};
    w.Formats.Add().TextFormat = tfDate;
    w.OpenFile();
    writeTypedTable(w, 40, 0);
    w.NextSheet();
    w.WriteNumber(1, 1, 2.0);
    w.CloseFile();
}

void biff4Types(const std::string& dir) {
    TXLSWrite w;
    w.SetXLSVersion(xls40);
    w.FileName = dir + "/biff4_types.xls";
    w.OpenFile();
    writeTypedTable(w, 40, 0);
    w.CloseFile();
}

// Cells away from A1, written out of order, then (in a workbook) a sheet without cells: each
// sheet's DIMENSIONS must span exactly its own cells.
void sparseSheets(const std::string& dir, TXLSVersion version, const char* name) {
    TXLSWrite w;
    w.SetXLSVersion(version);
    w.FileName = dir + "/" + name;
    if (version != xls40) w.Sheets = {"Away", "Empty"};
    w.OpenFile();
    w.WriteNumber(7, 9, 1.0);
    w.WriteString(2, 5, "first row and column");
    w.WriteBoolean(4, 7, true);
    w.WriteString(9, 12, "");  // an empty text writes no cell
    w.CloseFile();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xlswrite_samples <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        biff8Types(dir);
        biff8LongStrings(dir);
        biff8LastCell(dir);
        biff5Types(dir);
        biff4Types(dir);
        sparseSheets(dir, xls97, "biff8_sparse.xls");
        sparseSheets(dir, xls50, "biff5_sparse.xls");
        sparseSheets(dir, xls40, "biff4_sparse.xls");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "xlswrite_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
