// Shared pieces of the main-window tests: a scripted prompter, an isolated registry and a small
// data file written through the document model.
#pragma once

#include <QString>

#include <memory>

#include "core/StatData.h"
#include "platform/rtl/SettingsStore.h"
#include "shell/uKorbDoc.h"

namespace korb::test {

// Two float fields A and B and `rows` records; saved as a version-100 data file.
inline void writeSampleKbf(const QString& path, int rows = 5) {
    TKorbDocument doc;
    doc.FileVersion = 100;
    TStatDataSet& ds = doc.DataSet;
    ds.Close();
    TStatDSData& st = *ds.DataStore();
    st.AddField("A", "", ftFloat, 8, 2, "");
    st.AddField("B", "", ftFloat, 8, 2, "");
    for (int r = 0; r < rows; ++r) {
        const int32_t pos = st.AppendBlankRecord(r + 1);
        st.GetColumn(0)->SetFloat(pos, 1.5 * r);
        st.GetColumn(1)->SetFloat(pos, 10.0 - r);
    }
    doc.SaveToFile(path.toStdString(), FileIdentityOf(path.toStdString()));  // written anew
}

}  // namespace korb::test
