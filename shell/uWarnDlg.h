// The warning that a long piece of work is about to start, with a box that turns it off.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;

namespace korb {

class TfrmWarningDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWarningDlg(QWidget* parent = nullptr);
    QLabel* lblWarning;
    QCheckBox* cboxDontShow;
};

// Shows Text; the box starts checked exactly when showAgain is false. Afterwards showAgain is
// the box unchecked; the answer is true when "&Yes" closed the dialog.
bool ShowWarningDlg(const QString& text, bool& showAgain);

}  // namespace korb
