#include "shell/uFileOptions.h"
#include "platform/ui/Guarded.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace korb {

TfrmFileOptions::TfrmFileOptions(bool hiddenFields, bool hiddenRecords, bool filter, bool worklog,
                                 QWidget* parent)
    : QDialog(parent) {
    setObjectName("frmFileOptions");
    setWindowTitle("Apply File Settings");
    auto box = [this](const char* name, const char* text, bool enabled, bool checked) {
        auto* c = new QCheckBox(text, this);
        c->setObjectName(name);
        c->setEnabled(enabled);
        c->setChecked(checked);
        return c;
    };
    cboxVisFields_ = box("cboxVisFields", "Maintain visibility of fields", hiddenFields, true);
    cboxVisRecords_ = box("cboxVisRecords", "Maintain visibility of records", hiddenRecords, true);
    cboxVisFilter_ = box("cboxVisFilter", "Apply the stored filter", filter, true);
    cboxVisWorklog_ = box("cboxVisWorklog", "Maintain Previous Worklog", worklog, true);
    cboxHideNextTime_ = box("cboxHideNextTime", "Hide this box in the future", true, false);
    btnOk_ = new QPushButton("&Ok", this);
    btnOk_->setObjectName("btnOk");
    btnOk_->setDefault(true);
    connect(btnOk_, &QPushButton::clicked, this, guardedSlot(this, &QDialog::accept));

    auto* layout = new QVBoxLayout(this);
    for (QCheckBox* c : {cboxVisFields_, cboxVisRecords_, cboxVisFilter_, cboxVisWorklog_})
        layout->addWidget(c);
    layout->addSpacing(8);
    layout->addWidget(cboxHideNextTime_);
    layout->addWidget(btnOk_, 0, Qt::AlignHCenter);
    // Wide enough for the window manager to show the whole title (in bold) beside its icon and
    // buttons.
    QFont title = font();
    title.setBold(true);
    setMinimumWidth(QFontMetrics(title).horizontalAdvance(windowTitle()) + 8 * fontMetrics().height());
}

TfrmFileOptions::Choice TfrmFileOptions::choice() const {
    return {cboxVisFields_->isChecked(), cboxVisRecords_->isChecked(), cboxVisFilter_->isChecked(),
            cboxVisWorklog_->isChecked(), cboxHideNextTime_->isChecked()};
}

}  // namespace korb
