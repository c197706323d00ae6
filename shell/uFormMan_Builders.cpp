// The data-matrix builders read the column store directly, one column at a time per record, in
// the data set's current order: no navigation, so the current record and the listeners are left
// alone, and no value objects for the plain Float and Integer columns that make up nearly every
// analysis. Other columns (calculated, DateTime, String) go through the field's own read.
#include "shell/uFormMan_Builders.h"

#include <unordered_map>

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Stop.h"
#include "shell/uHtmlFormat.h"

namespace korb {

namespace {

// How one variable's cells are read.
class TCellReader {
public:
    TCellReader(TStatDataSet& ds, const std::string& name) : field_(&ds.FieldByName(name)) {
        if (!field_->IsPseudo()) {
            const TStatCol* col = ds.DataStore()->GetColumn(field_->ColumnIndex());
            if (!col->IsCalculated() && col->FieldType == ftFloat) floatCol_ = col;
            if (!col->IsCalculated() && col->FieldType == ftInteger) intCol_ = col;
        }
        settings_ = &ds.DataStore()->Settings;
    }

    // The value at a store position and index row; false when the cell is null.
    bool read(int32_t position, int32_t row, double& out) const {
        if (floatCol_) [[likely]] {
            out = floatCol_->GetFloat(position);
            return out < kReadBlankFloat;  // the field's own null rule
        }
        return readOther(position, row, out);
    }

private:
    [[gnu::noinline]] bool readOther(int32_t position, int32_t row, double& out) const {
        if (intCol_) {
            const int32_t v = intCol_->GetInteger(position);
            out = v;
            return v != kBlankInteger;
        }
        const Value v = field_->ValueAt(row);
        switch (v.kind()) {
            case ValueKind::Blank: return false;
            case ValueKind::String: out = StrToFloat(v.asString(), *settings_); return true;
            case ValueKind::Boolean:
                throw EDatabaseError("Cannot access field '" + field_->FieldName() +
                                     "' as type Float");
            default: out = v.toDouble(); return true;
        }
    }

    TField* field_;
    const TStatCol* floatCol_ = nullptr;
    const TStatCol* intCol_ = nullptr;
    const FormatSettings* settings_ = nullptr;
};

// Labels compared without regard to case, in order of first appearance.
class TLabelList {
public:
    explicit TLabelList(std::vector<std::string>& labels) : labels_(labels) {
        for (size_t i = 0; i < labels_.size(); ++i) known_.emplace(AnsiUpperCase(labels_[i]), int32_t(i));
    }
    // The label's position, appending it when it is new.
    int32_t indexOf(const std::string& text, bool append) {
        key_ = AnsiUpperCase(text);
        if (auto it = known_.find(key_); it != known_.end()) return it->second;
        if (!append) return -1;
        labels_.push_back(text);
        known_.emplace(key_, int32_t(labels_.size() - 1));
        return int32_t(labels_.size() - 1);
    }

private:
    std::vector<std::string>& labels_;
    std::unordered_map<std::string, int32_t> known_;
    std::string key_;
};

void pickVariables(const TStatDataSet& ds, std::vector<std::string>& variables,
                   TFieldTypeSet fieldTypes) {
    if (!variables.empty()) return;
    for (int32_t f = 0; f < ds.FieldCount(); ++f) {
        const TField& field = ds.Field(f);
        if (!field.IsPseudo() && fieldTypes.contains(field.DataType()))
            variables.push_back(field.FieldName());
    }
}

struct TBuildArgs {
    int32_t missingData;
    std::vector<std::string>& variables;
    TZelMatrix& data;
    TZelMatrix* recordNumbers;
    TFieldTypeSet fieldTypes;
    const std::string* groupField;  // nullptr: the plain builder
    std::vector<std::string>* groupLabels;
    TZelMatrix* groupIndex;
    bool keepMissing;
    const std::function<void()>* pump;
    const std::stop_token* stop;
};

// Records read between two looks at the stop token.
constexpr int32_t kStopEvery = 512;

TZelMatrix& cutRows(TZelMatrix& m, int32_t rows) {
    while (m.Rows() > rows) m.DeleteRow(m.Rows() - 1);
    return m;
}

// Everything is built in locals and handed over at the end: a stop leaves the caller's matrices
// and labels as they were.
void build(TStatDataSet& ds, const TBuildArgs& a) {
    const std::stop_token& stop = *a.stop;
    StopPoint(stop);
    pickVariables(ds, a.variables, a.fieldTypes);
    const int32_t nVars = int32_t(a.variables.size());
    std::vector<TCellReader> readers;
    readers.reserve(size_t(nVars));
    for (const std::string& name : a.variables) readers.emplace_back(ds, name);

    const bool grouped = a.groupField && !a.groupField->empty();
    TField* groupField = grouped ? &ds.FieldByName(*a.groupField) : nullptr;
    if (grouped && !a.groupLabels) throw Exception("A group field needs a list for its labels.");
    std::vector<std::string> labelTexts;
    std::optional<TLabelList> labels;
    if (grouped) labels.emplace(labelTexts);

    const TStatDataIndex& index = ds.DataStore()->Index();
    const std::vector<int32_t>& entries = index.Entries();
    const int32_t n = ds.Active() ? int32_t(entries.size()) : 0;
    const bool meanRule = a.missingData == kMissingMean;
    const bool skipIncomplete = !meanRule && !a.keepMissing;

    // Mean rule: each variable's mean over the records shown (0 when it has no value).
    std::vector<double> means(size_t(nVars), 0.0);
    if (meanRule) {
        std::vector<double> sums(size_t(nVars), 0.0);
        std::vector<int64_t> counts(size_t(nVars), 0);
        for (int32_t j = 0; j < nVars; ++j) {
            double v;
            for (int32_t r = 0; r < n; ++r) {
                if (r % kStopEvery == 0) StopPoint(stop);
                if (readers[size_t(j)].read(entries[size_t(r)], r, v)) {
                    sums[size_t(j)] += v;
                    ++counts[size_t(j)];
                }
            }
            if (counts[size_t(j)] > 0) means[size_t(j)] = sums[size_t(j)] / double(counts[size_t(j)]);
        }
    }

    std::vector<double> row(static_cast<size_t>(nVars));
    // Made once at the record count and cut at the end, from the last row back: each cut
    // row is at the end of the storage, so nothing moves.
    TZelMatrix data(n, nVars);
    TZelMatrix recNos(a.recordNumbers ? n : 0, 1);
    TZelMatrix groups(a.groupIndex ? n : 0, 1);
    std::vector<uint8_t> present(static_cast<size_t>(nVars));
    int32_t i = 0;
    for (int32_t r = 0; r < n; ++r) {
        if (r % kStopEvery == 0) StopPoint(stop);
        const int32_t position = entries[size_t(r)];
        bool complete = true;
        for (int32_t j = 0; j < nVars; ++j) {
            present[size_t(j)] = readers[size_t(j)].read(position, r, row[size_t(j)]);
            complete = complete && present[size_t(j)];
        }
        if (skipIncomplete && !complete) continue;
        if (a.recordNumbers) recNos.SetValue(i, 0, double(position + 1));
        if (grouped) {
            const int32_t g = labels->indexOf(groupField->DisplayTextAt(r), true);
            if (a.groupIndex) groups.SetValue(i, 0, double(g));
        }
        for (int32_t j = 0; j < nVars; ++j)
            data.SetValue(i, j, present[size_t(j)] ? row[size_t(j)]
                                : meanRule         ? means[size_t(j)]
                                                   : kMissingValue);
        if (a.pump && *a.pump && i % 500 == 0) {
            (*a.pump)();
            StopPoint(stop);  // a Cancel the pump let through
        }
        ++i;
    }

    cutRows(data, i);
    a.data = std::move(data);
    if (a.recordNumbers) *a.recordNumbers = std::move(cutRows(recNos, i));
    if (a.groupIndex) *a.groupIndex = std::move(cutRows(groups, i));
    if (a.groupLabels) *a.groupLabels = std::move(labelTexts);
}

}  // namespace

void BuildDataMatrix(TStatDataSet& ds, int32_t missingData, std::vector<std::string>& variables,
                     TZelMatrix& data, TZelMatrix* recordNumbers, TFieldTypeSet fieldTypes,
                     bool keepMissing, const std::function<void()>& pump, const std::stop_token& stop) {
    build(ds, {missingData, variables, data, recordNumbers, fieldTypes, nullptr, nullptr, nullptr,
               keepMissing, &pump, &stop});
}

void BuildDataMatrixEx(TStatDataSet& ds, int32_t missingData, std::vector<std::string>& variables,
                       TZelMatrix& data, TZelMatrix* recordNumbers, TFieldTypeSet fieldTypes,
                       const std::string& groupField, std::vector<std::string>* groupLabels,
                       TZelMatrix* groupIndex, bool keepMissing, const std::function<void()>& pump,
                       const std::stop_token& stop) {
    build(ds, {missingData, variables, data, recordNumbers, fieldTypes, &groupField, groupLabels,
               groupIndex, keepMissing, &pump, &stop});
}

void GetDistinctValues(TStatDataSet& ds, const std::string& fieldName,
                       std::vector<std::string>& values) {
    if (fieldName.empty() || !ds.Active()) return;
    TField& field = ds.FieldByName(fieldName);
    TLabelList known(values);
    const int32_t n = ds.RecordCount();
    const TStatCol* textCol = nullptr;
    if (!field.IsPseudo()) {
        const TStatCol* col = ds.DataStore()->GetColumn(field.ColumnIndex());
        if (col->FieldType == ftString && !col->IsCalculated()) textCol = col;
    }
    const std::vector<int32_t>& entries = ds.DataStore()->Index().Entries();
    for (int32_t r = 0; r < n; ++r) {
        if (textCol) {
            const std::string_view text = textCol->GetText(entries[size_t(r)]);
            if (!text.empty()) known.indexOf(std::string(text), true);
        } else {
            const std::string text = field.DisplayTextAt(r);
            if (!text.empty()) known.indexOf(text, true);
        }
    }
}

std::string WatchListHtml(TStatDataSet& ds, const std::vector<std::string>& watchList) {
    if (watchList.empty()) return {};
    std::string html = "<br><br><b>Watch List</b>";
    for (const std::string& name : watchList) {
        const TField* field = ds.FindField(name);
        html += "<br>" + HtmlEscape(name) + ": " + (field ? HtmlEscape(field->DisplayText()) : "");
    }
    return html;
}

void RemoveStaleWatchNames(std::vector<std::string>& watchList, const TStatDataSet& ds) {
    std::erase_if(watchList, [&](const std::string& name) { return !ds.FindField(name); });
}

THtmlLink ParseHtmlLink(std::string_view link) {
    THtmlLink out;
    const size_t colon = link.find(':');
    out.Command = UpperCase(link.substr(0, colon));
    if (colon == std::string_view::npos) return out;
    std::string_view rest = link.substr(colon + 1);
    // Every ',' ends a name; the text after the last one is a name unless it is empty.
    while (true) {
        const size_t comma = rest.find(',');
        if (comma == std::string_view::npos) {
            if (!rest.empty()) out.Names.push_back(Trim(rest));
            break;
        }
        out.Names.push_back(Trim(rest.substr(0, comma)));
        rest = rest.substr(comma + 1);
    }
    return out;
}

}  // namespace korb
