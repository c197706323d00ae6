// TfrmShowRecords ("Show Hidden Records"): lists a data set's hidden records (record number and
// every column, hidden and calculated ones included) in its own data set, and shows the chosen
// ones again. Its placement is kept under "Korbinet\Show Records".
#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "core/StatData.h"

class QLabel;
class QPushButton;

namespace korb {

class TDataGrid;
class TfrmKorbForm;

inline constexpr const char* kShowRecordsKey = "\\Software\\Brevandor Tech\\Korbinet\\Show Records";

class TfrmShowRecords : public QDialog {
    Q_OBJECT
public:
    // The dialog with its list built from `dataSet`'s hidden records.
    static std::unique_ptr<TfrmShowRecords> CreateFor(QWidget* owner, TStatDataSet& dataSet);
    ~TfrmShowRecords() override;  // writes the placement

    // Shows the records of the selected rows again, then closes with OK.
    void btnShowRecsClick();

    TStatDataSet sdsShowRecs;
    TDataGrid* cxgrdShowRecs = nullptr;
    QPushButton* btnShowRecs = nullptr;
    QPushButton* bbtnClose = nullptr;
    QLabel* lblShowRecs = nullptr;

private:
    TfrmShowRecords(QWidget* owner, TStatDataSet& dataSet);
    void buildList();

    TStatDataSet& dataSet_;
};

// Show: the dialog on the window's data set; on OK the screens hear of the change.
void ShowRecordsCommand(TfrmKorbForm& window);

}  // namespace korb
