#include "shell/uTranspose_Model.h"

#include <cstring>
#include <string_view>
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

// One output row: for each key variable and each cell, the shown row whose value it takes
// (-1: none). Values are read once at the end, so the walk copies no value.
struct TOutRow {
    std::vector<int32_t> Keys;
    std::vector<int32_t> Cells;
};

struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Folds the texts of one field to small numbers: equal texts without regard to case get the same
// number. Each distinct text is upper-cased once.
class TTextIds {
public:
    TTextIds(TStatDataSet& ds, TField& field) : field_(field), store_(ds.DataStore()) {
        const TStatCol* col = field.IsPseudo() ? nullptr : store_->GetColumn(field.ColumnIndex());
        if (col && col->FieldType == ftString && !col->IsCalculated()) direct_ = col;
    }
    // The text of shown row `row`, kept in Text() until the next call.
    void read(int32_t row) {
        if (direct_) {
            view_ = direct_->GetText(store_->IndexToPosition(row));
        } else {
            text_ = field_.DisplayTextAt(row);
            view_ = text_;
        }
    }
    std::string_view Text() const { return view_; }
    // The number of the text last read.
    int32_t id() {
        if (auto it = raw_.find(view_); it != raw_.end()) return it->second;
        const int32_t id = folded_.emplace(AnsiUpperCase(view_), int32_t(folded_.size())).first->second;
        raw_.emplace(std::string(view_), id);
        return id;
    }
    // A field that is not text is null exactly when its text is empty.
    bool nullText() const { return view_.empty() && field_.DataType() != ftString; }

private:
    TField& field_;
    TStatDSData* store_;
    const TStatCol* direct_ = nullptr;
    std::string text_;
    std::string_view view_;
    std::unordered_map<std::string, int32_t, TTextHash, std::equal_to<>> raw_;
    std::unordered_map<std::string, int32_t> folded_;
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

    std::vector<TField*> keyFields, valueFields;
    for (const std::string& k : spec.Keys) keyFields.push_back(&source.FieldByName(k));
    for (const std::string& v : spec.Values) valueFields.push_back(&source.FieldByName(v));
    TField& columnField = source.FieldByName(spec.Column);
    std::vector<TTextIds> keyTexts;
    keyTexts.reserve(K);
    for (TField* f : keyFields) keyTexts.emplace_back(source, *f);
    TTextIds columnTexts(source, columnField);
    // The column values by their upper-cased text, and for each column text number met so far
    // the column value it matches (-1: none).
    std::unordered_map<std::string, size_t> columnIndex;
    for (size_t c = 0; c < C; ++c) columnIndex.emplace(AnsiUpperCase(spec.ColumnValues[c]), c);
    std::vector<int32_t> columnOfId;

    std::vector<TOutRow> rows;
    std::unordered_map<std::string, size_t> rowOf;  // by key tuple
    std::vector<int32_t> rowOfId;                    // by the text number of a single key
    source.DisableControls();
    std::string key;
    const int32_t shown = source.RecordCount();
    for (int32_t r = 0; r < shown; ++r) {
        // The key tuple: the numbers of its texts, 4 bytes each.
        key.clear();
        for (TTextIds& t : keyTexts) {
            t.read(r);
            const int32_t id = t.id();
            key.append(reinterpret_cast<const char*>(&id), sizeof id);
        }
        size_t rowIndex = rows.size();
        if (K == 1) {
            int32_t id;
            std::memcpy(&id, key.data(), sizeof id);
            if (size_t(id) >= rowOfId.size()) rowOfId.resize(size_t(id) + 1, -1);
            if (rowOfId[size_t(id)] < 0) rowOfId[size_t(id)] = int32_t(rows.size());
            rowIndex = size_t(rowOfId[size_t(id)]);
        } else {
            rowIndex = rowOf.try_emplace(key, rows.size()).first->second;
        }
        if (rowIndex == rows.size())
            rows.push_back({std::vector<int32_t>(K, -1), std::vector<int32_t>(V * C, -1)});
        TOutRow& row = rows[rowIndex];
        columnTexts.read(r);
        const int32_t id = columnTexts.id();
        if (size_t(id) >= columnOfId.size()) {
            auto c = columnIndex.find(AnsiUpperCase(columnTexts.Text()));
            columnOfId.resize(size_t(id) + 1, -1);
            columnOfId[size_t(id)] = c == columnIndex.end() ? -1 : int32_t(c->second);
        }
        if (const int32_t c = columnOfId[size_t(id)]; c >= 0)
            for (size_t v = 0; v < V; ++v)
                if (valueFields[v]->DataType() == ftString || !valueFields[v]->ValueAt(r).isBlank())
                    row.Cells[v + size_t(c) * V] = r;
        for (size_t k = 0; k < K; ++k)
            if (!keyTexts[k].nullText()) row.Keys[k] = r;
    }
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
        for (size_t k = 0; k < K; ++k)
            if (row.Keys[k] >= 0) put(k, keyFields[k]->ValueAt(row.Keys[k]));
        for (size_t i = 0; i < V * C; ++i)
            if (row.Cells[i] >= 0) put(K + i, valueFields[i % V]->ValueAt(row.Cells[i]));
        out.Post();
    }
    out.First();
    return true;
}

}  // namespace korb
