// The data set the export tests write: every field type, a calculated field, nulls, a quote, a
// Windows-1252 text with a euro sign, a 17-bit integer and a date with a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/StatData.h"

namespace korb::exporttest {

// RecNo (the record-number field), Name String(12), Count Integer, Value Float, Flag Boolean,
// When DateTime, Twice Float = Value*2.
inline std::unique_ptr<TStatDataSet> makeDataSet() {
    auto ds = std::make_unique<TStatDataSet>();
    ds->AddField("Name", "Sample name", ftString, 12, -1, "");
    ds->AddField("Count", "", ftInteger, 0, -1, "");
    ds->AddField("Value", "", ftFloat, 0, 2, "");
    ds->AddField("Flag", "", ftBoolean, 0, -1, "");
    ds->AddField("When", "", ftDateTime, 0, -1, "");
    ds->AddField("Twice", "", ftFloat, 0, -1, "Value*2");
    ds->SetShowRecordNumber(true);
    ds->Open();
    struct Row {
        const char* name;
        Value count, value;
        bool flag;
        Value when;
    };
    const std::vector<Row> rows = {
        {" alpha ", Value(int32_t(3)), Value(1.5), true, Value::date(45001)},
        {"be\"ta", Value(), Value(-0.25), false, Value::date(45002.5)},
        {"caf\xE9 \x80", Value(int32_t(70000)), Value(), true, Value()},
        {"delta", Value(int32_t(-5)), Value(1e20), false, Value::date(45004)},
        {"", Value(int32_t(32767)), Value(2.5), true, Value::date(45005)},
    };
    for (const Row& r : rows) {
        ds->Append();
        ds->FieldByName("Name").SetAsString(r.name);
        ds->FieldByName("Count").SetValue(r.count);
        ds->FieldByName("Value").SetValue(r.value);
        ds->FieldByName("Flag").SetAsBoolean(r.flag);
        ds->FieldByName("When").SetValue(r.when);
        ds->Post();
    }
    ds->First();
    return ds;
}

inline const std::vector<std::string> kAllNames = {"RecNo", "Name", "Count", "Value",
                                                   "Flag",  "When", "Twice"};

}  // namespace korb::exporttest
