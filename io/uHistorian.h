// TfrmODBCHistory, "Historian Access": chooses a data source, table, the tag, value and date
// columns, the tags, an optional date range and extra condition, and previews the merged data
// (500 source rows at most). On OK the caller runs RunQuery with no limit into its own data set.
// The query and the pivot live in uHistorianQuery (Qt-free).
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "core/StatData.h"
#include "io/uBaseOdbc.h"
#include "io/uHistorianQuery.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QStatusBar;
class QTableView;
class QTimeEdit;

namespace korb {

class TDataSetModel;

class TfrmODBCHistory : public QDialog {
    Q_OBJECT
public:
    explicit TfrmODBCHistory(QWidget* parent = nullptr, const OdbcLibrary& library = LoadODBC());
    ~TfrmODBCHistory() override;

    TBasicODBC& Odbc() { return *odbc_; }
    TStatDataSet& sdsHistory() { return sdsHistory_; }
    const std::vector<std::string>& TagList() const { return FTagList; }

    // The choices of the controls as a query.
    THistorianQuery Query() const;
    // Runs the query into the data set (limit 500 for the preview, 0 for the import); errors
    // while running show "Error occurred accessing data (...)."; `message` receives "Data was
    // overwritten." when values of one tag met in one record. The import shows the processing
    // dialog; false when its Cancel stopped the run (what was written stays, as after an error).
    bool RunQuery(int limit, TStatDataSet& dataSet, std::string& message);

    void ccboxDataSourceChange();
    void cmboxTableChange();
    void cmboxTagVariableChange();
    void SelectTags();
    // Year 0, Month 1, Week 2, Day 3: the start date goes back that far from the end date.
    void QuickDate(int which);
    void PreviewData();

private:
    std::unique_ptr<TBasicODBC> odbc_;
    std::vector<std::string> FTagList;
    std::vector<std::pair<std::string, int>> columns_;
    TStatDataSet sdsHistory_;

    QComboBox* ccboxDataSource_;
    QComboBox* cmboxTable_;
    QComboBox* cmboxTagVariable_;
    QComboBox* cmboxValueVariable_;
    QComboBox* cmboxDateVariable_;
    QListWidget* lbTags_;
    QCheckBox* cboxDateFilter_;
    QDateEdit* dtStartDate_;
    QTimeEdit* dtStartTime_;
    QDateEdit* dtEndDate_;
    QTimeEdit* dtEndTime_;
    QCheckBox* cboxWhereFilter_;
    QLineEdit* edWhereFilter_;
    QSpinBox* edDateTolerence_;
    QComboBox* cmboxDateTolerenceUnit_;
    QTableView* cxdbviewPreview_;
    TDataSetModel* previewModel_;
    QStatusBar* sbarMessage_;
};

}  // namespace korb
