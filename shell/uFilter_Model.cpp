#include "shell/uFilter_Model.h"

#include <algorithm>

#include "core/StatData.h"
#include "core/uParse.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uExpBuild_Model.h"
#include "shell/uVarGroups_Model.h"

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
    if (parser.Error()) {
        // The label shows the message and, on a line of its own, any advice on the mistake.
        const std::string hint = parser.ErrorHint();
        return ParserErrorMessage(parser) + (hint.empty() ? "" : "\n" + hint);
    }
    if (type != TExprType::Boolean) return std::string(kFilterNotBoolean);
    return std::nullopt;
}

TFilterChoice ChooseFilter(TStatDSData& store, const std::string& typed,
                           const std::vector<TFilterRow>& rows, const std::string& conjunction) {
    TFilterChoice choice;
    if (!typed.empty()) {
        choice.Text = typed;
        choice.Error = CheckFilterText(store, typed);
    } else if (!rows.empty() && rows[0].Complete()) {
        choice.Text = ComposeFilter(store, rows, conjunction);
        if (CheckFilterText(store, choice.Text)) choice.Error = kFilterInvalidValue;
    }
    return choice;
}

void RememberFilter(std::vector<std::string>& history, const std::string& current) {
    if (current.empty()) return;
    for (const std::string& h : history)
        if (SameText(h, current)) return;
    history.insert(history.begin(), current);
}

namespace {

// Sets the filter with the data set's controls disabled and the data set closed, then opens it
// and enables its controls again, also when the change fails. A cancelled change leaves the
// record that was current current again.
bool changeFilter(TStatDataSet& dataSet, const std::string& text, const TFilterChangeRunner& run) {
    const TBookmark current = dataSet.Active() ? dataSet.GetBookmark() : TBookmark();
    dataSet.DisableControls();
    dataSet.Close();
    const auto change = [&] { dataSet.SetFilterText(text); };
    bool done = false;
    try {
        done = run ? run(change) : (change(), true);
    } catch (...) {
        try {
            dataSet.Open();
        } catch (...) {
            // The change's own failure is the one reported.
        }
        dataSet.EnableControls();
        throw;
    }
    dataSet.Open();
    if (!done && dataSet.BookmarkValid(current)) dataSet.GotoBookmark(current);
    dataSet.EnableControls();
    return done;
}

}  // namespace

std::optional<std::string> ApplyFilter(TStatDataSet& dataSet, std::vector<std::string>& history,
                                       const std::string& text, const TFilterChangeRunner& run) {
    if (!changeFilter(dataSet, text, run)) return std::nullopt;
    if (!text.empty()) {
        history.erase(std::remove(history.begin(), history.end(), text), history.end());
        AddToFilterHistory(history, text);
    }
    if (history.size() > kFilterHistoryLimit) history.resize(kFilterHistoryLimit);
    return text.empty() ? std::string(kNoFilterApplied) : text;
}

bool RemoveFilter(TStatDataSet& dataSet, std::vector<std::string>& history,
                  const TFilterChangeRunner& run) {
    const std::string current = dataSet.GetFilterText();
    if (!changeFilter(dataSet, std::string(), run)) return false;
    AddToFilterHistory(history, current);
    return true;
}

}  // namespace korb
