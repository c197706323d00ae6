#include "shell/uFilter_Model.h"

#include "core/StatData.h"
#include "core/uParse.h"
#include "shell/uExpBuild_Model.h"

namespace korb {

namespace {

std::string condition(const TStatDSData& store, const TFilterRow& row) {
    const TStatCol* col = store.FindColumn(row.Variable);
    const TFieldType type = col ? col->FieldType : ftUnknown;
    std::string value = row.Value;
    if (type == ftString) value = "\"" + value + "\"";
    else if (type == ftDateTime) value = "TextToDate(\"" + value + "\")";
    return row.Variable + row.Op + value;
}

}  // namespace

std::string ComposeFilter(const TStatDSData& store, const std::vector<TFilterRow>& rows,
                          const std::string& conjunction) {
    if (rows.empty() || !rows[0].Complete()) return {};
    std::string text = "(" + condition(store, rows[0]) + ")";
    for (size_t i = 1; i < rows.size(); ++i)
        if (!rows[i].Variable.empty()) text += " " + conjunction + " (" + condition(store, rows[i]) + ")";
    return text;
}

std::optional<std::string> CheckFilterText(TStatDSData& store, const std::string& text) {
    TExprParse parser(store.Settings);
    store.InstallHostEvents(parser, /*lookupsOnly=*/true);
    const TExprType type = parser.Parse(text);
    if (parser.Error()) return ParserErrorMessage(parser);
    if (type != TExprType::Boolean) return std::string(kFilterNotBoolean);
    return std::nullopt;
}

}  // namespace korb
