#include "shell/uKorbFrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>
#include <QVBoxLayout>

#include "charts/VisTools.h"
#include "platform/kchart/ChartStream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Registry.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uCancel_Index.h"
#include "shell/uDataGrid.h"
#include "shell/uDataIn.h"
#include "shell/uDataSetModel.h"
#include "shell/uFileOptions.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrame.h"
#include "shell/uRecordComment.h"

namespace korb {

namespace {

constexpr const char* kPreviewHeightValue = "DataPreviewHeight";
constexpr int kMinPreviewHeight = 40;
constexpr int kMaxPreviewHeight = 4000;
constexpr int kDefaultPreviewHeight = 160;
constexpr const char* kSaveAsFilter =
    "Korbinet 5 files (*.kbf)|*.kbf|Korbinet 4 files (*.kbf)|*.kbf|Korbinet 3 files (*.kbf)|*.kbf|"
    "Korbinet 2 files (*.kbf)|*.kbf";

QString baseName(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

TDataCommandHooks& DataCommandHooks() {
    static TDataCommandHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction

TfrmKorbForm::TfrmKorbForm(IKorbFrame& frame, bool show)
    : frame_(frame) {
    setObjectName("frmKorbForm");
    {
        QSettingsStore registry;  // built-in defaults overlaid with the registry's
        doc_.Options.LoadFromRegistry(registry);
    }
    setWindowTitle("Untitled");
    RegisterShellScreens();

    // The caption strip with the screen's caption at the left and its message at the right.
    gradTitle_ = new TGradient(this);
    gradTitle_->setObjectName("gradTitle");
    gradTitle_->setGradientType(gtHorizontal);
    gradTitle_->setFixedHeight(22);
    lblTitle_ = new QLabel(gradTitle_);
    lblTitle_->setObjectName("lblTitle");
    lblTitle_->setTextFormat(Qt::PlainText);
    QFont titleFont = lblTitle_->font();
    titleFont.setPixelSize(15);
    lblTitle_->setFont(titleFont);
    lblExtendedMsg_ = new QLabel(gradTitle_);
    lblExtendedMsg_->setObjectName("lblExtendedMsg");
    lblExtendedMsg_->setTextFormat(Qt::PlainText);  // it shows filters, which are data
    lblExtendedMsg_->setAttribute(Qt::WA_TranslucentBackground);
    QFont msgFont("Arial");
    msgFont.setPixelSize(13);
    lblExtendedMsg_->setFont(msgFont);
    auto* strip = new QHBoxLayout(gradTitle_);
    strip->setContentsMargins(6, 0, 6, 0);
    strip->addWidget(lblTitle_);
    strip->addStretch(1);
    strip->addWidget(lblExtendedMsg_);

    // The client panel above the preview grid, the comment panel at the bottom.
    splitViewer_ = new QSplitter(Qt::Vertical, this);
    splitViewer_->setObjectName("splitViewer");
    splitViewer_->setChildrenCollapsible(false);
    pnlClient_ = new QWidget(splitViewer_);
    pnlClient_->setObjectName("pnlClient");
    auto* clientLayout = new QVBoxLayout(pnlClient_);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    dbgrdViewer_ = new TDataGrid(splitViewer_);
    dbgrdViewer_->setObjectName("dbgrdViewer");
    dbgrdViewer_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    splitViewer_->addWidget(pnlClient_);
    splitViewer_->addWidget(dbgrdViewer_);
    splitViewer_->setStretchFactor(0, 1);
    splitViewer_->setStretchFactor(1, 0);
    connect(splitViewer_, &QSplitter::splitterMoved, this, guardedSlot([this] { splitViewerMoved(); }));

    comments_ = TRecordCommentEditor::createPanel(this, [this] { SetModified(true); });
    pnlComments_ = comments_->panel();
    memoComment_ = comments_->memo();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(gradTitle_);
    root->addWidget(splitViewer_, 1);
    root->addWidget(pnlComments_);
    dbgrdViewer_->hide();
    pnlComments_->hide();

    // The document's data set.
    TStatDataSet& ds = sdsMain();
    ds.SetShowRecordNumber(true);
    ds.SetShowTimeStamp(false);
    ds.SetSortAscending(true);
    ds.AfterPost = [this](TStatDataSet&) { sdsMainAfterPost(); };
    ds.AfterDelete = [this](TStatDataSet&) { sdsMainAfterPost(); };
    dataSetListener_ = ds.AddListener([this](TDataEvent e) {
        if (e == TDataEvent::DataSetChange) frame_.DataSetChanged(this);
    });
    ds.Open();

    ApplyDisplayDepth(32);

    // The screen table and the popup of the analysis screens.
    pmenuViews_ = new QMenu(this);
    pmenuViews_->setObjectName("pmenuViews");
    buildScreenTable();
    for (int i = 0; i < kAnalysisScreenCount; ++i) {
        QAction* item = pmenuViews_->addAction(screens_[size_t(i)].Caption);
        item->setObjectName("menuView" + screens_[size_t(i)].ClassName);
        connect(item, &QAction::triggered, this, guardedSlot([this, i] { opnlMenuItemSelect(i); }));
    }

    // Into the main window's MDI area, hidden until ShowInFrame.
    subWindow_ = frame_.MdiArea()->addSubWindow(this);
    subWindow_->setAttribute(Qt::WA_DeleteOnClose);
    // The window menu's Close takes Ctrl+F4 only: Ctrl+W is the main window's "Copy to Worklog",
    // and a key that two commands share runs neither.
    if (QMenu* system = subWindow_->systemMenu()) {
        for (QAction* a : system->actions()) {
            const QList<QKeySequence> keys = a->shortcuts();
            if (keys.isEmpty() || keys != QKeySequence::keyBindings(QKeySequence::Close)) continue;
            // Ctrl+F4 (on every platform) closes the window the focus is in, whatever widget of
            // it holds the focus; an action of a menu never shown takes no key, so the window
            // holds it too.
            a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            subWindow_->addAction(a);
        }
    }

    dataPreview_ = frame_.DataPreview();
    opnlMenuItemSelect(scrDataEntry);

    RegistryKey key(kOptionsRegistryRoot);
    const int height = key.valueExists(kPreviewHeightValue)
                           ? std::clamp(key.readInteger(kPreviewHeightValue, kDefaultPreviewHeight),
                                        kMinPreviewHeight, kMaxPreviewHeight)
                           : kDefaultPreviewHeight;
    splitViewer_->setSizes({std::max(200, 600 - height), height});

    Title = "Untitled" + QString::number(frame_.NewWindowCount());
    setWindowTitle(Title);
    frame_.AddWindowListEntry(this, Title);

    if (show) ShowInFrame();
}

int CascadeStep(QMdiSubWindow* sub) {
    QStyleOptionTitleBar opt;
    opt.initFrom(sub);
    const int title = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub);
    const int frame = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
    return std::max(8, title + frame);
}

QRect CascadeSlot(const QRect& area, QSize size, int index, int step) {
    size = size.boundedTo(area.size());
    step = std::max(1, step);
    // Rows that fit below one another before the cascade starts again at the top.
    const int rows = std::max(1, (area.height() - size.height()) / step + 1);
    const int round = index / rows, k = index % rows;
    const int x = std::min(k * step + round * step, std::max(0, area.width() - size.width()));
    const int y = k * step;
    return QRect(area.topLeft() + QPoint(x, y), size);
}

void TfrmKorbForm::ShowInFrame() {
    QMdiArea* area = frame_.MdiArea();
    // The first data window opens maximized; a later one opens as the area gives it (maximized
    // while the active one is), never smaller than a usable size.
    bool alone = true;
    for (QMdiSubWindow* s : area->subWindowList())
        alone = alone && (s == subWindow_ || s->isHidden());
    if (alone) {
        subWindow_->showMaximized();
    } else {
        const QRect room = area->viewport()->rect();
        const QSize usable = (room.size() * 2 / 3).expandedTo(subWindow_->minimumSizeHint()).boundedTo(room.size());
        QSize size = subWindow_->size();
        if (size.width() < usable.width() / 2 || size.height() < usable.height() / 2) size = usable;
        // One cascade step below and right of the window in front, inside the area: never where
        // the area's own placement put a window it had not yet sized (past its right edge).
        QMdiSubWindow* front = nullptr;
        for (QMdiSubWindow* s : area->subWindowList(QMdiArea::StackingOrder))
            if (s != subWindow_ && s->isVisible() && !s->isMinimized() && !s->isMaximized()) front = s;
        const int step = CascadeStep(subWindow_);
        QRect place = CascadeSlot(room, size, 0, step);
        if (front) {
            const QPoint next = front->pos() + QPoint(step, step);
            if (room.contains(QRect(next, size.boundedTo(room.size())))) place = QRect(next, size.boundedTo(room.size()));
        }
        subWindow_->setGeometry(place);
        subWindow_->show();
    }
    area->setActiveSubWindow(subWindow_);
    subWindow_->raise();
    takeFocus();
}

void TfrmKorbForm::takeFocus() {
    // The keyboard focus goes into this window. Left in another one, it would send the keys
    // there, and when the main window gets the focus back from the window manager (after a
    // dialog, or from another program) the window holding it is activated and raised over this.
    QWidget* target = focusWidget();
    // On the data entry screen the keys go to the grid, where the user types the data.
    if ((!target || !target->isVisible()) && current_)
        if (auto* entry = qobject_cast<TfrmDataEntry*>(current_); entry && entry->Grid()->isVisible())
            target = entry->Grid();
    if (!target || !target->isVisible()) {
        target = nullptr;
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                target = w;
                break;
            }
    }
    (target ? target : static_cast<QWidget*>(subWindow_))->setFocus(Qt::OtherFocusReason);
}

TfrmKorbForm::~TfrmKorbForm() {
    comments_->setDataSet(nullptr);
    // Screens and grids listen to the data set: they go before the document does.
    for (TFormEntry& row : screens_) {
        delete row.Form;
        row.Form = nullptr;
    }
    current_ = nullptr;
    dbgrdViewer_->dataModel()->setDataSet(nullptr);
    sdsMain().RemoveListener(dataSetListener_);  // the frame hears nothing of a window going
    sdsMain().Close();
    frame_.RemoveWindowListEntry(this);
}

TfrmKorbForm* TfrmKorbForm::OpenFile(IKorbFrame& frame, const QString& path) {
    // Shown only once loaded: a file that fails leaves the other windows, their order, sizes and
    // maximized state, exactly as they were.
    const QPointer<QMdiSubWindow> active = frame.MdiArea()->activeSubWindow();
    auto* window = new TfrmKorbForm(frame, false);
    if (!window->LoadFromFile(path)) {
        // Nothing of the file stays open; the half-made window goes, and the window that was
        // active stays so (the focus it held is back where it was).
        window->SetModified(false);
        delete window->SubWindow();
        if (active) frame.MdiArea()->setActiveSubWindow(active);
        return nullptr;
    }
    window->ShowInFrame();
    frame.AddRecentFile(path);
    return window;
}

void TfrmKorbForm::buildScreenTable() {
    for (int i = 0; i < kScreenCount; ++i) {
        const TScreenRow& row = kScreenTable[size_t(i)];
        screens_[size_t(i)] = {row.ClassName, row.Caption, row.HelpContext, nullptr};
    }
}

QString TfrmKorbForm::FileName() const { return QString::fromStdString(doc_.FileName()); }

void TfrmKorbForm::SetWindowTitle(const QString& text) {
    setWindowTitle(text);
    frame_.RenameWindowListEntry(this, text);
}

void TfrmKorbForm::ApplyDisplayDepth(int bitsPerPixel) {
    const TColor caption = bitsPerPixel < 15 ? rgbToColor(128, 128, 128)
                                              : qColorToColor(frame_.CaptionColor());
    gradTitle_->setColorStart(caption);
    gradTitle_->setColorEnd(caption);
    const QColor text = frame_.CaptionTextColor();
    for (QLabel* l : {lblTitle_, lblExtendedMsg_}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, text);
        l->setPalette(p);
    }
}

void TfrmKorbForm::SetDataPreview(bool show) {
    dataPreview_ = show;
    showPreview(show && currentIndex_ != scrDataEntry);
}

// ---------------------------------------------------------------------------------------------
// Screens

void TfrmKorbForm::opnlMenuItemSelect(int index) {
    if (index < 0 || index >= kScreenCount || index == currentIndex_) return;
    TFormEntry& row = screens_[size_t(index)];
    const TScreenFactory factory = row.Form ? TScreenFactory() : FindScreenClass(row.ClassName);
    if (!row.Form && !factory) return;  // the screen's unit is not part of this program
    // The screen shown next reads the data: what was typed on the data entry screen goes in
    // first. A refused value is said and the data entry screen stays, its editor open.
    if (currentIndex_ == scrDataEntry && !CommitEdits()) return;

    hidePointHints();
    lblExtendedMsg_->clear();
    SetProgressPercent(0);
    SetStatusText(QString());
    if (current_) current_->hide();

    if (!row.Form) {
        row.Form = factory(this);
        row.Form->setObjectName(row.ClassName);
        // Names the screen's long work (TProcessingRun) where the screen has no title of its own.
        if (row.Form->windowTitle().isEmpty()) row.Form->setWindowTitle(row.Caption);
        pnlClient_->layout()->addWidget(row.Form);
        row.Form->SetDataSet(&sdsMain());
        row.Form->Options = &Options();
        row.Form->NeedsRefresh = true;
        if (auto* entry = qobject_cast<TfrmDataEntry*>(row.Form)) entry->AttachPopups(dbgrdViewer_);
    }
    row.Form->show();
    row.Form->raise();
    lblTitle_->setText(row.Caption);
    current_ = row.Form;
    currentIndex_ = index;
    current_->DataSetChanged();
    showPreview(index != scrDataEntry && dataPreview_);
    frame_.ScreenChanged(this);
}

void TfrmKorbForm::showPreview(bool show) {
    dbgrdViewer_->setVisible(show);
    pnlComments_->setVisible(show);
    // A hidden preview follows nothing, so it costs nothing while the data change.
    ConfigureGridView(dbgrdViewer_, show ? &sdsMain() : nullptr);
    comments_->setDataSet(show ? &sdsMain() : nullptr);
}

void TfrmKorbForm::hidePointHints() {
    for (QWidget* w : window()->findChildren<QWidget*>())
        if (w->inherits("korb::TfrmPointHint")) w->hide();
}

// ---------------------------------------------------------------------------------------------
// Reports from the screens

void TfrmKorbForm::DataModified() {
    for (TFormEntry& row : screens_) {
        if (!row.Form) continue;
        row.Form->NeedsRefresh = true;
        // A computation that pumps events must not be re-entered by its own screen's refresh.
        if (row.Form == current_ && !BusyGuard::isBusy()) row.Form->DataSetChanged();
    }
    SetModified(true);
}

void TfrmKorbForm::SetProgressPercent(int percent) {
    try {
        frame_.SetProgress(percent / 100.0);
    } catch (const std::exception&) {
        frame_.SetProgress(0);
    }
}

void TfrmKorbForm::SetStatusText(const QString& text) {
    statusText_ = text;
    frame_.SetStatusText(text);
}
void TfrmKorbForm::SetExtendedMessage(const QString& text) { lblExtendedMsg_->setText(text); }
QString TfrmKorbForm::ExtendedMessage() const { return lblExtendedMsg_->text(); }

void TfrmKorbForm::sdsMainAfterPost() {
    if (!sdsMain().ControlsDisabled()) DataModified();
    SetModified(true);
}

// ---------------------------------------------------------------------------------------------
// Forwarders

bool TfrmKorbForm::CanPrint() { return current_ && current_->CanPrint(); }
void TfrmKorbForm::Print() { if (current_) current_->Print(); }
void TfrmKorbForm::ScreenStateChanged(TKorbinetChildForm* screen) {
    if (screen && screen == current_) frame_.ScreenChanged(this);
}

bool TfrmKorbForm::CanPrintPreview() { return current_ && current_->CanPrintPreview(); }
void TfrmKorbForm::PrintPreview() { if (current_) current_->PrintPreview(); }
bool TfrmKorbForm::CanAddToWorklog() { return current_ && current_->CanAddToWorklog(); }
void TfrmKorbForm::AddToWorklog() { if (current_) current_->AddToWorklog(); }
bool TfrmKorbForm::CanRemoveAll() { return current_ && current_->CanRemoveAll(); }
void TfrmKorbForm::RemoveAll() { if (current_) current_->RemoveAll(); }

int32_t TfrmKorbForm::RecordCount() { return sdsMain().RecordCount(); }

int TfrmKorbForm::ScreenHelpContext() const {
    return current_ ? screens_[size_t(currentIndex_)].HelpContext : 0;
}

void TfrmKorbForm::ShowScreenHelp() { frame_.ShowHelpContext(ScreenHelpContext()); }

// ---------------------------------------------------------------------------------------------
// Grids and the record comment

void TfrmKorbForm::ConfigureGridView(TDataGrid* grid, TStatDataSet* dataSet) {
    if (!grid) return;
    grid->dataModel()->setDataSet(dataSet);
    const bool sorted = dataSet && !dataSet->IndexFieldNames().empty();
    grid->setSortMark(sorted ? dataSet->IndexFieldNames() : std::string(),
                      dataSet ? dataSet->SortAscending() : true);
}

void TfrmKorbForm::Rebind() {
    if (TKorbinetChildForm* entry = screens_[scrDataEntry].Form) entry->SetDataSet(&sdsMain());
    if (dbgrdViewer_->isVisibleTo(this)) ConfigureGridView(dbgrdViewer_, &sdsMain());
}

void TfrmKorbForm::storeComments() {
    comments_->store();
    if (auto* entry = qobject_cast<TfrmDataEntry*>(screens_[scrDataEntry].Form)) entry->StoreComment();
}

bool TfrmKorbForm::CommitEdits() {
    storeComments();
    auto* entry = qobject_cast<TfrmDataEntry*>(screens_[scrDataEntry].Form);
    return !entry || entry->CommitEdits();
}

void TfrmKorbForm::splitViewerMoved() {
    RegistryKey(kOptionsRegistryRoot).writeInteger(kPreviewHeightValue, dbgrdViewer_->height());
}

// ---------------------------------------------------------------------------------------------
// The data file

bool TfrmKorbForm::LoadFromFile(const QString& path) {
    const Doing doing("open \"" + path + "\"");
    if (!guarded([&] { doc_.LoadFromFile(path.toStdString()); })) return false;
    QSettingsStore registry;
    const TKorbDocument::FileSettings stored = doc_.StoredFileSettings();
    if (stored.any() && TAppOptions::GetConfirmFileOptions(registry)) {
        TfrmFileOptions dlg(stored.hiddenFields, stored.hiddenRecords, stored.filter,
                            stored.worklog, this);
        prompter().execDialog(dlg);
        const TfrmFileOptions::Choice c = dlg.choice();
        doc_.ApplyFileSettings(c.keepFields, c.keepRecords, c.keepFilter, c.keepWorklog);
        if (c.hideNextTime) TAppOptions::SetConfirmFileOptions(registry, false);
    }
    // The grid and the screens take their share of the memory here: a failure leaves no window.
    if (!guarded([&] { Rebind(); })) return false;
    QString title = baseName(path);
    if (ReadOnly()) title += " (READ-ONLY)";
    SetWindowTitle(title);
    SetModified(false);
    if (ReadOnly()) prompter().showWarning(kReadOnlyWarning);
    if (const auto& notice = doc_.KeptCopyNotice()) prompter().showWarning(fromCp1252(*notice));
    if (current_) current_->DataSetChanged();
    return true;
}

bool TfrmKorbForm::SaveToFile(const QString& path) {
    if (!CommitEdits()) return false;
    return savedOrTold([&] { doc_.SaveToFile(path.toStdString()); });
}

// A save that found its file taken from this window (replaced or changed by another program)
// has turned the document read-only; the title says so, as after loading a read-only file.
// A save that stands but that the system did not confirm on the disk is said.
bool TfrmKorbForm::savedOrTold(const std::function<void()>& save) {
    const bool wasReadOnly = ReadOnly();
    const bool saved = guarded(save);
    if (ReadOnly() && !wasReadOnly) SetWindowTitle(baseName(FileName()) + " (READ-ONLY)");
    if (saved)
        if (const auto& notice = doc_.SaveNotice()) prompter().showWarning(fromCp1252(*notice));
    return saved;
}

bool TfrmKorbForm::FileSaveAction() {
    if (FileName().isEmpty()) return FileSaveAsAction();
    return SaveToFile(FileName()) && !Modified();
}

bool TfrmKorbForm::FileSaveAsAction() {
    if (!CommitEdits()) return false;  // a refused value is said before a name is asked for
    FileDialogRequest request;
    request.title = "Save As";
    request.filter = kSaveAsFilter;
    request.filterIndex = SaveAsFilterForVersion(FileVersion());
    request.defaultExt = "kbf";
    request.fileName = FileName();
    const FileDialogResult chosen = prompter().saveFile(request);
    if (!chosen.accepted) return false;
    // A file there now is one the dialog asked to replace: that file, as it is now, and no other.
    const std::string path = chosen.fileName.toStdString();
    const std::optional<FileIdentity> confirmed = FileIdentityOf(path);
    const bool saved = savedOrTold([&] { doc_.SaveAs(path, chosen.filterIndex, confirmed); });
    if (!saved) return false;
    SetWindowTitle(baseName(chosen.fileName));
    frame_.AddRecentFile(chosen.fileName);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Data commands

void TfrmKorbForm::RefreshAfterStructureChange() {
    RemoveStaleWatchNames(watchList_, sdsMain());
    Rebind();
    DataModified();
}

void TfrmKorbForm::SortByField(const std::string& fieldName, bool ascending) {
    TStatDataSet& ds = sdsMain();
    // Cancelled behind the processing dialog, the order stays as it was; the screen is brought
    // up to date all the same.
    if (!guarded([&] { RunIndexChange(*this, [&] { ds.SetSort(fieldName, ascending); }); }))
        return;
    if (current_) current_->DataSetChanged();
    if (dbgrdViewer_->isVisibleTo(this)) ConfigureGridView(dbgrdViewer_, &ds);
}

void TfrmKorbForm::AssignDataSet(TStatDataSet& dataSet) {
    TStatDataSet& ds = sdsMain();
    ds.DisableControls();
    ds.Close();
    dataSet.Close();
    TStatDataSet::ExchangeDataStores(ds, dataSet);
    ds.Open();
    ds.EnableControls();
    Rebind();
}

void TfrmKorbForm::DataDesign() {
    if (DataCommandHooks().DataDesign) DataCommandHooks().DataDesign(*this);
}
void TfrmKorbForm::DataFilter() {
    if (DataCommandHooks().DataFilter) DataCommandHooks().DataFilter(*this);
}
void TfrmKorbForm::DataSort() {
    if (DataCommandHooks().DataSort) DataCommandHooks().DataSort(*this);
}

// ---------------------------------------------------------------------------------------------
// Services of the screens

std::function<void()> TfrmKorbForm::Building::pump() {
    return [since = QElapsedTimer()]() mutable {
        if (since.isValid() && since.elapsed() < 10) return;
        PumpMessages();
        since.start();
    };
}

void TfrmKorbForm::BuildDataMatrix(std::vector<std::string>& variables, TZelMatrix& data,
                                   TZelMatrix* recordNumbers, TFieldTypeSet fieldTypes,
                                   bool keepMissing, const std::stop_token& stop) {
    const Building building(*this);
    korb::BuildDataMatrix(sdsMain(), Options().MissingData, variables, data, recordNumbers, fieldTypes,
                          keepMissing, building.pump(), stop);
}

void TfrmKorbForm::BuildDataMatrixEx(std::vector<std::string>& variables, TZelMatrix& data,
                                     TZelMatrix* recordNumbers, TFieldTypeSet fieldTypes,
                                     const std::string& groupField,
                                     std::vector<std::string>* groupLabels, TZelMatrix* groupIndex,
                                     bool keepMissing, const std::stop_token& stop) {
    const Building building(*this);
    korb::BuildDataMatrixEx(sdsMain(), Options().MissingData, variables, data, recordNumbers,
                            fieldTypes, groupField, groupLabels, groupIndex, keepMissing,
                            building.pump(), stop);
}

void TfrmKorbForm::GetDistinctValues(const std::string& fieldName,
                                     std::vector<std::string>& values) {
    korb::GetDistinctValues(sdsMain(), fieldName, values);
}

std::string TfrmKorbForm::WatchListHtml() { return korb::WatchListHtml(sdsMain(), watchList_); }

void TfrmKorbForm::AddWorklogEntry(const std::string& title,
                                   const std::vector<std::string>* htmlLines,
                                   const kchart::Chart* chart,
                                   const std::optional<std::vector<uint8_t>>& spinGraph) {
    std::optional<TWorklog::Bytes> chartBytes;
    if (chart) {
        const QByteArray bytes = kchart::writeChartStream(*chart);
        chartBytes = TWorklog::Bytes(bytes.begin(), bytes.end());
    }
    AddWorklogPage(doc_.Worklog, TWorklog(title, htmlLines ? *htmlLines : std::vector<std::string>{},
                                          std::move(chartBytes), spinGraph));
    SetModified(true);
}

// ---------------------------------------------------------------------------------------------
// Closing

bool TfrmKorbForm::CloseQuery() {
    closeCancelledByUser_ = false;
    if (building_ > 0) return false;  // a build is pumping events under this window
    storeComments();
    bool canClose = true;
    for (int i = 0; i < kAnalysisScreenCount; ++i)
        if (TKorbinetChildForm* screen = screens_[size_t(i)].Form)
            if (!screen->CloseQuery()) canClose = false;  // every screen is asked
    if (!canClose) return false;
    if (!Modified()) return true;
    const QString name = FileName().isEmpty() ? Title : FileName();
    switch (prompter().message(MsgKind::Confirmation,
                               "The file '" + name + "' has been modified. Do you want to save it?",
                               MsgButtons::YesNoCancel, QString())) {
        case ModalResult::Yes: FileSaveAction(); break;
        case ModalResult::No: SetModified(false); break;
        default: break;
    }
    closeCancelledByUser_ = Modified();
    return !Modified();
}

void TfrmKorbForm::closeEvent(QCloseEvent* event) {
    if (BusyGuard::isBusy()) {
        // Work on this data set pumps events: the close waits until the work ends.
        event->ignore();
        QTimer::singleShot(kBusyRetryMs, this, guardedSlot([this] {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
            else close();
        }));
        return;
    }
    bool mayClose = false;  // a failed close query keeps the window
    guarded([&] { mayClose = CloseQuery(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    frame_.SetStatusText(QString());
    event->accept();
}

void TfrmKorbForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    guarded([this] { ApplyDisplayDepth(depth()); });
}

void TfrmKorbForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    hidePointHints();
}

}  // namespace korb
