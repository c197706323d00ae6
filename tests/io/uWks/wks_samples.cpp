// Writes the sample sheets that wks_check.py hands to readers that are not ours:
//   cells.wks   a header row of labels, then rows of every cell kind the writer makes
//   corner.wks  the first and the last cell the writer accepts (row 32767, column 255)
// The expected values are spelled out again in wks_check.py.
#include <cstdio>
#include <string>

#include "io/uWks.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wks_samples OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    korb::TLotusWks wks;
    wks.CreateFile(dir + "/cells.wks");
    const char* names[] = {"Int", "Num", "Date", "Flag", "Text", "Big"};
    for (int c = 0; c < 6; ++c) wks.WriteLabel(0, c, names[c]);
    for (int r = 1; r <= 20; ++r) {
        wks.WriteInteger(r, 0, r * 1000 - 10000);          // -9000 .. 10000
        wks.WriteNumber(r, 1, r * 0.25 - 1.5);
        wks.WriteDate(r, 2, 45000 + r);
        wks.WriteBoolean(r, 3, r % 2 == 0);
        wks.WriteLabel(r, 4, "row " + std::to_string(r) + (r % 3 ? "" : " x,y \"q\""));
        wks.WriteInteger(r, 5, 70000 * r - 700000);        // outside 16 bits but 10th row
    }
    wks.CloseFile();

    wks.CreateFile(dir + "/corner.wks");
    wks.WriteNumber(0, 0, 1.0);
    wks.WriteNumber(32767, 255, 2.0);
    wks.CloseFile();
    return 0;
}
