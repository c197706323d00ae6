// The phase 2 screen's export of the T-squared values and their limits.
#include "multivariate/uT2Phse2.h"

#include <algorithm>

#include "charts/ChartPls.h"
#include "platform/kchart/StandardSeries.h"

namespace korb {

// Exports one row per point of the T-squared chart: record number, T-squared value and critical
// value. Nothing happens when either series is missing, the T-squared series is empty or there is
// no exporter.
void TfrmT2Phase2::actT2ExportValuesExecute() {
    if (!t2Series_ || !criticalSeries_ || t2Series_->count() == 0 || !DataExporter()) return;
    TStatDataSet table;
    table.SetShowRecordNumber(false);
    table.AddField("Obs", "", ftInteger, 0, 0, "");
    table.AddField("T2Value", "", ftFloat, 8, 0, "");
    table.AddField("CriticalValue", "", ftFloat, 8, 0, "");
    table.Open();
    table.DisableControls();
    // The shortest of the three lengths keeps every index inside all of them.
    const int n = std::min({t2Series_->count(), criticalSeries_->count(), int(recordNumbers_.size())});
    for (int i = 0; i < n; ++i) {
        table.Append();
        table.Field(0).SetAsInteger(recordNumbers_[size_t(i)]);
        table.Field(1).SetAsFloat(t2Series_->yValue(i));
        // A null critical value leaves that field empty in the row.
        if (!criticalSeries_->isNull(i)) table.Field(2).SetAsFloat(criticalSeries_->yValue(i));
        table.Post();
    }
    table.First();
    table.EnableControls();
    DataExporter()(this, table, {});
}

}  // namespace korb
