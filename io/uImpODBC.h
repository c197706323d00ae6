// TfrmODBCImport, "Import Data from ODBC Data Souce": choose a data source, then a table with
// some of its columns or a free SQL statement, preview the first 50 rows, keep the statement as
// a favourite, and confirm. After OK the dialog's TBasicODBC holds the open result with its first
// row; the caller reads it (ImportODBCToDataSet) and frees the dialog.
//
// Also here: the main window's ODBC commands (Import ODBC, a favourite opened without the dialog,
// Organize Favorites, Historian Import), installed into the main window by app/ at start-up.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "core/StatData.h"
#include "io/uBaseOdbc.h"

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace korb {

class TCheckList;
class TDataSetModel;
class TfrmMain;
class TfrmKorbForm;
class TProcessingRun;

// Registry keys of the ODBC dialogs.
inline constexpr const char* kOdbcKey = "\\Software\\Brevandor Tech\\Korbinet\\ODBC";
inline constexpr const char* kOdbcFavoritesKey =
    "\\Software\\Brevandor Tech\\Korbinet\\ODBC\\Favorites";

// A control of the ODBC dialogs, named as the form names it.
template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

// The key of favourite n (from 1) and whether it exists.
QString OdbcFavoriteKey(int n);
bool OdbcFavoriteExists(int n);

class TfrmODBCImport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmODBCImport(QWidget* parent = nullptr,
                            const OdbcLibrary& library = LoadODBC());
    ~TfrmODBCImport() override;

    TBasicODBC& Odbc() { return *odbc_; }
    TStatDataSet& sdsOdbc() { return sdsOdbc_; }
    const std::string& CurrentDataSource() const { return dataSource_; }
    const std::string& CurrentTable() const { return table_; }

    // The table statement from the current table and the checked columns.
    std::string BuildTableQuery();

    // Called with the label of a favourite just added (the main window appends it to its menu).
    std::function<void(const QString& label)> FavoriteAdded;

    // The dialog's steps, as its controls run them.
    void ListDataSources();
    void SelectDataSource(const QString& itemCaption);
    void SelectTable(const QString& table);
    void ViewTableData();    // bbtnViewData
    void ExecuteQuery();     // bbtnExecuteQuery
    void Confirm();          // btnOk
    void LoadSql();
    void SaveSql();
    void AddFavorite();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Opens a statement with at most 50 rows and previews it; an error shows errorLead + text.
    void previewStatement(const std::string& sql, const QString& errorLead);
    void preview();
    void updateActions();

    std::unique_ptr<TBasicODBC> odbc_;
    std::string dataSource_, table_;
    TStatDataSet sdsOdbc_;
    bool listed_ = false;

    QTreeWidget* lvDataSources_;
    QTabWidget* pgctrlQuery_;
    QListWidget* lbTableNames_;
    TCheckList* clbFields_;
    QPlainTextEdit* memoSQLQuery_;
    QTableView* cxgrdPreview_;
    TDataSetModel* previewModel_;
    QAction* actAddFavorite_;
};

// The main window's commands. `library` is the driver manager the dialogs use.
// Import ODBC: the dialog; on OK a new data window (preview off) filled from its result.
void ImportODBCCommand(TfrmMain& main);
// Favorites item `index` (from 0): the stored statement opened without the dialog.
void OpenFavoriteCommand(TfrmMain& main, int index);
// Organize Favorites: the organizer; on OK the favourites menu is rebuilt.
void OrganizeFavoritesCommand(TfrmMain& main);
// Historian Import: the historian dialog; on OK a new window "Imported from Historian".
void HistorianImportCommand(TfrmMain& main);
// Installs the four commands and the driver-manager check into the main window's hooks.
void InstallODBCCommands();

// Long ODBC reads show the processing dialog from their start; its Cancel requests the stop of
// the run's token, which the read asks between rows. Step lets events through (at most every
// 40 ms).
class TODBCWork {
public:
    explicit TODBCWork(QWidget* parent);
    ~TODBCWork();
    TODBCWork(const TODBCWork&) = delete;
    TODBCWork& operator=(const TODBCWork&) = delete;
    void Step();
    std::stop_token StopToken() const;

private:
    std::unique_ptr<TProcessingRun> run_;
};

// The window part of the data window's ODBC import: fills its data set from the open result
// under the busy guard, showing "Appending record n ..." every 100 rows read (the processing
// dialog's Cancel stops the reading there and the window gets no records), then rebinds the
// window and clears the status text.
void ImportODBCToWindow(TfrmKorbForm& window, TBasicODBC& odbc);

}  // namespace korb
