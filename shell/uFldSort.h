// TfrmDataSort ("Data Sorting"): the sort field ("(original order)" first) and the direction.
// OK without a selected field says "Please select a field on which to sort." and stays open.
#pragma once

#include <QDialog>

class QButtonGroup;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace korb {

class TfrmKorbForm;

inline constexpr const char* kSelectSortField = "Please select a field on which to sort.";

class TfrmDataSort : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDataSort(QWidget* owner);

    QListWidget* lbFields = nullptr;
    // rgrpOrder: item 0 "Ascending", item 1 "Descending".
    QButtonGroup* rgrpOrder = nullptr;
    QRadioButton* rbtnAscending = nullptr;
    QRadioButton* rbtnDescending = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    void done(int result) override;
};

// The data window's Sort: the dialog on the window's fields; on OK the data set is sorted by the
// chosen field and direction. Sorting does not mark the document modified.
void DataSortCommand(TfrmKorbForm& window);

}  // namespace korb
