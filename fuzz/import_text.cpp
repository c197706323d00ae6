// Arbitrary bytes as a text or clipboard source of the import grid, then a sequence of the user's
// edits. The first byte picks the delimiter and quote boxes and the locale; the low four bits of
// the second byte count the edits that follow, three bytes each (what, and two places); the rest
// is the text. Validations may come between the edits, as the preview's Import button makes them.
// Loading, validation, the overview, the edits and the fill of a data set must neither crash nor
// leave the grid inconsistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/StatData.h"
#include "io/uImportGrid.h"
#include "platform/rtl/Errors.h"

namespace {

void checkError(const korb::TImportGrid& g, const std::optional<korb::TImportError>& error) {
    if (error && (error->Col < 1 || error->Col >= g.ColCount() || error->Row < 2 ||
                  error->Row >= g.RowCount()))
        std::abort();
}

// Up to `n` characters of `text` from `from`, wherever `from` lies.
std::string_view part(std::string_view text, size_t from, size_t n = std::string_view::npos) {
    return from >= text.size() ? std::string_view{} : text.substr(from, n);
}

// One edit of the preview on the grid; `a` and `b` pick places within (and just past) the grid.
void edit(korb::TImportGrid& g, uint8_t what, uint8_t a, uint8_t b, std::string_view text) {
    static constexpr std::string_view kTypes[] = {
        korb::kImportTypeInteger, korb::kImportTypeFloat, korb::kImportTypeDate,
        korb::kImportTypeBoolean, korb::kImportTypeCharacter};
    const int cols = g.ColCount(), rows = g.RowCount();
    const int col = 1 + a % cols, row = 2 + a % (rows > 2 ? rows - 1 : 1);
    const int col2 = col + b % 3, row2 = row + b % 4;
    switch (what % 12) {
    case 0: g.DeleteCols(col, col2); break;
    case 1: g.DeleteRows(row, row2); break;
    case 2: g.SetColumnType(col, kTypes[b % 5]); break;
    case 3: checkError(g, g.Validate()); break;
    case 4:
        g.Search.Text = part(text, 0, b % 3);
        g.Search.Replacement = part(text, b % 5, b % 2);
        g.Search.ReplaceCell = b & 8;
        g.Search.FromStart = b & 16;
        g.ReplaceAll(col, row);
        break;
    case 5: g.EditCells(col, row, col2, row2, col, row, part(text, 0, b % 7)); break;
    case 6: g.SetUseTitles(!g.UseTitles()); break;
    case 7: g.AutoCorrectTitles(); break;
    case 8: g.PasteCells(col, row, part(text, b % 16)); break;
    case 9: g.CutCells(col, row, col2, row2); break;
    case 10: g.SetCells(col, 1, kTypes[b % 5]); break;  // the type row typed over
    case 11: g.DetectColumnTypes(); break;
    }
    if (g.RowCount() < 3 || g.ColCount() < 2) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 64 * 1024) return 0;
    const uint8_t flags = data[0];
    const size_t edits = data[1] & 15u;
    if (size < 2 + 3 * edits) return 0;
    const uint8_t* ops = data + 2;
    const std::string_view text(reinterpret_cast<const char*>(ops + 3 * edits), size - 2 - 3 * edits);
    korb::TImportGrid g;
    g.Comma = flags & 1;
    g.Tab = flags & 2;
    g.Space = flags & 4;
    g.Quote = flags & 8;
    g.GuessDelimiters = data[1] & 16;  // the second byte's fifth bit: the boxes from the first lines
    if (flags & 16) {  // a locale with comma decimals and point thousands
        g.Settings.decimalSeparator = ',';
        g.Settings.thousandSeparator = '.';
        g.Settings.shortDateFormat = "dd.MM.yy";
        g.Settings.dateSeparator = '.';
    }
    g.LoadText(text);
    if (g.RowCount() < 3 || g.ColCount() < 2) std::abort();
    checkError(g, g.Validate());
    if (flags & 32) {
        const korb::TImportOverview ov = g.Overview();
        if (ov.Pixels.size() != 100u * 100u) std::abort();
    }
    for (size_t k = 0; k < edits; ++k) edit(g, ops[3 * k], ops[3 * k + 1], ops[3 * k + 2], text);
    if (flags & 64) checkError(g, g.Validate());
    korb::TStatDataSet ds;
    ds.SetShowRecordNumber(flags & 128);
    try {
        korb::ImportGridToDataSet(g, ds, korb::TImportNames::TitlesOrVars);
    } catch (const korb::Exception&) {
        // A name the store refuses is reported, not a crash.
    }
    return 0;
}
