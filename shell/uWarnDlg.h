// The warning that a long piece of work is about to start, with a box that turns it off.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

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

// Tests answer the dialog: the hook receives it before it runs and returns the result to use
// (QDialog::Accepted for Yes); unset, the dialog runs modally.
using TWarningDlgRunner = std::function<int(TfrmWarningDlg&)>;
void SetWarningDlgRunner(TWarningDlgRunner runner);

}  // namespace korb
