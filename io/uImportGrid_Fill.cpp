// The fill: the grid's data rows become records of a data set, a column of cells at a time.
#include "io/uImportGrid.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "io/uImportGrid_Internal.h"
#include "io/uImportGrid_Numbers.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace korb {

namespace {

// A grid column and the store column of the field it fills.
struct Target {
    TStatCol* col;
    int gridCol;
};

// Fields are added for the grid columns the store lacks (named from row 0, or var1, var2, ...),
// the others renamed after row 0 when titles name them.
void makeFields(const TImportGrid& grid, TStatDataSet& ds, bool titles) {
    TStatDSData* store = ds.DataStore();
    int nextVar = -1;
    std::unordered_set<std::string> varNames;  // upper-cased names of the fields there before
    for (int c = 1; c < grid.ColCount(); ++c) {
        const std::string title(grid.Cells(c, 0));
        if (store->GetFieldCount() < c) {
            std::string name = title;
            if (!titles) {
                if (nextVar < 0) {
                    nextVar = store->GetFieldCount() + 1;
                    for (int i = 0; i < store->GetFieldCount(); ++i)
                        varNames.insert(UpperCase(store->GetColumn(i)->Name));
                }
                while (varNames.count("VAR" + std::to_string(nextVar))) ++nextVar;
                name = "var" + std::to_string(nextVar++);
            }
            ds.AddField(name, "", grid.ColumnFieldType(c), grid.ColumnFieldSize(c), -1, "");
        } else if (titles) {
            TStatCol* col = store->GetColumn(c - 1);
            col->Name = title;
            col->Label = title;
        }
    }
}

// Grid column c fills the data field c - 1 (after the record-number or time-stamp pseudo field,
// when shown) when the field has the column's type and takes writes.
std::vector<Target> targetsOf(const TImportGrid& grid, TStatDataSet& ds) {
    const int offset = ds.FieldCount() > 0 && ds.Field(0).IsPseudo() ? 1 : 0;
    std::vector<Target> targets;
    for (int c = 1; c < grid.ColCount(); ++c) {
        const int f = c - 1 + offset;
        if (f >= ds.FieldCount()) break;
        const TField& field = ds.Field(f);
        if (field.IsPseudo() || field.ReadOnly() || field.DataType() != grid.ColumnFieldType(c))
            continue;
        targets.push_back({ds.DataStore()->GetColumn(field.ColumnIndex()), c});
    }
    return targets;
}

// A Date cell's day number as the field stores it: its time stamp.
void setDate(TStatCol& col, int32_t pos, double days) {
    if (const auto ms = TryDateTimeToTimeStampMs(days)) col.SetFloat(pos, double(*ms));
    else col.SetBlank(pos);
}

// Writes the new cells of one column from row `firstRow` of the grid on: numbers and dates the
// validation just read as they are, other cells as readCell reads them, the rule the validation
// read them by (a cell it refuses stays blank, as a cell of another type does, and so does a
// missing mark in a number or date column); text cells as they are.
void fillColumn(const TImportGrid& grid, const Target& t, int32_t first, int32_t count,
                int firstRow) {
    TStatCol& col = *t.col;
    if (const auto numbers = grid.ParsedNumbers(t.gridCol)) {
        const double* v = numbers->data();
        for (int32_t i = 0; i < count; ++i) {
            if (std::isnan(v[i])) col.SetBlank(first + i);
            else if (col.FieldType == ftInteger) col.SetInteger(first + i, static_cast<int32_t>(v[i]));
            else if (col.FieldType == ftDateTime) setDate(col, first + i, v[i]);
            else col.SetFloat(first + i, v[i]);
        }
        return;
    }
    const importgrid::TCellReader reader = grid.cellReader(false);
    for (int32_t i = 0; i < count; ++i) {
        const std::string_view text = grid.Cells(t.gridCol, firstRow + i);
        if (col.FieldType == ftString) {
            if (text.empty()) col.SetBlank(first + i);  // an empty text (a view that may hold no bytes)
            else col.SetText(first + i, text);
            continue;
        }
        double value = 0;
        if (importgrid::readCell(col.FieldType, text, reader, value) != importgrid::TCellRead::Value) {
            col.SetBlank(first + i);
            continue;
        }
        switch (col.FieldType) {
        case ftInteger: col.SetInteger(first + i, static_cast<int32_t>(value)); break;
        case ftFloat: col.SetFloat(first + i, value); break;
        case ftDateTime: setDate(col, first + i, value); break;
        case ftBoolean: col.SetBoolean(first + i, value != 0 ? 1 : 0); break;
        default: col.SetBlank(first + i); break;
        }
    }
}

}  // namespace

void ImportGridToDataSet(TImportGrid& grid, TStatDataSet& ds, TImportNames names,
                         const std::function<void(double)>& progress) {
    const bool titles = names == TImportNames::Titles || grid.UseTitles();
    ds.DisableControls();
    struct Restore {
        TStatDataSet& ds;
        std::string filter;
        ~Restore() {
            try {
                if (!filter.empty()) ds.SetFilterText(filter);
            } catch (...) {
            }
            ds.EnableControls();
        }
    } restore{ds, ds.GetFilterText()};
    if (ds.Active()) ds.Close();
    if (!restore.filter.empty()) ds.SetFilterText("");
    makeFields(grid, ds, titles);
    ds.Open();

    const std::vector<Target> targets = targetsOf(grid, ds);
    const int firstRow = grid.HeaderRows() + 1;
    const auto count = static_cast<int32_t>(std::max(0, grid.RowCount() - firstRow));
    // The text lines are no longer needed: their memory takes the new cells.
    grid.ClearTextBuffer();
    // Float numbers are the cells as they lie in memory once an empty cell's NaN is the blank
    // marker: their buffers go to the store, whose columns without cells take them whole.
    std::vector<TStatCol*> filled;
    std::vector<TCellBuffer> given;
    std::vector<bool> handedOver;
    for (const Target& t : targets) {
        filled.push_back(t.col);
        TCellBuffer& cells = given.emplace_back();
        handedOver.push_back(t.col->FieldType == ftFloat && grid.ParsedNumbers(t.gridCol));
        if (!handedOver.back()) continue;
        cells = grid.TakeParsedNumbers(t.gridCol);
        auto* v = reinterpret_cast<double*>(cells.data());
        for (int32_t i = 0; i < count; ++i) v[i] = std::isnan(v[i]) ? kBlankFloat : v[i];
    }
    ds.AppendRecords(count, filled, given, [&](int32_t first) {
        for (size_t k = 0; k < targets.size(); ++k) {
            if (progress) progress(static_cast<double>(k) / static_cast<double>(targets.size()));
            if (handedOver[k]) continue;
            fillColumn(grid, targets[k], first, count, firstRow);
        }
    });
    if (progress) progress(0);
    grid.ClearTextBuffer();
    ds.First();
}

}  // namespace korb
