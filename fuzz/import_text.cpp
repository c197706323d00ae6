// Arbitrary bytes as a text or clipboard source of the import grid: the first byte picks the
// delimiter and quote boxes and the locale, the rest is the text. Loading, validation, the
// overview, the editing tools and the fill of a data set must neither crash nor leave the grid
// inconsistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/StatData.h"
#include "io/uImportGrid.h"
#include "platform/rtl/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 64 * 1024) return 0;
    const uint8_t flags = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    korb::TImportGrid g;
    g.Comma = flags & 1;
    g.Tab = flags & 2;
    g.Space = flags & 4;
    g.Quote = flags & 8;
    if (flags & 16) {  // a locale with comma decimals and point thousands
        g.Settings.decimalSeparator = ',';
        g.Settings.thousandSeparator = '.';
        g.Settings.shortDateFormat = "dd.MM.yy";
        g.Settings.dateSeparator = '.';
    }
    g.LoadText(text);
    if (g.RowCount() < 3 || g.ColCount() < 2) std::abort();
    const auto error = g.Validate();
    if (error && (error->Col < 1 || error->Col >= g.ColCount() || error->Row < 2 ||
                  error->Row >= g.RowCount()))
        std::abort();
    const korb::TImportOverview ov = g.Overview();
    if (ov.Pixels.size() != 100u * 100u) std::abort();
    if (flags & 32) g.AutoCorrectTitles();
    if (flags & 64) {
        g.Search.Text = text.substr(0, 2);
        g.Search.Replacement = "x";
        g.ReplaceAll(1, 2);
    }
    if (flags & 128) {
        g.DeleteRows(2, 3);
        g.DeleteCols(1, 1);
    }
    // The same bytes pasted as clipboard text over the grid, then a cut: the grid keeps its size.
    const int rows = g.RowCount(), cols = g.ColCount();
    g.PasteCells(1, 2, text);
    g.CutCells(1, 2, 1, 3);
    if (g.RowCount() != rows || g.ColCount() != cols) std::abort();
    korb::TStatDataSet ds;
    try {
        korb::ImportGridToDataSet(g, ds, korb::TImportNames::TitlesOrVars);
    } catch (const korb::Exception&) {
        // A name the store refuses is reported, not a crash.
    }
    return 0;
}
