// TfrmFileOptions, "Apply File Settings": after a data file loads, asks which of the settings
// stored in it to keep (field visibility, record visibility, the filter, the worklog). Only the
// boxes for settings the file holds are enabled; all start checked.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace korb {

class TfrmFileOptions : public QDialog {
    Q_OBJECT

public:
    struct Choice {
        bool keepFields = true, keepRecords = true, keepFilter = true, keepWorklog = true;
        bool hideNextTime = false;
    };

    // The boxes are enabled for the settings present.
    TfrmFileOptions(bool hiddenFields, bool hiddenRecords, bool filter, bool worklog,
                    QWidget* parent = nullptr);

    QCheckBox* cboxVisFields() const { return cboxVisFields_; }
    QCheckBox* cboxVisRecords() const { return cboxVisRecords_; }
    QCheckBox* cboxVisFilter() const { return cboxVisFilter_; }
    QCheckBox* cboxVisWorklog() const { return cboxVisWorklog_; }
    QCheckBox* cboxHideNextTime() const { return cboxHideNextTime_; }

    // What the boxes say now, however the dialog was closed.
    Choice choice() const;

private:
    QCheckBox* cboxVisFields_;
    QCheckBox* cboxVisRecords_;
    QCheckBox* cboxVisFilter_;
    QCheckBox* cboxVisWorklog_;
    QCheckBox* cboxHideNextTime_;
    QPushButton* btnOk_;
};

}  // namespace korb
