// The program's two ends of a comma-delimited text, for csv_check.py to set beside Python's csv
// module:
//   csv_samples read FILE    loads FILE into the import grid as the preview does (Comma, Tab and
//                            the quote box checked) and prints every record's cells
//   csv_samples write FILE   exports a data set of awkward texts as a text file (comma, texts
//                            in quotes); the texts are printed as `read` prints cells
// Cells are printed as Windows-1252 bytes: "R <cells>\n" per record, then "<length>\n" and the
// bytes of each cell followed by "\n".
//   csv_samples import FILE LOCALE
//                            imports FILE as a user does in the preview under the settings of
//                            LOCALE (en_US, de_DE or fr_FR, pinned here): the boxes the preview
//                            starts with, Import, and after a refused title Auto-correct Titles
//                            and Import again; then the data set. Prints one JSON object: the
//                            boxes, each refusal's text, the fields' names and types, and every
//                            record's values (null for a blank, dates as "YYYY-MM-DD HH:MM:SS").
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/StatData.h"
#include "io/uExport_Writer.h"
#include "io/uImportGrid.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1252.h"
#include "tests/io/csv/CsvTexts.h"
#include "tests/io/uImportGrid/ImportLocales.h"

namespace {

void printRecord(const std::vector<std::string>& cells) {
    std::printf("R %zu\n", cells.size());
    for (const std::string& c : cells) {
        std::printf("%zu\n", c.size());
        std::fwrite(c.data(), 1, c.size(), stdout);
        std::printf("\n");
    }
}

// The settings of a German and a French user, as start-up takes them from the locale.
using korb::test::localeSettings;

std::string json(std::string_view cp1252) {
    std::string out = "\"";
    for (const char c : korb::cp1252ToUtf8(cp1252)) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonValue(korb::TField& f) {
    using namespace korb;
    if (f.IsNull()) return "null";
    char buf[64];
    switch (f.DataType()) {
    case ftInteger: return std::to_string(f.AsInteger());
    case ftFloat: std::snprintf(buf, sizeof buf, "%.17g", f.AsFloat()); return buf;
    case ftBoolean: return f.AsBoolean() ? "true" : "false";
    case ftDateTime: {
        const TDateTime t = f.AsDateTime();
        const DateParts d = DecodeDate(t);
        const TimeParts h = DecodeTime(t);
        std::snprintf(buf, sizeof buf, "\"%04d-%02d-%02d %02d:%02d:%02d\"", d.year, d.month, d.day, h.hour, h.minute,
                      h.second);
        return buf;
    }
    default: return json(f.AsString());
    }
}

int importFile(const std::string& file, const std::string& locale) {
    using namespace korb;
    SetRunFormatSettings(localeSettings(locale));
    TImportGrid g;
    g.GuessDelimiters = true;
    g.LoadTextFile(file);
    std::string refusals;
    bool corrected = false;
    std::optional<TImportError> e;
    while ((e = g.Validate())) {
        refusals += (refusals.empty() ? "" : ",") + json(e->Text());
        if (corrected || e->Row != 2 || !g.UseTitles()) break;
        g.AutoCorrectTitles();
        corrected = true;
    }
    std::printf("{\"comma\": %s, \"tab\": %s, \"listSeparator\": %s, \"refusals\": [%s]", g.Comma ? "true" : "false",
                g.Tab ? "true" : "false", g.ListSeparator ? "true" : "false", refusals.c_str());
    if (!e) {
        TStatDataSet ds;
        ImportGridToDataSet(g, ds, TImportNames::TitlesOrVars);
        static const char* const kTypes[] = {"?", "String", "?", "Integer", "?", "Boolean", "Float",
                                             "?", "?", "?", "?", "DateTime"};
        std::string names, types, records;
        for (int f = 0; f < ds.FieldCount(); ++f) {
            names += (f ? "," : "") + json(ds.Field(f).FieldName());
            types += std::string(f ? "," : "") + "\"" + kTypes[ds.Field(f).DataType()] + "\"";
        }
        for (ds.First(); !ds.Eof(); ds.Next()) {
            records += records.empty() ? "[" : ",\n[";
            for (int f = 0; f < ds.FieldCount(); ++f) records += (f ? "," : "") + jsonValue(ds.Field(f));
            records += "]";
        }
        std::printf(", \"names\": [%s], \"types\": [%s], \"records\": [%s]", names.c_str(), types.c_str(),
                    records.c_str());
    }
    std::printf("}\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korb;
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: csv_samples read|write FILE | import FILE LOCALE\n");
        return 2;
    }
    if (argc == 4 && std::string(argv[1]) == "import") return importFile(argv[2], argv[3]);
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
