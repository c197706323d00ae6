/*
 * Builds the data entry screen: a top bar with the sort-order label, the design, filter and sort
 * buttons and a navigator toolbar, then a TDataGrid over the data set, then a record-comment
 * panel. Commands that change the data go through onData, which runs them only after the owner's
 * CommitEdits succeeds, and navigator moves go through navigate, which first has the grid take
 * what was typed. The column and row popups are built once and shared by any grid passed to
 * AttachPopups: ShowColumnPopup and ShowRowPopup store the grid and column in popupGrid_ and
 * popupColumn_ before exec, and the menu items read those fields when triggered. SetDataSet binds
 * the grid and the comment panel, and DataSetChanged refreshes the filter message, the sort label
 * and the grid's sort mark.
 */
#include "shell/uDataIn.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/WrapLayout.h"
#include "shell/uDataGrid.h"
#include "shell/uDataSetModel.h"
#include "shell/uKorbFrm.h"
#include "shell/uRecordComment.h"
#include "shell/uScreenRegistry.h"

namespace korb {

// The check makes a second call do nothing once the class is registered under this name.
void RegisterShellScreens() {
    if (!IsScreenClassRegistered("TfrmDataEntry"))
        RegisterScreenClass<TfrmDataEntry>("TfrmDataEntry");
}

// The plural "s" is added only for counts above one: 1 with hidden false gives "1 row deleted.", 3
// with hidden true gives "3 rows hidden.".
QString RowsDoneMessage(int count, bool hidden) {
    return QString::number(count) + " row" + (count > 1 ? "s" : "") +
           (hidden ? " hidden." : " deleted.");
}

namespace {
QPushButton* button(QWidget* parent, const char* name, const char* text, const char* hint) {
    // The parent widget owns the button through Qt's parent-child ownership, so the caller never
    // deletes it.
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    // A click leaves the focus where it was, as the navigator's buttons do: a cell's editor stays
    // open for the command to take what was typed first, or to refuse with it. Tab reaches it.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}
}  // namespace

TfrmDataEntry::TfrmDataEntry(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    auto* pnlDataTop = new QWidget(this);
    pnlDataTop->setObjectName("pnlDataTop");
    lblSortOrder_ = new QLabel("(no ordering}", pnlDataTop);
    lblSortOrder_->setObjectName("lblSortOrder");
    lblSortOrder_->setTextFormat(Qt::PlainText);
    btnDESetup_ = button(pnlDataTop, "btnDESetup", "Data &Design ...", "Modify the structure of the data");
    btnDEFilter_ = button(pnlDataTop, "btnDEFilter", "&Filter ...", "View only rows meeting criterion");
    btnSortBy_ = button(pnlDataTop, "btnSortBy", "&Sort ...", "Sort the data by a particular column");
    // Each button's Owner() command is wrapped in onData, so it runs only once the owner has
    // committed what was typed.
    connect(btnDESetup_, &QPushButton::clicked, this, guardedSlot([this] { onData([this] { Owner()->DataDesign(); }); }));
    connect(btnDEFilter_, &QPushButton::clicked, this, guardedSlot([this] { onData([this] { Owner()->DataFilter(); }); }));
    connect(btnSortBy_, &QPushButton::clicked, this, guardedSlot([this] { onData([this] { Owner()->DataSort(); }); }));
    // buildNavigator must run before the layout below, which adds dbnavDataEntry_; called later it
    // would add a null widget.
    buildNavigator();
    // A narrow window (tiled) puts the buttons on a second line rather than cut their captions.
    auto* top = new TWrapLayout(pnlDataTop);
    top->setContentsMargins(4, 2, 4, 2);
    top->setSpacing(6);
    top->addWidget(lblSortOrder_);
    top->addStretch();
    top->addWidget(btnDESetup_);
    top->addWidget(btnDEFilter_);
    top->addWidget(btnSortBy_);
    top->addWidget(dbnavDataEntry_);

    cxgrdMain_ = new TDataGrid(this);
    cxgrdMain_->setObjectName("cxgrdMain");
    // The grid takes new records, which is the appending case of the key table's GridPlace.
    cxgrdMain_->setAppending(true);

    // The panel's callback marks the owner modified on a comment change; Owner() is checked each
    // time, as elsewhere in this screen.
    comments_ = TRecordCommentEditor::createPanel(this, [this] {
        if (Owner()) Owner()->SetModified(true);
    });
    memoComment_ = comments_->memo();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlDataTop);
    // Stretch factor 1 gives the grid all spare height; the top bar and the comment panel keep
    // their own size.
    layout->addWidget(cxgrdMain_, 1);
    layout->addWidget(comments_->panel());

    // The popups, shared by this screen's grid and the data window's preview grid.
    pmenuDataGridColumns_ = new QMenu(this);
    pmenuDataGridColumns_->setObjectName("pmenuDataGridColumns");
    QMenu* sort = pmenuDataGridColumns_->addMenu("Sort");
    sort->menuAction()->setObjectName("menuColumnSort");
    // The three entries are indexed by d, which is the direction SortColumn takes: 0 none, 1
    // ascending, 2 descending.
    const char* sortNames[] = {"menuColumnSortNone", "menuColumnSortAscending",
                               "menuColumnSortDescending"};
    const char* sortTexts[] = {"None", "Ascending", "Descending"};
    for (int d = 0; d < 3; ++d) {
        QAction* a = sort->addAction(sortTexts[d]);
        a->setObjectName(sortNames[d]);
        connect(a, &QAction::triggered, this,
                guardedSlot([this, d] { onData([&] { SortColumn(popupGrid_, popupColumn_, d); }); }));
    }
    QAction* hide = pmenuDataGridColumns_->addAction("Hide");
    hide->setObjectName("menuHideVariable");
    hide->setStatusTip("Hide the selected variable");
    connect(hide, &QAction::triggered, this, guardedSlot([this] { onData([this] { HideVariable(popupGrid_, popupColumn_); }); }));
    QAction* watch = pmenuDataGridColumns_->addAction("Watch");
    watch->setObjectName("menuColumnWatchAdd");
    watch->setStatusTip("Add this variable to the watch list");
    // Unlike Sort and Hide, Watch is not wrapped in onData: it runs without committing what was
    // typed first.
    connect(watch, &QAction::triggered, this, guardedSlot([this] { WatchVariable(popupGrid_, popupColumn_); }));

    pmenuDataGridRows_ = new QMenu(this);
    pmenuDataGridRows_->setObjectName("pmenuDataGridRows");
    QAction* del = pmenuDataGridRows_->addAction("Delete Row(s)");
    del->setObjectName("menuDeleteRows");
    connect(del, &QAction::triggered, this, guardedSlot([this] { onData([this] { DeleteOrHideRows(popupGrid_, false); }); }));
    QAction* hideRows = pmenuDataGridRows_->addAction("Hide Row(s)");
    hideRows->setObjectName("menuHideRows");
    connect(hideRows, &QAction::triggered, this, guardedSlot([this] { onData([this] { DeleteOrHideRows(popupGrid_, true); }); }));
    pmenuDataGridRows_->addSeparator();
    QAction* all = pmenuDataGridRows_->addAction("Select All");
    all->setObjectName("menuSelectAllRows");
    // Select All, too, runs without onData and so without a commit.
    connect(all, &QAction::triggered, this, guardedSlot([this] { SelectAllRows(popupGrid_); }));

    // The screen's own grid is attached here; other grids get the same popups through
    // AttachPopups.
    AttachPopups(cxgrdMain_);
}

TfrmDataEntry::~TfrmDataEntry() {
    // Detaching the comment panel and the grid model first makes the model remove its listener, so
    // data set events stop reaching a screen being destroyed.
    comments_->setDataSet(nullptr);
    cxgrdMain_->dataModel()->setDataSet(nullptr);
}

void TfrmDataEntry::buildNavigator() {
    dbnavDataEntry_ = new QToolBar(this);
    dbnavDataEntry_->setObjectName("dbnavDataEntry");
    dbnavDataEntry_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each call adds a text action to the bar, connects its handler through guardedSlot and gives
    // the action's button Tab focus only.
    auto add = [this](const char* name, const char* text, const char* hint, auto handler) {
        QAction* a = dbnavDataEntry_->addAction(text);
        a->setObjectName(name);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, guardedSlot([handler] { handler(); }));
        // Reached by Tab, never by a click (a bar's buttons take no focus at all by default).
        if (QWidget* b = dbnavDataEntry_->widgetForAction(a)) b->setFocusPolicy(Qt::TabFocus);
    };
    // A button takes no focus from a cell's editor: each first takes what was typed there, as
    // leaving the cell does (a refused value stops it), or, for cancel, drops it.
    add("nbFirst", "|<", "First record", [this] { navigate(&TStatDataSet::First); });
    add("nbPrior", "<", "Prior record", [this] { navigate(&TStatDataSet::Prior); });
    add("nbNext", ">", "Next record", [this] { navigate(&TStatDataSet::Next); });
    add("nbLast", ">|", "Last record", [this] { navigate(&TStatDataSet::Last); });
    // Insert goes straight to the grid's startNewRecord, with no commit through onData.
    add("nbInsert", "+", "Insert record", [this] { cxgrdMain_->startNewRecord(); });
    add("nbDelete", "-", "Delete record", [this] { onData([this] { DeleteOrHideRows(cxgrdMain_, false); }); });
    add("nbPost", "\u2713", "Post edit", [this] { CommitEdits(); });
    add("nbCancel", "x", "Cancel edit", [this] {
        // The open editor's text is dropped first, then the data set's Cancel undoes the record's
        // changes.
        cxgrdMain_->discardOpenEditor();
        if (DataSet) DataSet->Cancel();
    });
}

void TfrmDataEntry::onData(const std::function<void()>& command) {
    // With no owner, or when the owner's commit is refused, the command does not run.
    if (Owner() && Owner()->CommitEdits()) command();
}

void TfrmDataEntry::navigate(void (TStatDataSet::*move)()) {
    // takeTyped with Typed::Record takes the editor's text and posts the record; a false result
    // stops the move. The move is a member-function pointer such as TStatDataSet::Next, called on
    // DataSet.
    if (DataSet && cxgrdMain_->takeTyped(TDataGrid::Typed::Record)) (DataSet->*move)();
}

void TfrmDataEntry::AttachPopups(TDataGrid* grid) {
    connect(grid, &TDataGrid::headerPopupRequested, this,
            guardedSlot([this, grid](int column, const QPoint& at) { ShowColumnPopup(grid, column, at); }));
    connect(grid, &TDataGrid::rowPopupRequested, this,
            guardedSlot([this, grid](const QPoint& at) { ShowRowPopup(grid, at); }));
}

void TfrmDataEntry::ShowColumnPopup(TDataGrid* grid, int column, const QPoint& globalPos) {
    // What was typed goes in before the popup opens: a refusal is said once it has been
    // handled, and no popup opens.
    if (!CommitEdits()) return;
    // The target is stored only after a successful commit, so a refused commit leaves the previous
    // target in place.
    popupGrid_ = grid;
    popupColumn_ = column;
    pmenuDataGridColumns_->exec(globalPos);
}

void TfrmDataEntry::ShowRowPopup(TDataGrid* grid, const QPoint& globalPos) {
    if (!CommitEdits()) return;
    popupGrid_ = grid;
    // The row popup has no column, so -1 is stored.
    popupColumn_ = -1;
    pmenuDataGridRows_->exec(globalPos);
}

// ---------------------------------------------------------------------------------------------
// Screen operations

void TfrmDataEntry::SetDataSet(TStatDataSet* dataSet) {
    // The base class runs first so that DataSet holds the new set, which updateExtendedMessage
    // reads below.
    TKorbinetChildForm::SetDataSet(dataSet);
    // With an owner, the owner configures the grid view for the set; without one, the grid's model
    // is bound directly.
    if (Owner()) Owner()->ConfigureGridView(cxgrdMain_, dataSet);
    else cxgrdMain_->dataModel()->setDataSet(dataSet);
    comments_->setDataSet(dataSet);
    // bound_ records that SetDataSet has run, so DataSetChanged binds the set only when it has
    // not.
    bound_ = true;
    updateExtendedMessage();
}

void TfrmDataEntry::updateExtendedMessage() {
    const std::string filter = DataSet ? DataSet->GetFilterText() : std::string();
    // An empty filter text shows kNoFilterApplied; otherwise the filter text is converted with
    // fromCp1252.
    ShowExtendedMessage(filter.empty() ? QString(kNoFilterApplied) : fromCp1252(filter));
}

void TfrmDataEntry::DataSetChanged() {
    if (!bound_) SetDataSet(DataSet);
    updateExtendedMessage();
    const std::string sortField = DataSet ? DataSet->IndexFieldNames() : std::string();
    // With no data set the order counts as ascending.
    const bool ascending = !DataSet || DataSet->SortAscending();
    QFont font = lblSortOrder_->font();
    // A sort field "AGE", ascending, gives "AGE (ascending)" in upright type; an empty field gives
    // "(original order)" in italics.
    if (sortField.empty()) {
        lblSortOrder_->setText("(original order)");
        font.setItalic(true);
    } else {
        lblSortOrder_->setText(fromCp1252(sortField) + (ascending ? " (ascending)" : " (decending)"));
        font.setItalic(false);
    }
    lblSortOrder_->setFont(font);
    cxgrdMain_->setSortMark(sortField, ascending);
    NeedsRefresh = false;
}

bool TfrmDataEntry::CloseQuery() {
    // The comment is stored before the commit, and closing goes on only when CommitEdits returns
    // true.
    StoreComment();
    return CommitEdits();
}

bool TfrmDataEntry::CommitEdits() {
    // Text still in a cell's editor goes into the record first, then the record is posted, as
    // leaving its row does (one nothing was typed into is let go: a new one dropped). A refused
    // value is said and its editor stays open with it; a record the data set refuses stays in
    // edit.
    return cxgrdMain_->takeTyped(TDataGrid::Typed::Record);
}

void TfrmDataEntry::StoreComment() { comments_->store(); }

void TfrmDataEntry::RemoveAll() {
    // Nothing happens without a data set or unless the user answers Yes.
    if (!DataSet) return;
    if (prompter().message(MsgKind::Warning, kRemoveAllQuestion, MsgButtons::YesNo, QString()) !=
        ModalResult::Yes)
        return;
    {
        BusyGuard busy;
        // Controls stay disabled while the records are collected and deleted; EnableControls runs
        // once guarded returns.
        DataSet->DisableControls();
        // The records shown go, together; hidden and filtered-out ones stay.
        guarded([&] {
            const TStatDSData& store = *DataSet->DataStore();
            std::vector<TBookmark> shown;
            // Only the index's entries are collected, one bookmark per entry, and all are passed
            // to DeleteRecords in a single call.
            shown.reserve(store.Index().Entries().size());
            for (const int32_t p : store.Index().Entries()) shown.emplace_back(store.GetRecordId(p));
            DataSet->DeleteRecords(shown);
        });
        DataSet->EnableControls();
    }
    // DataChanged runs after the busy guard's scope has closed.
    DataChanged(false);
}

// ---------------------------------------------------------------------------------------------
// Popup items

void TfrmDataEntry::SortColumn(TDataGrid* grid, int column, int direction) {
    if (!Owner()) return;
    // Direction 0, or a missing grid or column, clears the sort; ascending is true unless
    // direction is 2, so direction 2 with column -1 clears with ascending false.
    if (direction == 0 || !grid || column < 0) {
        Owner()->SortByField(std::string(), direction != 2);
        return;
    }
    // The popup names the field, whatever caption its header shows.
    const std::string name = grid->dataModel()->fieldName(column);
    // The grid's mark is cleared here; DataSetChanged sets it again from the data set's
    // IndexFieldNames.
    grid->setSortMark(std::string(), true);
    Owner()->SortByField(name, direction == 1);
}

void TfrmDataEntry::HideVariable(TDataGrid* grid, int column) {
    if (!grid || column < 0 || !DataSet) return;
    const std::string name = grid->dataModel()->fieldName(column);
    TStatDSData* store = DataSet->DataStore();
    TStatCol* col = nullptr;
    // Names are compared exactly, with case; if two columns match, the last one wins.
    for (int32_t c = 0; c < store->GetFieldCount(); ++c)
        if (store->GetColumn(c)->Name == name) col = store->GetColumn(c);  // with case
    if (!col) return;  // the record number
    // The column's Visible flag is changed between Close and Open, with controls disabled across
    // both.
    DataSet->DisableControls();
    DataSet->Close();
    col->Visible = false;
    const bool reopened = guarded([&] { DataSet->Open(); });
    DataSet->EnableControls();
    // DataChanged runs only when guarded reports that Open succeeded.
    if (reopened) DataChanged(true);
}

void TfrmDataEntry::WatchVariable(TDataGrid* grid, int column) {
    if (!grid || column < 0 || !Owner()) return;
    const std::string name = grid->dataModel()->fieldName(column);
    std::vector<std::string>& watch = Owner()->WatchList();
    // SameText makes the check case-insensitive, so "age" counts as already on the list when "AGE"
    // is.
    const bool known = std::any_of(watch.begin(), watch.end(),
                                   [&](const std::string& w) { return SameText(w, name); });
    if (known) {
        ShowStatus("Variable already on the watch list");
        return;
    }
    watch.push_back(name);
    ShowStatus("Variable added to watch list");
}

void TfrmDataEntry::DeleteOrHideRows(TDataGrid* grid, bool hide) {
    if (!grid) return;
    // Deleting asks for confirmation; hiding does not.
    if (!hide && prompter().ask(kDeleteRowsQuestion, MsgButtons::YesNo) != ModalResult::Yes) return;
    {
        BusyGuard busy;
        // Controls come back and the views refresh whatever happens; a failure is shown.
        guarded([&] {
            const int n = HideOrDeleteSelectedRows(grid, hide);
            // When no row was affected, no message is shown and sdsMainAfterPost is not called.
            if (n == 0) return;
            prompter().showInformation(RowsDoneMessage(n, hide));
            if (Owner()) Owner()->sdsMainAfterPost();
        });
    }
    // The views refresh through DataChanged even when nothing was hidden or deleted.
    DataChanged(false);
}

void TfrmDataEntry::SelectAllRows(TDataGrid* grid) {
    if (grid) grid->selectAll();
}

}  // namespace korb
