#include "io/uBaseOdbc_Import.h"

#include <vector>

namespace korb {

namespace {

bool isDataSetType(TFieldType t) {
    return t == ftString || t == ftInteger || t == ftBoolean || t == ftFloat || t == ftDateTime;
}

}  // namespace

std::string AppendingRecordText(int64_t row) {
    return "Appending record " + std::to_string(row) + " ...";
}

TODBCImportResult ImportODBCToDataSet(TBasicODBC& odbc, TStatDataSet& dataSet, int64_t maxRows,
                                      const TODBCImportProgress& progress) {
    TODBCImportResult result;
    TDisabledControls quiet(dataSet);
    if (dataSet.Active()) dataSet.Close();
    TStatDSData& store = *dataSet.DataStore();
    for (int i = 0; i < odbc.ColumnCount(); ++i) {
        const TODBCCol& col = *odbc.GetColumn(i);
        const TFieldType type = col.DataSetFieldType();
        if (!isDataSetType(type) || store.FindColumn(col.Name)) continue;
        dataSet.AddField(col.Name, "", type, col.FieldSize(), -1, "");  // a refusal drops it
    }
    dataSet.Open();

    // The fields the columns go to, fixed once.
    struct Target {
        const TODBCCol* col;
        TField* field;
    };
    std::vector<Target> targets;
    for (int i = 0; i < odbc.ColumnCount(); ++i) {
        const TODBCCol* col = odbc.GetColumn(i);
        if (!isDataSetType(col->DataSetFieldType())) continue;
        if (TField* field = dataSet.FindField(col->Name); field && !field->IsPseudo())
            targets.push_back({col, field});
    }

    try {
        while (odbc.Active() && !odbc.Eof()) {
            const int64_t n = result.rows + 1;
            if (maxRows > 0 && n > maxRows) break;
            if (n % 100 == 0 && progress && !progress(n)) {
                result.cancelled = true;
                break;
            }
            dataSet.Append();
            for (const Target& t : targets) {
                if (t.col->IsNull()) continue;
                if (Value v = t.col->GetValue(); !v.isBlank()) t.field->SetValue(v);
            }
            dataSet.Post();
            result.rows = n;
            odbc.Next();
        }
    } catch (...) {
        if (dataSet.State() == TDataSetState::dsInsert) dataSet.Cancel();
        dataSet.First();
        throw;
    }
    dataSet.First();
    return result;
}

}  // namespace korb
