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

// A result column and the values read from it, one per row (blank for NULL).
struct Source {
    const TODBCCol* col;
    std::vector<Value> values;
};

}  // namespace

std::string AppendingRecordText(int64_t row) {
    return "Appending record " + std::to_string(row) + " ...";
}

TODBCImportResult ImportODBCToDataSet(TBasicODBC& odbc, TStatDataSet& dataSet, int64_t maxRows,
                                      const TODBCImportProgress& progress, const std::stop_token& stop) {
    // The rows are read first, so that a stop leaves the data set as it was; a failing fetch
    // ends the reading and the rows before it still go in.
    std::vector<Source> sources;
    for (int i = 0; i < odbc.ColumnCount(); ++i)
        if (const TODBCCol* col = odbc.GetColumn(i); isDataSetType(col->DataSetFieldType()))
            sources.push_back({col, {}});
    int64_t rows = 0;
    std::exception_ptr failure;
    try {
        while (odbc.Active() && !odbc.Eof()) {
            const int64_t n = rows + 1;
            if (maxRows > 0 && n > maxRows) break;
            if (n % 100 == 0) {
                if (progress) progress(n);
                StopPoint(stop);
            }
            for (Source& s : sources) s.values.push_back(s.col->IsNull() ? Value() : s.col->GetValue());
            rows = n;
            odbc.Next();
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    for (Source& s : sources) s.values.resize(size_t(rows));

    TODBCImportResult result;
    TDisabledControls quiet(dataSet);
    if (dataSet.Active()) dataSet.Close();
    TStatDSData& store = *dataSet.DataStore();
    for (const Source& s : sources)
        if (!store.FindColumn(s.col->Name))
            dataSet.AddField(s.col->Name, "", s.col->DataSetFieldType(), s.col->FieldSize(), -1, "");  // a refusal drops it
    dataSet.Open();

    // The store columns the values go to, each value converted as a write of its field converts
    // it. A value the field refuses ends the rows there, with that error.
    struct Target {
        const Source* source;
        TStatCol* col;
        std::vector<uint8_t> slots;  // DataSize bytes a row
    };
    std::vector<Target> targets;
    for (const Source& s : sources)
        if (TField* field = dataSet.FindField(s.col->Name); field && !field->IsPseudo() && !field->ReadOnly())
            targets.push_back({&s, store.GetColumn(field->ColumnIndex()), {}});
    const FormatSettings& fs = store.Settings;
    int64_t kept = rows;
    for (Target& t : targets) {
        const auto width = size_t(t.col->DataSize());
        t.slots.resize(size_t(kept) * width);
        for (int64_t r = 0; r < kept; ++r) {
            uint8_t* slot = t.slots.data() + size_t(r) * width;
            const Value& v = t.source->values[size_t(r)];
            try {
                if (v.isBlank()) statdata::blankSlot(t.col->FieldType, t.col->Size, slot);
                else statdata::fieldValueToSlot(v, t.col->FieldType, t.col->Size, slot, fs, t.col->Name);
            } catch (const std::exception&) {
                // The first refusal in row order wins: earlier rows of every column stay.
                kept = r;
                failure = std::current_exception();
                break;
            }
        }
    }
    std::vector<TStatCol*> filled;
    for (const Target& t : targets) filled.push_back(t.col);
    dataSet.AppendRecords(static_cast<int32_t>(kept), filled, {}, [&](int32_t first) {
        for (const Target& t : targets) {
            const auto width = size_t(t.col->DataSize());
            for (int64_t r = 0; r < kept; ++r) t.col->CopyCellIn(first + int32_t(r), t.slots.data() + size_t(r) * width);
        }
    });
    result.rows = kept;
    dataSet.First();
    if (failure) std::rethrow_exception(failure);
    return result;
}

}  // namespace korb
