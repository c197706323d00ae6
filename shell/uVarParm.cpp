#include "shell/uVarParm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uDataDialogs.h"
#include "shell/uVarParm_Model.h"

namespace korb {

FormatSettings UserFormatSettings() { return RunFormatSettings(); }

TfrmVarParams::TfrmVarParams(QWidget* owner) : QDialog(owner) {
    setObjectName("frmVarParams");
    setWindowTitle("Variable Parameters");
    setProperty("helpContext", 560);
    auto* form = new QFormLayout(this);
    const auto edit = [&](const char* name, const char* label, int help) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setProperty("helpContext", help);
        form->addRow(label, e);
        return e;
    };
    edMean = edit("edMean", "Mean:", 10351);
    edStdDev = edit("edStdDev", "Std. Deviation:", 10352);
    edLowerSpec = edit("edLowerSpec", "Lower Spec Limit:", 10353);
    edUpperSpec = edit("edUpperSpec", "Upper Spec Limit:", 10354);
    QHBoxLayout* row = MakeOkCancelHelp(*this, btnOk, btnCancel, btnHelp);
    form->addRow(row);
}

bool TfrmVarParams::CanClose() {
    const FormatSettings fs = UserFormatSettings();
    try {
        for (QLineEdit* e : {edMean, edStdDev, edLowerSpec, edUpperSpec}) TextToValue(toCp1252(e->text()), fs);
    } catch (const std::exception&) {
        prompter().beep();
        return false;
    }
    return true;
}

void TfrmVarParams::done(int result) {
    if (result == QDialog::Accepted && !CanClose()) return;
    QDialog::done(result);
}

bool EditVarParams(QWidget* parent, double& mean, double& stdDev, double& lowerSpec,
                   double& upperSpec) {
    TfrmVarParams dlg(parent);
    const FormatSettings fs = UserFormatSettings();
    dlg.edMean->setText(fromCp1252(ValueToText(mean, fs)));
    dlg.edStdDev->setText(fromCp1252(ValueToText(stdDev, fs)));
    dlg.edUpperSpec->setText(fromCp1252(ValueToText(upperSpec, fs)));
    dlg.edLowerSpec->setText(fromCp1252(ValueToText(lowerSpec, fs)));
    if (prompter().execDialog(dlg) != QDialog::Accepted) return false;
    mean = TextToValue(toCp1252(dlg.edMean->text()), fs);
    stdDev = TextToValue(toCp1252(dlg.edStdDev->text()), fs);
    lowerSpec = TextToValue(toCp1252(dlg.edLowerSpec->text()), fs);
    upperSpec = TextToValue(toCp1252(dlg.edUpperSpec->text()), fs);
    return true;
}

}  // namespace korb
