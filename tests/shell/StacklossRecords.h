// R's stackloss data as the data entry tests read it back from a saved file: every record's four
// numbers, a blank cell as nothing.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "core/StatData.h"
#include "shell/uKorbDoc.h"

namespace korb::test {

using Record = std::vector<std::optional<double>>;  // nothing: a blank cell
using Records = std::vector<Record>;

// R's names as the import preview's "Auto-correct Titles" makes them.
inline const QStringList kStacklossFields = {"Air_Flow", "Water_Temp", "Acid_Conc_", "stack_loss"};

// Every record of a data file, read back through the document model.
inline Records readRecords(const QString& path) {
    TKorbDocument doc;
    doc.LoadFromFile(path.toStdString());
    TStatDataSet& ds = doc.DataSet;
    Records out;
    for (int r = 1; r <= ds.RecordCount(); ++r) {
        ds.SetRecNo(r);
        Record rec;
        for (const QString& f : kStacklossFields) {
            const TField& field = ds.FieldByName(f.toStdString());
            rec.push_back(field.IsNull() ? std::nullopt : std::optional<double>(field.AsFloat()));
        }
        out.push_back(rec);
    }
    return out;
}

}  // namespace korb::test
