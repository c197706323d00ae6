#include "shell/uFilter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/StatData.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uCancel_Index.h"
#include "shell/uDataDialogs.h"
#include "shell/uFilter_Model.h"
#include "shell/uKorbFrm.h"
#include "shell/uVarGroups_Model.h"

namespace korb {

TfrmDataFilterDlg::TfrmDataFilterDlg(QWidget* owner, TStatDataSet& dataSet)
    : QDialog(owner), dataSet_(dataSet) {
    setObjectName("frmDataFilterDlg");
    setWindowTitle("Data Filter");
    setProperty("helpContext", 500);
    auto* layout = new QVBoxLayout(this);
    auto* lblFilterLabel = new QLabel("Enter expression (records matching filter will be included):", this);
    lblFilterLabel->setObjectName("lblFilterLabel");
    edFilter = new QComboBox(this);
    edFilter->setObjectName("edFilter");
    edFilter->setEditable(true);
    lblErrMsg = new QLabel(this);
    lblErrMsg->setObjectName("lblErrMsg");
    lblErrMsg->setStyleSheet("color: red");
    auto* lblControlLabel = new QLabel("OR select a condition using the controls below:", this);
    lblControlLabel->setObjectName("lblControlLabel");
    layout->addWidget(lblFilterLabel);
    layout->addWidget(edFilter);
    layout->addWidget(lblErrMsg);
    layout->addWidget(lblControlLabel);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Variable", this), 0, 0);
    grid->addWidget(new QLabel("Operator", this), 0, 1);
    grid->addWidget(new QLabel("Value", this), 0, 2);
    QStringList fields;
    for (int32_t i = 0; i < dataSet.FieldCount(); ++i) fields << fromCp1252(dataSet.Field(i).FieldName());
    static const char* const suffix[3] = {"", "2", "3"};
    for (int r = 0; r < 3; ++r) {
        cmboxVar[r] = new QComboBox(this);
        cmboxVar[r]->setObjectName(QString("cmboxVar") + suffix[r]);
        cmboxVar[r]->addItems(fields);
        cmboxVar[r]->setCurrentIndex(-1);
        cmboxOp[r] = new QComboBox(this);
        cmboxOp[r]->setObjectName(QString("cmboxOp") + suffix[r]);
        cmboxOp[r]->addItems({">", "<", "=", ">=", "<="});
        cmboxOp[r]->setCurrentIndex(-1);
        edValue[r] = new QLineEdit(this);
        edValue[r]->setObjectName(QString("edValue") + suffix[r]);
        grid->addWidget(cmboxVar[r], r + 1, 0);
        grid->addWidget(cmboxOp[r], r + 1, 1);
        grid->addWidget(edValue[r], r + 1, 2);
        connect(cmboxVar[r], &QComboBox::currentIndexChanged, this, guardedSlot([this] { cmboxVarChange(); }));
        connect(cmboxOp[r], &QComboBox::currentIndexChanged, this, guardedSlot([this] { cmboxVarChange(); }));
        connect(edValue[r], &QLineEdit::textEdited, this, guardedSlot([this] { cmboxVarChange(); }));
    }
    cmboxConjunction = new QComboBox(this);
    cmboxConjunction->setObjectName("cmboxConjunction");
    cmboxConjunction->addItems({"AND", "OR"});
    cmboxConjunction->setCurrentIndex(0);
    grid->addWidget(cmboxConjunction, 4, 0);
    layout->addLayout(grid);

    QHBoxLayout* buttons = MakeOkCancelHelp(*this, btnOk, btnCancel, btnHelp);
    layout->addLayout(buttons);
    connect(edFilter, &QComboBox::editTextChanged, this, guardedSlot([this] { edFilterChange(); }));
    cmboxVarChange();
}

bool TfrmDataFilterDlg::rowComplete(int row) const {
    return cmboxVar[row]->currentIndex() >= 0 && cmboxOp[row]->currentIndex() >= 0 &&
           !edValue[row]->text().isEmpty();
}

void TfrmDataFilterDlg::cmboxVarChange() {
    if (!edFilter->currentText().isEmpty() && sender() != nullptr) edFilter->setEditText(QString());
    const auto enableRow = [this](int r, bool on) {
        cmboxVar[r]->setEnabled(on);
        cmboxOp[r]->setEnabled(on);
        edValue[r]->setEnabled(on);
    };
    enableRow(1, rowComplete(0));
    enableRow(2, rowComplete(1) && rowComplete(0));
}

void TfrmDataFilterDlg::edFilterChange() {
    const bool typed = !edFilter->currentText().isEmpty();
    cmboxVar[0]->setEnabled(!typed);
    cmboxOp[0]->setEnabled(!typed);
    edValue[0]->setEnabled(!typed);
}

bool TfrmDataFilterDlg::CanClose() {
    FilterText.clear();
    lblErrMsg->clear();
    TStatDSData* store = dataSet_.DataStore();
    if (!store) return true;
    std::vector<TFilterRow> rows;
    for (int r = 0; r < 3 && rowComplete(0); ++r) {
        if (r > 0 && (!cmboxVar[r]->isEnabled() || cmboxVar[r]->currentIndex() < 0)) break;
        rows.push_back({toCp1252(cmboxVar[r]->currentText()), toCp1252(cmboxOp[r]->currentText()),
                        toCp1252(edValue[r]->text())});
    }
    const TFilterChoice choice = ChooseFilter(*store, toCp1252(edFilter->currentText()), rows,
                                              toCp1252(cmboxConjunction->currentText()));
    FilterText = choice.Text;
    const std::optional<std::string>& error = choice.Error;
    if (!error) return true;
    lblErrMsg->setText(fromCp1252(*error));
    prompter().beep();
    edFilter->setFocus();
    return false;
}

void TfrmDataFilterDlg::done(int result) {
    if (result == QDialog::Accepted && !CanClose()) return;
    QDialog::done(result);
}

void DataFilterCommand(TfrmKorbForm& window) {
    TStatDataSet& ds = window.sdsMain();
    std::vector<std::string>& history = window.FilterHistory();
    const std::string before = ds.GetFilterText();
    RememberFilter(history, before);
    TfrmDataFilterDlg dlg(&window, ds);
    for (const std::string& text : history) dlg.edFilter->addItem(fromCp1252(text));
    dlg.edFilter->setEditText(fromCp1252(before));
    if (prompter().execDialog(dlg) != QDialog::Accepted) return;
    const std::string& text = dlg.FilterText;
    const std::optional<std::string> caption = ApplyFilter(ds, history, text, [&](const auto& change) {
        return RunIndexChange(window, change);
    });
    if (!caption) return;  // cancelled: the filter stays as it was
    window.SetExtendedMessage(fromCp1252(*caption));
    window.Rebind();
    if (text != before) window.DataModified();
}

}  // namespace korb
