// What the new-user tests share: the real main window with every unit registered, a scripted
// prompter, an isolated registry, and a small data file written through the document model.
#pragma once

#include <QAbstractItemView>
#include <QFile>
#include <QListWidget>
#include <QString>
#include <QtTest>

#include <cmath>
#include <memory>

#include "core/StatData.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uKorbDoc.h"
#include "shell/uMainFrm.h"

namespace korb::test {

// Six float fields V1..V6 (no two collinear), an integer field Lot and a text field Line over
// `rows` records; saved as a version-100 data file.
inline void writeVariablesKbf(const QString& path, int rows = 24) {
    TKorbDocument doc;
    doc.FileVersion = 100;
    TStatDataSet& ds = doc.DataSet;
    ds.Close();
    TStatDSData& st = *ds.DataStore();
    for (int v = 1; v <= 6; ++v) st.AddField("V" + std::to_string(v), "", ftFloat, 8, 3, "");
    st.AddField("Lot", "", ftInteger, 4, 0, "");
    st.AddField("Line", "", ftString, 8, 0, "");
    for (int r = 0; r < rows; ++r) {
        const int32_t pos = st.AppendBlankRecord(r + 1);
        for (int v = 0; v < 6; ++v)
            st.GetColumn(v)->SetFloat(pos, 10.0 * (v + 1) + std::sin(1.7 * (r + 1) * (v + 1)) + 0.1 * r * (v % 3));
        st.GetColumn(6)->SetInteger(pos, 1 + r % 3);
        st.GetColumn(7)->SetText(pos, r % 2 ? "east" : "west");
    }
    doc.SaveToFile(path.toStdString(), FileIdentityOf(path.toStdString()));  // written anew
}

// The centre of a list's row, in its viewport.
inline QPoint rowCentre(QListWidget* list, int row) {
    list->scrollToItem(list->item(row));
    return list->visualItemRect(list->item(row)).center();
}

inline void clickRow(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, row));
}

}  // namespace korb::test
