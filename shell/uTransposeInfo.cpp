#include "shell/uTransposeInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "charts/ChkList.h"
#include "core/StatData.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uDataDialogs.h"
#include "shell/uDualLst.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uTranspose_Model.h"

namespace korb {

namespace {

QStringList itemsOf(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

std::vector<std::string> namesOf(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) out.push_back(toCp1252(s));
    return out;
}

}  // namespace

TfrmTransposeInfo::TfrmTransposeInfo(TfrmKorbForm& owner) : QDialog(&owner), window_(owner) {
    setObjectName("frmTransposeInfo");
    setWindowTitle("Data Transpose Options");
    lbKeyVariables = new QListWidget(this);
    lbKeyVariables->setObjectName("lbKeyVariables");
    btnSelectKeyVar = MakeDialogButton(this, "btnSelectKeyVar", "...");
    cmboxColumnVariable = new QComboBox(this);
    cmboxColumnVariable->setObjectName("cmboxColumnVariable");
    lbValueVariables = new QListWidget(this);
    lbValueVariables->setObjectName("lbValueVariables");
    btnSelectValueVar = MakeDialogButton(this, "btnSelectValueVar", "...");
    cboxSelectValues = new QCheckBox("Select specific column values", this);
    cboxSelectValues->setObjectName("cboxSelectValues");
    cboxSelectValues->setEnabled(false);
    clbColumnValues = new TCheckList(this);
    clbColumnValues->setObjectName("clbColumnValues");
    clbColumnValues->setCheckBoxStyle(chsDraw3D);
    clbColumnValues->setEnabled(false);
    btnSelectKeyVar->setFixedWidth(28);
    btnSelectValueVar->setFixedWidth(28);
    btnOk = MakeDialogButton(this, "btnOk", "&Ok");
    btnCancel = MakeDialogButton(this, "btnCancel", "&Cancel");

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Key (Grouping) Variables:", this), 0, 0);
    grid->addWidget(lbKeyVariables, 1, 0);
    grid->addWidget(btnSelectKeyVar, 1, 1, Qt::AlignTop);
    grid->addWidget(new QLabel("Column Variable:", this), 2, 0);
    grid->addWidget(cmboxColumnVariable, 3, 0);
    grid->addWidget(new QLabel("Column Value Variables to Include:", this), 4, 0);
    grid->addWidget(lbValueVariables, 5, 0);
    grid->addWidget(btnSelectValueVar, 5, 1, Qt::AlignTop);
    grid->addWidget(cboxSelectValues, 0, 2);
    grid->addWidget(clbColumnValues, 1, 2, 5, 1);
    AddCloseButtons(*this, grid, 6, 3, btnOk, btnCancel);

    TStatDataSet& ds = owner.sdsMain();
    for (int32_t i = 1; i < ds.FieldCount(); ++i) cmboxColumnVariable->addItem(fromCp1252(ds.Field(i).FieldName()));
    cmboxColumnVariable->setCurrentIndex(-1);
    connect(cmboxColumnVariable, &QComboBox::currentIndexChanged, this, guardedSlot([this] { cmboxColumnVariableChange(); }));
    connect(btnSelectKeyVar, &QPushButton::clicked, this, guardedSlot([this] { btnSelectKeyVarClick(); }));
    connect(btnSelectValueVar, &QPushButton::clicked, this, guardedSlot([this] { btnSelectValueVarClick(); }));
    connect(cboxSelectValues, &QCheckBox::toggled, this, guardedSlot([this] { cboxSelectValuesClick(); }));
    resize(520, 420);
}

void TfrmTransposeInfo::cmboxColumnVariableChange() {
    const QString chosen = cmboxColumnVariable->currentText();
    for (QListWidgetItem* item : lbValueVariables->findItems(chosen, Qt::MatchExactly))
        delete item;
    cboxSelectValues->setEnabled(cmboxColumnVariable->currentIndex() >= 0);
    cboxSelectValues->setChecked(false);
    clbColumnValues->clear();
}

void TfrmTransposeInfo::selectInto(QListWidget* list) {
    QStringList selected = itemsOf(list), unselected;
    for (int i = 0; i < cmboxColumnVariable->count(); ++i)
        if (!selected.contains(cmboxColumnVariable->itemText(i))) unselected << cmboxColumnVariable->itemText(i);
    if (!RunDualList(this, {}, {}, {}, unselected, selected)) return;
    list->clear();
    list->addItems(selected);
}

void TfrmTransposeInfo::btnSelectKeyVarClick() { selectInto(lbKeyVariables); }

void TfrmTransposeInfo::btnSelectValueVarClick() {
    selectInto(lbValueVariables);
    if (!lbValueVariables->findItems(cmboxColumnVariable->currentText(), Qt::MatchExactly).isEmpty())
        cmboxColumnVariable->setCurrentIndex(-1);
}

void TfrmTransposeInfo::cboxSelectValuesClick() {
    if (!cboxSelectValues->isChecked()) {
        clbColumnValues->setEnabled(false);
        return;
    }
    const BusyGuard busy;
    clbColumnValues->setEnabled(true);
    clbColumnValues->clear();
    try {
        std::vector<std::string> values;
        window_.GetDistinctValues(toCp1252(cmboxColumnVariable->currentText()), values);
        for (const std::string& v : values) clbColumnValues->addItem(fromCp1252(v));
    } catch (const std::exception&) {
        // the list stays as far as it got
    }
}

std::string TfrmTransposeInfo::CheckChoice() const {
    if (cmboxColumnVariable->currentIndex() < 0) return "You must select a variable for Columns Titles.";
    if (lbKeyVariables->count() == 0) return "You must select at least 1 Key (grouping) variable.";
    if (lbValueVariables->count() == 0) return "You must select at least 1 Column Value variable.";
    if (cboxSelectValues->isChecked() && clbColumnValues->checkedCount() == 0)
        return "You must select at least 1 column value.";
    return {};
}

void TfrmTransposeInfo::done(int result) {
    if (result == QDialog::Accepted) {
        const std::string message = CheckChoice();
        if (!message.empty()) {
            prompter().message(MsgKind::Error, fromCp1252(message), MsgButtons::Ok, {});
            return;
        }
    }
    QDialog::done(result);
}

void TransposeDataCommand(TfrmKorbForm& window) {
    TfrmTransposeInfo dlg(window);
    if (prompter().execDialog(dlg) != QDialog::Accepted) return;
    TTransposeSpec spec;
    spec.Keys = namesOf(itemsOf(dlg.lbKeyVariables));
    spec.Values = namesOf(itemsOf(dlg.lbValueVariables));
    spec.Column = toCp1252(dlg.cmboxColumnVariable->currentText());
    if (dlg.cboxSelectValues->isChecked()) {
        for (int i = 0; i < dlg.clbColumnValues->count(); ++i)
            if (dlg.clbColumnValues->isChecked(i)) spec.ColumnValues.push_back(toCp1252(dlg.clbColumnValues->item(i)->text()));
    } else {
        window.GetDistinctValues(spec.Column, spec.ColumnValues);
    }
    TStatDataSet transposed;
    bool built = false;
    {
        const BusyGuard busy;
        built = TransposeData(window.sdsMain(), spec, transposed);
    }
    if (!built) {
        prompter().message(MsgKind::Error, kTransposeNoColumns, MsgButtons::Ok, {});
        return;
    }
    if (auto* main = dynamic_cast<TfrmMain*>(&window.Frame()))
        if (TfrmKorbForm* opened = main->OpenDataSet(transposed)) opened->SetModified(true);
}

}  // namespace korb
