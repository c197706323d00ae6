#include "shell/uWarnDlg.h"
#include "platform/ui/Guarded.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/Prompter.h"

namespace korb {

TfrmWarningDlg::TfrmWarningDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("frmWarningDlg");
    setWindowTitle("Warning!");
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setObjectName("imgWarning");
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop);
    lblWarning = new QLabel(this);
    lblWarning->setObjectName("lblWarning");
    lblWarning->setWordWrap(true);
    lblWarning->setTextFormat(Qt::PlainText);
    top->addWidget(lblWarning, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    cboxDontShow = new QCheckBox("Don't show this warning in the future.", this);
    cboxDontShow->setObjectName("cboxDontShow");
    layout->addWidget(cboxDontShow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* yes = new QPushButton("&Yes", this);
    yes->setObjectName("btnYes");
    yes->setDefault(true);
    auto* no = new QPushButton("&No", this);
    no->setObjectName("btnNo");
    buttons->addWidget(yes);
    buttons->addWidget(no);
    layout->addLayout(buttons);
    connect(yes, &QPushButton::clicked, this, guardedSlot(this, &QDialog::accept));
    connect(no, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));
    resize(380, 150);
}

bool ShowWarningDlg(const QString& text, bool& showAgain) {
    QWidget* owner = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmMain") owner = w;
    TfrmWarningDlg dlg(owner);
    dlg.lblWarning->setText(text);
    dlg.cboxDontShow->setChecked(!showAgain);
    const int result = prompter().execDialog(dlg);
    showAgain = !dlg.cboxDontShow->isChecked();
    return result == QDialog::Accepted;
}

}  // namespace korb
