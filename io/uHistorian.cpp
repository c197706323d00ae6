/*
 * Runs the "Historian Access" dialog: the data source, table, column and tag lists fill in a
 * cascade, each step reloading the next from the one TBasicODBC object that every query shares.
 * Choosing a data source reconnects that object and reloads the tables. Choosing a table reloads
 * the columns. Choosing the tag column, or Update List, queries the distinct tags. Query() gathers
 * the controls into a THistorianQuery that RunQuery hands to RunHistorianQuery. The preview runs
 * it with a 500-row limit into the dialog's own sdsHistory_, shown in the grid through
 * previewModel_.
 */
#include "io/uHistorian.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <optional>

#include "io/uImpODBC.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Stop.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include <QTableView>
#include "shell/uDataSetModel.h"
#include "shell/uDualLst.h"

namespace korb {

namespace {

// Adds the encoded time of day to the encoded date, so the separate date and time editors give one
// TDateTime with milliseconds kept.
TDateTime toDateTime(const QDate& d, const QTime& t) {
    return EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

// ODBC names arrive as Windows-1252; this is the display direction, and toCp1252 is used on every
// value read back from a control.
QString text(const std::string& cp1252) { return fromCp1252(cp1252); }

}  // namespace

TfrmODBCHistory::TfrmODBCHistory(QWidget* parent, const OdbcLibrary& library)
    : QDialog(parent), odbc_(std::make_unique<TBasicODBC>(library)) {
    setObjectName("frmODBCHistory");
    setWindowTitle("Historian Access");
    resize(860, 640);

    ccboxDataSource_ = named(new QComboBox(this), "ccboxDataSource");
    cmboxTable_ = named(new QComboBox(this), "cmboxTable");
    cmboxTagVariable_ = named(new QComboBox(this), "cmboxTagVariable");
    cmboxValueVariable_ = named(new QComboBox(this), "cmboxValueVariable");
    cmboxDateVariable_ = named(new QComboBox(this), "cmboxDateVariable");
    lbTags_ = named(new QListWidget(this), "lbTags");
    auto* btnSelectTags = named(new QPushButton("Select Tags", this), "btnSelectTags");
    auto* btnTagListUpdate = named(new QPushButton("Update List", this), "btnTagListUpdate");
    cboxDateFilter_ = named(new QCheckBox("Filter for a date range", this), "cboxDateFilter");
    dtStartDate_ = named(new QDateEdit(this), "dtStartDate");
    dtStartTime_ = named(new QTimeEdit(this), "dtStartTime");
    dtEndDate_ = named(new QDateEdit(this), "dtEndDate");
    dtEndTime_ = named(new QTimeEdit(this), "dtEndTime");
    for (QDateEdit* d : {dtStartDate_, dtEndDate_}) d->setCalendarPopup(true);
    for (QTimeEdit* t : {dtStartTime_, dtEndTime_}) t->setDisplayFormat("HH:mm:ss");
    // The index i passed to QuickDate follows this order: 0 Year, 1 Month, 2 Week, 3 Day, as
    // QuickDate's chain of conditions expects.
    QPushButton* quick[4];
    const char* quickNames[] = {"btnDateYear", "btnDateMonth", "btnDateWeek", "btnDateDay"};
    const char* quickCaptions[] = {"Year", "Month", "Week", "Day"};
    for (int i = 0; i < 4; ++i) {
        quick[i] = named(new QPushButton(quickCaptions[i], this), quickNames[i]);
        connect(quick[i], &QPushButton::clicked, this, guardedSlot([this, i] { QuickDate(i); }));
    }
    cboxWhereFilter_ = named(new QCheckBox("Additonal Filter:", this), "cboxWhereFilter");
    edWhereFilter_ = named(new QLineEdit(this), "edWhereFilter");
    // Disabled until the check box is ticked; the toggled connection below keeps the two in step.
    edWhereFilter_->setEnabled(false);
    edDateTolerence_ = named(new QSpinBox(this), "edDateTolerence");
    edDateTolerence_->setRange(0, 1000000);
    // The tolerance defaults to 1 minute. Query() passes the unit's index on unchanged, so the
    // order of the unit items is part of the query.
    edDateTolerence_->setValue(1);
    cmboxDateTolerenceUnit_ = named(new QComboBox(this), "cmboxDateTolerenceUnit");
    cmboxDateTolerenceUnit_->addItems({"Second(s)", "Minute(s)", "Hour(s)"});
    cmboxDateTolerenceUnit_->setCurrentIndex(1);
    auto* btnPreviewData = named(new QPushButton("Preview Data", this), "btnPreviewData");
    // As the default button, Enter runs the preview rather than OK.
    btnPreviewData->setDefault(true);
    auto* btnOk = named(new QPushButton("Ok", this), "btnOk");
    auto* btnCancel = named(new QPushButton("Cancel", this), "btnCancel");
    cxdbviewPreview_ = named(new QTableView(this), "cxdbviewPreview");
    cxdbviewPreview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxdbviewPreview_->setTabKeyNavigation(false);
    // The model shows sdsHistory_ for the dialog's whole life; the destructor detaches it again.
    previewModel_ = new TDataSetModel(this);
    cxdbviewPreview_->setModel(previewModel_);
    previewModel_->setDataSet(&sdsHistory_);
    sbarMessage_ = named(new QStatusBar(this), "sbarMessage");
    sbarMessage_->setSizeGripEnabled(false);
    // One simple panel: a label, so hints passing over the dialog do not clear it.
    auto* message = named(new QLabel(sbarMessage_), "lblMessage");
    sbarMessage_->addWidget(message, 1);

    auto* source = new QGridLayout;
    source->addWidget(new QLabel("Data Source:"), 0, 0);
    source->addWidget(ccboxDataSource_, 0, 1);
    source->addWidget(new QLabel("Table:"), 1, 0);
    source->addWidget(cmboxTable_, 1, 1);
    source->addWidget(new QLabel("Tag Field:"), 2, 0);
    source->addWidget(cmboxTagVariable_, 2, 1);
    source->addWidget(new QLabel("Value Field:"), 3, 0);
    source->addWidget(cmboxValueVariable_, 3, 1);
    source->addWidget(new QLabel("Date Field:"), 4, 0);
    source->addWidget(cmboxDateVariable_, 4, 1);
    source->addWidget(new QLabel("Tolerance on Date matches:"), 5, 0);
    auto* tolerance = new QHBoxLayout;
    tolerance->addWidget(edDateTolerence_);
    tolerance->addWidget(cmboxDateTolerenceUnit_);
    source->addLayout(tolerance, 5, 1);
    auto* tags = new QVBoxLayout;
    tags->addWidget(new QLabel("Tags:"));
    tags->addWidget(lbTags_);
    auto* tagButtons = new QHBoxLayout;
    tagButtons->addWidget(btnSelectTags);
    tagButtons->addWidget(btnTagListUpdate);
    tags->addLayout(tagButtons);
    auto* dates = new QGridLayout;
    dates->addWidget(cboxDateFilter_, 0, 0, 1, 3);
    dates->addWidget(new QLabel("Start:"), 1, 0);
    dates->addWidget(dtStartDate_, 1, 1);
    dates->addWidget(dtStartTime_, 1, 2);
    dates->addWidget(new QLabel("End:"), 2, 0);
    dates->addWidget(dtEndDate_, 2, 1);
    dates->addWidget(dtEndTime_, 2, 2);
    auto* quickRow = new QHBoxLayout;
    for (QPushButton* b : quick) quickRow->addWidget(b);
    dates->addLayout(quickRow, 3, 0, 1, 3);
    dates->addWidget(cboxWhereFilter_, 4, 0);
    dates->addWidget(edWhereFilter_, 4, 1, 1, 2);
    auto* top = new QHBoxLayout;
    top->addLayout(source, 3);
    top->addLayout(tags, 2);
    top->addLayout(dates, 3);
    auto* previewBox = new QGroupBox(" Data Preview of Merged Data", this);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->addWidget(cxdbviewPreview_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnPreviewData);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(previewBox, 1);
    layout->addLayout(buttons);
    layout->addWidget(sbarMessage_);

    // Start yesterday, end today, both at the current time of day.
    const QDateTime now = QDateTime::currentDateTime();
    dtEndDate_->setDate(now.date());
    dtStartDate_->setDate(now.date().addDays(-1));
    dtStartTime_->setTime(now.time());
    dtEndTime_->setTime(now.time());

    // Names and drivers come back as parallel lists. Each item shows "name<tab>driver" but carries
    // the bare name as item data, which ccboxDataSourceChange reads.
    std::vector<std::string> names, drivers;
    odbc_->GetDataSources(TDataSourceKind::All, names, &drivers);
    for (size_t i = 0; i < names.size(); ++i)
        ccboxDataSource_->addItem(text(names[i]) + "\t" + text(drivers[i]), text(names[i]));
    // Nothing is selected at the start, so no connection is made until the user chooses a source.
    ccboxDataSource_->setCurrentIndex(-1);

    // activated fires only on a user's choice, not on setCurrentIndex. Filling a combo therefore
    // does not cascade, which is why ccboxDataSourceChange calls cmboxTableChange by hand.
    connect(ccboxDataSource_, &QComboBox::activated, this, guardedSlot(this, &TfrmODBCHistory::ccboxDataSourceChange));
    connect(cmboxTable_, &QComboBox::activated, this, guardedSlot(this, &TfrmODBCHistory::cmboxTableChange));
    connect(cmboxTagVariable_, &QComboBox::activated, this, guardedSlot(this, &TfrmODBCHistory::cmboxTagVariableChange));
    // Update List reruns the tag query, for instance after the additional filter was changed.
    connect(btnTagListUpdate, &QPushButton::clicked, this, guardedSlot(this, &TfrmODBCHistory::cmboxTagVariableChange));
    connect(btnSelectTags, &QPushButton::clicked, this, guardedSlot(this, &TfrmODBCHistory::SelectTags));
    connect(cboxWhereFilter_, &QCheckBox::toggled, edWhereFilter_, &QWidget::setEnabled);
    connect(btnPreviewData, &QPushButton::clicked, this, guardedSlot(this, &TfrmODBCHistory::PreviewData));
    connect(btnOk, &QPushButton::clicked, this, guardedSlot(this, &QDialog::accept));
    connect(btnCancel, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));
}

// Child widgets and the model are deleted by QObject after the members, sdsHistory_ included, are
// gone. Detaching first keeps the model from referring to the destroyed data set.
TfrmODBCHistory::~TfrmODBCHistory() { previewModel_->setDataSet(nullptr); }

// The old table name is remembered before the list is cleared. The previous connection is closed,
// and the object is pointed at the new source and connected.
void TfrmODBCHistory::ccboxDataSourceChange() {
    BusyGuard busy;
    const QString previous = cmboxTable_->currentText();
    cmboxTable_->clear();
    odbc_->Close();
    const std::string name = toCp1252(ccboxDataSource_->currentData().toString());
    odbc_->SetDataSource(name);
    odbc_->Connect();
    if (name.empty()) return;
    std::vector<std::string> tables;
    try {
        odbc_->GetTableNames(tables);
    } catch (const std::exception&) {
        // the list stays as filled
    }
    for (const auto& t : tables) cmboxTable_->addItem(text(t));
    // findText gives -1 when the new source has no table of the old name, which leaves the table
    // unchosen. A matching table has its columns reloaded by hand, since setCurrentIndex emits no
    // activated.
    cmboxTable_->setCurrentIndex(cmboxTable_->findText(previous));
    if (cmboxTable_->currentIndex() >= 0) cmboxTableChange();
}

// Every column is offered in all three combos. The first ftDateTime column is preselected as the
// date and the first ftFloat column as the value; -1 leaves a combo empty when no such column
// exists. If GetFieldNames fails, all three combos stay empty.
void TfrmODBCHistory::cmboxTableChange() {
    for (QComboBox* c : {cmboxTagVariable_, cmboxValueVariable_, cmboxDateVariable_}) c->clear();
    columns_.clear();
    if (cmboxTable_->currentIndex() < 0) return;
    BusyGuard busy;
    try {
        odbc_->GetFieldNames(toCp1252(cmboxTable_->currentText()), columns_);
    } catch (const std::exception&) {
        columns_.clear();
    }
    int date = -1, value = -1;
    for (size_t i = 0; i < columns_.size(); ++i) {
        for (QComboBox* c : {cmboxTagVariable_, cmboxValueVariable_, cmboxDateVariable_})
            c->addItem(text(columns_[i].first));
        const TFieldType t = SQLTypeToFieldType(columns_[i].second);
        if (date < 0 && t == ftDateTime) date = int(i);
        if (value < 0 && t == ftFloat) value = int(i);
    }
    // The tag column is left unchosen so that the user's choice triggers the tag query.
    cmboxTagVariable_->setCurrentIndex(-1);
    cmboxValueVariable_->setCurrentIndex(value);
    cmboxDateVariable_->setCurrentIndex(date);
}

// Needs both a table and a tag column; otherwise the tag lists are just emptied. The extra filter
// applies only while its box is ticked.
void TfrmODBCHistory::cmboxTagVariableChange() {
    FTagList.clear();
    lbTags_->clear();
    if (cmboxTagVariable_->currentIndex() < 0 || cmboxTable_->currentIndex() < 0) return;
    const std::string where = cboxWhereFilter_->isChecked() ? toCp1252(edWhereFilter_->text()) : "";
    bool ok;
    {
        // The busy cursor is scoped to the query, so it is gone before any warning appears.
        BusyGuard busy;
        ok = QueryHistorianTags(*odbc_, toCp1252(cmboxTable_->currentText()),
                                toCp1252(cmboxTagVariable_->currentText()), where, FTagList);
    }
    // A failure warns only when a non-blank filter could be the cause; without a filter it just
    // leaves the list empty.
    if (!ok && !Trim(where).empty()) prompter().showWarning(kHistorianWhereError);
    for (const auto& t : FTagList) lbTags_->addItem(text(t));
    if (lbTags_->count()) lbTags_->setCurrentRow(0);
}

// lbTags_ holds the tags chosen for import and FTagList holds all tags. The unselected side is
// every tag of FTagList not in the list box. On Cancel, RunDualList returns false and the list box
// is kept as it was.
void TfrmODBCHistory::SelectTags() {
    QStringList selected, unselected;
    for (int i = 0; i < lbTags_->count(); ++i) selected << lbTags_->item(i)->text();
    for (const auto& t : FTagList)
        if (!selected.contains(text(t))) unselected << text(t);
    if (!RunDualList(this, "Tag Selection for Historian Import", " Currently not selected:",
                     " Selected for Import:", unselected, selected))
        return;
    lbTags_->clear();
    lbTags_->addItems(selected);
}

// Only the start date moves, counted back from the end date; both times stay. With Qt's addMonths,
// an end of March 31 gives the last day of February. Any choice also ticks the date filter.
void TfrmODBCHistory::QuickDate(int which) {
    const QDate end = dtEndDate_->date();
    const QDate start = which == 0 ? end.addYears(-1)
                        : which == 1 ? end.addMonths(-1)
                        : which == 2 ? end.addDays(-7)
                                     : end.addDays(-1);
    dtStartDate_->setDate(start);
    cboxDateFilter_->setChecked(true);
}

// A combo left at -1 leaves its field empty, and RunHistorianQuery then runs nothing. The tags are
// those in the list box, not all of FTagList. Start and end are always filled but apply only with
// DateFilter. The tolerance goes as the spin box's text, parsed later by ToleranceDays.
THistorianQuery TfrmODBCHistory::Query() const {
    THistorianQuery q;
    q.Table = toCp1252(cmboxTable_->currentText());
    if (cmboxTagVariable_->currentIndex() >= 0) q.TagField = toCp1252(cmboxTagVariable_->currentText());
    if (cmboxValueVariable_->currentIndex() >= 0) q.ValueField = toCp1252(cmboxValueVariable_->currentText());
    if (cmboxDateVariable_->currentIndex() >= 0) q.DateField = toCp1252(cmboxDateVariable_->currentText());
    for (int i = 0; i < lbTags_->count(); ++i) q.Tags.push_back(toCp1252(lbTags_->item(i)->text()));
    q.DateFilter = cboxDateFilter_->isChecked();
    q.StartTime = toDateTime(dtStartDate_->date(), dtStartTime_->time());
    q.EndTime = toDateTime(dtEndDate_->date(), dtEndTime_->time());
    if (cboxWhereFilter_->isChecked()) q.WhereFilter = toCp1252(edWhereFilter_->text());
    q.Tolerance = toCp1252(edDateTolerence_->text());
    q.ToleranceUnit = cmboxDateTolerenceUnit_->currentIndex();
    return q;
}

// Only a run with no limit (limit <= 0) gets a TODBCWork. Its Step is called on each progress
// report and its stop token lets Cancel end the run. The preview passes a default stop_token,
// which can never stop. Exceptions other than WorkStopped propagate to the caller.
bool TfrmODBCHistory::RunQuery(int limit, TStatDataSet& dataSet, std::string& message) {
    std::string error;
    try {
        BusyGuard busy;
        // The import (no limit) can be long: the processing dialog's Cancel stops it.
        std::optional<TODBCWork> work;
        if (limit <= 0) work.emplace(this);
        error = RunHistorianQuery(
            *odbc_, Query(), limit, dataSet, message, [&](int64_t) { if (work) work->Step(); },
            work ? work->StopToken() : std::stop_token());
    } catch (const WorkStopped&) {
        return false;
    }
    // An error from the run is shown here, and the result is still true: only Cancel gives false.
    if (!error.empty()) prompter().showError("Error occurred accessing data (" + text(error) + ").");
    return true;
}

// message starts empty on every preview, so the label is cleared unless the new run reports
// overwritten data.
void TfrmODBCHistory::PreviewData() {
    std::string message;
    try {
        // A query error never reaches this catch, since RunQuery returns it as text and shows it;
        // the catch takes only exceptions that RunQuery lets through.
        RunQuery(500, sdsHistory_, message);
    } catch (const std::exception&) {
        // the preview ignores what it cannot run
    }
    sbarMessage_->findChild<QLabel*>("lblMessage")->setText(text(message));
    // Set again after the run, because the run replaces the data set's fields; the columns are
    // then sized to the new contents.
    previewModel_->setDataSet(&sdsHistory_);
    cxdbviewPreview_->resizeColumnsToContents();
}

}  // namespace korb
