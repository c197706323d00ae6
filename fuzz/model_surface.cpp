// Calculated fields from arbitrary expressions (cycles, deep nesting, unknown names, text
// fields) turned into a model surface: ResolveParameters, ScanParameterRanges, Evaluate and a
// small grid must end without a crash, hang or sanitizer report; errors are the unit's texts.
#include <cstdint>
#include <string>
#include <vector>

#include "multivariate/uMultReg_Surface.h"
#include "platform/rtl/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Input: expressions separated by newlines; each becomes calculated field "#Fn".
    std::vector<std::string> expressions(1);
    for (size_t i = 0; i < size && expressions.size() <= 6; ++i) {
        if (data[i] == '\n') expressions.emplace_back();
        else expressions.back() += static_cast<char>(data[i]);
    }
    auto store = std::make_unique<korb::TStatDSData>();
    store->AddField("x", "", korb::ftFloat, 8, -1, "");
    store->AddField("y", "", korb::ftFloat, 8, -1, "");
    store->AddField("s", "", korb::ftString, 8, -1, "");
    for (int32_t r = 0; r < 5; ++r) {
        const int32_t pos = store->AppendBlankRecord(r + 1);
        store->GetColumn(0)->SetFloat(pos, r * 1.5);
        if (r != 2) store->GetColumn(1)->SetFloat(pos, 10.0 - r);
    }
    for (size_t k = 0; k < expressions.size(); ++k) {
        try {
            store->AddField("#F" + std::to_string(k), "", korb::ftFloat, 8, -1, "x");
            store->ChangeField(store->FindColumnIndex("#F" + std::to_string(k)), "#F" + std::to_string(k), "",
                               korb::ftFloat, 8, -1, expressions[k]);
        } catch (const korb::Exception&) {
        }
    }
    store->Index().Rebuild();
    korb::TStatDataSet ds;
    ds.SetDataStore(std::move(store));
    ds.Open();
    korb::TModelSurface surface(ds);
    for (size_t k = 0; k < expressions.size(); ++k) {
        korb::TParameterInfo t;
        t.Name = "#F" + std::to_string(k);
        t.Coefficient = 1.0 + k;
        surface.Terms.push_back(t);
    }
    surface.ResolveParameters();
    surface.ScanParameterRanges();
    try {
        (void)surface.Evaluate();
        if (surface.Parameters.size() >= 2) (void)surface.EvaluateGrid(0, 1, 3);
    } catch (const korb::Exception&) {
    }
    return 0;
}
