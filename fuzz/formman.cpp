// The screen base's readers of outside text and data: any link text parses, and any data file
// that loads builds its matrices, group labels and distinct values under both missing-data rules
// without a crash or an unchecked allocation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/rtl/Errors.h"
#include "shell/uFormMan_Builders.h"
#include "shell/uKorbDoc.h"

using namespace korb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const THtmlLink link = ParseHtmlLink(text);
    if (link.Command.size() > size) __builtin_trap();

    TKorbDocument doc;
    try {
        doc.LoadFromBytes({data, size});
    } catch (const EReadError&) {
        return 0;
    }
    TStatDataSet& ds = doc.DataSet;
    ds.Close();
    ds.SetShowRecordNumber(true);
    ds.Open();
    std::string group;
    for (int32_t f = 0; f < ds.FieldCount(); ++f)
        if (ds.Field(f).DataType() == ftString) group = ds.Field(f).FieldName();
    for (int32_t rule : {kMissingSkip, kMissingMean}) {
        std::vector<std::string> vars, labels, values;
        TZelMatrix m, recNos, groups;
        BuildDataMatrixEx(ds, rule, vars, m, &recNos, {ftFloat, ftInteger, ftDateTime}, group,
                          &labels, &groups, rule == kMissingSkip);
        if (m.Rows() != recNos.Rows() || m.Rows() != groups.Rows()) __builtin_trap();
        GetDistinctValues(ds, group, values);
        (void)WatchListHtml(ds, vars);
    }
    return 0;
}
