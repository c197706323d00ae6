// The fixed pieces of every HTML report: the document head with a style sheet built from six
// user-editable element styles, the end, headings, table starts, header and data cells, and a
// whole string grid as a table. A report is HtmlHeader(), its lines, then HtmlFooter(); the
// worklog's "Save All" relies on that shape. Texts are Windows-1252 bytes like the rest of the
// core; text taken from data goes through HtmlEscape before it joins a report.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SettingsStore.h"

namespace korb {

using THtmlColor = int32_t;  // $00BBGGRR, or $FF000000 + a system colour index

struct THtmlStyle {
    THtmlColor BGColor = 0xFFFFFF;
    THtmlColor FontColor = 0;
    std::string FontName = "Arial";
    int32_t FontSize = 10;
    bool Bold = false;
    bool Italic = false;
    bool operator==(const THtmlStyle&) const = default;
};

// Elements 0 to 5: page body, heading 1 to 3, table header cell, table cell.
constexpr int kHtmlElementCount = 6;
using THtmlStyles = std::array<THtmlStyle, kHtmlElementCount>;

// The application's six element styles.
THtmlStyles& HtmlStyles();
// The built-in style of element n (0 to 5).
THtmlStyle DefaultHtmlStyle(int n);
// Restores element n, or all six for -1, to its default.
void ResetHtmlStyles(int n);

// Registry key "\Software\Brevandor Tech\Html": "BGColor"n, "FontName"n, "FontSize"n,
// "FontBold"n and "FontItalic"n for n = 0..5. The font colour is not stored. Values that are
// missing or of the wrong type keep the current style.
extern const char* const kHtmlRegistryKey;
void LoadHtmlStyles(SettingsStore& store);
void SaveHtmlStyles(SettingsStore& store);

// System colours ($FF0000nn) are resolved by the GUI's current palette; Qt-free code (tests, the
// report builders) falls back to the classic light desktop scheme. The hook answers $00BBGGRR.
using SystemColorResolver = std::function<THtmlColor(int index)>;
void SetHtmlSystemColorResolver(SystemColorResolver resolver);

// "\"#rrggbb\"" with lower-case hex digits; white gives "\"#ffffff\"".
std::string HtmlColor(THtmlColor color);
std::string HtmlStyleRule(int n);
std::string HtmlHeader();
std::string HtmlFooter();
std::string HtmlH1(std::string_view text);
std::string HtmlH2(std::string_view text);
std::string HtmlH3(std::string_view text);
std::string HtmlTableStart(bool border, bool fullWidth);
enum THtmlAlign : int { haLeft = 0, haRight = 1, haCenter = 2 };
// Header cells are centred by default, data cells left-aligned; each leaves out its default.
std::string HtmlTH(std::string_view text, int align, std::string_view attributes = {});
std::string HtmlTD(std::string_view text, int align, std::string_view attributes = {});

// A string grid as a report table, seen through the few things GridToHtml reads.
class THtmlGridSource {
public:
    virtual ~THtmlGridSource() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual int fixedRows() const = 0;
    virtual std::string cell(int column, int row) const = 0;  // Windows-1252
};
// Appends the table: its start line, one line per row (fixed rows silver with <th> cells, the
// others <td>; an empty cell is "&nbsp;"), then "</table>". Cell texts are plain text, escaped here.
void GridToHtml(const THtmlGridSource& grid, std::vector<std::string>& lines);

// Escapes &, <, > and " so that text from data shows as typed and cannot add markup.
std::string HtmlEscape(std::string_view text);

// A text of the program's own that holds numbers ("&lt; 0.0001", the diagonal "1.0", a paragraph
// quoting "0.65 and 1.0") with those numbers in the run's separators, as every number a report
// writes: each '.' between two digits becomes the decimal separator. Format specifications
// ("%10.4f") are left as they are, so a Format pattern may go through it before Format. Only for
// fixed texts: names and other text from data keep their points.
std::string LocalDecimals(std::string_view text, const FormatSettings& fs);

}  // namespace korb

namespace korb {

// The application's styles as one set: the chart style of the options unit and the six HTML
// element styles. Reset, then Load at start-up; Save whenever the settings dialog is accepted.
void ResetStyleDefaults();
void LoadStyleSettings(SettingsStore& store);
void SaveStyleSettings(SettingsStore& store);

}  // namespace korb
