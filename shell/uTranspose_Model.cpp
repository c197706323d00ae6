#include "shell/uTranspose_Model.h"

#include <unordered_map>
#include <unordered_set>

#include "core/StatData.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

std::string safeName(const std::string& text) {
    std::string out = text;
    for (char& ch : out) {
        const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                        (ch >= '0' && ch <= '9') || ch == '_';
        if (!ok) ch = '_';
    }
    return out;
}

// The first of name, name_1, name_2, ... that no field has yet (without regard to case).
std::string uniqueName(std::unordered_set<std::string>& taken, const std::string& name) {
    std::string candidate = name;
    for (int i = 1; taken.count(AnsiUpperCase(candidate)); ++i) candidate = name + "_" + std::to_string(i);
    taken.insert(AnsiUpperCase(candidate));
    return candidate;
}

struct TOutRow {
    std::vector<Value> Keys;
    std::vector<Value> Cells;
};

}  // namespace

std::string TransposedFieldName(const std::string& columnValue, const std::string& valueVariable,
                                bool severalValues) {
    std::string name = safeName(columnValue);
    if (severalValues) name += "_" + safeName(valueVariable);
    return name;
}

bool TransposeData(TStatDataSet& source, const TTransposeSpec& spec, TStatDataSet& out) {
    const size_t K = spec.Keys.size(), V = spec.Values.size(), C = spec.ColumnValues.size();
    if (V * C == 0) return false;

    std::unordered_map<std::string, size_t> columnIndex;
    for (size_t c = 0; c < C; ++c) columnIndex.emplace(AnsiUpperCase(spec.ColumnValues[c]), c);
    std::vector<TField*> keyFields, valueFields;
    for (const std::string& k : spec.Keys) keyFields.push_back(&source.FieldByName(k));
    for (const std::string& v : spec.Values) valueFields.push_back(&source.FieldByName(v));
    TField& columnField = source.FieldByName(spec.Column);

    std::vector<TOutRow> rows;
    std::unordered_map<std::string, size_t> rowOf;
    const TBookmark mark = source.GetBookmark();
    source.DisableControls();
    std::string key;
    for (source.First(); !source.Eof(); source.Next()) {
        // The key tuple: each text upper-cased and prefixed by its length, so no two tuples meet.
        key.clear();
        for (TField* f : keyFields) {
            const std::string text = AnsiUpperCase(f->DisplayText());
            key += std::to_string(text.size());
            key += ':';
            key += text;
        }
        auto [it, added] = rowOf.emplace(key, rows.size());
        if (added) rows.push_back({std::vector<Value>(K), std::vector<Value>(V * C)});
        TOutRow& row = rows[it->second];
        if (auto c = columnIndex.find(AnsiUpperCase(columnField.DisplayText())); c != columnIndex.end())
            for (size_t v = 0; v < V; ++v)
                if (!valueFields[v]->IsNull()) row.Cells[v + c->second * V] = valueFields[v]->AsValue();
        for (size_t k = 0; k < K; ++k)
            if (!keyFields[k]->IsNull()) row.Keys[k] = keyFields[k]->AsValue();
    }
    if (source.BookmarkValid(mark)) source.GotoBookmark(mark);
    source.EnableControls();

    std::unordered_set<std::string> taken;
    out.Close();
    for (TField* f : keyFields) {
        const TStatCol* col = source.DataStore()->GetColumn(f->ColumnIndex());
        out.AddField(uniqueName(taken, f->FieldName()), col ? col->Label : std::string(), f->DataType(),
                     col ? col->DataSize() : f->Size(), col ? col->Decimals : int16_t(-1), "");
    }
    for (size_t c = 0; c < C; ++c)
        for (size_t v = 0; v < V; ++v) {
            const TStatCol* col = source.DataStore()->GetColumn(valueFields[v]->ColumnIndex());
            out.AddField(uniqueName(taken, TransposedFieldName(spec.ColumnValues[c], spec.Values[v], V > 1)),
                         "", valueFields[v]->DataType(), col ? col->Size : valueFields[v]->Size(),
                         col ? col->Decimals : int16_t(-1), "");
        }
    out.Open();
    const int32_t firstField = out.ShowRecordNumber() ? 1 : 0;
    for (const TOutRow& row : rows) {
        out.Append();
        const auto put = [&](size_t index, const Value& v) {
            if (v.isBlank() || (v.kind() == ValueKind::String && v.asString().empty())) return;
            try {
                out.Field(firstField + int32_t(index)).SetValue(v);
            } catch (const std::exception&) {
                // a value the field cannot take is left out of that cell
            }
        };
        for (size_t k = 0; k < K; ++k) put(k, row.Keys[k]);
        for (size_t i = 0; i < V * C; ++i) put(K + i, row.Cells[i]);
        out.Post();
    }
    out.First();
    return true;
}

}  // namespace korb
