#include "shell/uFldSort.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uDataDialogs.h"
#include "shell/uKorbFrm.h"

namespace korb {

TfrmDataSort::TfrmDataSort(QWidget* owner) : QDialog(owner) {
    setObjectName("frmDataSort");
    setWindowTitle("Data Sorting");
    setProperty("helpContext", 570);
    auto* lblIndexField = new QLabel("Select Index field:", this);
    lblIndexField->setObjectName("lblIndexField");
    lbFields = new QListWidget(this);
    lbFields->setObjectName("lbFields");
    lbFields->setProperty("helpContext", 10200);
    auto* box = new QGroupBox("Sort Order:", this);
    box->setObjectName("rgrpOrder");
    box->setProperty("helpContext", 10201);
    rbtnAscending = new QRadioButton("Ascending", box);
    rbtnDescending = new QRadioButton("Descending", box);
    rgrpOrder = new QButtonGroup(this);
    rgrpOrder->addButton(rbtnAscending, 0);
    rgrpOrder->addButton(rbtnDescending, 1);
    rbtnAscending->setChecked(true);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(rbtnAscending);
    boxLayout->addWidget(rbtnDescending);
    boxLayout->addStretch();


    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(lblIndexField);
    left->addWidget(lbFields);
    top->addLayout(left, 2);
    top->addWidget(box, 1);
    QHBoxLayout* buttons = MakeOkCancelHelp(*this, btnOk, btnCancel, btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    resize(380, 280);
}

void TfrmDataSort::done(int result) {
    if (result == QDialog::Accepted && lbFields->selectedItems().isEmpty()) {
        prompter().message(MsgKind::Error, kSelectSortField, MsgButtons::Ok, {});
        return;
    }
    QDialog::done(result);
}

void DataSortCommand(TfrmKorbForm& window) {
    TStatDataSet& ds = window.sdsMain();
    TfrmDataSort dlg(&window);
    dlg.lbFields->addItem("(original order)");
    int current = 0;
    for (int32_t i = 1; i < ds.FieldCount(); ++i) {
        const std::string& name = ds.Field(i).FieldName();
        dlg.lbFields->addItem(fromCp1252(name));
        if (!ds.IndexFieldNames().empty() && SameText(name, ds.IndexFieldNames())) current = i;
    }
    dlg.lbFields->setCurrentRow(current);
    (ds.SortAscending() ? dlg.rbtnAscending : dlg.rbtnDescending)->setChecked(true);
    std::string field = ds.IndexFieldNames();
    bool ascending = ds.SortAscending();
    if (prompter().execDialog(dlg) == QDialog::Accepted) {
        const int row = dlg.lbFields->currentRow();
        field = row <= 0 ? std::string() : toCp1252(dlg.lbFields->item(row)->text());
        ascending = dlg.rgrpOrder->checkedId() == 0;
    }
    // Also after Cancel the screen and the preview are brought up to date.
    window.SortByField(field, ascending);
}

}  // namespace korb
