#include "io/uBaseOdbc_Import.h"

#include <exception>
#include <vector>

#include "core/StatData_Cells.h"
#include "platform/rtl/Stop.h"

namespace korb {

namespace {

bool isDataSetType(TFieldType t) {
    return t == ftString || t == ftInteger || t == ftBoolean || t == ftFloat || t == ftDateTime;
}

// A result column and its cells as read, already in the form its field stores (DataSize bytes a
// row), converted as a write of the field converts a value.
struct Source {
    const TODBCCol* col;
    TFieldType type;
    int32_t size;
    std::vector<uint8_t> slots;
    int32_t width() const { return type == ftString ? size + 1 : size; }
};

// The type and size of the field a column goes to: the field of its name when there is one,
// else the field it will get (none when the store would refuse it).
bool plan(const TStatDSData& store, const TODBCCol& col, TFieldType& type, int32_t& size) {
    if (const TStatCol* existing = store.FindColumn(col.Name)) {
        type = existing->FieldType;
        size = existing->Size;
        return !existing->IsCalculated();
    }
    type = col.DataSetFieldType();
    size = col.FieldSize();
    switch (type) {
        case ftString: return size > 0 && size <= kMaxStringSize;
        case ftBoolean: size = 2; return true;
        default: size = 8; return true;
    }
}

}  // namespace

std::string AppendingRecordText(int64_t row) {
    return "Appending record " + std::to_string(row) + " ...";
}

TODBCImportResult ImportODBCToDataSet(TBasicODBC& odbc, TStatDataSet& dataSet, int64_t maxRows,
                                      const TODBCImportProgress& progress, const std::stop_token& stop) {
    // The rows are read first, so that a stop leaves the data set as it was; a failing fetch or
    // a value its field refuses ends the reading, and the rows before it still go in.
    TStatDSData& store = *dataSet.DataStore();
    const FormatSettings& fs = store.Settings;
    std::vector<Source> sources;
    for (int i = 0; i < odbc.ColumnCount(); ++i) {
        const TODBCCol* col = odbc.GetColumn(i);
        if (!isDataSetType(col->DataSetFieldType())) continue;
        Source s{col, ftString, 0, {}};
        if (plan(store, *col, s.type, s.size)) sources.push_back(std::move(s));
    }
    int64_t rows = 0, replacedCells = 0;
    std::exception_ptr failure;
    try {
        while (odbc.Active() && !odbc.Eof()) {
            const int64_t n = rows + 1;
            if (maxRows > 0 && n > maxRows) break;
            if (n % 100 == 0) {
                if (progress) progress(n);
                StopPoint(stop);
            }
            for (Source& s : sources) {
                const size_t at = s.slots.size();
                s.slots.resize(at + size_t(s.width()));
                uint8_t* slot = s.slots.data() + at;
                Value v;
                size_t replaced = 0;
                if (!s.col->IsNull()) v = s.col->GetValue(replaced);
                if (replaced > 0) ++replacedCells;
                if (v.isBlank()) statdata::blankSlot(s.type, s.size, slot);
                else statdata::fieldValueToSlot(v, s.type, s.size, slot, fs, s.col->Name);
            }
            rows = n;
            odbc.Next();
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }

    TDisabledControls quiet(dataSet);
    if (dataSet.Active()) dataSet.Close();
    for (const Source& s : sources)
        if (!store.FindColumn(s.col->Name))
            dataSet.AddField(s.col->Name, "", s.type, s.size, -1, "");  // a refusal drops it
    dataSet.Open();

    // The store column each source fills: its field's, when it is the one planned.
    std::vector<const Source*> filling;
    std::vector<TStatCol*> filled;
    for (const Source& s : sources) {
        TField* field = dataSet.FindField(s.col->Name);
        if (!field || field->IsPseudo() || field->ReadOnly()) continue;
        TStatCol* col = store.GetColumn(field->ColumnIndex());
        if (col->FieldType != s.type || col->Size != s.size) continue;
        filling.push_back(&s);
        filled.push_back(col);
    }
    dataSet.AppendRecords(static_cast<int32_t>(rows), filled, {}, [&](int32_t first) {
        for (size_t k = 0; k < filled.size(); ++k) {
            const auto width = size_t(filling[k]->width());
            for (int64_t r = 0; r < rows; ++r)
                filled[k]->CopyCellIn(first + int32_t(r), filling[k]->slots.data() + size_t(r) * width);
        }
    });
    TODBCImportResult result;
    result.rows = rows;
    result.replacedCells = replacedCells;
    dataSet.First();
    if (failure) std::rethrow_exception(failure);
    return result;
}

}  // namespace korb
