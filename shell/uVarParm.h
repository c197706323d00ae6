// TfrmVarParams ("Variable Parameters"): the four parameters of a column as texts. OK converts
// them in the order mean, standard deviation, lower and upper specification limit; a text that
// is no number beeps and keeps the dialog open.
#pragma once

#include <QDialog>

#include "platform/rtl/FormatSettings.h"

class QLineEdit;
class QPushButton;

namespace korb {

// The settings of this run, as the user's locale gives them (RunFormatSettings).
FormatSettings UserFormatSettings();

class TfrmVarParams : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVarParams(QWidget* owner);

    QLineEdit* edMean = nullptr;
    QLineEdit* edStdDev = nullptr;
    QLineEdit* edLowerSpec = nullptr;
    QLineEdit* edUpperSpec = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    // The close query of OK: true when all four texts convert.
    bool CanClose();
    void done(int result) override;
};

// Edits four parameters in place (not-set values are 1.7e308); true on OK.
bool EditVarParams(QWidget* parent, double& mean, double& stdDev, double& lowerSpec,
                   double& upperSpec);

}  // namespace korb
