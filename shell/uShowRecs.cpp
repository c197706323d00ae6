#include "shell/uShowRecs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/ui/Prompter.h"
#include "shell/uDataDialogs.h"
#include "shell/uDataGrid.h"
#include "shell/uDataSetModel.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "platform/ui/Guarded.h"

namespace korb {

TfrmShowRecords::TfrmShowRecords(QWidget* owner, TStatDataSet& dataSet)
    : QDialog(owner), dataSet_(dataSet) {
    setObjectName("frmShowRecords");
    setWindowTitle("Show Hidden Records");
    auto* pnlTop = new QWidget(this);
    pnlTop->setObjectName("pnlTop");
    btnShowRecs = MakeDialogButton(pnlTop, "btnShowRecs", "Show Records");
    bbtnClose = MakeDialogButton(pnlTop, "bbtnClose", "&Close");
    lblShowRecs = new QLabel("Select the records that you want to show from the list below and then "
                             "click the [Show Records] button.", pnlTop);
    lblShowRecs->setObjectName("lblShowRecs");
    lblShowRecs->setWordWrap(true);
    auto* top = new QHBoxLayout(pnlTop);
    top->addWidget(btnShowRecs);
    top->addWidget(bbtnClose);
    top->addWidget(lblShowRecs, 1);
    cxgrdShowRecs = new TDataGrid(this);
    cxgrdShowRecs->setObjectName("cxgrdShowRecs");
    cxgrdShowRecs->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxgrdShowRecs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlTop);
    layout->addWidget(cxgrdShowRecs, 1);
    connect(btnShowRecs, &QPushButton::clicked, this, guardedSlot([this] { btnShowRecsClick(); }));
    connect(bbtnClose, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));

    resize(560, 380);
    ReadPlacement(*this, kShowRecordsKey);
}

TfrmShowRecords::~TfrmShowRecords() {
    cxgrdShowRecs->dataModel()->setDataSet(nullptr);
    WritePlacement(*this, kShowRecordsKey);
}

std::unique_ptr<TfrmShowRecords> TfrmShowRecords::CreateFor(QWidget* owner, TStatDataSet& dataSet) {
    std::unique_ptr<TfrmShowRecords> dlg(new TfrmShowRecords(owner, dataSet));
    dlg->buildList();
    return dlg;
}

void TfrmShowRecords::buildList() {
    TStatDataSet& out = sdsShowRecs;
    out.DisableControls();
    out.Close();
    out.SetShowRecordNumber(false);
    out.SetShowTimeStamp(false);
    out.SetSortAscending(true);
    out.AddField("_RecNo", "RecNo", ftInteger, 0, 0, "");
    TStatDSData* store = dataSet_.DataStore();
    const int32_t columns = store ? store->GetFieldCount() : 0;
    for (int32_t c = 0; c < columns; ++c) {
        const TStatCol* col = store->GetColumn(c);
        out.AddField(col->Name, col->Label, col->FieldType, col->Size, col->Decimals, "");
    }
    out.Open();
    const int32_t n = store ? store->GetRecordFlagCount() : 0;
    for (int32_t p = 0; p < n; ++p) {
        if (store->GetRecordVisible(p)) continue;
        out.Append();
        out.Field(0).SetAsInteger(p + 1);
        for (int32_t c = 0; c < columns; ++c) {
            const Value v = store->GetCellValue(p, c);
            if (v.isBlank() || (v.kind() == ValueKind::String && v.asString().empty())) continue;
            out.Field(c + 1).SetValue(v);
        }
        out.Post();
    }
    out.First();
    out.EnableControls();
    cxgrdShowRecs->dataModel()->setDataSet(&out);
    cxgrdShowRecs->resizeColumnsToContents();
}

void TfrmShowRecords::btnShowRecsClick() {
    const QModelIndexList rows = cxgrdShowRecs->selectionModel()->selectedRows();
    if (!rows.isEmpty()) {
        dataSet_.DisableControls();
        for (const QModelIndex& row : rows) {
            // Rows are records in entry order: the list is neither sorted nor filtered.
            const Value recNo = sdsShowRecs.DataStore()->GetCellValue(
                sdsShowRecs.DataStore()->Index().IndexToPosition(row.row()), 0);
            dataSet_.SetRecordVisible(int32_t(recNo.asInteger()), true);
        }
        dataSet_.Refresh();
        dataSet_.EnableControls();
    }
    done(QDialog::Accepted);
}

void ShowRecordsCommand(TfrmKorbForm& window) {
    std::unique_ptr<TfrmShowRecords> dlg = TfrmShowRecords::CreateFor(&window, window.sdsMain());
    if (prompter().execDialog(*dlg) != QDialog::Accepted) return;
    if (TKorbinetChildForm* screen = window.CurrentScreen()) screen->DataSetChanged();
    window.DataModified();
}

}  // namespace korb
