/*
 * A data-source dialog and the main window's ODBC commands built on it, all sharing one TBasicODBC
 * per dialog. Picking a source closes the connection and lists its tables; picking a table lists
 * its fields, all checked. Preview and Confirm each close, set the statement, clear the parameters
 * and open: Preview with a cap of 50 rows copied into sdsOdbc_, Confirm with MaxRows 0 before
 * accept(). The commands then read the still-open result into a new data window, or open a stored
 * favourite on the dialog's connection without showing it. Favourites live in the registry as
 * numbered subkeys Fav1, Fav2, and so on.
 */
#include "io/uImpODBC.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextStream>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "charts/ChkList.h"
#include "io/uBaseOdbc_Import.h"
#include "io/uHistorian.h"
#include "io/uODBCFavs.h"
#include "io/uImpODBCQuery.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/PageKeys.h"
#include "platform/ui/ScreenFit.h"
#include "platform/rtl/Win1252.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Registry.h"
#include <QTableView>
#include "shell/uCancel.h"
#include "shell/uDataSetModel.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"

namespace korb {

namespace {
constexpr const char* kAccessError = "Error accessing data: ";
}  // namespace

// For n = 3 this gives kOdbcFavoritesKey + "\Fav3"; numbering starts at 1, so menu index 0 in
// OpenFavoriteCommand maps to Fav1.
QString OdbcFavoriteKey(int n) { return QString("%1\\Fav%2").arg(kOdbcFavoritesKey).arg(n); }

// Looks for the exact subkey name "FavN" among the subkeys of the favourites key, so a gap such as
// a missing Fav2 counts as free.
bool OdbcFavoriteExists(int n) {
    return RegistryKey(kOdbcFavoritesKey).subKeyNames().contains(QString("Fav%1").arg(n));
}

// Builds the controls in code, connects each handler through guardedSlot, then restores the stored
// placement.
TfrmODBCImport::TfrmODBCImport(QWidget* parent, const OdbcLibrary& library)
    : QDialog(parent), odbc_(std::make_unique<TBasicODBC>(library)) {
    setObjectName("frmODBCImport");
    setWindowTitle("Import Data from ODBC Data Souce");
    resize(760, 620);

    lvDataSources_ = new QTreeWidget(this);
    lvDataSources_->setObjectName("lvDataSources");
    lvDataSources_->setHeaderLabels({"Data Source", "Driver Name"});
    lvDataSources_->setRootIsDecorated(false);
    lvDataSources_->setColumnWidth(0, 220);

    pgctrlQuery_ = new QTabWidget(this);
    pgctrlQuery_->setObjectName("pgctrlQuery");
    auto* tabTable = new QWidget;
    tabTable->setObjectName("tabTableView");
    lbTableNames_ = new QListWidget(tabTable);
    lbTableNames_->setObjectName("lbTableNames");
    clbFields_ = new TCheckList(tabTable);
    clbFields_->setObjectName("clbFields");
    auto* selectAll = named(new QPushButton("Select All", tabTable), "bbtnFieldSelectAll");
    auto* unselectAll = named(new QPushButton("Unselect All", tabTable), "bbtnFieldUnSelectAll");
    auto* viewData = named(new QPushButton("Preview", tabTable), "bbtnViewData");
    auto* tableLayout = new QGridLayout(tabTable);
    tableLayout->addWidget(new QLabel("Tables:"), 0, 0);
    tableLayout->addWidget(new QLabel("Fields:"), 0, 1);
    tableLayout->addWidget(lbTableNames_, 1, 0, 4, 1);
    tableLayout->addWidget(clbFields_, 1, 1, 4, 1);
    tableLayout->addWidget(selectAll, 1, 2);
    tableLayout->addWidget(unselectAll, 2, 2);
    tableLayout->addWidget(viewData, 4, 2);
    pgctrlQuery_->addTab(tabTable, "Table View");

    auto* tabSql = new QWidget;
    tabSql->setObjectName("tabGeneralSQL");
    memoSQLQuery_ = new QPlainTextEdit(tabSql);
    memoSQLQuery_->setObjectName("memoSQLQuery");
    memoSQLQuery_->setTabChangesFocus(true);  // a query needs no tab characters; Tab goes on to Preview
    auto* execute = named(new QPushButton("Preview", tabSql), "bbtnExecuteQuery");
    auto* load = named(new QPushButton("&Load", tabSql), "btnLoadSQL");
    auto* save = named(new QPushButton("&Save", tabSql), "btnSaveSQL");
    auto* sqlLayout = new QGridLayout(tabSql);
    sqlLayout->addWidget(memoSQLQuery_, 0, 0, 4, 1);
    sqlLayout->addWidget(execute, 0, 1);
    sqlLayout->addWidget(load, 2, 1);
    sqlLayout->addWidget(save, 3, 1);
    pgctrlQuery_->addTab(tabSql, "General SQL Query");
    InstallPageKeys(*pgctrlQuery_);

    auto* previewLabel = new QLabel("Preview of Query Results (first 50 records):", this);
    cxgrdPreview_ = new QTableView(this);
    cxgrdPreview_->setObjectName("cxgrdPreview");
    cxgrdPreview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxgrdPreview_->setTabKeyNavigation(false);
    previewModel_ = new TDataSetModel(this);
    cxgrdPreview_->setModel(previewModel_);
    // sdsOdbc_ is a member, but previewModel_ is a child widget that is destroyed after the
    // members; the destructor therefore unbinds it first.
    previewModel_->setDataSet(&sdsOdbc_);

    actAddFavorite_ = new QAction("Add Favorite", this);
    actAddFavorite_->setObjectName("actAddFavorite");
    actAddFavorite_->setToolTip("Add query of last preview to favorite list");
    auto* addFavorite = named(new QPushButton("Add Favorite", this), "btnAddFavorite");
    addFavorite->setToolTip(actAddFavorite_->toolTip());
    auto* ok = named(new QPushButton("&Ok", this), "btnOk");
    auto* cancel = named(new QPushButton("&Cancel", this), "btnCancel");
    ok->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addFavorite);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvDataSources_, 2);
    layout->addWidget(pgctrlQuery_, 3);
    layout->addWidget(previewLabel);
    layout->addWidget(cxgrdPreview_, 4);
    layout->addLayout(buttons);

    connect(lvDataSources_, &QTreeWidget::itemClicked, this,
            guardedSlot([this](QTreeWidgetItem* item) { SelectDataSource(item->text(0)); }));
    connect(lbTableNames_, &QListWidget::itemClicked, this,
            guardedSlot([this](QListWidgetItem* item) { SelectTable(item->text()); }));
    connect(selectAll, &QPushButton::clicked, this, guardedSlot([this] {
        clbFields_->SetAllChecked(true);
    }));
    connect(unselectAll, &QPushButton::clicked, this, guardedSlot([this] {
        clbFields_->SetAllChecked(false);
    }));
    connect(viewData, &QPushButton::clicked, this, guardedSlot(this, &TfrmODBCImport::ViewTableData));
    connect(execute, &QPushButton::clicked, this, guardedSlot(this, &TfrmODBCImport::ExecuteQuery));
    connect(load, &QPushButton::clicked, this, guardedSlot(this, &TfrmODBCImport::LoadSql));
    connect(save, &QPushButton::clicked, this, guardedSlot(this, &TfrmODBCImport::SaveSql));
    connect(actAddFavorite_, &QAction::triggered, this, guardedSlot(this, &TfrmODBCImport::AddFavorite));
    // The button only triggers the action, so both run AddFavorite, and the next connection
    // mirrors the action's enabled state onto the button.
    connect(addFavorite, &QPushButton::clicked, actAddFavorite_, &QAction::trigger);
    connect(actAddFavorite_, &QAction::changed, addFavorite,
            guardedSlot([this, addFavorite] { addFavorite->setEnabled(actAddFavorite_->isEnabled()); }));
    connect(ok, &QPushButton::clicked, this, guardedSlot(this, &TfrmODBCImport::Confirm));
    connect(cancel, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));

    // Placement under "ODBC": the size only when not maximized.
    RegistryKey key(kOdbcKey);
    // A stored maximized state wins; otherwise the geometry is applied only when a Width was
    // saved, and each missing key falls back to the current value.
    if (key.readBool("Maximized", false)) {
        setWindowState(Qt::WindowMaximized);
    } else if (key.valueExists("Width")) {
        setGeometry(key.readInteger("LocationX", x()), key.readInteger("LocationY", y()),
                    key.readInteger("Width", width()), key.readInteger("Height", height()));
        MarkStoredPlacement(*this);
    }
    // Sets Add Favorite's enabled state from the connection before the dialog is first shown.
    updateActions();
}

// Writes back the placement that the constructor reads under the same kOdbcKey value names.
TfrmODBCImport::~TfrmODBCImport() {
    RegistryKey key(kOdbcKey);
    key.writeBool("Maximized", isMaximized());
    key.writeInteger("LocationX", x());
    key.writeInteger("LocationY", y());
    key.writeInteger("Width", width());
    key.writeInteger("Height", height());
    // Without this, the model would keep a pointer to sdsOdbc_ after that member is destroyed.
    previewModel_->setDataSet(nullptr);
}

// Add Favorite stores odbc_->SQL(), so it is enabled only while a result is open. Every path that
// opens or closes the connection calls this afterwards.
void TfrmODBCImport::updateActions() { actAddFavorite_->setEnabled(odbc_->Active()); }

// Data sources are listed on the first show, not in the constructor. listed_ is set even when
// listing fails, so a later show does not retry.
void TfrmODBCImport::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!listed_) guarded([this] { ListDataSources(); });
    listed_ = true;
}

void TfrmODBCImport::ListDataSources() {
    lvDataSources_->clear();
    std::vector<std::string> names, drivers;
    odbc_->GetDataSources(TDataSourceKind::All, names, &drivers);
    // drivers is read at the same index as names, so GetDataSources must fill both lists in step.
    for (size_t i = 0; i < names.size(); ++i)
        new QTreeWidgetItem(lvDataSources_, {fromCp1252(names[i]), fromCp1252(drivers[i])});
    // Clearing dataSource_ and table_ lets the next click on any source reload it, because
    // SelectDataSource and SelectTable return early on an unchanged name.
    lbTableNames_->clear();
    dataSource_.clear();
    table_.clear();
}

void TfrmODBCImport::SelectDataSource(const QString& itemCaption) {
    // Takes the text before the first tab: "Src\tDriver" gives "Src", and a caption with no tab is
    // used whole.
    const std::string name = toCp1252(itemCaption.section('\t', 0, 0));
    // Clicking the current source again keeps its tables and fields as they are.
    if (name == dataSource_) return;
    dataSource_ = name;
    table_.clear();
    // Any open preview from the old source is closed before switching, and updateActions at the
    // end then disables Add Favorite.
    odbc_->Close();
    odbc_->SetDataSource(name);
    lbTableNames_->clear();
    clbFields_->clear();
    BusyGuard busy;
    std::vector<std::string> tables;
    try {
        odbc_->GetTableNames(tables);
    } catch (const std::exception&) {
        // a source that cannot list its tables leaves the list empty
    }
    for (const auto& t : tables) lbTableNames_->addItem(fromCp1252(t));
    updateActions();
}

// Clicking the current table again keeps the user's field checks; a new table closes the result
// and reloads the fields.
void TfrmODBCImport::SelectTable(const QString& table) {
    const std::string name = toCp1252(table);
    if (name == table_) return;
    odbc_->Close();
    table_ = name;
    clbFields_->clear();
    BusyGuard busy;
    // On failure, the busy cursor is released before the message shows, and the returned text is
    // the message shown.
    guarded(
        [&] {
            std::vector<std::pair<std::string, int>> fields;
            odbc_->GetFieldNames(name, fields);
            for (const auto& f : fields) clbFields_->addItem(fromCp1252(f.first));
            // All fields start checked, so BuildTableQuery produces "Select * from" until one is
            // unchecked.
            clbFields_->SetAllChecked(true);
            // NoUpdate moves the current row to the first field without changing the selection.
            if (clbFields_->count()) clbFields_->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        },
        [&busy](const std::exception&) {
            busy.release();
            return QStringLiteral("ODBC Error occured.");
        });
    updateActions();
}

// With fields A, B and C where B is unchecked, this gives "Select " + quote(A) + ", " + quote(C) +
// " from " + quote(table). When every field is checked, including an empty list with zero fields,
// it gives "Select * from " + quote(table). Callers check for a table and a checked field first.
std::string TfrmODBCImport::BuildTableQuery() {
    std::vector<std::string> checked;
    for (int i = 0; i < clbFields_->count(); ++i)
        if (clbFields_->isChecked(i)) checked.push_back(toCp1252(clbFields_->item(i)->text()));
    std::string sql;
    if (int(checked.size()) == clbFields_->count()) {
        sql = "Select * from ";
    } else {
        sql = "Select ";
        for (size_t i = 0; i < checked.size(); ++i)
            sql += (i ? ", " : "") + odbc_->QuoteIdentifier(checked[i]);
        sql += " from ";
    }
    return sql + odbc_->QuoteIdentifier(table_);
}

// Empties sdsOdbc_ of its last result and fields, then copies at most 50 rows from the open result
// and rebinds the grid so its columns follow the new fields.
void TfrmODBCImport::preview() {
    BusyGuard busy;
    {
        TDisabledControls quiet(sdsOdbc_);
        sdsOdbc_.Close();
        sdsOdbc_.SetIndexFieldNames("");
        // Deletes the last field each time; if a delete fails the count would not drop, so the
        // break ends the loop.
        while (sdsOdbc_.DataStore()->GetFieldCount() > 0)
            if (!sdsOdbc_.DeleteField(sdsOdbc_.DataStore()->GetFieldCount() - 1)) break;
    }
    ImportODBCToDataSet(*odbc_, sdsOdbc_, 50);
    previewModel_->setDataSet(&sdsOdbc_);
    cxgrdPreview_->resizeColumnsToContents();
}

void TfrmODBCImport::ViewTableData() {
    if (table_.empty()) {
        prompter().showError("Select a table to query.");
        return;
    }
    if (clbFields_->checkedCount() == 0) {
        prompter().showError("No fields are selected. Select at least 1 field to query.");
        return;
    }
    odbc_->Close();
    previewStatement(BuildTableQuery(), "Error occurred: ");
}

void TfrmODBCImport::ExecuteQuery() {
    const std::string text = toCp1252(memoSQLQuery_->toPlainText());
    // A text of only blanks counts as empty.
    if (Trim(text).empty()) {
        prompter().showError("Please enter a SQL Query to execute.");
        return;
    }
    previewStatement(text, "Error occurred during query: ");
}

// The single path of both Preview buttons. MaxRows 50 limits what is fetched, and preview() copies
// at most 50 rows.
void TfrmODBCImport::previewStatement(const std::string& sql, const QString& errorLead) {
    guarded(
        [&] {
            odbc_->Close();
            odbc_->SetSQL(sql);
            odbc_->SetParams({});
            odbc_->MaxRows = 50;
            odbc_->Open();
            preview();
        },
        messageBetween(errorLead));
    updateActions();
}

// Closes any preview first, so the caller never inherits the 50-row preview result. Tab index 1 is
// the General SQL page; any other page uses the table query.
void TfrmODBCImport::Confirm() {
    odbc_->Close();
    updateActions();
    if (dataSource_.empty()) {
        prompter().showError("First select a data source.");
        lvDataSources_->setFocus();
        return;
    }
    std::string sql;
    if (pgctrlQuery_->currentIndex() == 1) {
        sql = toCp1252(memoSQLQuery_->toPlainText());
        if (Trim(sql).empty()) {
            prompter().showError("You must enter an SQL query.");
            memoSQLQuery_->setFocus();
            return;
        }
    } else {
        // Without a table or a checked field, OK does nothing and shows no message.
        if (table_.empty() || clbFields_->checkedCount() == 0) return;
        sql = BuildTableQuery();
    }
    guarded(
        [&] {
            odbc_->SetSQL(sql);
            odbc_->SetParams({});
            // Replaces the preview's cap of 50. accept() is reached only when Open did not throw,
            // so on OK the result is open for the caller.
            odbc_->MaxRows = 0;
            BusyGuard busy;
            odbc_->Open();
            accept();
        },
        messageBetween(kAccessError));
    updateActions();
}

void TfrmODBCImport::LoadSql() {
    FileDialogRequest r;
    r.title = "Open SQL Query";
    // Each filter entry is a label and a pattern separated by "|".
    r.filter = "SQL Queries (*.qry)|*.qry|All files (*.*)|*.*";
    r.defaultExt = "qry";
    const FileDialogResult chosen = prompter().openFile(r);
    if (!chosen.accepted) return;
    guarded([&] { memoSQLQuery_->setPlainText(fromCp1252(ReadQueryFile(toCp1252(chosen.fileName)))); },
            messageBetween("Unable to load file (Error=", ")"));
}

void TfrmODBCImport::SaveSql() {
    FileDialogRequest r;
    r.title = "Save SQL Query";
    r.filter = "Query files (*.qry)|*.qry|All files (*.*)|*.*";
    r.defaultExt = "qry";
    const FileDialogResult chosen = prompter().saveFile(r);
    if (!chosen.accepted) return;
    guarded([&] { WriteQueryFile(toCp1252(chosen.fileName), toCp1252(memoSQLQuery_->toPlainText())); },
            messageBetween("Unable to save file (Error=", ")"));
}

// Only the statement of an open result can be stored. A cancelled or blank label stores nothing.
void TfrmODBCImport::AddFavorite() {
    if (!odbc_->Active()) return;
    QString label;
    if (!prompter().inputQuery("Label for Favorite", "Label:", label)) return;
    if (label.trimmed().isEmpty()) return;
    int n = 1;
    while (OdbcFavoriteExists(n)) ++n;
    RegistryKey key(OdbcFavoriteKey(n));
    key.writeString("Label", label);
    key.writeString("Data Source", fromCp1252(dataSource_));
    key.writeString("Sql", fromCp1252(odbc_->SQL()));
    // Flushed before FavoriteAdded, whose handler in ImportODBCCommand reloads the favourites menu
    // from the registry.
    key.sync();
    if (FavoriteAdded) FavoriteAdded(label);
}

// ---------------------------------------------------------------------------------------------
// The main window's commands.

TODBCWork::TODBCWork(QWidget* parent) : run_(std::make_unique<TProcessingRun>(parent)) { run_->ShowNow(); }

TODBCWork::~TODBCWork() = default;

void TODBCWork::Step() { run_->Step(0); }

std::stop_token TODBCWork::StopToken() const { return run_->StopToken(); }

// The inner scope ends the busy guard and the processing dialog before the information message is
// shown.
void ImportODBCToWindow(TfrmKorbForm& window, TBasicODBC& odbc) {
    TODBCImportResult result;
    {
    BusyGuard busy;
    TODBCWork work(&window);
    try {
        // result is assigned only when the import returns, so after a stop it keeps its initial
        // value.
        result = ImportODBCToDataSet(
            odbc, window.sdsMain(), 0,
            [&](int64_t row) {
                window.SetStatusText(QString::fromStdString(AppendingRecordText(row)));
                work.Step();
            },
            work.StopToken());
    } catch (const WorkStopped&) {
        // Cancelled: the window gets no records.
    } catch (...) {
        window.Rebind();
        window.SetStatusText("");
        throw;
    }
    window.Rebind();
    window.SetStatusText("");
    }
    if (result.replacedCells > 0) prompter().showInformation(fromCp1252(ReplacedCellsText(result.replacedCells)));
}

namespace {

// A new data window (preview off) filled from the open result.
void newWindowFromResult(TfrmMain& main, TBasicODBC& odbc) {
    // The window is kept even when the import fails: the error shows as "Error accessing data:
    // <text>", and the window is still marked modified.
    main.IncrementNewWindowCount();
    auto* window = new TfrmKorbForm(main);
    window->SetDataPreview(false);
    guarded([&] { ImportODBCToWindow(*window, odbc); }, messageBetween(kAccessError));
    window->DataModified();
    main.updateActions();
}

}  // namespace

void ImportODBCCommand(TfrmMain& main) {
    TfrmODBCImport dialog(&main);
    dialog.FavoriteAdded = [&main](const QString&) { main.LoadODBCFavorites(); };
    // A new window is made only when the dialog was accepted and its connection still has an open
    // result.
    if (prompter().execDialog(dialog) != QDialog::Accepted || !dialog.Odbc().Active()) return;
    newWindowFromResult(main, dialog.Odbc());
}

// Uses the dialog only for its TBasicODBC; it is never shown. A missing favourite key returns
// silently.
void OpenFavoriteCommand(TfrmMain& main, int index) {
    if (!OdbcFavoriteExists(index + 1)) return;
    RegistryKey key(OdbcFavoriteKey(index + 1));
    TfrmODBCImport dialog(&main);
    const bool opened = guarded(
        [&] {
            BusyGuard busy;
            dialog.Odbc().SetDataSource(toCp1252(key.readString("Data Source", "")));
            dialog.Odbc().SetSQL(toCp1252(key.readString("Sql", "")));
            dialog.Odbc().Connect();
            dialog.Odbc().Open();
        },
        messageBetween(kAccessError));
    // guarded reports whether the body finished; after an error, already shown as a message, no
    // window is made.
    if (!opened) return;
    if (dialog.Odbc().Active()) newWindowFromResult(main, dialog.Odbc());
}

void OrganizeFavoritesCommand(TfrmMain& main) {
    TfrmOdbcFavorites dialog(&main);
    if (prompter().execDialog(dialog) == QDialog::Accepted) main.LoadODBCFavorites();
}

// The window is created and titled even when RunQuery raises, in which case guarded shows the
// error.
void HistorianImportCommand(TfrmMain& main) {
    TfrmODBCHistory dialog(&main);
    if (prompter().execDialog(dialog) != QDialog::Accepted) return;
    main.IncrementNewWindowCount();
    auto* window = new TfrmKorbForm(main);
    window->SetDataPreview(false);
    std::string message;
    guarded([&] { dialog.RunQuery(0, window->sdsMain(), message); });
    window->Title = "Imported from Historian";
    window->SetWindowTitle(window->Title);
    window->RefreshAfterStructureChange();
    main.updateActions();
}

// OdbcCheck lets the main window ask whether ODBC is available; the three commands are attached by
// their action names, and favourites through a separate hook that takes the menu index.
void InstallODBCCommands() {
    TfrmMain::OdbcCheck() = [] { return ODBCAvailable(); };
    TfrmMain::SetCommandHook("actFileImportODBC", ImportODBCCommand);
    TfrmMain::SetCommandHook("actFileOdbcOrganize", OrganizeFavoritesCommand);
    TfrmMain::SetCommandHook("actFileImportHistorian", HistorianImportCommand);
    TfrmMain::OpenFavoriteHook() = OpenFavoriteCommand;
}

}  // namespace korb
