// The program's two ends of a comma-delimited text, for csv_check.py to set beside Python's csv
// module:
//   csv_samples read FILE    loads FILE into the import grid as the preview does (Comma, Tab and
//                            the quote box checked) and prints every record's cells
//   csv_samples write FILE   exports a data set of awkward texts as a text file (comma, texts
//                            in quotes); the texts are printed as `read` prints cells
// Cells are printed as Windows-1252 bytes: "R <cells>\n" per record, then "<length>\n" and the
// bytes of each cell followed by "\n".
#include <cstdio>
#include <string>
#include <vector>

#include "core/StatData.h"
#include "io/uExport_Writer.h"
#include "io/uImportGrid.h"
#include "tests/io/csv/CsvTexts.h"

namespace {

void printRecord(const std::vector<std::string>& cells) {
    std::printf("R %zu\n", cells.size());
    for (const std::string& c : cells) {
        std::printf("%zu\n", c.size());
        std::fwrite(c.data(), 1, c.size(), stdout);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korb;
    if (argc != 3) {
        std::fprintf(stderr, "usage: csv_samples read|write FILE\n");
        return 2;
    }
    const std::string mode = argv[1], file = argv[2];
    if (mode == "read") {
        TImportGrid g;
        g.LoadTextFile(file);
        g.SetUseTitles(false);
        for (int r = 2; r < g.RowCount(); ++r) {
            std::vector<std::string> cells;
            for (int c = 1; c < g.ColCount(); ++c) cells.emplace_back(g.Cell(c, r));
            printRecord(cells);
        }
        return 0;
    }
    if (mode == "write") {
        auto ds = csvtest::awkwardTexts();
        TExportOptions options;
        options.Target = TExportTarget::Text;
        options.Comma = true;
        options.Quotes = true;
        options.FileName = file;
        TExportWriter(*ds, {"Text", "Number"}, {}, options).WriteFile();
        for (const std::string& t : csvtest::kAwkwardTexts) printRecord({t});
        return 0;
    }
    return 2;
}
