// TfrmSpinSetupDlg: "Spin Graph Setup", the settings of one spin plot. OK writes every setting
// back (the standardised flag through a new preparation) and repaints; Cancel changes nothing.
#pragma once

#include <QDialog>

#include "charts/SpinData.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korb {

class TColorComboBox;
class TSpinGraph;

class TfrmSpinSetupDlg : public QDialog {
    Q_OBJECT
public:
    TfrmSpinSetupDlg(TSpinGraph* plot, QWidget* parent = nullptr);

    // Writes the controls into the plot (what OK does).
    void writeBack();

private:
    void load();

    TSpinGraph* plot_;
    TFontSpec titleFont_, labelFont_;
    QPlainTextEdit* memoTitle;
    QLabel* lblTitleFont;
    QPushButton* btnFont;
    QComboBox* cboxTitleLoc;
    QComboBox* cboxTitleAlign;
    TColorComboBox* ccboxBackground;
    QCheckBox* cboxStandardPoints;
    TColorComboBox* ccboxXAxis;
    QLineEdit* edXTitle;
    TColorComboBox* ccboxYAxis;
    QLineEdit* edYTitle;
    TColorComboBox* ccboxZAxis;
    QLineEdit* edZTitle;
    QCheckBox* cboxAxisVisible;
    QCheckBox* cboxLabelsVisible;
    QComboBox* cmboxLabelLocation;
    QLabel* lblLabelFont;
    QPushButton* btnLabelFont;
};

}  // namespace korb
