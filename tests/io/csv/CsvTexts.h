// Texts that a comma-delimited file must carry through quotes: quotes inside, delimiters, line
// breaks of both kinds, quotes only, a quote first and last, Windows-1252 letters.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/StatData.h"

namespace korb::csvtest {

inline const std::vector<std::string> kAwkwardTexts = {
    "plain",
    "He said \"hi\"",
    "\"quoted\"",
    "a,b",
    "tab\there",
    "line one\nline two",
    "cr lf\r\nafter",
    "\"",
    "\"\"",
    "x\"",
    "\"x",
    " padded ",
    "caf\xE9 \x80",
    "",
    "last",
};

// Text (String) and Number (Float, the record's place) for every text above.
inline std::unique_ptr<TStatDataSet> awkwardTexts() {
    auto ds = std::make_unique<TStatDataSet>();
    ds->AddField("Text", "", ftString, 40, -1, "");
    ds->AddField("Number", "", ftFloat, 0, -1, "");
    ds->Open();
    double number = 0.5;
    for (const std::string& t : kAwkwardTexts) {
        ds->Append();
        ds->FieldByName("Text").SetAsString(t);
        ds->FieldByName("Number").SetAsFloat(number);
        ds->Post();
        number += 1;
    }
    ds->First();
    return ds;
}

}  // namespace korb::csvtest
