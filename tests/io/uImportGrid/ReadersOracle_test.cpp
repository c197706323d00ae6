// Small delimited files, each the reproduction of a rule of the import, read through the preview
// as the dialog starts it (the delimiter boxes guessed from the first lines, the title guess,
// the type detection, Import's validation, the fill) under C/en_US, de_DE and fr_FR settings,
// and compared with what pandas and R's readr make of the same bytes (frozen by
// scripts/oracles/csv_readers_oracle.py into tests/data/io/csv/readers/oracle.tsv). Both read
// machine-written text: point decimals and the comma whatever the locale. Where the import reads
// otherwise by design, the table says why and what it reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "io/uImportGrid.h"
#include "platform/rtl/Errors.h"
#include "PinnedRunSettings.h"
#include "tests/io/uImportGrid/ImportLocales.h"

using namespace korb;

namespace {

const std::string kDir = KORB_TEST_DATA "/io/csv/readers/";

// A reading: "refused" and the words, or the data rows' values ("NA", "n:<%.17g>", "b:TRUE",
// "s:<text>"), one line per row, values joined by ','.
using Reading = std::vector<std::string>;

std::map<std::string, Reading> loadOracle() {
    std::map<std::string, std::map<int, std::map<int, std::string>>> cells;
    std::map<std::string, Reading> out;
    std::ifstream in(kDir + "oracle.tsv");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string part; std::getline(ss, part, '\t');) f.push_back(part);
        const std::string key = f[0] + " " + f[1];
        if (f[2] == "refused") out[key] = {"refused"};
        else if (f[2] == "names") out[key];
        else cells[key][std::stoi(f[2])][std::stoi(f[3])] = f.size() > 4 ? f[4] : "";
    }
    for (auto& [key, rows] : cells)
        for (auto& [r, row] : rows) {
            std::string line;
            for (auto& [c, v] : row) line += (c ? "," : "") + v;
            out[key].push_back(line);
        }
    return out;
}

// The import of a file as a user makes it: the preview's start, Import (after a refused title,
// Auto-correct Titles and Import again), the fill.
Reading ours(const std::string& file) {
    TImportGrid g;
    g.GuessDelimiters = true;
    try {
        g.LoadTextFile(kDir + file);
    } catch (const Exception& e) {
        return {"refused", std::string(e.what()).substr(std::string(e.what()).find(" holds"))};
    }
    // A refused title the user mends with Auto-correct Titles, and presses Import again.
    auto e = g.Validate();
    if (e && g.UseTitles() && e->Row == 2) {
        g.AutoCorrectTitles();
        e = g.Validate();
    }
    if (e) return {"refused", e->Text()};
    TStatDataSet ds;
    ImportGridToDataSet(g, ds, TImportNames::TitlesOrVars);
    Reading rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::string line;
        for (int f = 0; f < ds.FieldCount(); ++f) {
            TField& field = ds.Field(f);
            std::string v;
            char buf[40];
            if (field.IsNull() || (field.DataType() == ftString && field.AsString().empty())) {
                v = "NA";
            } else if (field.DataType() == ftBoolean) {
                v = field.AsBoolean() ? "b:TRUE" : "b:FALSE";
            } else if (field.DataType() == ftString) {
                v = "s:" + field.AsString();
            } else {
                std::snprintf(buf, sizeof buf, "n:%.17g", field.AsFloat());
                v = buf;
            }
            line += (f ? "," : "") + v;
        }
        rows.push_back(line);
    }
    return rows;
}

enum Agrees { Both, Pandas, Readr, Neither };

}  // namespace

TEST(ImportGridReaders, FilesReadAsPandasAndReadrReadThem) {
    struct Case {
        const char* file;
        const char* locale;
        Agrees agrees;
        Reading own;  // with Neither: the import's own reading
        const char* why;  // with Neither, or where one reader goes astray
    };
    const char* kPointUnderComma =
        "a point decimal under a decimal comma is refused, never read as a grouped number; the two "
        "readers take machine-written point decimals";
    const Case cases[] = {
        {"point_decimal.csv", "en_US", Both, {}, ""},
        {"point_decimal.csv", "de_DE", Neither, {"refused", "Invalid Integer\nColumn \"x\", row 3: \"3.25\""},
         kPointUnderComma},
        {"point_decimal.csv", "fr_FR", Neither, {"refused", "Invalid Integer\nColumn \"x\", row 3: \"3.25\""},
         kPointUnderComma},
        // readr keeps 000879.17 a text (its leading zeros); the comma file reads with point
        // decimals in every locale.
        {"leading_zeros.csv", "en_US", Pandas, {}, "readr: a text"},
        {"leading_zeros.csv", "de_DE", Pandas, {}, "readr: a text"},
        {"leading_zeros.csv", "fr_FR", Pandas, {}, "readr: a text"},
        // readr drops the grouping commas of a quoted "1,234" (1234); a comma that is the
        // delimiter groups nothing here: the cells stay texts.
        {"grouped_quoted.csv", "en_US", Pandas, {}, "readr: 1234"},
        {"grouped_quoted.csv", "de_DE", Pandas, {}, "readr: 1234"},
        {"grouped_quoted.csv", "fr_FR", Pandas, {}, "readr: 1234"},
        {"mixed_numbers.csv", "en_US", Both, {}, ""},
        {"mixed_numbers.csv", "de_DE", Both, {}, ""},
        {"mixed_numbers.csv", "fr_FR", Both, {}, ""},
        // No blank Boolean in the store: the column with a missing cell stays text.
        {"boolean_missing.csv", "en_US", Neither, {"n:1,s:TRUE", "n:2,NA", "n:3,s:FALSE"},
         "a Boolean field holds no missing value: the column stays text, the cell empty"},
        {"boolean_missing.csv", "de_DE", Neither, {"n:1,s:TRUE", "n:2,NA", "n:3,s:FALSE"}, "as en_US"},
        {"boolean_whole.csv", "en_US", Both, {}, ""},
        {"boolean_whole.csv", "fr_FR", Both, {}, ""},
        {"titles_blank.csv", "en_US", Both, {}, ""},
        {"titles_blank.csv", "de_DE", Both, {}, ""},
        // Both readers take the first record for titles.
        {"names_addresses.csv", "en_US", Neither,
         {"s:Smith,s:John,s:12 Main St", "s:Doe,s:Jane,s:4 Elm St", "s:Roe,s:Ann,s:9 Oak Ave"},
         "a line of names and addresses over text is data, not titles"},
        {"names_addresses.csv", "de_DE", Neither,
         {"s:Smith,s:John,s:12 Main St", "s:Doe,s:Jane,s:4 Elm St", "s:Roe,s:Ann,s:9 Oak Ave"}, "as en_US"},
        {"one_data_line.csv", "en_US", Both, {}, ""},
        {"one_data_line.csv", "fr_FR", Both, {}, ""},
        // pandas makes the row names its index, readr runs the last two fields into one; the
        // import keeps the row names as a column under an empty title, the titles over the rest.
        {"rownames_short_header.csv", "en_US", Neither, {"n:1,n:1.5,s:x", "n:2,n:2.5,s:y"},
         "the row names are a column of their own"},
        {"rownames_short_header.csv", "de_DE", Neither, {"n:1,n:1.5,s:x", "n:2,n:2.5,s:y"}, "as en_US"},
        // Both readers take 1,5 for two titles; under en_US the line is data (numbers are no
        // titles), under a decimal comma the lines are one column of numbers.
        {"decimal_commas.csv", "en_US", Neither, {"n:1,n:5", "n:2,n:25"}, "a line of numbers is data"},
        {"decimal_commas.csv", "de_DE", Neither, {"n:1.5", "n:2.25"}, "decimal commas: one column"},
        {"decimal_commas.csv", "fr_FR", Neither, {"n:1.5", "n:2.25"}, "decimal commas: one column"},
        // Both readers cut at commas only; the import finds the semicolons.
        {"semicolons.csv", "en_US", Neither, {"n:1.5,n:2", "n:3,n:4"}, "cut at ';'"},
        {"semicolons.csv", "de_DE", Neither, {"refused", "Invalid Integer\nColumn \"a\", row 1: \"1.5\""},
         kPointUnderComma},
        // pandas refuses an empty file; readr gives a table of nothing.
        {"empty.csv", "en_US", Pandas, {}, "readr: no columns"},
        {"empty.csv", "de_DE", Pandas, {}, "readr: no columns"},
    };
    const std::map<std::string, Reading> oracle = loadOracle();
    ASSERT_FALSE(oracle.empty()) << "no oracle.tsv";
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.file) + " " + k.locale + " " + k.why);
        const test::PinnedRunSettings pin(test::localeSettings(k.locale));
        const Reading got = ours(k.file);
        const auto pandas = oracle.find(std::string(k.file) + " pandas");
        const auto readr = oracle.find(std::string(k.file) + " readr");
        ASSERT_NE(pandas, oracle.end());
        ASSERT_NE(readr, oracle.end());
        // A refusal is compared as one: the readers' words are their own.
        const auto same = [&](const Reading& theirs) {
            return theirs == got || (!theirs.empty() && theirs[0] == "refused" && !got.empty() && got[0] == "refused");
        };
        switch (k.agrees) {
        case Both:
            EXPECT_EQ(got, pandas->second);
            EXPECT_EQ(got, readr->second);
            break;
        case Pandas:
            EXPECT_TRUE(same(pandas->second)) << ::testing::PrintToString(got);
            EXPECT_FALSE(same(readr->second));
            break;
        case Readr:
            EXPECT_TRUE(same(readr->second)) << ::testing::PrintToString(got);
            EXPECT_FALSE(same(pandas->second));
            break;
        case Neither:
            EXPECT_EQ(got, k.own);
            EXPECT_FALSE(same(pandas->second));
            EXPECT_FALSE(same(readr->second));
            break;
        }
    }
}
